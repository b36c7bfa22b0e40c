#pragma once

#include "core/containers/ScopedPtr.h"
#include "core/files/FilePath.h"
#include "core/files/SyncFile.h"
#include "core/text/String.h"
#include "platform/flash/MovieInterfaces.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

// A file the movie runtime reads, opened through the file manager as content (else from the configuration
// folder, where the UI package is mounted), so movies, their images and the font come from the mounted
// packages or loose files like all other content and never from outside the game folders. A file that failed to open stays in place and every operation reports failure.
class GUIFile final : public Movie::MovieFile {
public:
    GUIFile(const char* path, std::int32_t flags, std::int32_t mode);

    const char* GetFilePath() override { return m_fileName.CStr(); }
    bool IsValid() override;
    bool IsWritable() override;
    std::int32_t Tell() override;
    std::int64_t LTell() override { return m_position; }
    std::int32_t GetLength() override;
    std::int64_t LGetLength() override;
    std::int32_t GetErrorCode() override { return 0; }
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t SkipBytes(std::int32_t count) override;
    std::int32_t BytesAvailable() override;
    bool Flush() override;
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    std::int64_t LSeek(std::int64_t offset, std::int32_t origin) override;
    bool ChangeSize(std::int32_t) override { return false; }
    std::int32_t CopyFromStream(Movie::MovieFile*, std::int32_t) override { return -1; }
    bool Close() override;

    const FilePath& GetContentPath() const { return m_contentPath; }

private:
    String m_fileName;
    FilePath m_contentPath;
    ScopedPtr<SyncFile> m_file;
    std::int64_t m_position = 0;
};

// Opens GUIFiles for the movie runtime.
class GUIFileOpener final : public Movie::FileOpener {
public:
    std::unique_ptr<Movie::MovieFile> OpenFile(const char* path, std::int32_t flags, std::int32_t mode) override;
    std::int64_t GetFileModifyTime(const char*) override { return 0; }
    std::unique_ptr<Movie::MovieFile> OpenFileEx(const char* path, void* /*log*/, std::int32_t flags,
                                                 std::int32_t mode)
    {
        return OpenFile(path, flags, mode);
    }
};

} // namespace Kestrum
