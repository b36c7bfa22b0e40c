/*
 * The calls that touch the disk resolve their paths first, then make one system or C call. A safe
 * replacement writes the name from MakeTemporarySiblingPath, runs SyncFileToStorage on it, then
 * ReplaceFile; renaming before the sync could leave incomplete data under the final name after a
 * power loss.
 */
#include "platform/os/OsFileReplace.h"

#include "platform/os/OsFile.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Kestrum::OS {

bool SyncFileToStorage(const char* const path)
{
    const std::string resolved = ResolvePath(path);
    const int descriptor = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // fsync covers the file's data whichever descriptor wrote it, so a read-only one serves; bytes
    // still in a stdio buffer are not included.
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

bool ReplaceFile(const char* const source, const char* const destination)
{
    const std::string resolvedSource = ResolvePath(source);
    const std::string resolvedDestination = ResolvePath(destination);
    return std::rename(resolvedSource.c_str(), resolvedDestination.c_str()) == 0;
}

bool RemoveFile(const char* const path)
{
    const std::string resolved = ResolvePath(path);
    return std::remove(resolved.c_str()) == 0;
}

std::string MakeTemporarySiblingPath(const char* const path)
{
    return std::string(path) + ".tmp" + std::to_string(static_cast<long>(::getpid()));
}

} // namespace Kestrum::OS
