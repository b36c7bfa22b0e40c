#include "game/weapons/Projectile.h"

#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "game/player/Character.h"
#include "game/settings/ProjectileSettings.h"
#include "world/components/OnlineComponent.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

Object* Projectile::Spawn(const ProjectileSettings* const settings, Character* const shooter, const std::uint16_t,
                          const Vector3D& position, const Quaternion& rotation, const Vector3D& velocity,
                          const Vector2D& damage, const Vector2D&, const bool critical, const float damageMultiplier,
                          const EffectSettings*, const float, const float)
{
    Object* const shooterObject = shooter ? shooter->GetOwner() : nullptr;
    auto* const scene = shooterObject ? dynamic_cast<SceneManager*>(shooterObject->GetOwner()) : nullptr;
    if (!settings || !scene)
        return nullptr;
    Object* const object = scene->CreateObject(String());
    object->SetObjectType(ObjectType_Projectile);
    object->SetOnlineComponent(new (MemoryBudgets::Game) OnlineComponent());
    Projectile* const projectile = new (MemoryBudgets::Game) Projectile(settings);
    projectile->m_vVelocity = velocity;
    projectile->m_vDamage = Vector2D(damage.x * damageMultiplier, damage.y * damageMultiplier);
    projectile->m_bCritical = critical;
    object->SetGameComponent(projectile);
    if (auto* const online = static_cast<OnlineComponent*>(object->GetOnlineComponent())) {
        online->SetNetworkObject(NetworkObjectIndex, projectile);
        if (Net::NetworkIDObject* const network = online->GetNetworkObject(NetworkObjectIndex))
            network->SetParent(projectile);
    }
    object->SetPosition(position);
    object->SetRotation(rotation);
    return object;
}

Projectile::Projectile(const ProjectileSettings* const settings) : m_pSettings(settings)
{
    SetName(String("Unknown Projectile"));
}

HString Projectile::GetTypeName() const { return HString("Projectile"); }

void Projectile::Tick(const float seconds)
{
    Object* owner = GetOwner();
    if (!owner)
        return;
    m_fAge += seconds;
    const float lifetime = m_pSettings && m_pSettings->lifetime > 0.0f ? m_pSettings->lifetime : DefaultLifetime;
    if (m_fAge >= lifetime) {
        if (owner->GetOwner())
            owner->GetOwner()->DestroyObject(owner);
        return;
    }
    owner->SetPosition(owner->GetPosition() + m_vVelocity * seconds);
}

} // namespace Kestrum
