#pragma once

#include <string>

namespace Kestrum::OS {

// Whole-file replacement on the local disk. Paths may use "\\" or "/"; they are resolved as OpenFile
// resolves them.

// Forces the file's written bytes to the storage device. False when the file cannot be opened or synced.
bool SyncFileToStorage(const char* path);
// Renames source over destination in one step: readers see either the old or the new file, never a mix.
// Both must lie on the same file system (the same folder is the safe choice).
bool ReplaceFile(const char* source, const char* destination);
// Removes a file; false when it cannot.
bool RemoveFile(const char* path);
// A name for a temporary file beside the path, unique to this process: the path followed by ".tmp" and
// the process id.
std::string MakeTemporarySiblingPath(const char* path);

} // namespace Kestrum::OS
