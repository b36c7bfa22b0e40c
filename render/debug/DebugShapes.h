/*
 * Plain records of what to draw, one class per kind of shape, filled by DebugRenderer's Add
 * functions and read back when it renders. The base carries what every shape needs: the time left,
 * whether it has been drawn, a transform and a color. The renderer finds the concrete class with
 * dynamic_cast, so a new kind also needs a branch in Render to be seen.
 */
#pragma once

#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
#include "core/math/Sphere.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

// A shape the debug renderer shows until its lifetime has run out and it has been drawn once.
class DebugRenderable {
public:
    DebugRenderable(const Vector4D& color_, float lifetime_, const Matrix4D& transform_)
        : lifetime(lifetime_), transform(transform_), color(color_) {}
    // Virtual because the renderer deletes shapes through base pointers; it also makes the class
    // polymorphic, which dynamic_cast requires.
    virtual ~DebugRenderable() = default;

    // Seconds left. Age counts it down, and it goes below zero while an expired shape still waits
    // to be drawn.
    float lifetime = 0.0f;
    bool drawn = false;
    // Applied to the shape's points before the camera's view projection; for a screen quad it is
    // the whole matrix.
    Matrix4D transform = Matrix4D::Identity;
    Vector4D color;
};

class DebugBox : public DebugRenderable {
public:
    DebugBox(const Vector4D& color_, const AABB& box_, bool flag_, float lifetime_, const Matrix4D& transform_)
        : DebugRenderable(color_, lifetime_, transform_), box(box_), flag(flag_) {}
    AABB box;
    bool flag = false;
};

class DebugLine : public DebugRenderable {
public:
    DebugLine(const Vector4D& color_, const Vector3D& start_, const Vector3D& end_, float lifetime_,
              const Matrix4D& transform_)
        : DebugRenderable(color_, lifetime_, transform_), start(start_), end(end_) {}
    Vector3D start;
    Vector3D end;
};

class DebugFrustum : public DebugRenderable {
public:
    DebugFrustum(const Vector4D& color_, const Vector3D (&corners_)[8], float lifetime_, const Matrix4D& transform_)
        : DebugRenderable(color_, lifetime_, transform_)
    {
        for (std::uint32_t i = 0; i < 8; ++i)
            corners[i] = corners_[i];
    }
    // In the order of the renderer's box corners: one face in 0 to 3 and its counterparts in 4 to
    // 7. Another order would join the wrong points with lines.
    Vector3D corners[8];
};

class DebugSphere : public DebugRenderable {
public:
    DebugSphere(const Vector4D& color_, const Sphere& sphere_, float lifetime_, const Matrix4D& transform_)
        : DebugRenderable(color_, lifetime_, transform_), sphere(sphere_) {}
    Sphere sphere;
};

namespace DebugScreenQuadKind {
enum : std::int32_t { Color = 0, Depth = 1, ShadowMap = 2 };
}

class DebugScreenQuad : public DebugRenderable {
public:
    // A quad shows its texture, so the base gets a fixed opaque black that the quad's drawing does
    // not read.
    DebugScreenQuad(TextureHandle texture_, std::int32_t left_, std::int32_t top_, std::int32_t right_,
                    std::int32_t bottom_, std::int32_t kind_, float lifetime_, const Matrix4D& transform_)
        : DebugRenderable(Vector4D(0.0f, 0.0f, 0.0f, 1.0f), lifetime_, transform_)
        , kind(kind_), texture(texture_), left(left_), top(top_), right(right_), bottom(bottom_) {}
    std::int32_t kind = DebugScreenQuadKind::Color;
    TextureHandle texture;
    // Edges in back buffer pixels, with top measured downward from the upper border.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

} // namespace Kestrum
