#pragma once

#include <cmath>
#include <cstdint>

namespace Kestrum {

constexpr float Pi = 3.14159265f;
// 2^-23: the tolerance of the plane, frustum, inverse and curve tests.
constexpr float FloatEpsilon = 1.1920929e-7f;
// FloatEpsilon squared: compared against squared lengths when normalising vectors.
constexpr float NormalizeEpsilon = 1.4210855e-14f;
constexpr float DoubleEpsilon = 2.220446e-16f;
// DoubleEpsilon squared: compared against squared lengths when normalising quaternions.
constexpr float QuaternionNormalizeEpsilon = 4.9303807e-32f;

// a when a < b, else b: equal arguments and NaNs give b.
constexpr float Min(float a, float b) { return a < b ? a : b; }
// a when a > b, else b: equal arguments and NaNs give b.
constexpr float Max(float a, float b) { return a > b ? a : b; }
constexpr float Min(float a, float b, float c) { return Min(a, Min(b, c)); }
constexpr std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
constexpr std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
constexpr std::uint32_t Min(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }
constexpr std::uint32_t Max(std::uint32_t a, std::uint32_t b) { return a > b ? a : b; }

// Min(Max(value, low), high): a NaN value gives low.
constexpr float Clamp(float value, float low, float high) { return Min(Max(value, low), high); }
constexpr std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return Min(Max(value, low), high);
}
constexpr std::uint32_t Clamp(std::uint32_t value, std::uint32_t low, std::uint32_t high)
{
    return Min(Max(value, low), high);
}
// Any other ordered type, e.g. Clamp<std::uint16_t>.
template <typename T>
constexpr T Clamp(T value, T low, T high)
{
    const T atLeastLow = value > low ? value : low;
    return atLeastLow < high ? atLeastLow : high;
}

constexpr float Lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }

constexpr float DegreesToRadians(float degrees) { return degrees * 0.017453292f; }
constexpr float RadiansToDegrees(float radians) { return radians * 57.29578f; }

// |value| < epsilon.
constexpr bool IsZero(float value, float epsilon) { return (value < 0.0f ? -value : value) < epsilon; }
// |a - b| <= tolerance.
constexpr bool Equals(float a, float b, float tolerance)
{
    const float difference = a - b;
    return (difference < 0.0f ? -difference : difference) <= tolerance;
}

inline float Abs(float value) { return std::fabs(value); }
inline float Sqrt(float value) { return std::sqrt(value); }
inline float Sin(float radians) { return std::sin(radians); }
inline float Cos(float radians) { return std::cos(radians); }
inline float Tan(float radians) { return std::tan(radians); }
inline float Asin(float value) { return std::asin(value); }
inline float Acos(float value) { return std::acos(value); }
inline float Atan(float value) { return std::atan(value); }
inline float Atan2(float y, float x) { return std::atan2(y, x); }
inline float Floor(float value) { return std::floor(value); }
inline float Ceil(float value) { return std::ceil(value); }
inline float FMod(float x, float y) { return std::fmod(x, y); }

} // namespace Kestrum
