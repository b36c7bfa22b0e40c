/*
 * Answers file and folder questions from the local disk, working on full paths throughout. The
 * FilePath overloads check validity, build the full path and hand over to the String overloads,
 * except Open, which lets DiskSyncFile build the name itself. Listing brings the folder into a
 * form ending in a separator, then ListFolder walks down from it, carrying both the path on disk
 * and the path relative to the start. No state is kept between calls.
 */
#include "core/files/DiskFileSystem.h"

#include "core/memory/MemoryManager.h"
#include "core/files/DiskFileUtil.h"
#include "core/files/DiskSyncFile.h"
#include "core/files/Path.h"
#include "platform/os/OsFile.h"

#include <string>
#include <vector>

namespace Kestrum {

namespace {

// Takes ownership of diskFile: one that did not open is deleted and the caller's pointer keeps
// what it held, else file takes it over.
bool OpenDiskFile(DiskSyncFile* diskFile, ScopedPtr<SyncFile>& file)
{
    if (!diskFile->IsOpen()) {
        delete diskFile;
        return false;
    }
    file.Reset(diskFile);
    return true;
}

// One look at the disk for a file (not a folder) that exists; false otherwise.
bool GetRegularFileStatus(const String& fullPath, OS::FileStatus& status)
{
    return OS::GetFileStatus(fullPath.CStr(), status) && !status.isDirectory;
}

// A FilePath that is not valid names no file under the game folders, so the disk is not asked.
bool GetFullPath(const FilePath& filePath, String& fullPath)
{
    if (!filePath.IsValid())
        return false;
    fullPath = filePath.GetAbsoluteFilename();
    return true;
}

} // namespace

bool DiskFileSystem::GetFileSize(const String& fullPath, std::uint64_t& size)
{
    OS::FileStatus status;
    if (!GetRegularFileStatus(fullPath, status))
        return false;
    // Written only on success, so a failed query leaves the caller's value as it was.
    size = status.size;
    return true;
}

bool DiskFileSystem::GetFileSize(FilePath filePath, std::uint64_t& size)
{
    String fullPath;
    return GetFullPath(filePath, fullPath) && GetFileSize(fullPath, size);
}

bool DiskFileSystem::GetModifiedTime(const String& fullPath, std::uint64_t& time)
{
    OS::FileStatus status;
    if (!GetRegularFileStatus(fullPath, status))
        return false;
    time = static_cast<std::uint64_t>(status.modifiedTime);
    return true;
}

bool DiskFileSystem::GetModifiedTime(FilePath filePath, std::uint64_t& time)
{
    String fullPath;
    return GetFullPath(filePath, fullPath) && GetModifiedTime(fullPath, time);
}

bool DiskFileSystem::Exists(const String& fullPath) { return DiskFileUtil::FileExists(fullPath); }

bool DiskFileSystem::Exists(FilePath filePath)
{
    String fullPath;
    return GetFullPath(filePath, fullPath) && Exists(fullPath);
}

bool DiskFileSystem::Open(const String& fullPath, OpenMode mode, ScopedPtr<SyncFile>& file)
{
    return OpenDiskFile(new (MemoryBudgets::TBD) DiskSyncFile(fullPath, mode), file);
}

bool DiskFileSystem::Open(FilePath filePath, OpenMode mode, ScopedPtr<SyncFile>& file)
{
    if (!filePath.IsValid())
        return false;
    return OpenDiskFile(new (MemoryBudgets::TBD) DiskSyncFile(filePath, mode), file);
}

bool DiskFileSystem::GetDirectoryListing(const String& folder, DirectoryListing& list, bool includeDirectories,
                                         bool recursive, const String& extensionFilter)
{
    const String normalized = Path::Normalize(folder);
    String pattern = normalized;
    if (!normalized.EndsWith("\\*") && !Path::CombineAndSimplify(normalized, ".\\*", pattern))
        return false;
    // Cutting off the final star turns "Data\*" into "Data\", whose separator lets entry names be
    // appended directly.
    const String searchedFolder = pattern.Substring(0, pattern.GetSize() - 1);
    return ListFolder(searchedFolder, String(), list, includeDirectories, recursive, extensionFilter);
}

bool DiskFileSystem::ListFolder(const String& folder, const String& relativeBase, DirectoryListing& list,
                                bool includeDirectories, bool recursive, const String& extensionFilter)
{
    std::vector<OS::DirectoryEntry> entries;
    if (!OS::ListDirectory(folder.CStr(), entries))
        return false;
    // A sub-folder that cannot be listed makes the result false, but the entries gathered so far
    // stay in the list and the walk goes on.
    bool listedAll = true;
    for (const OS::DirectoryEntry& entry : entries) {
        const String name(entry.name.c_str(), static_cast<std::uint32_t>(entry.name.size()));
        const String listed = Path::Combine(relativeBase, name);
        if (!entry.isDirectory) {
            // The filter applies to files alone; folders are listed whatever their names end in.
            if (extensionFilter.IsEmpty() || listed.EndsWith(extensionFilter))
                list.PushBack(listed);
            continue;
        }
        if (includeDirectories)
            list.PushBack(listed);
        if (recursive) {
            const String subFolder = folder + name + Path::GetDirectorySeparator();
            // The recursive call stands left of && so that it runs even after an earlier
            // sub-folder failed; swapped, one failure would skip the later ones.
            listedAll = ListFolder(subFolder, listed, list, includeDirectories, recursive, extensionFilter) && listedAll;
        }
    }
    return listedAll;
}

} // namespace Kestrum
