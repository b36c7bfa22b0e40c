#include "core/text/FromString.h"

#include "core/text/HString.h"
#include "core/text/StringLocale.h"
#include "core/text/String.h"
#include "core/math/Color4.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"

#include <charconv>
#include <cmath>

namespace Kestrum {

namespace {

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

// For a number text that does not fit its type: true when it is too small rather than too large, that is
// when its exponent is negative, or when it has no exponent and no digit but 0 before its point.
bool IsTinyNumber(const char* const begin, const char* const end, const std::chars_format format)
{
    const char exponentMark = format == std::chars_format::hex ? 'p' : 'e';
    for (const char* cursor = begin; cursor < end; ++cursor) {
        if ((*cursor | 0x20) == exponentMark)
            return cursor + 1 < end && cursor[1] == '-';
    }
    for (const char* cursor = begin; cursor < end && *cursor != '.'; ++cursor) {
        if (*cursor != '0')
            return false;
    }
    return true;
}

// One number as sscanf's "%g" reads it, in the C locale: leading white space is skipped, then an optional
// sign, then a decimal or hexadecimal number, "inf" or "nan"; the conversion stops at the first character
// that does not fit. False when no number starts there or the number lies outside the type's range (a
// number too small to be told from zero reads as zero). On success cursor moves past the number.
template <typename Float>
bool ParseLeadingFloat(const char*& cursor, const char* const end, Float& value)
{
    const char* start = cursor;
    while (start < end && IsCSpace(*start))
        ++start;
    bool negative = false;
    if (start < end && (*start == '+' || *start == '-')) {
        negative = *start == '-';
        ++start;
    }
    // std::from_chars takes no sign of its own here, so "+-1" and "--1" stay malformed.
    if (start < end && (*start == '+' || *start == '-'))
        return false;
    std::chars_format format = std::chars_format::general;
    const char* digits = start;
    if (end - start >= 2 && start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
        format = std::chars_format::hex;
        digits = start + 2;
    }
    Float parsed = 0;
    std::from_chars_result result = std::from_chars(digits, end, parsed, format);
    if (format == std::chars_format::hex && result.ptr == digits) {
        // "0x" without hexadecimal digits: the "0" alone is the number.
        format = std::chars_format::general;
        result = std::from_chars(start, start + 1, parsed, format);
    }
    if (result.ec == std::errc::result_out_of_range) {
        // Too large is malformed; too small to tell from zero reads as a zero of the number's sign.
        if (!IsTinyNumber(digits, result.ptr, format))
            return false;
        parsed = 0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    value = negative ? -parsed : parsed;
    cursor = result.ptr;
    return true;
}

template <typename Float>
bool ParseFloat(const String& text, Float& value)
{
    const char* cursor = text.CStr();
    return ParseLeadingFloat(cursor, cursor + text.GetSize(), value);
}

} // namespace

std::uint32_t ReadLeadingNumbers(const String& text, float* const numbers, const std::uint32_t count)
{
    const char* cursor = text.CStr();
    const char* const end = cursor + text.GetSize();
    for (std::uint32_t index = 0; index < count; ++index) {
        if (!ParseLeadingFloat(cursor, end, numbers[index]))
            return index;
    }
    return count;
}

namespace {

// Reads count numbers, each after optional white space, as sscanf's "%f %f ..." does. True when all count
// numbers were read.
bool ReadFloats(const String& text, float* numbers, std::uint32_t count)
{
    return ReadLeadingNumbers(text, numbers, count) == count;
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

bool FromString(const String& text, float& value) { return ParseFloat(text, value); }

bool FromString(const String& text, double& value) { return ParseFloat(text, value); }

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
