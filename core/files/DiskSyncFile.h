#pragma once

#include "core/text/String.h"
#include "core/files/FilePath.h"
#include "core/files/SyncFile.h"

#include <cstdint>
#include <cstdio>

namespace Kestrum {

// A file on the local disk over a C stream, opened with full sharing. The name is an engine path;
// separators are converted and a name missing in the exact letter case is found ignoring case.
class DiskSyncFile : public SyncFile {
public:
    // Each opens at once; a file that cannot be opened (missing for reading, bad mode) is closed.
    DiskSyncFile(const FilePath& filePath, OpenMode mode);
    DiskSyncFile(const String& fullPath, OpenMode mode);
    ~DiskSyncFile() override;

    // Closes the stream if one is open, then opens the name in the file's mode.
    bool Open();
    void Close();

    // A line as ReadLine makes it, from at most limit bytes; the bytes taken (terminator included, and
    // the line feed after a carriage return) are returned, 0 when no line was produced.
    std::uint32_t ReadLineLimited(std::uint32_t limit, String& line);

    std::uint32_t ReadRawData(void* destination, std::uint32_t count) override;
    // Up to count bytes from the byte offset in the file, leaving the stream's position as it is; several
    // threads may read this way at once. Bytes written through the stream and not yet flushed are not
    // seen. The bytes read.
    std::uint32_t ReadRawDataAt(std::uint64_t offset, void* destination, std::uint32_t count) const;
    // Lines end at a line feed, a carriage return, or a carriage return and line feed.
    bool ReadLine(String& line) override;
    std::uint32_t WriteRawData(const void* source, std::uint32_t count) override;
    String GetAbsoluteFilename() const override { return m_fileName; }
    bool IsOpen() const override { return m_stream != nullptr; }
    bool CanRead() const override;
    bool CanWrite() const override;
    void Flush() override;
    // The size on disk, not the stream's position; 0 when unknown.
    std::uint64_t GetSize() const override;
    void VPrintf(const char* format, va_list arguments) override;
    bool CanSeek() const override { return IsOpen(); }
    // True without a stream; else set once a read has hit the end.
    bool IsAtEnd() const override;
    // A positive offset from the end moves past the end.
    bool Seek(std::int64_t offset, SeekMode mode) override;

    OpenMode GetOpenMode() const { return m_openMode; }

private:
    std::uint32_t ReadLineBytes(std::uint32_t limit, String& line);

    OpenMode m_openMode;
    std::FILE* m_stream = nullptr;
    String m_fileName;
};

} // namespace Kestrum
