/*
 * Queues debug shapes as heap objects and draws them for a camera with one effect. The Add
 * functions reduce their input to a few shape types, so wire boxes, axes, circles and paths become
 * plain lines, and put them in a list that the renderer owns. Render walks that list once per
 * technique, picks shapes by dynamic_cast and marks the ones it has drawn. Age takes the elapsed
 * time and deletes shapes that are both expired and drawn, so even a shape with lifetime 0 gets
 * one Render.
 */
#include "render/debug/DebugRenderer.h"

#include "core/files/FilePath.h"
#include "core/math/Frustum.h"
#include "core/math/MathFunctions.h"
#include "render/device/EnginePrimitive.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Camera.h"
#include "render/draw/EffectManager.h"

#include <cmath>
#include <vector>

namespace Kestrum {

namespace {

constexpr float FullTurn = 6.2831855f;

// Goes to the device as raw memory with PositionColorVertexFormat, so it must stay 12 bytes of
// position and 16 of color without padding.
struct ColorVertex {
    Vector3D position;
    float color[4];
};
static_assert(sizeof(ColorVertex) == 28);

struct TexturedVertex {
    Vector3D position;
    float u;
    float v;
};
static_assert(sizeof(TexturedVertex) == 20);

// Twelve edges as index pairs in the numbering of BoxCorners: four around the minimum z face, four
// joining the two faces and four around the maximum z face.
constexpr std::uint16_t WireBoxIndices[24] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 1, 5, 2, 6, 3, 7, 4, 5, 5, 6, 6, 7, 7, 4};
// One strip round the four sides: ten indices give 10 - 2 = 8 triangles, two per side, and the
// repeated 0, 4 closes the ring.
constexpr std::uint16_t BoxSideStrip[10] = {0, 4, 1, 5, 2, 6, 3, 7, 0, 4};
// The last two corners are swapped because a strip reuses its previous two points: 0, 1, 3, 2
// gives triangles 0 1 3 and 1 3 2, which fill the face, while 0, 1, 2, 3 would overlap and leave a
// gap.
constexpr std::uint16_t BoxCapStrips[2][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}};

ColorVertex MakeVertex(const Vector3D& position, const Vector4D& color)
{
    return {position, {color.x, color.y, color.z, color.w}};
}

// Corners 0 to 3 go round the minimum z face and corner i + 4 is corner i at the maximum z. The
// index tables above depend on this numbering.
void BoxCorners(const AABB& box, Vector3D (&corners)[8])
{
    const Vector3D& a = box.min;
    const Vector3D& b = box.max;
    corners[0] = {a.x, a.y, a.z};
    corners[1] = {b.x, a.y, a.z};
    corners[2] = {b.x, b.y, a.z};
    corners[3] = {a.x, b.y, a.z};
    for (std::uint32_t i = 0; i < 4; ++i)
        corners[i + 4] = Vector3D(corners[i].x, corners[i].y, b.z);
}

// The unit sphere as an octahedron split three times: 512 triangles.
const std::vector<Vector3D>& UnitSphereTriangles()
{
    // Built on the first call and shared by later ones.
    static const std::vector<Vector3D> triangles = [] {
        const Vector3D px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
        std::vector<Vector3D> current = {py, pz, px, py, px, nz, py, nz, nx, py, nx, pz,
                                         ny, px, pz, ny, nz, px, ny, nx, nz, ny, pz, nx};
        // Each level replaces a triangle by four, from 8 to 32, 128 and 512, which makes 1536
        // points.
        for (int level = 0; level < 3; ++level) {
            std::vector<Vector3D> next;
            for (std::size_t i = 0; i < current.size(); i += 3) {
                const Vector3D& a = current[i];
                const Vector3D& b = current[i + 1];
                const Vector3D& c = current[i + 2];
                // An edge's midpoint lies inside the sphere, and normalizing pushes it out to
                // radius 1: (0.5, 0.5, 0) becomes about (0.707, 0.707, 0).
                const Vector3D ab = (a + b).Normalized();
                const Vector3D bc = (b + c).Normalized();
                const Vector3D ca = (c + a).Normalized();
                // Three corner triangles and the middle one, all with the winding of a, b, c. The
                // references point into current, which stays unchanged until the swap.
                next.insert(next.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
            }
            current.swap(next);
        }
        return current;
    }();
    return triangles;
}

// Does not own the renderer: the constructor sets it and the destructor clears it.
DebugRenderer* s_debugRenderer = nullptr;

} // namespace

