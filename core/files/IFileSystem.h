#pragma once

#include "core/containers/ScopedPtr.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/files/SyncFile.h"

#include <cstdint>

namespace Kestrum {

// Paths found by a folder listing.
using DirectoryListing = Vector<String, MemoryBudgets::Io>;

// A source of files: the disk, or one package. Every operation returns false when this file system does
// not have the file, and then leaves its out values untouched. Full paths are engine paths ("\\").
class IFileSystem {
public:
    IFileSystem() = default;
    IFileSystem(const IFileSystem&) = delete;
    IFileSystem& operator=(const IFileSystem&) = delete;
    virtual ~IFileSystem() = default;

    virtual bool GetFileSize(const String& fullPath, std::uint64_t& size) = 0;
    virtual bool GetFileSize(FilePath filePath, std::uint64_t& size) = 0;
    // Seconds since 1970.
    virtual bool GetModifiedTime(const String& fullPath, std::uint64_t& time) = 0;
    virtual bool GetModifiedTime(FilePath filePath, std::uint64_t& time) = 0;
    virtual bool Exists(const String& fullPath) = 0;
    virtual bool Exists(FilePath filePath) = 0;
    // On success the file replaces the one the caller's pointer held.
    virtual bool Open(const String& fullPath, OpenMode mode, ScopedPtr<SyncFile>& file) = 0;
    virtual bool Open(FilePath filePath, OpenMode mode, ScopedPtr<SyncFile>& file) = 0;
    // Appends the paths found in the folder (and, when recursive, below it). A non-empty extension
    // filter (dot included) keeps only files ending with it.
    virtual bool GetDirectoryListing(const String& folder, DirectoryListing& list, bool includeDirectories,
                                     bool recursive, const String& extensionFilter) = 0;
};

} // namespace Kestrum
