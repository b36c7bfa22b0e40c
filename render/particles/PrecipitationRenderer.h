#pragma once

#include "core/containers/SharedPtr.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "render/device/Texture.h"
#include "render/draw/IPoseable.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class Camera;
class Material;
class Mesh;
class RenderCommandStream;
class RenderDevice;
class VertexBuffer;
struct RenderCommandNode;

// The look of rain or snow, written as a whole by the precipitation track of scripted sequences.
struct PrecipitationSettings {
    float alpha = 0.0f;
    float cameraMovementFactor = 0.1f;
    float density = 0.0f;
    float fallVelocity = 0.0f;
    float forwardOffset = 0.0f;
    float length = 0.0f;
    std::uint32_t subImageCount = 1;
    TextureHandle texture;
    float turbulence = 0.0f;
    float width = 0.0f;

    // From a (t = 0) to b (t = 1): floats straight, the image count as a float cut towards zero, the texture
    // a's below one half and b's from one half on.
    static PrecipitationSettings Blend(const PrecipitationSettings& a, const PrecipitationSettings& b, float t);
};

std::int32_t IntegerNoise(std::int32_t x);
float IntegerNoiseValue(std::int32_t x);
// From first (f = 0) to second (f = 1) along half a cosine wave: weight (1 - cos(f * pi)) / 2.
float CosineInterpolate(float first, float second, float f);
// Noise of a 16.16 fixed-point value, cosine-interpolated between the integer points.
float SmoothNoise1D(std::int32_t a);
Vector3D WrapToBox(const Vector3D& value, const Vector3D& minimum, const Vector3D& maximum);

// Screen-wide rain or snow: up to 15 layers of 5,000 camera-relative instanced streaks.
class PrecipitationRenderer : public IPoseable {
public:
    static constexpr std::uint32_t LayerCount = 15;
    static constexpr std::uint32_t StreakCount = 5000;
    static constexpr float BoxSize = 1500.0f;

    // Without a device the renderer keeps no device objects and draws nothing.
    explicit PrecipitationRenderer(RenderDevice* device);
    ~PrecipitationRenderer() override;
    PrecipitationRenderer(const PrecipitationRenderer&) = delete;
    PrecipitationRenderer& operator=(const PrecipitationRenderer&) = delete;

    void SetSettings(const PrecipitationSettings& settings) { m_settings = settings; }
    const PrecipitationSettings& GetSettings() const { return m_settings; }
    void SetCamera(const Camera* camera) { m_camera = camera; }

    RenderTagMask GetRenderTags() const override;
    bool IsVisible() const override;
    void Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    // The work of Pose: active layers, noise phase and layer movement for the frame time.
    void MoveLayers(float frameSeconds);

    std::uint32_t GetActiveLayerCount() const { return m_activeLayers; }
    const Vector3D& GetNoisePhase() const { return m_noisePhase; }
    const Vector3D& GetLayerOffset(std::uint32_t layer) const { return m_layerOffsets[layer]; }
    const Vector4D& GetLayerParameters(std::uint32_t layer) const { return m_layerParameters[layer]; }
    void SetNoisePhase(const Vector3D& phase) { m_noisePhase = phase; }

    static void SetEffectParameters(RenderCommandStream& stream, RenderCommandNode& node);

private:
    PrecipitationSettings m_settings;
    SharedPtr<VertexBuffer> m_instancePositions;
    SharedPtr<Material> m_material;
    std::unique_ptr<Mesh> m_mesh;
    std::uint32_t m_activeLayers = LayerCount;
    Vector3D m_noisePhase{0.0f, 10000.0f, 20000.0f};
    Vector3D m_layerOffsets[LayerCount];
    Vector4D m_layerParameters[LayerCount];
    Vector3D m_layerSteps[LayerCount];
    const Camera* m_camera = nullptr;
};

} // namespace Kestrum
