#pragma once

#include "core/text/String.h"
#include "core/files/FilePath.h"
#include "core/files/SyncFile.h"

#include <cstdint>

namespace Kestrum {

class PackageFileSystem;
struct PackageEntry;

// One entry of a package, opened for reading: a read-only window of the entry's bytes in the shared
// package file, with a position of its own. Must not outlive its package.
class PackageSyncFile : public SyncFile {
public:
    PackageSyncFile(PackageFileSystem& package, FilePath filePath, const PackageEntry& entry);

    // Never reads past the entry's end.
    std::uint32_t ReadRawData(void* destination, std::uint32_t count) override;
    // Lines end at a line feed, a carriage return, or a carriage return and line feed, and never run past
    // the entry's end.
    bool ReadLine(String& line) override;
    std::uint32_t WriteRawData(const void*, std::uint32_t) override { return 0; }
    // The full disk path the entry's FilePath stands for, not the package's path.
    String GetAbsoluteFilename() const override { return m_filePath.GetAbsoluteFilename(); }
    bool IsOpen() const override;
    bool CanRead() const override;
    bool CanWrite() const override { return false; }
    void Flush() override {}
    std::uint64_t GetSize() const override { return m_dataSize; }
    void VPrintf(const char*, va_list) override {}
    bool CanSeek() const override { return IsOpen(); }
    bool IsAtEnd() const override { return m_position >= m_dataSize; }
    // From the start, from the position, or back from the end (a positive offset counts back from the
    // end). A target past the end is taken and answers false; later reads return nothing. A target
    // before the start answers false and leaves the position.
    bool Seek(std::int64_t offset, SeekMode mode) override;

    std::uint64_t GetPosition() const { return m_position; }
    FilePath GetFilePath() const { return m_filePath; }

private:
    PackageFileSystem* m_package;
    FilePath m_filePath;
    std::uint64_t m_dataOffset;
    std::uint64_t m_position = 0;
    std::uint64_t m_dataSize;
};

} // namespace Kestrum
