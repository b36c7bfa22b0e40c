#pragma once

#include <cstdint>

namespace Kestrum::Anim {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};

// A rotation, w first; a * b applies b first.
struct Quat {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Quat operator*(const Quat& o) const;
    Quat Conjugate() const { return {w, -x, -y, -z}; }
    float Dot(const Quat& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
    // Divides by the length unless the squared length is within epsilon of 0 (then unchanged).
    Quat Normalized(float epsilon = 4.9303807e-32f) const;
    Vec3 Rotate(const Vec3& v) const;
};

// Shortest-arc interpolation, normalised.
Quat Blend(const Quat& a, const Quat& b, float t);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);

// An affine bone matrix: three rows of four floats, rotation-scale in columns 0 to 2, translation in
// column 3. A * B applies B first.
struct Mat34 {
    float m[12] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};

    float& At(std::uint32_t row, std::uint32_t column) { return m[4 * row + column]; }
    float At(std::uint32_t row, std::uint32_t column) const { return m[4 * row + column]; }
    Vec3 GetTranslation() const { return {m[3], m[7], m[11]}; }
    Mat34 operator*(const Mat34& o) const;
    Vec3 TransformPoint(const Vec3& p) const;
    float Determinant3x3() const;
    // General 3x3 inverse; the translation becomes minus the old one times the inverted 3x3 part.
    Mat34 Inverse() const;

    static Mat34 FromRotationTranslation(const Quat& rotation, const Vec3& translation);
    // The rotation of an orthonormal 3x3 part.
    Quat GetRotation() const;
};

} // namespace Kestrum::Anim
