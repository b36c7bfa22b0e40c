#pragma once

#include "core/memory/MemoryBudgets.h"
#include "core/containers/ScopedPtr.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/files/IFileSystem.h"
#include "core/files/SyncFile.h"

#include <cstddef>
#include <cstdint>

namespace Kestrum {

class FileManager;

// Mounts the file systems of a new file manager, in lookup order from lowest to highest.
using MountCallback = void (*)(FileManager& fileManager);

// The mounted file systems, asked from the last mounted to the first: a file system mounted later hides
// files of the same name in one mounted earlier. The list is built at start-up (main thread) and then
// read without a lock from any thread.
class FileManager {
public:
    // The process-wide manager: Create makes it, then calls the mount callback with it when one is
    // given, else mounts the disk alone. False when one already exists. GetInstance is null before
    // Create and after Destroy, which deletes every file system, first mounted first.
    static bool Create(MountCallback mountCallback);
    static void Destroy();
    static FileManager* GetInstance();

    // The process-wide mount callback that core start-up hands to Create; the application sets it
    // before the engine starts.
    static void SetMountCallback(MountCallback mountCallback);
    static MountCallback GetMountCallback();

    FileManager() = default;
    ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // Mounts the ".sar" package at the full path, whether or not it can be read; true when it could.
    bool MountPackage(const String& fullPath);
    // Mounts the local disk.
    void MountDiskFileSystem();
    // Takes ownership of the file system and puts it on top of the lookup order.
    void Mount(IFileSystem* fileSystem);
    std::uint32_t GetMountedCount() const { return m_fileSystems.GetSize(); }

    bool Exists(FilePath filePath) const;
    bool Exists(const String& fullPath) const;
    // 0 when no file system has the file (tell that from an empty file with Exists).
    std::uint64_t GetFileSize(FilePath filePath) const;
    std::uint64_t GetFileSize(const String& fullPath) const;
    // Seconds since 1970; 0 when no file system has the file.
    std::uint64_t GetModifiedTime(FilePath filePath) const;
    std::uint64_t GetModifiedTime(const String& fullPath) const;
    // On success the file replaces the one the caller's pointer held; else the pointer is untouched.
    bool Open(FilePath filePath, OpenMode mode, ScopedPtr<SyncFile>& file) const;
    bool OpenFile(const String& fullPath, OpenMode mode, ScopedPtr<SyncFile>& file) const;
    // The listing of the first file system (from the top) that answers.
    bool GetDirectoryListing(const String& folder, DirectoryListing& list, bool includeDirectories, bool recursive,
                             const String& extensionFilter) const;
    // The listings of every file system that answers, from the top, one after the other (a file that two of
    // them hold is listed twice); true when any answered.
    bool GetMergedDirectoryListing(const String& folder, DirectoryListing& list, bool includeDirectories,
                                   bool recursive, const String& extensionFilter) const;

    // Opens the file for reading and reads all of it (SyncFile::ReadAll). The caller frees the buffer.
    bool ReadAll(FilePath filePath, void*& buffer, std::uint32_t& size, std::size_t alignment,
                 MemoryBudgets::Type budget, std::uint32_t maximumSize) const;

private:
    // Asks the file systems from the last mounted to the first; true at the first that answers true.
    template <typename Query>
    bool AskFromTop(const Query& query) const
    {
        for (std::uint32_t index = m_fileSystems.GetSize(); index > 0; --index) {
            if (query(*m_fileSystems[index - 1]))
                return true;
        }
        return false;
    }

    Vector<IFileSystem*, MemoryBudgets::Io> m_fileSystems;
};

} // namespace Kestrum
