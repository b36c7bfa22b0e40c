#pragma once

#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "world/components/LightComponent.h"

namespace Kestrum {

// A light radiating from a point of its owner's space, out to the far end of its second range.
class PointLightComponent : public LightComponent {
public:
    explicit PointLightComponent(const LevelLightRecord& record);

    LightComponent* CloneLight() const override;

    const Vector3D& GetAttenuation() const { return m_attenuation; }
    const Vector3D& GetLightPosition() const { return m_position; }
    const Vector4D& GetRanges() const { return m_ranges; }
    // The owner's rotation and position, then the translation to the light's position.
    Matrix4D GetWorld() const;

    // IPoseable
    RenderTagMask GetRenderTags() const override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    bool GetLocalBounds(AABB& bounds) const override;

    // Sets the light's parameters on the current effect; the draw record's command.
    static void DrawLight(RenderCommandStream& stream, RenderCommandNode& node);

private:
    PointLightComponent();

    Vector3D m_attenuation{0.0f, 0.0f, 1.0f};
    Vector3D m_position{0.0f, 0.0f, 0.0f};
    Vector4D m_ranges{1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace Kestrum
