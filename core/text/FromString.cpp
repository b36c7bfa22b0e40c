#include "core/text/FromString.h"

#include "core/text/HString.h"
#include "core/text/String.h"
#include "core/text/StringLocale.h"
#include "core/math/Color4.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"

#include <charconv>
#include <cstdlib>

namespace Kestrum {

namespace {

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct ParsedInteger {
    bool negative;
    std::uint64_t magnitude;
};

// White space, an optional sign and at least one decimal digit; the digits that follow are read.
bool ParseLeadingInteger(const String& text, ParsedInteger& parsed)
{
    const char* cursor = text.CStr();
    const char* const end = cursor + text.GetSize();
    while (cursor < end && IsCSpace(*cursor))
        ++cursor;
    parsed.negative = false;
    if (cursor < end && (*cursor == '+' || *cursor == '-')) {
        parsed.negative = *cursor == '-';
        ++cursor;
    }
    const std::from_chars_result result = std::from_chars(cursor, end, parsed.magnitude, 10);
    return result.ec == std::errc() && result.ptr != cursor;
}

template <typename Unsigned>
bool ParseUnsigned(const String& text, Unsigned& value)
{
    constexpr std::uint64_t largest = static_cast<Unsigned>(~Unsigned(0));
    ParsedInteger parsed;
    if (!ParseLeadingInteger(text, parsed) || parsed.magnitude > largest)
        return false;
    const Unsigned magnitude = static_cast<Unsigned>(parsed.magnitude);
    value = parsed.negative ? static_cast<Unsigned>(Unsigned(0) - magnitude) : magnitude;
    return true;
}

// Reads count numbers, each after optional white space, as sscanf's "%f %f ..." does. True when all count
// numbers were read; numbers is written in any case.
bool ReadFloats(const String& text, float* numbers, std::uint32_t count)
{
    const char* cursor = text.CStr();
    for (std::uint32_t index = 0; index < count; ++index) {
        char* end = nullptr;
        numbers[index] = strtof_l(cursor, &end, GetCLocale());
        if (end == cursor)
            return false;
        cursor = end;
    }
    return true;
}

} // namespace

bool FromString(const String& text, HString& value)
{
    value = HString(text);
    return true;
}

bool FromString(const String& text, String& value)
{
    value = text;
    return true;
}

bool FromString(const String& text, bool& value)
{
    if (text.CompareASCIICaseInsensitive("true") == 0 || text == "1") {
        value = true;
        return true;
    }
    if (text.CompareASCIICaseInsensitive("false") == 0 || text == "0") {
        value = false;
        return true;
    }
    return false;
}

bool FromString(const String& text, std::int32_t& value)
{
    ParsedInteger parsed;
    if (!ParseLeadingInteger(text, parsed))
        return false;
    const std::uint64_t limit = parsed.negative ? std::uint64_t(INT32_MAX) + 1 : std::uint64_t(INT32_MAX);
    if (parsed.magnitude > limit)
        return false;
    const std::int64_t signedValue =
        parsed.negative ? -static_cast<std::int64_t>(parsed.magnitude) : static_cast<std::int64_t>(parsed.magnitude);
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

bool FromString(const String& text, std::uint32_t& value) { return ParseUnsigned(text, value); }

bool FromString(const String& text, std::uint16_t& value) { return ParseUnsigned(text, value); }

bool FromString(const String& text, std::uint8_t& value) { return ParseUnsigned(text, value); }

bool FromString(const String& text, float& value)
{
    char* end = nullptr;
    const float parsed = strtof_l(text.CStr(), &end, GetCLocale());
    if (end == text.CStr())
        return false;
    value = parsed;
    return true;
}

bool FromString(const String& text, double& value)
{
    char* end = nullptr;
    const double parsed = strtod_l(text.CStr(), &end, GetCLocale());
    if (end == text.CStr())
        return false;
    value = parsed;
    return true;
}

bool FromString(const String& text, Vector2D& value)
{
    float numbers[2];
    if (!ReadFloats(text, numbers, 2))
        return false;
    value = Vector2D(numbers[0], numbers[1]);
    return true;
}

bool FromString(const String& text, Vector3D& value)
{
    float numbers[3];
    if (!ReadFloats(text, numbers, 3))
        return false;
    value = Vector3D(numbers[0], numbers[1], numbers[2]);
    return true;
}

bool FromString(const String& text, Vector4D& value)
{
    float numbers[4];
    if (!ReadFloats(text, numbers, 4))
        return false;
    value = Vector4D(numbers[0], numbers[1], numbers[2], numbers[3]);
    return true;
}

bool FromString(const String& text, Color4& value)
{
    float numbers[4];
    if (!ReadFloats(text, numbers, 4))
        return false;
    value = Color4(numbers[0], numbers[1], numbers[2], numbers[3]);
    return true;
}

} // namespace Kestrum
