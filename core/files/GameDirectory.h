#pragma once

#include <cstdint>

namespace Kestrum {

class String;

// Which of the game's folders a content file lies in. Stored in 8 bits inside a FilePath.
namespace GameDirectory {

enum Type : std::int32_t {
    Unknown = 0,
    Config = 1,
    Content = 2,
    Log = 3,
    AlternateContent = 4,
    Source = 5,
    // The user's own files, such as the settings file in the per-user folder.
    LocalAppData = 6,
};

constexpr std::int32_t Count = 7;

// The folder of the kind as the game paths hold it (ending in "\\"); the empty text for Unknown, any
// value outside the table, and while the game paths do not exist.
const String& GetPath(Type kind);

} // namespace GameDirectory
} // namespace Kestrum
