/*
 * Keeps the mounted file systems in one owned list and passes questions to them through
 * AskFromTop, newest first, until one answers true. The merged listing alone asks all of them,
 * whatever the earlier ones said. The process-wide part is a single instance plus a mount callback
 * kept apart from it, so the callback outlives Destroy and can serve a later start.
 */
#include "core/files/FileManager.h"

#include "core/memory/MemoryManager.h"
#include "core/containers/SafeDelete.h"
#include "core/files/DiskFileSystem.h"

namespace Kestrum {

namespace {

FileManager* s_instance = nullptr;
MountCallback s_mountCallback = nullptr;

} // namespace

bool FileManager::Create(MountCallback mountCallback)
{
    if (s_instance)
        return false;
    // The instance is set before the callback runs, so code called from the callback already finds
    // it through GetInstance.
    s_instance = new (MemoryBudgets::Io) FileManager();
    if (mountCallback)
        mountCallback(*s_instance);
    else
        s_instance->MountDiskFileSystem();
    return true;
}

void FileManager::Destroy()
{
    FileManager* manager = s_instance;
    // Cleared before the delete, so a destructor that calls GetInstance gets null and not a
    // half-destroyed manager.
    s_instance = nullptr;
    SafeDelete(manager);
}

FileManager* FileManager::GetInstance() { return s_instance; }

void FileManager::SetMountCallback(MountCallback mountCallback) { s_mountCallback = mountCallback; }

MountCallback FileManager::GetMountCallback() { return s_mountCallback; }

FileManager::~FileManager() { SafeDeleteVector(m_fileSystems); }

void FileManager::MountDiskFileSystem() { Mount(new (MemoryBudgets::TBD) DiskFileSystem()); }

void FileManager::Mount(IFileSystem* fileSystem)
{
    // A null pointer is ignored, since AskFromTop dereferences the entries it visits.
    if (fileSystem)
        m_fileSystems.PushBack(fileSystem);
}

bool FileManager::Exists(FilePath filePath) const
{
    return AskFromTop([&](IFileSystem& fileSystem) { return fileSystem.Exists(filePath); });
}

bool FileManager::Exists(const String& fullPath) const
{
    return AskFromTop([&](IFileSystem& fileSystem) { return fileSystem.Exists(fullPath); });
}

std::uint64_t FileManager::GetFileSize(FilePath filePath) const
{
    std::uint64_t size = 0;
    // The size counts only when some file system answered true; if all refuse, anything written to
    // it is dropped.
    return AskFromTop([&](IFileSystem& fileSystem) { return fileSystem.GetFileSize(filePath, size); }) ? size : 0;
}

std::uint64_t FileManager::GetFileSize(const String& fullPath) const
{
    std::uint64_t size = 0;
    return AskFromTop([&](IFileSystem& fileSystem) { return fileSystem.GetFileSize(fullPath, size); }) ? size : 0;
}

std::uint64_t FileManager::GetModifiedTime(FilePath filePath) const
{
    std::uint64_t time = 0;
    return AskFromTop([&](IFileSystem& fileSystem) { return fileSystem.GetModifiedTime(filePath, time); }) ? time : 0;
}

std::uint64_t FileManager::GetModifiedTime(const String& fullPath) const
{
    std::uint64_t time = 0;
    return AskFromTop([&](IFileSystem& fileSystem) { return fileSystem.GetModifiedTime(fullPath, time); }) ? time : 0;
}

bool FileManager::Open(FilePath filePath, OpenMode mode, ScopedPtr<SyncFile>& file) const
{
    // The mode goes along with the path, so a file system that refuses to open the file passes the
    // request to the one below.
    return AskFromTop([&](IFileSystem& fileSystem) { return fileSystem.Open(filePath, mode, file); });
}

bool FileManager::OpenFile(const String& fullPath, OpenMode mode, ScopedPtr<SyncFile>& file) const
{
    return AskFromTop([&](IFileSystem& fileSystem) { return fileSystem.Open(fullPath, mode, file); });
}

bool FileManager::GetDirectoryListing(const String& folder, DirectoryListing& list, bool includeDirectories,
                                      bool recursive, const String& extensionFilter) const
{
    return AskFromTop([&](IFileSystem& fileSystem) {
        return fileSystem.GetDirectoryListing(folder, list, includeDirectories, recursive, extensionFilter);
    });
}

bool FileManager::GetMergedDirectoryListing(const String& folder, DirectoryListing& list, bool includeDirectories,
                                            bool recursive, const String& extensionFilter) const
{
    bool answered = false;
    // The index runs from the count down to 1 and is used less one: with 2 mounted it asks entry
    // 1, then 0, and with none the loop is skipped. The call stands left of || so that it is made
    // even after an earlier one answered.
    for (std::uint32_t index = m_fileSystems.GetSize(); index > 0; --index)
        answered = m_fileSystems[index - 1]->GetDirectoryListing(folder, list, includeDirectories, recursive, extensionFilter) || answered;
    return answered;
}

bool FileManager::ReadAll(FilePath filePath, void*& buffer, std::uint32_t& size, std::size_t alignment,
                          MemoryBudgets::Type budget, std::uint32_t maximumSize) const
{
    ScopedPtr<SyncFile> file;
    if (!Open(filePath, OpenMode::Read, file))
        return false;
    // The opened file is released on return, so the buffer is all the caller has to look after.
    // When the open fails above, buffer and size are left as they were.
    return file->ReadAll(buffer, size, alignment, budget, maximumSize);
}

} // namespace Kestrum
