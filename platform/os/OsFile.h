#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Kestrum::OS {

// Files and folders on the local disk. Every path argument may use "\\" or "/" between folders (the
// engine's paths use "\\"). A path that does not exist with its exact letter case is looked up ignoring
// ASCII case, folder by folder; where several names in a folder match, the first in byte order wins.

// The path with every "\\" turned into "/".
std::string ToNativePath(const char* path);

// The native path of an existing entry: the exact path when it exists, else each component matched
// ignoring case. From the first component that matches nothing, the rest is kept as given, so the
// result names where a new entry would be created.
std::string ResolvePath(const char* path);

struct FileStatus {
    bool isDirectory = false;
    std::uint64_t size = 0;
    // Seconds since 1970.
    std::int64_t modifiedTime = 0;
};

// False when the path does not exist (symbolic links are followed).
bool GetFileStatus(const char* path, FileStatus& status);
// The path exists and the process may reach it.
bool IsAccessible(const char* path);

// fopen of the resolved path with the C mode text ("rb", "w+b" ...); others may read and write the file
// meanwhile. Null on failure.
std::FILE* OpenFile(const char* path, const char* modeText);
// origin is SEEK_SET, SEEK_CUR or SEEK_END; offsets are 64-bit.
bool SeekFile(std::FILE* stream, std::int64_t offset, int origin);
std::int64_t TellFile(std::FILE* stream);
// Up to count bytes of the stream's file from the byte offset, read past the stream: its position and
// buffer stay as they are, and several threads may read one stream this way at once. The bytes read;
// fewer than count only at the end of the file or on an error (0 for an offset beyond INT64_MAX).
std::size_t ReadFileAt(std::FILE* stream, std::uint64_t offset, void* destination, std::size_t count);

// Creates one folder (its parent must exist). False when it cannot.
bool MakeDirectory(const char* path);

struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;
};

// The entries of the folder except "." and "..", sorted by name (byte order). False when the folder
// cannot be opened.
bool ListDirectory(const char* path, std::vector<DirectoryEntry>& entries);

// The running executable's full path (/proc/self/exe).
bool GetExecutablePath(std::string& path);
bool GetCurrentDirectory(std::string& path);
bool SetCurrentDirectory(const char* path);

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share when HOME
// is an absolute path. False when neither is set. The folder may not exist yet.
bool GetUserDataFolder(std::string& path);

} // namespace Kestrum::OS
