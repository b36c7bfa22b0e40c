/*
 * Declares the renderer that other code hands debug shapes to. Each Add function comes in a form
 * with a transform, a form without one that uses the identity, or both, and all of them end in
 * Append, which gives the shape to one owning list. A frame calls Render to draw the list and Age
 * to let time pass; Age and Clear delete shapes, so they end the life of pointers from GetShape.
 * The effect key is made late, on the first Render that needs it.
 */
#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/math/Sphere.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/memory/MemoryBudgets.h"
#include "render/debug/DebugShapes.h"
#include "render/device/Effect.h"

#include <cstdint>

namespace Kestrum {

class Camera;
class Effect;
class Frustum;
class RenderDevice;

// Collects shapes that code wants to see for a while and draws them each frame for a camera with
// "Effects\\Engine\\Debug.fx".
class DebugRenderer {
public:
    // Makes this renderer the current one. The device is kept by reference and must outlive it.
    explicit DebugRenderer(RenderDevice& device);
    ~DebugRenderer();
    // The list holds owning raw pointers, so a copy would delete each shape twice.
    DebugRenderer(const DebugRenderer&) = delete;
    DebugRenderer& operator=(const DebugRenderer&) = delete;

    // The engine's debug renderer (or, without an engine, the one made last that still exists); null when none.
    static DebugRenderer* GetCurrent();

    // Lifetimes are in the same unit as the argument of Age, seconds. A lifetime of 0 shows the
    // shape in a single Render when each Render is followed by Age.
    void AddBox(const Vector4D& color, const AABB& box, bool flag, float lifetime);
    void AddBox(const Matrix4D& transform, const Vector4D& color, const AABB& box, bool flag, float lifetime);
    void AddWireBox(const Vector4D& color, const Vector3D& minimum, const Vector3D& maximum, float lifetime);
    void AddWireBox(const Matrix4D& transform, const Vector4D& color, const Vector3D& minimum,
                    const Vector3D& maximum, float lifetime);
    void AddLine(const Vector4D& color, const Vector3D& start, const Vector3D& end, float lifetime);
    void AddLine(const Matrix4D& transform, const Vector4D& color, const Vector3D& start, const Vector3D& end,
                 float lifetime);
    // The length applies to each of the three lines, which start at position and are turned by
    // rotation.
    void AddAxes(const Vector3D& position, const Quaternion& rotation, float length, float lifetime);
    void AddFrustum(const Matrix4D& transform, const Vector4D& color, const Frustum& frustum, float lifetime);
    void AddSphere(const Vector4D& color, const Sphere& sphere, float lifetime);
    void AddSphere(const Matrix4D& transform, const Vector4D& color, const Sphere& sphere, float lifetime);
    void AddCircle(const Vector4D& color, const Vector3D& center, float radius, std::uint32_t segments, float lifetime);
    void AddCircle(const Matrix4D& transform, const Vector4D& color, const Vector3D& center, float radius,
                   std::uint32_t segments, float lifetime);
    // Adds one line per segment, so a smoother outline costs as many shapes in the list.
    void AddEllipse(const Matrix4D& transform, const Vector4D& color, const Vector3D& center, float radiusX,
                    float radiusZ, std::uint32_t segments, float lifetime);
    // A template so that vectors from any memory budget are accepted. The points are copied into
    // lines during the call, so the vector may go away afterward.
    template <MemoryBudgets::Type Budget>
    void AddPath(const Vector4D& color, const Vector<Vector3D, Budget>& points, float lifetime)
    {
        AddPath(Matrix4D::Identity, color, points.GetData(), points.GetSize(), lifetime);
    }
    void AddPath(const Matrix4D& transform, const Vector4D& color, const Vector3D* points, std::uint32_t count,
                 float lifetime);
    // The kind is a DebugScreenQuadKind value and selects the technique that draws the texture.
    void AddScreenQuad(TextureHandle texture, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom, std::int32_t kind, float lifetime);
    void AddScreenQuad(const Matrix4D& transform, TextureHandle texture, std::int32_t left, std::int32_t top,
                       std::int32_t right, std::int32_t bottom, std::int32_t kind, float lifetime);

    // The axes gizmo is not a shape in the list: it has no lifetime and is drawn by each Render
    // while this is on.
    void SetShowAxes(bool show) { m_showAxes = show; }
    bool IsShowingAxes() const { return m_showAxes; }

    void Render(const Camera& camera);
    // Call it after Render with the time since the last call. Shapes that have not been drawn
    // survive it whatever their lifetime.
    void Age(float seconds);
    void Clear();

    std::uint32_t GetShapeCount() const { return m_shapes.GetSize(); }
    // The index must be below GetShapeCount. The list keeps ownership, and Age can move later
    // shapes to lower indices.
    const DebugRenderable* GetShape(std::uint32_t index) const { return m_shapes[index]; }

private:
    // Takes ownership of a shape made with new.
    void Append(DebugRenderable* shape) { m_shapes.PushBack(shape); }
    bool SetTechnique(Effect& effect, const char* name);
    void DrawShape(Effect& effect, const char* event, const Matrix4D& worldViewProjection, DebugRenderable* shape,
                   std::uint32_t type, std::uint32_t vertexCount, std::uint32_t primitiveCount,
                   const std::uint16_t* indices, const void* vertices, std::uint32_t stride);
    void DrawBoxCorners(Effect& effect, const char* event, const Matrix4D& viewProjection, DebugRenderable& shape,
                        const Vector3D (&corners)[8], bool filled);
    void DrawSphere(Effect& effect, const Matrix4D& viewProjection, DebugSphere& sphere);
    void DrawScreenQuad(Effect& effect, DebugScreenQuad& quad);
    void DrawAxesGizmo(Effect& effect, const Camera& camera);

    RenderDevice& m_device;
    bool m_showAxes = false;
    // Owning pointers in the order of adding, which is also the drawing order within a technique.
    Vector<DebugRenderable*, MemoryBudgets::Rendering> m_shapes;
    // Meaningful only once m_keyBuilt is true.
    EffectKey m_effectKey;
    bool m_keyBuilt = false;
};

} // namespace Kestrum
