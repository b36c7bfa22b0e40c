#pragma once

#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "world/components/LightComponent.h"

namespace Kestrum {

// A cone of light from a point of its owner's space. Each pose takes a shadow map slot from the pass when
// one is free; with the shadow flag and a slot it renders its casters into the shadow pass and lights with
// a shadowed technique. It may project a gobo texture.
class SpotLightComponent : public LightComponent {
public:
    explicit SpotLightComponent(const LevelLightRecord& record);

    LightComponent* CloneLight() const override;
    std::int32_t GetShadowIndex() const override { return m_shadowSlot; }

    const Vector3D& GetAttenuation() const { return m_attenuation; }
    const Vector3D& GetDirection() const { return m_direction; }
    const Vector3D& GetLightPosition() const { return m_position; }
    const Vector4D& GetRanges() const { return m_ranges; }
    // Inner and outer full angles in radians, then 0.
    const Vector3D& GetConeAngles() const { return m_coneAngles; }
    const Vector4D& GetShadowColor() const { return m_shadowColour; }

    // IPoseable
    RenderTagMask GetRenderTags() const override;
    void Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    // Recomputes the projection, view and bounds from the light's cone and its owner's transform.
    void UpdateTransform() override;
    bool GetLocalBounds(AABB& bounds) const override;
    const Matrix4D& GetProjectionMatrix() const override { return m_projection; }
    const Matrix4D& GetViewMatrix() const override { return m_view; }
    const Matrix4D& GetViewProjectionMatrix() const override { return m_viewProjection; }

    static void DrawLight(RenderCommandStream& stream, RenderCommandNode& node);

private:
    SpotLightComponent();

    Matrix4D m_projection;
    Matrix4D m_view;
    Matrix4D m_viewProjection;
    AABB m_localBounds;
    Vector3D m_attenuation{0.0f, 0.0f, 1.0f};
    Vector3D m_direction{0.0f, 0.0f, -1.0f};
    Vector3D m_position{0.0f, 0.0f, 0.0f};
    Vector4D m_ranges{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3D m_coneAngles{0.0f, 0.0f, 0.0f};
    Vector4D m_shadowColour{0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t m_shadowSlot = -1;
};

} // namespace Kestrum
