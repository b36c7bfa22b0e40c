/*
 * Stores a centre and radius; the default is a zero-radius sphere at the origin.
 */
#pragma once

#include "core/math/Vector3D.h"

namespace Kestrum {

class Sphere {
public:
    Vector3D center;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3D& center_, float radius_) : center(center_), radius(radius_) {}
};

} // namespace Kestrum
