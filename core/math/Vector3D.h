/*
 * Supplies the three-component vector that the plane, sphere and quaternion code builds on. Dot is
 * the base for lengths, normalising and projection, and Cross for UnitCross. Operations return new
 * values, apart from the compound assignments and Normalize, which change the vector itself, and
 * TripleCross, which writes to an output argument. The shared constants are declared inside the
 * class and defined after it.
 */
#pragma once

#include "core/math/MathFunctions.h"
#include "core/math/Vector2D.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Kestrum {

class Vector3D {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static const Vector3D Zero;
    static const Vector3D One;
    static const Vector3D UnitX;
    static const Vector3D UnitY;
    static const Vector3D UnitZ;
    // (FLT_MAX, FLT_MAX, FLT_MAX) and its negation.
    static const Vector3D Largest;
    // The most negative corner, not a tiny vector. An upper bound grown with Max can start here,
    // just as a lower bound shrunk with Min can start at Largest.
    static const Vector3D Smallest;

    constexpr Vector3D() = default;
    constexpr Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3D(const Vector2D& xy, float z_) : x(xy.x), y(xy.y), z(z_) {}

    constexpr Vector3D operator+(const Vector3D& other) const { return {x + other.x, y + other.y, z + other.z}; }
    constexpr Vector3D operator-(const Vector3D& other) const { return {x - other.x, y - other.y, z - other.z}; }
    constexpr Vector3D operator-() const { return {-x, -y, -z}; }
    constexpr Vector3D operator*(float scale) const { return {x * scale, y * scale, z * scale}; }
    constexpr Vector3D operator/(float divisor) const { return {x / divisor, y / divisor, z / divisor}; }

    Vector3D& operator+=(const Vector3D& other) { return *this = *this + other; }
    Vector3D& operator-=(const Vector3D& other) { return *this = *this - other; }
    Vector3D& operator*=(float scale) { return *this = *this * scale; }
    Vector3D& operator/=(float divisor) { return *this = *this / divisor; }

    float& operator[](std::uint32_t index)
    {
        // The check disappears when NDEBUG is defined, and any index above 1 then selects z.
        assert(index < 3);
        return index == 0 ? x : (index == 1 ? y : z);
    }
    float operator[](std::uint32_t index) const
    {
        assert(index < 3);
        return index == 0 ? x : (index == 1 ? y : z);
    }

    constexpr float Dot(const Vector3D& other) const { return x * other.x + y * other.y + z * other.z; }
    constexpr float LengthSquared() const { return Dot(*this); }
    float Length() const { return Kestrum::Sqrt(LengthSquared()); }

    // Divides by the length unless |squared length| < epsilon, in which case the vector is kept and false returned.
    bool Normalize(float epsilon = NormalizeEpsilon)
    {
        const float lengthSquared = LengthSquared();
        // Compares the squared length, so epsilon is in squared units: a vector of length 0.1 is
        // tested as 0.01. Returning before the division keeps a zero vector from becoming NaN.
        if (Kestrum::Abs(lengthSquared) < epsilon)
            return false;
        *this /= Kestrum::Sqrt(lengthSquared);
        return true;
    }
    // A normalised copy; the vector itself when it is too short to normalise.
    Vector3D Normalized() const
    {
        Vector3D copy = *this;
        // The result is ignored on purpose, since a failed call leaves the copy equal to the
        // original. Callers needing to know whether the result has unit length should use
        // Normalize instead.
        copy.Normalize(NormalizeEpsilon);
        return copy;
    }

    constexpr bool Equals(const Vector3D& other, float tolerance) const
    {
        return Kestrum::Equals(x, other.x, tolerance) && Kestrum::Equals(y, other.y, tolerance) &&
               Kestrum::Equals(z, other.z, tolerance);
    }
    // Every component is a number and not infinite.
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    constexpr bool IsZero(float epsilon) const
    {
        // Tests components rather than length: three values of 0.9 epsilon pass although the
        // length is about 1.56 epsilon.
        return Kestrum::IsZero(x, epsilon) && Kestrum::IsZero(y, epsilon) && Kestrum::IsZero(z, epsilon);
    }

    constexpr Vector2D GetXY() const { return {x, y}; }
    // The z value lands in the result's y, so code using the pair must read depth from y.
    constexpr Vector2D GetXZ() const { return {x, z}; }

    static constexpr float Dot(const Vector3D& a, const Vector3D& b) { return a.Dot(b); }
    static constexpr Vector3D Cross(const Vector3D& a, const Vector3D& b)
    {
        // UnitX crossed with UnitY gives UnitZ, and swapping the arguments flips the sign.
        // Parallel inputs give zero, which is the case UnitCross cannot bring to unit length.
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // The cross product normalised; left unnormalised when too short.
    static Vector3D UnitCross(const Vector3D& a, const Vector3D& b) { return Cross(a, b).Normalized(); }
    // The part of v along onto: (onto . v / onto . onto) onto.
    static constexpr Vector3D Project(const Vector3D& onto, const Vector3D& v)
    {
        // Dividing by the squared length means onto need not be a unit vector, but it must not be
        // zero. Projecting (3, 4, 0) onto (2, 0, 0) scales by 6 / 4 = 1.5 and gives (3, 0, 0).
        return onto * (Dot(onto, v) / Dot(onto, onto));
    }
    // out = b x (c x b): the part of c perpendicular to b, scaled by b's squared length.
    static void TripleCross(Vector3D& out, const Vector3D& b, const Vector3D& c)
    {
        // Uses the dot-product expansion in place of two cross products. With b = (0, 0, 2) and c
        // = (1, 0, 3) it is (4, 0, 12) - (0, 0, 12) = (4, 0, 0). The right side is finished before
        // the assignment, so out may be b or c.
        out = c * Dot(b, b) - b * Dot(b, c);
    }
    static constexpr Vector3D Min(const Vector3D& a, const Vector3D& b)
    {
        return {Kestrum::Min(a.x, b.x), Kestrum::Min(a.y, b.y), Kestrum::Min(a.z, b.z)};
    }
    static constexpr Vector3D Max(const Vector3D& a, const Vector3D& b)
    {
        return {Kestrum::Max(a.x, b.x), Kestrum::Max(a.y, b.y), Kestrum::Max(a.z, b.z)};
    }
    static Vector3D Abs(const Vector3D& v) { return {Kestrum::Abs(v.x), Kestrum::Abs(v.y), Kestrum::Abs(v.z)}; }
    // a * (1 - t) + b * t
    static constexpr Vector3D Lerp(const Vector3D& a, const Vector3D& b, float t) { return a * (1.0f - t) + b * t; }
};

constexpr Vector3D operator*(float scale, const Vector3D& v) { return v * scale; }

// Defined here because a constexpr object needs a complete type, which the class is not inside its
// own body.
inline constexpr Vector3D Vector3D::Zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3D Vector3D::One{1.0f, 1.0f, 1.0f};
inline constexpr Vector3D Vector3D::UnitX{1.0f, 0.0f, 0.0f};
inline constexpr Vector3D Vector3D::UnitY{0.0f, 1.0f, 0.0f};
inline constexpr Vector3D Vector3D::UnitZ{0.0f, 0.0f, 1.0f};
inline constexpr Vector3D Vector3D::Largest{FLT_MAX, FLT_MAX, FLT_MAX};
inline constexpr Vector3D Vector3D::Smallest{-FLT_MAX, -FLT_MAX, -FLT_MAX};

} // namespace Kestrum
