#pragma once

#include <cstdint>

namespace Kestrum {

class String;

// What sort of file a content file is, known from its extension. Stored in 8 bits inside a FilePath.
namespace FileType {

enum Type : std::int32_t {
    Unknown = 0,
    Bmp = 1,
    Cache = 2,
    Csv = 3,
    Dds = 4,
    Fbx = 5,
    Fev = 6,
    Fsb = 7,
    Fx = 8,
    Fxb = 9,
    Fxh = 10,
    Gfx = 11,
    Html = 12,
    Ini = 13,
    Inix = 14,
    Jpeg = 15,
    Jpg = 16,
    Max = 17,
    Mor = 18,
    Nsa = 19,
    Nxa = 20,
    Nxb = 21,
    Png = 22,
    Sif = 23,
    // Level and object data.
    Quen = 24,
    Swf = 25,
    Tga = 26,
    Tif = 27,
    Txt = 28,
    Wmv = 29,
    Xol = 30,
};

constexpr std::int32_t Count = 31;

// The extension with its dot (".dds"); the empty text for Unknown and any value outside the table.
const String& GetExtension(Type type);

// The type whose extension equals the text byte for byte (lower-case it first); Unknown when none does.
Type FromExtension(const String& extension);

} // namespace FileType
} // namespace Kestrum
