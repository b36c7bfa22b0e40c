#pragma once

#include "platform/flash/MovieTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrum::Movie {

// Bytes [begin, end) of a text field's shown text drawn in a colour of their own (alpha unused: the field's
// own alpha applies).
struct TextColorRun {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    Rgba color;

    bool operator==(const TextColorRun& other) const
    {
        return begin == other.begin && end == other.end && color.r == other.color.r && color.g == other.color.g &&
               color.b == other.color.b;
    }
};

// What an HTML text shows: the text and the runs of it coloured by <font color='#rrggbb'> spans, in order and
// not overlapping; text outside every run keeps the field's colour.
struct HtmlText {
    std::string text;
    std::vector<TextColorRun> runs;
};

// Tags are dropped (<br> and </p> become line breaks, links show their text only), entities are decoded and
// trailing line breaks go. A <font> span whose colour is missing or not "#rrggbb" keeps the colour around it;
// nested spans give the outer colour back at their end; an unclosed span runs to the end. A '<' that no '>'
// closes is shown as it stands.
HtmlText ParseHtmlText(std::string_view html);

// The code point's UTF-8 bytes appended; a code point past U+10FFFF appends nothing.
void AppendUtf8(std::string& out, std::uint32_t cp);

} // namespace Kestrum::Movie
