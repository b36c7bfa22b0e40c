/*
 * Draws rain or snow as layers of instanced quads that drift with a smooth noise and fall with the
 * frame time. Pose moves the active layers through MoveLayers, and Render then submits a single
 * draw record. When that record runs, SetEffectParameters reads the settings, camera and layer
 * state from the renderer and runs the child commands once per active layer. The record holds raw
 * pointers to the renderer and its objects, so these must stay alive until the command has run.
 */
#include "render/particles/PrecipitationRenderer.h"

#include "core/files/FilePath.h"
#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/memory/MemoryManager.h"
#include "render/device/Effect.h"
#include "render/device/EnginePrimitive.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Camera.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/RenderPass.h"
#include "render/draw/RenderSurface.h"
#include "render/draw/SubmitDraw.h"
#include "platform/gfx/GfxTypes.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Kestrum {

namespace {

constexpr float Epsilon = 1.1920929e-7f;
// Each axis starts at its own phase, so the three lookups read different points of the same noise.
// The values match the initial m_noisePhase, so an overflowing axis restarts where it first began.
constexpr float StartPhase[3] = {0.0f, 10000.0f, 20000.0f};

// Stream 0 gives each vertex its corner index and stream 1 gives the streak position. The Float3
// of stream 1 takes the 12 bytes used as stride for m_instancePositions.
const VertexElement PrecipitationElements[] = {
    {0, 0, Gfx::DeclType::Float1, 0, Gfx::DeclUsage::BlendIndices, 0},
    {1, 0, Gfx::DeclType::Float3, 0, Gfx::DeclUsage::Position, 0},
    EndVertexElement,
};

float Component(const Vector3D& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

} // namespace

PrecipitationSettings PrecipitationSettings::Blend(const PrecipitationSettings& a, const PrecipitationSettings& b,
                                                   const float t)
{
    // t is not clamped: 0 gives the first value and 1 the second, while a t outside that range
    // extrapolates.
    const auto mix = [t](const float from, const float to) { return (1.0f - t) * from + t * to; };
    PrecipitationSettings blended;
    blended.alpha = mix(a.alpha, b.alpha);
    blended.cameraMovementFactor = mix(a.cameraMovementFactor, b.cameraMovementFactor);
    blended.density = mix(a.density, b.density);
    blended.fallVelocity = mix(a.fallVelocity, b.fallVelocity);
    blended.forwardOffset = mix(a.forwardOffset, b.forwardOffset);
    blended.length = mix(a.length, b.length);
    const float images = mix(static_cast<float>(a.subImageCount), static_cast<float>(b.subImageCount));
    // Extrapolation can make the count negative, and converting a negative float of -1 or below to
    // unsigned is undefined, so such results become 0. Counts 4 and 1 at t = 0.5 give 2.5, stored
    // as 2.
    blended.subImageCount = images > 0.0f ? static_cast<std::uint32_t>(images) : 0u;
    blended.texture = t < 0.5f ? a.texture : b.texture;
    blended.turbulence = mix(a.turbulence, b.turbulence);
    blended.width = mix(a.width, b.width);
    return blended;
}

// Hashes an integer to 0..2147483647. The arithmetic is unsigned because its products wrap, which
// would be undefined for signed integers; the final mask clears the sign bit. An input of 0 leaves
// just the last constant, 1266122899.
std::int32_t IntegerNoise(std::int32_t x)
{
    const std::uint32_t shifted = (static_cast<std::uint32_t>(x) << 13) ^ static_cast<std::uint32_t>(x);
    const std::uint32_t n = (shifted * (shifted * shifted * 19379u + 819233u) + 1266122899u) & 0x7fffffffu;
    return static_cast<std::int32_t>(n);
}

// Dividing by 2^30 maps the hash to 0..2 and the subtraction to -1..1. For x = 0 this is
// 1266122899 / 1073741824 - 1, about 0.179.
float IntegerNoiseValue(std::int32_t x) { return static_cast<float>(IntegerNoise(x)) / 1073741824.0f - 1.0f; }

float CosineInterpolate(const float first, const float second, const float f)
{
    const float w = (1.0f - std::cos(f * Pi)) * 0.5f;
    return (1.0f - w) * first + w * second;
}

float SmoothNoise1D(std::int32_t a)
{
    // The shift rounds down for negative values too, so it agrees with the fraction from the low
    // 16 bits. An input of 98304 gives i = 1 and f = 0.5, halfway between the noise of 1 and 2.
    const std::int32_t i = a >> 16;
    const float f = static_cast<float>(a & 0xFFFF) / 65536.0f;
    const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + 1u);
    return CosineInterpolate(IntegerNoiseValue(i), IntegerNoiseValue(next), f);
}

// A component past one face is put exactly on the opposite face and its overshoot is dropped. In a
// box of 0..1500, 1510 becomes 0 rather than 10, and -3 becomes 1500. Values on a face stay there.
Vector3D WrapToBox(const Vector3D& value, const Vector3D& minimum, const Vector3D& maximum)
{
    float result[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float v = Component(value, axis);
        result[axis] = v < Component(minimum, axis) ? Component(maximum, axis)
                       : v > Component(maximum, axis) ? Component(minimum, axis)
                                                      : v;
    }
    return {result[0], result[1], result[2]};
}

