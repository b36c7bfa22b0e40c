#pragma once

#include <cstdint>

namespace Kestrum {

class HString;
class String;
class Vector2D;
class Vector3D;
class Vector4D;
struct Color4;

// Settings text to typed values. Each returns true on success; a failed numeric conversion leaves the
// value as it was. Numbers are read in the C locale whatever the process locale is.

// Any text (always succeeds).
bool FromString(const String& text, HString& value);
bool FromString(const String& text, String& value);
// "true" or "1", "false" or "0", without regard to ASCII case.
bool FromString(const String& text, bool& value);
// Leading white space, an optional sign and decimal digits; anything after the digits is ignored
// ("12ab" gives 12). A value outside the type's range fails; for the unsigned types a negative value
// wraps as in C ("-1" gives the largest value) as long as its magnitude is within the range.
bool FromString(const String& text, std::int32_t& value);
bool FromString(const String& text, std::uint32_t& value);
bool FromString(const String& text, std::uint16_t& value);
bool FromString(const String& text, std::uint8_t& value);
// A leading floating-point number in C syntax (decimal, hexadecimal, inf, nan), as sscanf's "%g" reads it;
// trailing text is ignored. A number beyond the type's largest fails; one too small to tell from zero
// reads as zero.
bool FromString(const String& text, float& value);
bool FromString(const String& text, double& value);
// Two, three or four such numbers, each after optional white space ("%f %f ..."); text after the last
// one is ignored. Fewer numbers than the type holds fail and leave the value as it was.
bool FromString(const String& text, Vector2D& value);
bool FromString(const String& text, Vector3D& value);
bool FromString(const String& text, Vector4D& value);
// Red, green, blue and alpha, as for Vector4D.
bool FromString(const String& text, Color4& value);

// Reads up to count numbers as the vectors do, stopping at the first that does not convert; the count read.
// numbers[i] is written only for the numbers read.
std::uint32_t ReadLeadingNumbers(const String& text, float* numbers, std::uint32_t count);

} // namespace Kestrum
