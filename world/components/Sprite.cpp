/*
 * Runs a sprite from its creation to its removal. Tick works out the fade, stores the owner's
 * world transform and counts the remaining time down; Render puts the stored fade and transform on
 * the material and submits one quad. Once the time is spent, Tick asks the owner's own owner to
 * destroy the object. SpawnSpriteObject builds a sprite together with an object to carry it, and
 * it is the object's scale that gives the quad its size.
 */
#include "world/components/Sprite.h"

#include "core/math/Matrix3x3.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "render/device/Effect.h"
#include "render/draw/Camera.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/Renderer.h"
#include "render/draw/SubmitDraw.h"
#include "render/draw/TextureManager.h"
#include "world/scene/SceneManager.h"

#include <cmath>

namespace Kestrum {

namespace {

const char* const SpriteEffectPath = "Effects\\Meshes\\Sprite.fx";

} // namespace

Sprite::Sprite() = default;

// The bounds are centred on the origin and reach one unit to either side in depth: a 4 by 2 sprite
// spans -2 to 2 and -1 to 1.
Sprite::Sprite(const float width, const float height, const float lifetime, const FilePath& texture)
    : m_localBounds{{-width * 0.5f, -height * 0.5f, -1.0f}, {width * 0.5f, height * 0.5f, 1.0f}}
    , m_lifetime(lifetime)
    , m_remaining(lifetime)
{
    // Each sprite keeps its own material: the fade and world it draws with are set on it per draw.
    SharedPtr<Effect> effect;
    // Without an effect manager the effect stays empty, and Render then draws nothing.
    if (EffectManager* const effects = EffectManager::GetCurrent())
        effect = effects->GetEffect(EffectKey(FilePath::CreateContentFilePath(String(SpriteEffectPath))));
    m_material = new (MemoryBudgets::Rendering) Material(String("SpriteMaterial"), HString("Sprite"), effect.Get());
    if (TextureManager* const textures = TextureManager::GetCurrent())
        m_material->SetTexture(HString("kestrum_DiffuseTexture"), textures->GetTexture(texture));
}

Sprite::~Sprite() = default;

ParticleComponent* Sprite::CloneComponent() const
{
    Sprite* const copy = new (MemoryBudgets::Rendering) Sprite();
    copy->m_visible = m_visible;
    copy->m_world = m_world;
    copy->m_localBounds = m_localBounds;
    copy->m_lifetime = m_lifetime;
    copy->m_fade = m_fade;
    // The countdown is copied as it stands, so a copy made halfway through a fade has only the
    // other half left.
    copy->m_remaining = m_remaining;
    copy->m_material = m_material;
    return copy;
}

void Sprite::Tick(const float seconds)
{
    // Lifetimes up to this limit never expire. Testing them first also keeps a zero lifetime out
    // of the division below.
    if (m_lifetime <= EndlessLifetime) {
        m_fade = 1.0f;
    } else if (m_remaining <= 0.0f) {
        // An object already marked for deletion is passed over, so later ticks do not ask for its
        // destruction again.
        Object* owner = GetOwner();
        if (owner && owner->GetOwner() && !owner->IsPendingDeletion())
            owner->GetOwner()->DestroyObject(owner);
    } else {
        // With a lifetime of 2 seconds and 0.5 left, the fade is 0.25.
        m_fade = m_remaining / m_lifetime;
    }
    m_world = Object::GetWorldTransform(GetOwner());
    // The time is taken off last, so the first tick shows the full fade. A lifetime of 1 second in
    // steps of 0.5 gives fades of 1 and 0.5, and the third tick removes the object.
    m_remaining -= seconds;
}

RenderTagMask Sprite::GetRenderTags() const
{
    static const RenderTagMask tags = RenderTagMask::FromName(HString("Sprite"));
    return tags;
}

bool Sprite::GetLocalBounds(AABB& bounds) const
{
    bounds = m_localBounds;
    return true;
}

void Sprite::Render(RenderPass& pass, RenderTagMask, Camera* camera)
{
    const Vector3D position = Object::GetWorldTransform(GetOwner()).GetTranslation();
    float depth = 0.0f;
    if (camera) {
        const Matrix4D& view = camera->GetViewMatrix();
        // The third row of the view matrix applied to the position gives its view-space z; the
        // absolute value makes that a distance whichever way the axis points.
        depth = std::fabs(view.GetElement(2, 0) * position.x + view.GetElement(2, 1) * position.y +
                          view.GetElement(2, 2) * position.z + view.GetElement(2, 3));
    }
    // Negating the depth puts farther sprites first in ascending order: depths 10 and 2 become -10
    // and -2. Without a camera the depth counts as 0.
    m_lastSortKey = -depth;
    Renderer* const renderer = Renderer::GetCurrent();
    Mesh* const quad = renderer ? renderer->GetMesh(HString("ScreenSpaceUnitQuad")) : nullptr;
    if (!quad || !m_material || !m_material->GetEffect())
        return;
    m_material->SetFloat(HString("kestrum_Fade"), m_fade);
    m_material->SetMatrix4D(HString("kestrum_World"), m_world);
    DrawRecord record;
    record.sortKey = m_lastSortKey;
    record.drawData = quad->GetPrimitiveGroup(0);
    record.vertexFormat = quad->GetVertexFormat();
    record.vertexBuffer = quad->GetVertexBuffer().Get();
    record.material = m_material.Get();
    record.effect = m_material->GetEffect();
    record.viewer = camera;
    SubmitDraw(record, pass);
}

Object* SpawnSpriteObject(SceneManager& scene, const String& objectName, const float width, const float height,
                          const float lifetime, const FilePath& texture, const Matrix4D& transform)
{
    Sprite* const sprite = new (MemoryBudgets::Rendering) Sprite(width, height, lifetime, texture);
    Object* const object = scene.CreateObject(objectName);
    object->SetParticleComponent(sprite);
    // The scale stands on the right and is applied first, along the sprite's own axes, before the
    // given transform turns and moves it. A width of 4 gives a scale of 2.
    const Matrix4D world = transform * Matrix4D::CreateScale(width * 0.5f, height * 0.5f, 1.0f);
    Matrix3x3 scale;
    Matrix3x3 rotation;
    Vector3D translation;
    // The object takes its rotation, scale and position separately, so the matrix is split. If
    // that fails, rotation and scale are left as they were on the new object, but the position is
    // still set.
    if (Matrix4D::Decompose(world, scale, rotation, translation)) {
        Quaternion turn;
        Quaternion::CreateFromMatrix3x3(turn, rotation);
        object->SetRotation(turn);
        object->SetLocalMatrix(scale);
    }
    object->SetPosition(world.GetTranslation());
    return object;
}

} // namespace Kestrum
