#pragma once

#include <cstdint>

namespace Lumora {

// Whether a text the engine may open as a file stays inside the game folders: not rooted, no drive letter,
// and its ".." segments never climb above where it starts. A text holding "Data\Content\" (either separator,
// any case) is judged by what follows it, which is the part the engine uses.
bool IsNameInsideGameFolders(const char* text);

// The first text of the image that fails IsNameInsideGameFolders: input defaults of type String and String
// property values, defaults and overrides, in arrays and per level; null when there is none. Only for images
// that passed the bank validation.
const char* FindNameOutsideGameFolders(const std::uint8_t* image);

} // namespace Lumora