DebugRenderer* DebugRenderer::GetCurrent()
{
    return s_debugRenderer;
}

DebugRenderer::DebugRenderer(RenderDevice& device)
    : m_device(device)
{
    s_debugRenderer = this;
}

DebugRenderer::~DebugRenderer()
{
    Clear();
    // A newer renderer may have taken the pointer over, and destroying an older one must not clear
    // it.
    if (s_debugRenderer == this)
        s_debugRenderer = nullptr;
}

void DebugRenderer::AddBox(const Vector4D& color, const AABB& box, bool flag, float lifetime)
{
    AddBox(Matrix4D::Identity, color, box, flag, lifetime);
}

void DebugRenderer::AddBox(const Matrix4D& transform, const Vector4D& color, const AABB& box, bool flag,
                           float lifetime)
{
    // The list owns the shape from here on; Age or Clear deletes it.
    Append(new (MemoryBudgets::Rendering) DebugBox(color, box, flag, lifetime, transform));
}

void DebugRenderer::AddWireBox(const Vector4D& color, const Vector3D& minimum, const Vector3D& maximum,
                               float lifetime)
{
    AddWireBox(Matrix4D::Identity, color, minimum, maximum, lifetime);
}

// Adds twelve separate DebugLine shapes, not a box, so GetShapeCount grows by 12.
void DebugRenderer::AddWireBox(const Matrix4D& transform, const Vector4D& color, const Vector3D& minimum,
                               const Vector3D& maximum, float lifetime)
{
    AABB box;
    box.min = minimum;
    box.max = maximum;
    Vector3D corners[8];
    BoxCorners(box, corners);
    for (std::uint32_t i = 0; i < 24; i += 2)
        AddLine(transform, color, corners[WireBoxIndices[i]], corners[WireBoxIndices[i + 1]], lifetime);
}

void DebugRenderer::AddLine(const Vector4D& color, const Vector3D& start, const Vector3D& end, float lifetime)
{
    AddLine(Matrix4D::Identity, color, start, end, lifetime);
}

void DebugRenderer::AddLine(const Matrix4D& transform, const Vector4D& color, const Vector3D& start,
                            const Vector3D& end, float lifetime)
{
    Append(new (MemoryBudgets::Rendering) DebugLine(color, start, end, lifetime, transform));
}

void DebugRenderer::AddAxes(const Vector3D& position, const Quaternion& rotation, float length, float lifetime)
{
    // The lines start at the local origin and share this transform: red along x, green along y,
    // blue along z.
    const Matrix4D transform = Matrix4D::CreateFromRotationAndTranslation(rotation, position);
    AddLine(transform, Vector4D(1, 0, 0, 1), Vector3D(), Vector3D(length, 0, 0), lifetime);
    AddLine(transform, Vector4D(0, 1, 0, 1), Vector3D(), Vector3D(0, length, 0), lifetime);
    AddLine(transform, Vector4D(0, 0, 1, 1), Vector3D(), Vector3D(0, 0, length), lifetime);
}

void DebugRenderer::AddFrustum(const Matrix4D& transform, const Vector4D& color, const Frustum& frustum,
                               float lifetime)
{
    Vector<Vector3D, MemoryBudgets::Rendering> computed;
    frustum.GetCorners(computed);
    Vector3D corners[Frustum::CornerCount];
    // Bounded on both sides: a short result leaves the remaining corners default-constructed, and
    // a long one is cut off.
    for (std::uint32_t i = 0; i < Frustum::CornerCount && i < computed.GetSize(); ++i)
        corners[i] = computed[i];
    Append(new (MemoryBudgets::Rendering) DebugFrustum(color, corners, lifetime, transform));
}

