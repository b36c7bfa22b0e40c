#pragma once

#include "core/files/IFileSystem.h"

namespace Kestrum {

// The local disk: answers for loose files by full path and by FilePath (its full path under the game
// folders) and opens them as DiskSyncFiles.
class DiskFileSystem : public IFileSystem {
public:
    bool GetFileSize(const String& fullPath, std::uint64_t& size) override;
    bool GetFileSize(FilePath filePath, std::uint64_t& size) override;
    bool GetModifiedTime(const String& fullPath, std::uint64_t& time) override;
    bool GetModifiedTime(FilePath filePath, std::uint64_t& time) override;
    bool Exists(const String& fullPath) override;
    bool Exists(FilePath filePath) override;
    bool Open(const String& fullPath, OpenMode mode, ScopedPtr<SyncFile>& file) override;
    bool Open(FilePath filePath, OpenMode mode, ScopedPtr<SyncFile>& file) override;
    // Paths relative to the folder, in name order, a folder's contents right after the folder's place.
    // The folder may end in "\\*". The filter compares the end of each file's path byte for byte. False
    // when the folder is missing.
    bool GetDirectoryListing(const String& folder, DirectoryListing& list, bool includeDirectories, bool recursive,
                             const String& extensionFilter) override;

private:
    bool ListFolder(const String& folder, const String& relativeBase, DirectoryListing& list, bool includeDirectories,
                    bool recursive, const String& extensionFilter);
};

} // namespace Kestrum
