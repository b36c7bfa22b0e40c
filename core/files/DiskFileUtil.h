#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// Questions about files on the local disk, by engine path. Separators are converted and a name missing
// in the exact letter case is found ignoring case.
namespace DiskFileUtil {

// The path names a file (not a folder).
bool FileExists(const String& path);
// 0 when the path cannot be examined.
std::uint64_t GetFileSize(const String& path);
// Seconds since 1970; 0 when the path cannot be examined.
std::uint64_t GetModifiedTime(const String& path);

} // namespace DiskFileUtil

// The path names an existing, accessible folder.
bool DirectoryExists(const String& path);

// Creates every missing folder of the path, outermost first. True when the whole path exists at the end;
// false when a folder cannot be created. Never tries to create the root or an empty path.
bool CreateDirectoryPath(const String& path);

} // namespace Kestrum