void DebugRenderer::AddSphere(const Vector4D& color, const Sphere& sphere, float lifetime)
{
    AddSphere(Matrix4D::Identity, color, sphere, lifetime);
}

void DebugRenderer::AddSphere(const Matrix4D& transform, const Vector4D& color, const Sphere& sphere,
                              float lifetime)
{
    Append(new (MemoryBudgets::Rendering) DebugSphere(color, sphere, lifetime, transform));
}

void DebugRenderer::AddCircle(const Vector4D& color, const Vector3D& center, float radius, std::uint32_t segments,
                              float lifetime)
{
    AddEllipse(Matrix4D::Identity, color, center, radius, radius, segments, lifetime);
}

void DebugRenderer::AddCircle(const Matrix4D& transform, const Vector4D& color, const Vector3D& center,
                              float radius, std::uint32_t segments, float lifetime)
{
    AddEllipse(transform, color, center, radius, radius, segments, lifetime);
}

void DebugRenderer::AddEllipse(const Matrix4D& transform, const Vector4D& color, const Vector3D& center,
                               float radiusX, float radiusZ, std::uint32_t segments, float lifetime)
{
    // No segments would step by an infinite angle (or never advance): nothing to draw.
    if (segments == 0)
        return;
    const float step = FullTurn / static_cast<float>(segments);
    for (std::uint32_t i = 0; i < segments; ++i) {
        // Each line runs from angle t back to t - step. The first reaches back from 0 to -step,
        // where the last point lies, so the outline closes without an extra line: 4 segments join
        // 0 to -90, 90 to 0, 180 to 90 and 270 to 180 degrees.
        const float t = step * static_cast<float>(i);
        const Vector3D from(center.x + radiusX * std::cos(t), 0.0f, center.z + radiusZ * std::sin(t));
        const Vector3D to(center.x + radiusX * std::cos(t - step), 0.0f, center.z + radiusZ * std::sin(t - step));
        AddLine(transform, color, from, to, lifetime);
    }
}

// Joins neighbors with count - 1 lines and leaves the path open. With a count of 0 or 1 it adds
// nothing and never reads points.
void DebugRenderer::AddPath(const Matrix4D& transform, const Vector4D& color, const Vector3D* points,
                            std::uint32_t count, float lifetime)
{
    for (std::uint32_t i = 1; i < count; ++i)
        AddLine(transform, color, points[i - 1], points[i], lifetime);
}

void DebugRenderer::AddScreenQuad(TextureHandle texture, std::int32_t left, std::int32_t top, std::int32_t right,
                                  std::int32_t bottom, std::int32_t kind, float lifetime)
{
    AddScreenQuad(Matrix4D::Identity, texture, left, top, right, bottom, kind, lifetime);
}

// The edges are back buffer pixels counted from the top left. They are stored as given and
// converted in DrawScreenQuad, so they follow the viewport's size at drawing time.
void DebugRenderer::AddScreenQuad(const Matrix4D& transform, TextureHandle texture, std::int32_t left,
                                  std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t kind,
                                  float lifetime)
{
    Append(new (MemoryBudgets::Rendering) DebugScreenQuad(texture, left, top, right, bottom, kind, lifetime, transform));
}

// Removes finished shapes in one pass and keeps the order of the rest. A shape with lifetime 0
// that is aged by 0.016 before any Render stands at -0.016 but is not drawn yet, so it stays; the
// first Age after its drawing deletes it.
void DebugRenderer::Age(float seconds)
{
    // Slots below kept hold the survivors. It never passes i, so no pointer is overwritten before
    // it has been read.
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < m_shapes.GetSize(); ++i) {
        DebugRenderable* const shape = m_shapes[i];
        shape->lifetime -= seconds;
        if (shape->drawn && shape->lifetime <= 0.0f)
            delete shape;
        else
            m_shapes[kept++] = shape;
    }
    // Past kept lie only pointers to deleted shapes or ones already moved down, so they are
    // dropped without a delete.
    while (m_shapes.GetSize() > kept)
        m_shapes.PopBack();
}