PrecipitationRenderer::PrecipitationRenderer(RenderDevice* device)
{
    if (device) {
        m_instancePositions = device->CreateVertexBuffer(StreakCount * 12, 12);
        if (m_instancePositions) {
            // One streak is three floats, hence 12 bytes. Unlock belongs inside this branch
            // because a failed Lock leaves nothing to unlock.
            if (auto* const positions = static_cast<float*>(m_instancePositions->Lock(StreakCount * 12))) {
                for (std::uint32_t i = 0; i < StreakCount * 3; ++i)
                    positions[i] = BoxSize + BoxSize * GlobalRandom::UniformRandomFloat32();
                m_instancePositions->Unlock();
            }
        }
    }
    // This runs without a device as well, so MoveLayers has its fall factors even when nothing can
    // be drawn. The draws go into named locals because the evaluation order of constructor
    // arguments is unspecified.
    for (std::uint32_t i = 0; i < LayerCount; ++i) {
        const float x = BoxSize * GlobalRandom::UniformRandomFloat32();
        const float y = BoxSize * GlobalRandom::UniformRandomFloat32();
        const float z = BoxSize * GlobalRandom::UniformRandomFloat32();
        m_layerParameters[i] = Vector4D(x, y, z, 0.75f + 0.5f * GlobalRandom::UniformRandomFloat32());
    }
    if (!device)
        return;
    // Without a current effect manager m_material stays null, and Render then submits only the
    // pass target.
    if (EffectManager* const effects = EffectManager::GetCurrent()) {
        const SharedPtr<Effect> effect = effects->GetEffect(EffectKey(
            FilePath::CreateFromPath(GameDirectory::Content, String("Effects/EnvironmentalEffects/Precipitation.fx"))));
        m_material = new (MemoryBudgets::Rendering)
            Material(String("PrecipitationRendererMaterial"), HString("PostProcess"), effect.Get());
    }
    m_mesh = CreateCornerQuadMesh(*device, String("PrecipitationRendererMesh"),
                                  device->CreateVertexFormat(PrecipitationElements, 0));
    if (!m_mesh)
        return;
    AABB bounds;
    bounds.min = Vector3D(-BoxSize, -BoxSize, -BoxSize);
    bounds.max = Vector3D(BoxSize, BoxSize, BoxSize);
    m_mesh->SetBounds(bounds);
}

// Defined here because the header only forward-declares Mesh, and destroying the unique_ptr needs
// the complete type.
PrecipitationRenderer::~PrecipitationRenderer() = default;

RenderTagMask PrecipitationRenderer::GetRenderTags() const
{
    return RenderTagMask::FromName(HString("PostProcess"));
}

bool PrecipitationRenderer::IsVisible() const
{
    return m_settings.alpha > Epsilon && m_settings.density > Epsilon;
}

void PrecipitationRenderer::Pose(float frameSeconds, RenderPass&, RenderTagMask, Camera*) { MoveLayers(frameSeconds); }

void PrecipitationRenderer::MoveLayers(float frameSeconds)
{
    const float density = m_settings.density;
    // Density is a layer count cut towards zero: 3.9 gives 3, 0.5 gives none and 15 or more gives
    // 15. Testing the range first keeps a huge float out of the integer conversion.
    const std::uint32_t layers =
        density > 0.0f ? (density >= static_cast<float>(LayerCount) ? LayerCount : static_cast<std::uint32_t>(density))
                       : 0u;
    m_activeLayers = Clamp(layers, 0u, LayerCount);
    float phase[3] = {m_noisePhase.x, m_noisePhase.y, m_noisePhase.z};
    const float increment = 5000.0f * frameSeconds;
    for (int axis = 0; axis < 3; ++axis) {
        // Testing the remaining room before adding keeps the phase from reaching infinity.
        if (increment > FLT_MAX - phase[axis])
            phase[axis] = StartPhase[axis];
        else
            phase[axis] += increment;
    }
    m_noisePhase = Vector3D(phase[0], phase[1], phase[2]);
    // Phases beyond the 16.16 range restart rather than overflow the conversion.
    auto fixedPoint = [](float value) {
        // 2147483520 is the largest float below 2^31, so each value that would overflow the signed
        // conversion is caught here.
        return value >= 2147483520.0f ? std::int32_t(0) : static_cast<std::int32_t>(value);
    };
    const Vector3D turbulence(SmoothNoise1D(fixedPoint(phase[0])), SmoothNoise1D(fixedPoint(phase[1])),
                              0.5f * SmoothNoise1D(fixedPoint(phase[2])));
    // Layers beyond the active count keep their offsets and continue from there when density rises
    // again.
    for (std::uint32_t i = 0; i < m_activeLayers; ++i) {
        // The factor (i + 1) % 3 runs 1, 2, 0, so neighbouring layers drift differently and every
        // third one only falls. Falling is along z, scaled by the layer's own w.
        const Vector3D step =
            turbulence * (m_settings.turbulence * frameSeconds * static_cast<float>((i + 1) % 3)) +
            Vector3D(0.0f, 0.0f, 1.0f) * (m_settings.fallVelocity * frameSeconds * m_layerParameters[i].w);
        m_layerSteps[i] = step;
        m_layerOffsets[i] = WrapToBox(m_layerOffsets[i] + step, Vector3D(), Vector3D(BoxSize, BoxSize, BoxSize));
    }
}

