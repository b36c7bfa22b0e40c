/*
 * Carries four floats with the same value-style arithmetic as the smaller vectors. The fourth
 * component gets no special treatment: it takes part in products, lengths, comparisons and bounds
 * like the others. Code that uses w as a plane offset or a homogeneous coordinate must therefore
 * allow for it, or take the first three components with GetXYZ.
 */
#pragma once

#include "core/math/MathFunctions.h"
#include "core/math/Vector3D.h"

#include <cassert>
#include <cstdint>

namespace Kestrum {

// Also a colour (r, g, b, a) or a plane (a, b, c, d).
class Vector4D {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4D() = default;
    constexpr Vector4D(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Joins a normal with a plane offset, or a point with a w of 1, without changing either part.
    constexpr Vector4D(const Vector3D& xyz, float w_) : x(xyz.x), y(xyz.y), z(xyz.z), w(w_) {}

    constexpr Vector4D operator+(const Vector4D& other) const
    {
        return {x + other.x, y + other.y, z + other.z, w + other.w};
    }
    constexpr Vector4D operator-(const Vector4D& other) const
    {
        return {x - other.x, y - other.y, z - other.z, w - other.w};
    }
    constexpr Vector4D operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4D operator*(float scale) const { return {x * scale, y * scale, z * scale, w * scale}; }
    constexpr Vector4D operator/(float divisor) const { return {x / divisor, y / divisor, z / divisor, w / divisor}; }

    Vector4D& operator+=(const Vector4D& other) { return *this = *this + other; }
    Vector4D& operator-=(const Vector4D& other) { return *this = *this - other; }
    Vector4D& operator*=(float scale) { return *this = *this * scale; }
    Vector4D& operator/=(float divisor) { return *this = *this / divisor; }

    float& operator[](std::uint32_t index)
    {
        // Without assertions, any index above 2 falls through to w.
        assert(index < 4);
        return index == 0 ? x : (index == 1 ? y : (index == 2 ? z : w));
    }
    float operator[](std::uint32_t index) const
    {
        assert(index < 4);
        return index == 0 ? x : (index == 1 ? y : (index == 2 ? z : w));
    }

    // Drops w without dividing by it, so a homogeneous point whose w is not 1 needs that division
    // first.
    constexpr Vector3D GetXYZ() const { return {x, y, z}; }

    // For a plane and a point with w = 1 this equals the plane's DistanceTo: (0, 0, 1, -5) with
    // (1, 2, 7, 1) gives 7 - 5 = 2.
    constexpr float Dot(const Vector4D& other) const { return x * other.x + y * other.y + z * other.z + w * other.w; }
    constexpr float LengthSquared() const { return Dot(*this); }
    float Length() const { return Kestrum::Sqrt(LengthSquared()); }

    // Divides all four components by the length unless |squared length| < epsilon (then kept, false).
    bool Normalize(float epsilon = NormalizeEpsilon)
    {
        // Includes w, so a plane held here scales differently from Plane::Normalize, which
        // measures the normal alone. (0, 0, 3, 4) has length 5 and becomes (0, 0, 0.6, 0.8), while
        // the plane version divides by 3.
        const float lengthSquared = LengthSquared();
        if (Kestrum::Abs(lengthSquared) < epsilon)
            return false;
        *this /= Kestrum::Sqrt(lengthSquared);
        return true;
    }

    constexpr bool Equals(const Vector4D& other, float tolerance) const
    {
        return Kestrum::Equals(x, other.x, tolerance) && Kestrum::Equals(y, other.y, tolerance) &&
               Kestrum::Equals(z, other.z, tolerance) && Kestrum::Equals(w, other.w, tolerance);
    }
    constexpr bool IsZero(float epsilon) const
    {
        // A point at the origin with w = 1 is not zero here for small epsilon, because w must pass
        // as well.
        return Kestrum::IsZero(x, epsilon) && Kestrum::IsZero(y, epsilon) && Kestrum::IsZero(z, epsilon) &&
               Kestrum::IsZero(w, epsilon);
    }

    static constexpr float Dot(const Vector4D& a, const Vector4D& b) { return a.Dot(b); }
    static constexpr Vector4D Min(const Vector4D& a, const Vector4D& b)
    {
        // Each component is chosen independently, w included, so the result can mix values from
        // both inputs.
        return {Kestrum::Min(a.x, b.x), Kestrum::Min(a.y, b.y), Kestrum::Min(a.z, b.z), Kestrum::Min(a.w, b.w)};
    }
    static constexpr Vector4D Max(const Vector4D& a, const Vector4D& b)
    {
        return {Kestrum::Max(a.x, b.x), Kestrum::Max(a.y, b.y), Kestrum::Max(a.z, b.z), Kestrum::Max(a.w, b.w)};
    }
    static Vector4D Abs(const Vector4D& v)
    {
        return {Kestrum::Abs(v.x), Kestrum::Abs(v.y), Kestrum::Abs(v.z), Kestrum::Abs(v.w)};
    }
    // a * (1 - t) + b * t
    static constexpr Vector4D Lerp(const Vector4D& a, const Vector4D& b, float t) { return a * (1.0f - t) + b * t; }
};

// Forwards to the member operator, so both operand orders scale w along with the rest.
constexpr Vector4D operator*(float scale, const Vector4D& v) { return v * scale; }

} // namespace Kestrum