void DebugRenderer::Clear()
{
    for (DebugRenderable* shape : m_shapes)
        delete shape;
    m_shapes.Clear();
}

// Must come before the draw calls, since effect.Begin starts the passes of the technique that is
// set.
bool DebugRenderer::SetTechnique(Effect& effect, const char* name)
{
    effect.SetTechnique(effect.GetTechniqueHandle(HString(name)));
    return true;
}

// Draws one set of vertices once for each pass of the current technique. The matching vertex
// format must be set beforehand. With null indices the vertices are taken in order and vertexCount
// is not used. A null shape means that there is nothing in the list to mark.
void DebugRenderer::DrawShape(Effect& effect, const char* event, const Matrix4D& worldViewProjection,
                              DebugRenderable* shape, std::uint32_t type, std::uint32_t vertexCount,
                              std::uint32_t primitiveCount, const std::uint16_t* indices, const void* vertices,
                              std::uint32_t stride)
{
    m_device.BeginEvent(String(event));
    effect.SetMatrix4D(HString("kestrum_WorldViewProjection"), worldViewProjection);
    for (EffectPass pass = effect.Begin(); pass; pass = pass.Next()) {
        pass.BeginPass();
        pass.Commit();
        if (indices)
            m_device.DrawIndexedPrimitiveUP(type, 0, vertexCount, primitiveCount, indices, 0, vertices, stride);
        else
            m_device.DrawPrimitiveUP(type, primitiveCount, vertices, stride);
        pass.EndPass();
    }
    effect.End();
    m_device.EndEvent();
    // Without this mark Age would keep the shape for good.
    if (shape)
        shape->drawn = true;
}

// Draws corners numbered as in BoxCorners, as twelve lines or as a filled box. Filling takes three
// draws within a pass, while DrawShape makes one, so that branch runs its own pass loop and sets
// drawn itself.
void DebugRenderer::DrawBoxCorners(Effect& effect, const char* event, const Matrix4D& viewProjection,
                                   DebugRenderable& shape, const Vector3D (&corners)[8], bool filled)
{
    ColorVertex vertices[8];
    for (std::uint32_t i = 0; i < 8; ++i)
        vertices[i] = MakeVertex(corners[i], shape.color);
    const Matrix4D worldViewProjection = viewProjection * shape.transform;
    if (!filled) {
        DrawShape(effect, event, worldViewProjection, &shape, EnginePrimitive::LineList, 8, 12, WireBoxIndices,
                  vertices, sizeof(ColorVertex));
        return;
    }
    m_device.BeginEvent(String(event));
    effect.SetMatrix4D(HString("kestrum_WorldViewProjection"), worldViewProjection);
    for (EffectPass pass = effect.Begin(); pass; pass = pass.Next()) {
        pass.BeginPass();
        pass.Commit();
        // Eight triangles for the sides, then two for each cap, 12 in all from the same eight
        // vertices.
        m_device.DrawIndexedPrimitiveUP(EnginePrimitive::TriangleStrip, 0, 8, 8, BoxSideStrip, 0, vertices,
                                        sizeof(ColorVertex));
        for (const auto& cap : BoxCapStrips)
            m_device.DrawIndexedPrimitiveUP(EnginePrimitive::TriangleStrip, 0, 8, 2, cap, 0, vertices,
                                            sizeof(ColorVertex));
        pass.EndPass();
    }
    effect.End();
    m_device.EndEvent();
    shape.drawn = true;
}

