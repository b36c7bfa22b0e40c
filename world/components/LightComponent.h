#pragma once

#include "core/math/Matrix4D.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector4D.h"
#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"
#include "render/device/Texture.h"
#include "render/draw/Camera.h"
#include "render/draw/IPoseable.h"
#include "render/draw/RenderCommandStream.h"

#include <cstdint>

namespace Kestrum {

class LightComponent;
class RenderCommandStream;
class kdTreeSceneManager;
struct LevelLightRecord;
struct RenderCommandNode;

// The viewer a light hands to the shadow casters it renders: it answers the light's matrices and shadow
// index, so casters draw from the light's point of view into the light's shadow slot.
class LightShadowViewer : public Camera {
public:
    explicit LightShadowViewer(const LightComponent& light) : m_light(light) {}

    float GetNearPlaneDistance(const AABB& bounds) const override;
    const Matrix4D& GetProjectionMatrix() const override;
    const Matrix4D& GetViewMatrix() const override;
    const Matrix4D& GetViewProjectionMatrix() const override;
    bool GetShadowTechniqueIndex(std::int32_t& index) const override;

private:
    const LightComponent& m_light;
};

// A dynamic light of the deferred renderer (component type 3). As a poseable it carries the render tags of
// its kind and submits one draw over its pass's geometry, whose command sets the light's parameters; the
// technique follows the flag word. Point, spot and directional lights derive from it.
class LightComponent : public Component, public IPoseable, public IObjectDrawable {
public:
    static constexpr std::uint32_t FlagShadow = 0x1;
    static constexpr std::uint32_t FlagDiffuse = 0x2;
    static constexpr std::uint32_t FlagSpecular = 0x4;
    static constexpr std::uint32_t FlagGobo = 0x8;
    static constexpr std::uint32_t FlagHidden = 0x10;
    static constexpr float VisibleLuminance = 0.01f;

    // Directional for types 1 and 4, point for 2 and 5, spot for 3 and 6; null for any other type.
    static LightComponent* Create(const LevelLightRecord& record);

    ~LightComponent() override;

    Component* Clone() const final { return CloneLight(); }
    // A new light of the same kind with every field copied, named "Unknown Cloned Light".
    virtual LightComponent* CloneLight() const = 0;
    // The shadow map slot the light renders into; -1 when it has none.
    virtual std::int32_t GetShadowIndex() const { return -1; }

    void Hide() { m_flags |= FlagHidden; }
    void Show() { m_flags &= ~FlagHidden; }
    // Both recompute the effective colour, colour x intensity on all four components.
    void SetColor(const Vector4D& colour);
    void SetIntensity(float intensity);

    std::uint32_t GetFlags() const { return m_flags; }
    const Vector4D& GetColor() const { return m_colour; }
    const Vector4D& GetEffectiveColor() const { return m_effectiveColour; }
    float GetIntensity() const { return m_intensity; }
    std::int32_t GetLightType() const { return m_lightType; }
    TextureHandle GetGoboTexture() const { return m_goboTexture; }
    // The effective colour scaled by the global "DirectLightingScale" when it holds a float.
    Vector4D GetShaderColor() const;
    // A technique exists for the flag word, the light is not hidden and its luminance is above 0.01.
    bool IsPoseable() const;

    // The technique for a flag word (bits 0x1 to 0x8); empty where none exists.
    static HString GetTechniqueName(std::uint32_t flags);
    // (1 / (r1 - r0), 1 / (r3 - r2)), each 1 where its range is empty.
    static Vector2D ComputeRangeAttenuation(const Vector4D& ranges);
    // Maps clip space to texture space of a w x h texture, half a texel in.
    static Matrix4D CreateBiasMatrix(float width, float height);
    // The render tags of the light kinds and of their shadow passes.
    static RenderTagMask GetTag(HString name);

    // IPoseable
    bool IsVisible() const override { return IsPoseable(); }
    std::uint32_t GetPrimitiveCount() const override { return 0; }
    bool IsUnpartitioned() const override;
    bool IsAlwaysDrawn() const override;
    bool GetShadowTechniqueIndex(std::int32_t& index) const override;

    // IObjectDrawable
    std::int32_t GetRenderRecordCount() const override { return 0; }
    bool GetRenderBounds(AABB& bounds) const override;
    bool IsHidden() const override { return (m_flags & FlagHidden) != 0; }
    void SetHidden(bool hidden) override;

protected:
    explicit LightComponent(const LevelLightRecord& record);
    // For clones: no flags, black, intensity 1, no texture.
    LightComponent(std::int32_t lightType, const String& name);

    // Copies the fields of the base into a clone.
    void CopyLightTo(LightComponent& clone) const;
    // The owner's rotation and position; the identity without an owner.
    Matrix4D GetOwnerTransform() const;
    // Submits the light's draw over the pass's geometry when the pass has its effect and its material.
    void SubmitLightDraw(RenderPass& pass, Camera* camera, HString technique, RenderCommand command);
    // Queries the shadow casters inside the light's frustum into the pass, drawn from the light's viewer.
    void RenderShadowCasters(RenderPass& pass, bool skipUnpartitionedCasters);
    // The light parameters every kind sets: colour, world, and direction and position in the viewer's view.
    static void SetCommonParameters(const LightComponent& light, const Matrix4D& world);
    // The spatial scene manager owning the owner, else the current one; null when there is none.
    kdTreeSceneManager* FindSceneManager() const;
    // The pass's shadow target as a texture, and its size (512 x 512 without one).
    static TextureHandle GetShadowTexture(float& width, float& height);
    // view-projection x the inverse of the drawing viewer's view.
    static Matrix4D GetLightToTexture(const Matrix4D& viewProjection, const IPoseable* viewer);

    std::uint32_t m_flags = 0;
    Vector4D m_colour{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4D m_effectiveColour{0.0f, 0.0f, 0.0f, 1.0f};
    float m_intensity = 1.0f;
    std::int32_t m_lightType = 0;
    TextureHandle m_goboTexture;
    LightShadowViewer m_shadowViewer{*this};

private:
    void RefreshEffectiveColor();
    void UseGoboTexture(TextureHandle texture);
};

} // namespace Kestrum
