#pragma once

#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
#include "core/math/Vector4D.h"
#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"
#include "core/settings/NamedIniRegistry.h"
#include "render/draw/IPoseable.h"
#include "render/device/Texture.h"
#include "render/draw/RenderTagRules.h"

#include <cstdint>

namespace Kestrum {

class LevelDataReader;
class Material;
class Mesh;
class RenderCommandStream;
struct RenderCommandNode;

// Draws one mesh of a loaded level data file at its owner's transform, with the file's materials or the
// component's own copies of them, and carries the fade, effect colour and texture transform that other
// components change.
class ModelComponent : public Component, public IPoseable, public IObjectModelSettings, public IObjectDrawable {
public:
    using MaterialList = Vector<SharedPtr<Material>, MemoryBudgets::Rendering>;

    static constexpr float UnboundedDepth = 3.4028235e38f;

    explicit ModelComponent(const String& name);
    ModelComponent(LevelDataReader& data, std::uint32_t meshIndex, const NamedIniKey& settingsKey);
    ~ModelComponent() override;

    Component* Clone() const override;
    // With the key "Mesh", the owner's scene manager attaches that file's model to the owner in place of
    // this component.
    void LoadSettings(const IniSection& section) override;

    void SetMesh(LevelDataReader& data, std::uint32_t meshIndex);
    void CloneMaterials();
    bool HasOwnMaterials() const { return !m_ownMaterials.IsEmpty(); }
    void RecomputeRenderTags();
    // The material a primitive group names by index, from the list in use; null past its end.
    Material* GetMaterialForGroup(std::uint32_t index) const;
    // Sets a texture parameter on the model's own copy of one material, or of every material for part -1;
    // the copies are made first when the model has none. False, with nothing set, for a part the mesh's
    // material list does not have.
    bool SetTextureParameter(TextureHandle texture, std::int32_t part, HString name);
    // A texture parameter on the model's own copy of the material of that id, or of every material for -1 or
    // an id at or past the material count.
    void SetMaterialTexture(HString name, TextureHandle texture, std::int32_t materialId);
    std::uint32_t GetMaterialCount() const;
    // The same for a number parameter.
    bool SetFloatParameter(float value, std::int32_t part, HString name);

    void SetVisible(bool visible) { m_visible = visible; }
    void SetFade(float fade) { m_fade = fade; }
    float GetFade() const { return m_fade; }
    void SetEffectColour(const Vector4D& colour) { m_effectColour = colour; }
    const Vector4D& GetEffectColour() const { return m_effectColour; }
    void SetTextureTransform(const Matrix4D& transform) { m_textureTransform = transform; }
    const Matrix4D& GetTextureTransform() const { return m_textureTransform; }
    void SetTransformSmoothing(bool on) { m_transformSmoothing = on; }
    // The owner's character update waits in a queue this frame: its pose and place are a frame or more old.
    void SetUpdateDeferred(bool deferred) { m_updateDeferred = deferred; }
    bool IsUpdateDeferred() const { return m_updateDeferred; }
    const Matrix4D& GetWorld() const { return m_world; }
    const Matrix4D& GetWorldInverseTranspose() const { return m_worldInverseTranspose; }
    Mesh* GetMesh() const { return m_mesh; }
    bool GetMeshBounds(AABB& out) const;
    RenderTagMask GetOwnRenderTags() const { return m_renderTags; }
    bool IsUnbounded() const { return m_unbounded; }
    float GetLastSortKey() const { return m_lastSortKey; }

    // IPoseable
    RenderTagMask GetRenderTags() const override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    bool IsVisible() const override { return m_visible; }
    std::uint32_t GetPrimitiveCount() const override;
    void UpdateTransform() override;
    bool GetLocalBounds(AABB& bounds) const override;
    bool IsUnpartitioned() const override;
    bool IsAlwaysDrawn() const override;

    // IObjectDrawable: the mesh's bounds at the last world transform.
    std::int32_t GetRenderRecordCount() const override;
    bool GetRenderBounds(AABB& bounds) const override;
    bool IsHidden() const override { return !m_visible; }
    void SetHidden(bool hidden) override { m_visible = !hidden && m_mesh; }

    // IObjectModelSettings
    NamedIniKey GetMeshSettingsKey() const override;
    NamedIniKey GetContentSettingsKey() const override { return m_settingsKey; }

    // Sets the model's parameters on the current effect; the draw records' command.
    static void DrawModel(RenderCommandStream& stream, RenderCommandNode& node);

private:
    // The model's own copies of the part's material, or of every material for part -1, made first when the
    // model has none; false, with nothing done, for a part the mesh's material list does not have.
    template <typename Function>
    bool ForOwnMaterials(std::int32_t part, const Function& function);

    ModelTagState GetTagState() const { return {m_fade, m_effectColour}; }
    const MaterialList* GetMaterialsInUse() const;
    void TakeMesh(LevelDataReader& data, std::uint32_t meshIndex);
    // The owner's animation skins this model's bones, matched by name.
    void BindOwnerAnimationToSkeleton() const;

    Matrix4D m_worldInverseTranspose;
    Matrix4D m_world;
    Matrix4D m_textureTransform;
    Vector4D m_effectColour;
    float m_fade = 1.0f;
    NamedIniKey m_settingsKey;
    SharedPtr<LevelDataReader> m_data;
    Mesh* m_mesh = nullptr;
    MaterialList m_ownMaterials;
    bool m_visible = false;
    RenderTagMask m_renderTags;
    bool m_unbounded = false;
    bool m_transformSmoothing = false;
    bool m_updateDeferred = false;
    bool m_hasPreviousTransform = false;
    float m_lastSortKey = 0.0f;
};

} // namespace Kestrum