// Fits the unit sphere on the CPU at each draw: the point (0, 1, 0) with center (5, 0, 0) and
// radius 2 becomes (5, 2, 0). The shape's transform comes in later through the matrix.
void DebugRenderer::DrawSphere(Effect& effect, const Matrix4D& viewProjection, DebugSphere& sphere)
{
    const std::vector<Vector3D>& unit = UnitSphereTriangles();
    std::vector<ColorVertex> vertices;
    vertices.reserve(unit.size());
    for (const Vector3D& point : unit)
        vertices.push_back(MakeVertex(sphere.sphere.center + point * sphere.sphere.radius, sphere.color));
    DrawShape(effect, "DebugSphere", viewProjection * sphere.transform, &sphere, EnginePrimitive::TriangleList,
              static_cast<std::uint32_t>(vertices.size()), static_cast<std::uint32_t>(vertices.size() / 3), nullptr,
              vertices.data(), sizeof(ColorVertex));
}

// Turns pixels with y down into clip space with y up. On a 1280 by 720 viewport, left 320 gives
// 320 / 640 - 1 = -0.5 and top 180 gives (720 - 180) / 360 - 1 = 0.5. The camera plays no part;
// only the quad's own transform applies.
void DebugRenderer::DrawScreenQuad(Effect& effect, DebugScreenQuad& quad)
{
    const Viewport& viewport = m_device.GetBackBufferViewport();
    const float halfWidth = static_cast<float>(viewport.width) * 0.5f;
    const float halfHeight = static_cast<float>(viewport.height) * 0.5f;
    // Avoids a division by zero. The quad is not marked as drawn, so one that has never been shown
    // outlives Age until the viewport has a size.
    if (halfWidth <= 0.0f || halfHeight <= 0.0f)
        return;
    const float height = static_cast<float>(viewport.height);
    const float x0 = static_cast<float>(quad.left) / halfWidth - 1.0f;
    const float x1 = static_cast<float>(quad.right) / halfWidth - 1.0f;
    const float y0 = (height - static_cast<float>(quad.top)) / halfHeight - 1.0f;
    const float y1 = (height - static_cast<float>(quad.bottom)) / halfHeight - 1.0f;
    const TexturedVertex vertices[6] = {
        {{x0, y0, 0.5f}, 0.0f, 0.0f}, {{x1, y0, 0.5f}, 1.0f, 0.0f}, {{x0, y1, 0.5f}, 0.0f, 1.0f},
        {{x0, y1, 0.5f}, 0.0f, 1.0f}, {{x1, y0, 0.5f}, 1.0f, 0.0f}, {{x1, y1, 0.5f}, 1.0f, 1.0f},
    };
    effect.SetTexture(HString("kestrum_ColorTexture"), quad.texture);
    DrawShape(effect, "DebugScreenQuad", quad.transform, &quad, EnginePrimitive::TriangleList, 6, 2, nullptr,
              vertices, sizeof(TexturedVertex));
}

// Puts world-aligned axes halfway between the near and far planes. Their length grows with that
// distance, so they keep their share of the picture: planes at 1 and 99 with a 90 degree view give
// a distance of 50 and a length of 50.
void DebugRenderer::DrawAxesGizmo(Effect& effect, const Camera& camera)
{
    const float distance = (camera.GetNearPlane() + camera.GetFarPlane()) * 0.5f;
    const Vector3D center = camera.GetCameraPosition() + camera.GetForwardVector() * distance;
    const float size = std::tan(camera.GetFieldOfView() * 0.5f) * distance;
    const ColorVertex vertices[6] = {
        MakeVertex(center, Vector4D(1, 0, 0, 1)), MakeVertex(center + Vector3D(size, 0, 0), Vector4D(1, 0, 0, 1)),
        MakeVertex(center, Vector4D(0, 1, 0, 1)), MakeVertex(center + Vector3D(0, size, 0), Vector4D(0, 1, 0, 1)),
        MakeVertex(center, Vector4D(0, 0, 1, 1)), MakeVertex(center + Vector3D(0, 0, size), Vector4D(0, 0, 1, 1)),
    };
    DrawShape(effect, "DebugAxes", camera.GetViewProjectionMatrix(), nullptr, EnginePrimitive::LineList, 6, 3,
              nullptr, vertices, sizeof(ColorVertex));
}

