/*
 * Provides two-component float arithmetic in which the operators return new values and the
 * compound assignments are written through them. Lengths derive from Dot, and comparisons and
 * bounds work on each component separately through the scalar helpers in the enclosing namespace.
 * Nothing here allocates or keeps shared state.
 */
#pragma once

#include "core/math/MathFunctions.h"

#include <cassert>
#include <cmath>
#include <cstdint>

namespace Kestrum {

class Vector2D {
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2D() = default;
    constexpr Vector2D(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vector2D operator+(const Vector2D& other) const { return {x + other.x, y + other.y}; }
    constexpr Vector2D operator-(const Vector2D& other) const { return {x - other.x, y - other.y}; }
    constexpr Vector2D operator-() const { return {-x, -y}; }
    constexpr Vector2D operator*(float scale) const { return {x * scale, y * scale}; }
    // The divisor is not tested, so the caller must rule out zero.
    constexpr Vector2D operator/(float divisor) const { return {x / divisor, y / divisor}; }

    // The sum is complete before it is stored, so adding a vector to itself doubles both
    // components.
    Vector2D& operator+=(const Vector2D& other) { return *this = *this + other; }
    Vector2D& operator-=(const Vector2D& other) { return *this = *this - other; }
    Vector2D& operator*=(float scale) { return *this = *this * scale; }
    Vector2D& operator/=(float divisor) { return *this = *this / divisor; }

    float& operator[](std::uint32_t index)
    {
        // Active only while assertions are enabled; with NDEBUG defined, every index other than 0
        // reads y.
        assert(index < 2);
        return index == 0 ? x : y;
    }
    float operator[](std::uint32_t index) const
    {
        assert(index < 2);
        return index == 0 ? x : y;
    }

    constexpr float Dot(const Vector2D& other) const { return x * other.x + y * other.y; }
    constexpr float LengthSquared() const { return Dot(*this); }
    float Length() const { return Kestrum::Sqrt(LengthSquared()); }

    // Every component within tolerance of other's (inclusive).
    constexpr bool Equals(const Vector2D& other, float tolerance) const
    {
        return Kestrum::Equals(x, other.x, tolerance) && Kestrum::Equals(y, other.y, tolerance);
    }
    // Every |component| < epsilon.
    constexpr bool IsZero(float epsilon) const { return Kestrum::IsZero(x, epsilon) && Kestrum::IsZero(y, epsilon); }
    // Both components are numbers and not infinite.
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y); }

    static constexpr float Dot(const Vector2D& a, const Vector2D& b) { return a.Dot(b); }
    static constexpr Vector2D Min(const Vector2D& a, const Vector2D& b)
    {
        // Works per component, so the result may be neither input: (1, 5) and (3, 2) give (1, 2).
        // The namespace qualifier is needed because the static member hides the scalar function of
        // the same name.
        return {Kestrum::Min(a.x, b.x), Kestrum::Min(a.y, b.y)};
    }
    static constexpr Vector2D Max(const Vector2D& a, const Vector2D& b)
    {
        return {Kestrum::Max(a.x, b.x), Kestrum::Max(a.y, b.y)};
    }
    static Vector2D Abs(const Vector2D& v) { return {Kestrum::Abs(v.x), Kestrum::Abs(v.y)}; }
    // a * (1 - t) + b * t
    static constexpr Vector2D Lerp(const Vector2D& a, const Vector2D& b, float t) { return a * (1.0f - t) + b * t; }
};

// Lets the scale stand on the left; the member operator only accepts it on the right.
constexpr Vector2D operator*(float scale, const Vector2D& v) { return v * scale; }

} // namespace Kestrum
