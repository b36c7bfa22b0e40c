/*
 * Gives file and folder access through paths that may use either separator and differ from the
 * disk in ASCII letter case. Opening, querying, listing, creating and changing folders all pass
 * the caller's path through ResolvePath, which tries the spelling as given and then matches it one
 * component at a time against folder listings. The other functions work on an open stream or ask
 * the system for a well-known location. No lookup is cached, so a path is resolved afresh on each
 * call.
 */
#include "platform/os/OsFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Kestrum::OS {

namespace {

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool EntryExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string JoinNative(const std::string& folder, const std::string& name)
{
    // An empty folder stands for the current directory; adding a separator here would turn a
    // relative name into an absolute one.
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool EqualIgnoringASCIICase(const char* a, const char* b)
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b))
            return false;
    }
    // Equal only if both ended together: "ab" and "abc" leave the loop with '\0' against 'c'.
    return *a == *b;
}

// The first name in byte order in the folder that equals name ignoring ASCII case; empty when none does.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* const directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory)
        return std::string();
    std::string best;
    while (const dirent* const entry = ::readdir(directory)) {
        if (!EqualIgnoringASCIICase(entry->d_name, name.c_str()))
            continue;
        // readdir returns names in no set order, so the lowest is chosen to keep the result
        // stable: "Data" wins over "data".
        if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0)
            best = entry->d_name;
    }
    ::closedir(directory);
    return best;
}

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> components;
    std::string::size_type start = 0;
    while (start < path.size()) {
        // Without a further separator find returns npos, which min turns into the end of the path.
        // Empty pieces are skipped, so "a//b" gives "a" and "b".
        const std::string::size_type end = std::min(path.find('/', start), path.size());
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool IsDirectoryEntry(const std::string& folder, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return true;
    // Only a link or an entry of unknown type needs the extra stat; a link to a folder counts as a
    // folder.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat info;
    return ::stat(JoinNative(folder, entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsAbsoluteNativePath(const char* path) { return path && path[0] == '/'; }

} // namespace

std::string ToNativePath(const char* path)
{
    std::string native = path ? path : "";
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

// With "data/maps" on disk, "Data\\Maps\\new.txt" becomes "data/maps/new.txt": the folders take
// their spelling from the disk, and the missing file keeps the caller's. The result may therefore
// name something that does not exist; it is empty only for a null or empty path.
std::string ResolvePath(const char* path)
{
    const std::string native = ToNativePath(path);
    // An exact match wins over other spellings and avoids reading any folder.
    if (native.empty() || EntryExists(native))
        return native;

    const bool absolute = native.front() == '/';
    const bool endsWithSeparator = native.back() == '/';
    const std::vector<std::string> components = SplitComponents(native);
    std::string resolved = absolute ? "/" : "";
    std::size_t index = 0;
    for (; index < components.size(); ++index) {
        const std::string& component = components[index];
        const std::string exact = JoinNative(resolved, component);
        if (EntryExists(exact)) {
            resolved = exact;
            continue;
        }
        const std::string found = FindNameIgnoringCase(resolved, component);
        if (found.empty())
            break;
        resolved = JoinNative(resolved, found);
    }
    // From the first component without a match on, the rest is kept as given, so that a new file
    // or folder can be created under that name.
    for (; index < components.size(); ++index)
        resolved = JoinNative(resolved, components[index]);
    // SplitComponents loses a trailing separator, so it is put back.
    if (endsWithSeparator && !resolved.empty() && resolved.back() != '/')
        resolved += '/';
    return resolved;
}

bool GetFileStatus(const char* path, FileStatus& status)
{
    const std::string resolved = ResolvePath(path);
    struct stat info;
    if (resolved.empty() || ::stat(resolved.c_str(), &info) != 0)
        return false;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.modifiedTime = static_cast<std::int64_t>(info.st_mtime);
    return true;
}

bool IsAccessible(const char* path)
{
    const std::string resolved = ResolvePath(path);
    return !resolved.empty() && ::access(resolved.c_str(), F_OK) == 0;
}

std::FILE* OpenFile(const char* path, const char* modeText)
{
    if (!modeText || !*modeText)
        return nullptr;
    const std::string resolved = ResolvePath(path);
    if (resolved.empty())
        return nullptr;
    return std::fopen(resolved.c_str(), modeText);
}

bool SeekFile(std::FILE* stream, std::int64_t offset, int origin)
{
    return stream && ::fseeko(stream, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t TellFile(std::FILE* stream)
{
    return stream ? static_cast<std::int64_t>(::ftello(stream)) : -1;
}

// pread neither uses nor moves the stream's position. It also bypasses the stream's buffer, so
// data written through the stream must be flushed before it can be seen here. A count below the
// one asked for means the end of the file or an error, without telling which.
std::size_t ReadFileAt(std::FILE* stream, std::uint64_t offset, void* destination, std::size_t count)
{
    if (!stream || offset > static_cast<std::uint64_t>(INT64_MAX))
        return 0;
    const int descriptor = ::fileno(stream);
    if (descriptor < 0)
        return 0;
    std::size_t total = 0;
    while (total < count) {
        const std::uint64_t position = offset + total;
        if (position > static_cast<std::uint64_t>(INT64_MAX))
            break;
        const std::size_t wanted = std::min<std::size_t>(count - total, SSIZE_MAX);
        const ssize_t got =
            ::pread(descriptor, static_cast<char*>(destination) + total, wanted, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// Creates the last level only, and returns false if it exists already, even in another letter
// case: "Saves" resolves to an existing "saves", which mkdir refuses.
bool MakeDirectory(const char* path)
{
    const std::string resolved = ResolvePath(path);
    if (resolved.empty() || resolved == "/")
        return false;
    return ::mkdir(resolved.c_str(), 0777) == 0;
}

bool ListDirectory(const char* path, std::vector<DirectoryEntry>& entries)
{
    const std::string folder = ResolvePath(path);
    DIR* const directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory)
        return false;
    // Collected separately, so the caller's list stays as it was when the folder cannot be opened
    // and is replaced, not extended, on success.
    std::vector<DirectoryEntry> found;
    while (const dirent* const entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        found.push_back({entry->d_name, IsDirectoryEntry(folder, *entry)});
    }
    ::closedir(directory);
    std::sort(found.begin(), found.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    entries = std::move(found);
    return true;
}

bool GetExecutablePath(std::string& path)
{
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without notice and adds no terminator, so a completely filled
    // buffer is refused: 4095 bytes pass, 4096 do not.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return false;
    path.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

bool GetCurrentDirectory(std::string& path)
{
    std::vector<char> buffer(4096);
    if (!::getcwd(buffer.data(), buffer.size()))
        return false;
    path = buffer.data();
    return true;
}

bool SetCurrentDirectory(const char* path)
{
    const std::string resolved = ResolvePath(path);
    return !resolved.empty() && ::chdir(resolved.c_str()) == 0;
}

// A relative or unset XDG_DATA_HOME is passed over in favour of HOME, where "/home/me" gives
// "/home/me/.local/share". The folder is neither checked nor created.
bool GetUserDataFolder(std::string& path)
{
    const char* const dataHome = std::getenv("XDG_DATA_HOME");
    if (IsAbsoluteNativePath(dataHome)) {
        path = dataHome;
        return true;
    }
    const char* const home = std::getenv("HOME");
    if (IsAbsoluteNativePath(home)) {
        path = JoinNative(home, ".local/share");
        return true;
    }
    return false;
}

} // namespace Kestrum::OS