void DebugRenderer::Render(const Camera& camera)
{
    // The key is made on the first Render and reused, so the path is not built again each frame.
    if (!m_keyBuilt) {
        m_effectKey = EffectKey(FilePath::CreateFromPath(GameDirectory::Content, String("Effects\\Engine\\Debug.fx")));
        m_keyBuilt = true;
    }
    EffectManager* const effects = EffectManager::GetCurrent();
    // Holding the reference keeps the effect alive while the raw pointer is used. Without a
    // manager or an effect nothing is marked as drawn, so new shapes wait for a later frame.
    const SharedPtr<Effect> effectReference = effects ? effects->GetEffect(m_effectKey) : SharedPtr<Effect>();
    Effect* const effect = effectReference.Get();
    if (!effect)
        return;
    m_device.BeginEvent(String("Debug Objects"));
    if (m_showAxes || !m_shapes.IsEmpty()) {
        const Matrix4D& viewProjection = camera.GetViewProjectionMatrix();
        m_device.SetVertexFormat(PositionColorVertexFormat);
        SetTechnique(*effect, "DebugOpaque");
        if (m_showAxes)
            DrawAxesGizmo(*effect, camera);

        // All fills come before the outlines, because a fill drawn later could blend over lines
        // already there.
        SetTechnique(*effect, "DebugTransparent");
        for (DebugRenderable* shape : m_shapes) {
            if (auto* const box = dynamic_cast<DebugBox*>(shape)) {
                Vector3D corners[8];
                BoxCorners(box->box, corners);
                DrawBoxCorners(*effect, "DebugBoxBlend", viewProjection, *box, corners, true);
            }
        }

        SetTechnique(*effect, "DebugOpaque");
        for (DebugRenderable* shape : m_shapes) {
            if (auto* const box = dynamic_cast<DebugBox*>(shape)) {
                Vector3D corners[8];
                BoxCorners(box->box, corners);
                DrawBoxCorners(*effect, "DebugBox", viewProjection, *box, corners, false);
            }
            if (auto* const line = dynamic_cast<DebugLine*>(shape)) {
                const ColorVertex vertices[2] = {MakeVertex(line->start, line->color),
                                                 MakeVertex(line->end, line->color)};
                const std::uint16_t indices[2] = {0, 1};
                DrawShape(*effect, "DebugLine", viewProjection * line->transform, line, EnginePrimitive::LineList, 2,
                          1, indices, vertices, sizeof(ColorVertex));
            }
            if (auto* const frustum = dynamic_cast<DebugFrustum*>(shape))
                DrawBoxCorners(*effect, "DebugFrustum", viewProjection, *frustum, frustum->corners, false);
            if (auto* const sphere = dynamic_cast<DebugSphere*>(shape))
                DrawSphere(*effect, viewProjection, *sphere);
        }

        // Quads use TexturedVertex, so the format must change before the first of them is drawn.
        m_device.SetVertexFormat(PositionTexCoordVertexFormat);
        const struct {
            const char* technique;
            std::int32_t kind;
            bool match;
        } quadPasses[] = {{"DebugTextured", DebugScreenQuadKind::Depth, false},
                          {"DebugDepth", DebugScreenQuadKind::Depth, true},
                          {"DebugShadowMap", DebugScreenQuadKind::ShadowMap, true}};
        for (const auto& quadPass : quadPasses) {
            SetTechnique(*effect, quadPass.technique);
            for (DebugRenderable* shape : m_shapes) {
                auto* const quad = dynamic_cast<DebugScreenQuad*>(shape);
                // The comparison with match turns the test round for the first row: false selects
                // each kind except Depth, true selects just the named kind.
                if (quad && (quad->kind == quadPass.kind) == quadPass.match)
                    DrawScreenQuad(*effect, *quad);
            }
        }
    }
    m_device.EndEvent();
}

} // namespace Kestrum
