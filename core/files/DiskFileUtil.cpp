#include "core/files/DiskFileUtil.h"

#include "core/files/Path.h"
#include "platform/os/OsFile.h"

namespace Kestrum {

namespace DiskFileUtil {

bool FileExists(const String& path)
{
    OS::FileStatus status;
    return OS::GetFileStatus(path.CStr(), status) && !status.isDirectory;
}

std::uint64_t GetFileSize(const String& path)
{
    OS::FileStatus status;
    return OS::GetFileStatus(path.CStr(), status) ? status.size : 0;
}

std::uint64_t GetModifiedTime(const String& path)
{
    OS::FileStatus status;
    return OS::GetFileStatus(path.CStr(), status) ? static_cast<std::uint64_t>(status.modifiedTime) : 0;
}

} // namespace DiskFileUtil

bool DirectoryExists(const String& path)
{
    OS::FileStatus status;
    return OS::GetFileStatus(path.CStr(), status) && status.isDirectory && OS::IsAccessible(path.CStr());
}

namespace {

bool EndsWithSeparator(const String& path)
{
    return !path.IsEmpty() && (path[path.GetSize() - 1] == '\\' || path[path.GetSize() - 1] == '/');
}

std::uint32_t CountSeparators(const String& path)
{
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < path.GetSize(); ++i)
        count += (path[i] == '\\' || path[i] == '/') ? 1 : 0;
    return count;
}

// The outermost missing folder of the path: one level below the deepest existing one, or the first
// segment when none exists. The root and the empty path are never returned.
String FindOutermostMissingFolder(const String& path)
{
    String missing = path;
    String current = path;
    while (!DirectoryExists(current)) {
        missing = current;
        const String parent = Path::GetDirectoryName(current);
        if (parent.IsEmpty() || parent.GetSize() >= current.GetSize())
            break;
        current = parent;
    }
    return missing;
}

} // namespace

bool CreateDirectoryPath(const String& path)
{
    if (path.IsEmpty())
        return false;
    if (DirectoryExists(path))
        return true;
    const String target = EndsWithSeparator(path) ? path.Substring(0, path.GetSize() - 1) : path;
    if (target.IsEmpty())
        return false;
    // Each pass creates one level, so the walk ends within one pass per separator.
    const std::uint32_t maximumPasses = CountSeparators(target) + 1;
    for (std::uint32_t pass = 0; pass < maximumPasses; ++pass) {
        if (DirectoryExists(target))
            return true;
        const String missing = FindOutermostMissingFolder(target);
        if (!OS::MakeDirectory(missing.CStr()))
            return false;
    }
    return DirectoryExists(target);
}

} // namespace Kestrum
