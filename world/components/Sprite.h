#pragma once

#include "core/containers/SharedPtr.h"
#include "core/files/FilePath.h"
#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
#include "world/components/ParticleComponent.h"

namespace Kestrum {

class Material;
class Object;
class SceneManager;

// A textured quad of a given size at its owner's transform, drawn with the renderer's unit quad. With a
// lifetime it fades out linearly over it and then destroys its object.
class Sprite : public ParticleComponent {
public:
    static constexpr std::int32_t SpritePriority = 250;
    static constexpr float EndlessLifetime = 0.001f;

    Sprite();
    Sprite(float width, float height, float lifetime, const FilePath& texture);
    ~Sprite() override;

    void Tick(float seconds) override;
    std::int32_t GetUpdatePriority() const override { return SpritePriority; }
    ParticleComponent* CloneComponent() const override;

    RenderTagMask GetRenderTags() const override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    bool GetLocalBounds(AABB& bounds) const override;

    float GetFade() const { return m_fade; }
    float GetRemaining() const { return m_remaining; }
    float GetLifetime() const { return m_lifetime; }
    const Matrix4D& GetWorld() const { return m_world; }
    Material* GetMaterial() const { return m_material.Get(); }
    // The sort key of the last draw: farther sprites sort first.
    float GetLastSortKey() const { return m_lastSortKey; }

private:
    Matrix4D m_world;
    AABB m_localBounds{{-0.5f, -0.5f, -1.0f}, {0.5f, 0.5f, 1.0f}};
    float m_lifetime = 0.0f;
    float m_fade = 1.0f;
    float m_remaining = 0.0f;
    SharedPtr<Material> m_material;
    float m_lastSortKey = 0.0f;
};

// Makes a named object in the scene manager carrying a new sprite, placed at the transform and scaled by
// half the size.
Object* SpawnSpriteObject(SceneManager& scene, const String& objectName, float width, float height, float lifetime,
                          const FilePath& texture, const Matrix4D& transform);

} // namespace Kestrum