void PrecipitationRenderer::Render(RenderPass& pass, RenderTagMask, Camera*)
{
    Effect* const effect = m_material ? m_material->GetEffect() : nullptr;
    if (!IsVisible() || !effect || !m_mesh || !m_camera) {
        // The pass target is still submitted when there is nothing to draw.
        SubmitPassTarget(pass);
        return;
    }
    DrawRecord record;
    record.effect = effect;
    record.material = m_material.Get();
    record.vertexFormat = m_mesh->GetVertexFormat();
    record.vertexBuffer = m_mesh->GetVertexBuffer().Get();
    record.drawData = m_mesh->GetPrimitiveGroup(0);
    record.customCommand = &PrecipitationRenderer::SetEffectParameters;
    // The callback is static, so the renderer travels as an integer and is cast back in
    // SetEffectParameters.
    record.customCommandData = reinterpret_cast<std::uintptr_t>(this);
    record.viewer = const_cast<Camera*>(m_camera);
    record.instanceCount = static_cast<std::uint16_t>(StreakCount);
    record.secondInstancingValue = 2;
    SubmitDraw(record, pass);
}

void PrecipitationRenderer::SetEffectParameters(RenderCommandStream& stream, RenderCommandNode& node)
{
    auto* const self = reinterpret_cast<PrecipitationRenderer*>(node.data);
    Effect* const effect = RenderCommands::GetCurrentEffect();
    RenderDevice* const device = GetRenderDeviceForRenderer();
    // Returning before the stream is bound leaves device state alone, and the children do not run.
    if (!effect || !device || !self->m_camera)
        return;
    const PrecipitationSettings& settings = self->m_settings;
    const Camera& camera = *self->m_camera;
    effect->GetParameterHandle(HString("kestrum_Alpha")).SetFloat(settings.alpha);
    const Vector3D position = camera.GetCameraPosition();
    const Vector3D forward = camera.GetForwardVector();
    const Vector3D center = position + forward * (settings.forwardOffset + 750.0f);
    const Vector3D r = camera.GetRightVector() * settings.width;
    const Vector3D u = camera.GetUpVector() * settings.length;
    // The corner order is lower left, lower right, upper left, upper right, and texCoords below
    // must follow it. Width and length are applied to both sides of the centre, so the quad spans
    // twice each.
    const Vector3D corners[4] = {center - r - u, center + r - u, center - r + u, center + r + u};
    effect->GetParameterHandle(HString("kestrum_CornerPositions")).SetVector3DArray(corners, 4);
    effect->GetParameterHandle(HString("kestrum_DiffuseTexture")).SetTexture(settings.texture);
    device->SetStreamSource(1, self->m_instancePositions.Get(), 0, 12);
    // A count of 0 is treated as 1, here and in the remainder below, to avoid dividing by zero.
    const float images = static_cast<float>(settings.subImageCount ? settings.subImageCount : 1u);
    for (std::uint32_t i = 0; i < self->m_activeLayers; ++i) {
        // Layers take the images in turn. With 4 images, layer 5 gets s = 1 and so the u range
        // 0.25 to 0.5.
        const float s = static_cast<float>(i % (settings.subImageCount ? settings.subImageCount : 1u));
        const Vector2D texCoords[4] = {{s / images, 1.0f}, {(s + 1.0f) / images, 1.0f}, {s / images, 0.0f},
                                       {(s + 1.0f) / images, 0.0f}};
        effect->GetParameterHandle(HString("kestrum_CornerTexCoords")).SetVector2DArray(texCoords, 4);
        const Vector4D& start = self->m_layerParameters[i];
        // The fixed random start separates the layers, the wrapped offset carries their motion,
        // and the camera terms shift them as the view moves.
        const Vector3D sum = self->m_layerOffsets[i] + Vector3D(start.x, start.y, start.z) +
                             position * settings.cameraMovementFactor + forward * (settings.forwardOffset + 750.0f);
        effect->GetParameterHandle(HString("kestrum_PositionOffset"))
            .SetVector3D(Vector3D(FMod(sum.x, BoxSize), FMod(sum.y, BoxSize), FMod(sum.z, BoxSize)));
        // The children must run inside the loop, since each layer overwrites the same effect
        // parameters.
        stream.ExecuteChildren(node);
    }
    // Unbinds the instance stream so that it does not stay set for later draws.
    device->SetStreamSource(1, nullptr, 0, 0);
}

} // namespace Kestrum
