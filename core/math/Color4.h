#pragma once

#include "core/math/Vector4D.h"

namespace Kestrum {

// A colour of four floats: red, green, blue, alpha. Render settings read it as four numbers; effects take
// it as the Vector4D of the same four values.
struct Color4 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color4() = default;
    constexpr Color4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr explicit Color4(const Vector4D& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}

    constexpr Vector4D ToVector4D() const { return {r, g, b, a}; }

    constexpr bool operator==(const Color4& other) const = default;
};

} // namespace Kestrum
