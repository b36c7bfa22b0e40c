#pragma once

#include "core/math/Matrix4D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "world/components/LightComponent.h"

namespace Kestrum {

// A light from one direction over the whole scene. With the shadow flag it is the key light: each frame the
// scene manager fits its volume to the viewer (SetKeyLight), it renders the casters inside that volume into
// the reflective shadow map pass and lights the scene with a shadowed technique. It has no bounds, so the
// scene keeps it unpartitioned and every query returns it.
class DirectionalLightComponent : public LightComponent {
public:
    explicit DirectionalLightComponent(const LevelLightRecord& record);

    LightComponent* CloneLight() const override;
    std::int32_t GetShadowIndex() const override { return 0; }

    // In the owner's space.
    const Vector3D& GetDirection() const { return m_direction; }
    // The direction rotated by the owner.
    Vector3D GetWorldDirection() const;
    const Vector4D& GetShadowColor() const { return m_shadowColour; }

    // IPoseable
    RenderTagMask GetRenderTags() const override;
    void Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    bool GetLocalBounds(AABB&) const override { return false; }
    const Matrix4D& GetProjectionMatrix() const override { return m_projection; }
    const Matrix4D& GetViewMatrix() const override { return m_view; }
    const Matrix4D& GetViewProjectionMatrix() const override { return m_viewProjection; }

    static void DrawLight(RenderCommandStream& stream, RenderCommandNode& node);

private:
    DirectionalLightComponent();

    Vector3D m_direction{0.0f, 0.0f, -1.0f};
    Matrix4D m_projection;
    Matrix4D m_view;
    Matrix4D m_viewProjection;
    Vector4D m_shadowColour{0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace Kestrum
