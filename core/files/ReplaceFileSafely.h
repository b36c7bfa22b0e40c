#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class SyncFile;

enum class ReplaceFileResult { Success, CreateFailed, WriteFailed };

// Writes a whole file so that a reader never sees a partial one: the writer fills "<path>.tmp<pid>" in the
// same folder, whose size must then be expectedSize; the bytes are forced to storage and the file is
// renamed over path. On any failure the temporary file is removed and the old file stays.
using FileWriter = bool (*)(SyncFile& file, const void* userData);
ReplaceFileResult ReplaceFileSafely(const String& path, FileWriter writer, const void* userData,
                                    std::uint64_t expectedSize);

} // namespace Kestrum
