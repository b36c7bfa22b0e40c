#pragma once

#include "core/text/String.h"
#include "core/files/SyncFile.h"

#include <cstdint>

namespace Kestrum {

// A read-only copy of another open file, read once and then served from memory, front to back: a long run
// of small reads costs one large one.
class BufferedSyncFile : public SyncFile {
public:
    static constexpr std::uint32_t MaxSize = 0x2000000;

    enum class Extent {
        // All of the source from its start, at most MaxSize bytes; the source must be seekable.
        WholeFile,
        // The source's bytes from where it stands to its end, read front to back without seeking.
        RestOfFile,
    };

    // Reads the source; it stays open wherever that left it. When it cannot be read (unreadable; for a
    // whole file also not seekable or larger than MaxSize) this file is closed.
    explicit BufferedSyncFile(SyncFile& source, Extent extent = Extent::WholeFile);
    ~BufferedSyncFile() override;

    std::uint32_t ReadRawData(void* destination, std::uint32_t count) override;
    // Lines end at a line feed, a carriage return, a carriage return and line feed, or two carriage
    // returns and a line feed; a zero byte ends the text of its line early.
    bool ReadLine(String& line) override;
    std::uint32_t WriteRawData(const void*, std::uint32_t) override { return 0; }
    String GetAbsoluteFilename() const override { return m_fileName; }
    bool IsOpen() const override { return m_buffer != nullptr; }
    bool CanRead() const override { return IsOpen(); }
    bool CanWrite() const override { return false; }
    void Flush() override {}
    std::uint64_t GetSize() const override { return m_size; }
    void VPrintf(const char*, va_list) override {}
    bool CanSeek() const override { return false; }
    bool IsAtEnd() const override { return m_windowPosition >= m_windowEnd; }
    bool Seek(std::int64_t, SeekMode) override { return false; }

    std::uint32_t GetPosition() const { return static_cast<std::uint32_t>(m_windowPosition - m_buffer); }

private:
    bool ReadRest(SyncFile& source);

    std::uint8_t* m_buffer = nullptr;
    std::uint32_t m_size = 0;
    String m_fileName;
};

} // namespace Kestrum
