/*
 * Takes damage off a character on the host, credits the hit and the kill, and carries out a death
 * once per machine. TakeDamage lowers the health first, then reports to the source, then to the
 * combo service or the killer, and stores the knock-back last. Died sets the dead flag, which
 * ReceiveDied reaches too on a client after the host's call. The remaining methods keep two lists
 * of handles, projectiles stuck in the character and projectiles it fired, and pass damage on to
 * the stuck ones.
 */
#include "game/characters/Character.h"
#include "game/characters/DamageInfo.h"
#include "game/weapons/CombatRules.h"

#include "core/objects/Object.h"
#include "game/services/GameServices.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "world/components/DependencyComponent.h"
#include "world/components/OnlineComponent.h"

#include <cmath>

namespace Kestrum {

void Character::TakeDamage(const DamageInfo& info)
{
    // An infinite amount would fail the comparison below and set the health to 0, so the whole
    // record is dropped here, its knock-back included.
    if (!IsHost() || !std::isfinite(info.Amount))
        return;
    // Has to be read before SetHealth; afterwards a fatal hit and a hit on the dead look the same.
    const bool wasAlive = GetHealth() > 0.0f;
    // A hit of 50 takes health 80 to 30 and health 30 to 0. In the hub, or for an amount of 0 or
    // less, the health stays, yet the reports and the knock-back below still run.
    if (!CombatRules::IsInHub() && info.Amount > 0.0f)
        SetHealth(GetHealth() > info.Amount ? GetHealth() - info.Amount : 0.0f);
    // Only a hit that names both its character and its object is reported; the hit that ends the character
    // is its kill (once: later hits on the dead do not kill again). Self-inflicted damage credits no killer.
    if (info.Source && info.SourceObject) {
        info.Source->OnDamageDealt(this, info);
        if (wasAlive && GetHealth() <= 0.0f) {
            Character* const killer = info.IsSelfDamage || info.Source == this ? nullptr : info.Source;
            // The combo service is told of the kill even when the killer is null; without the
            // service a self-inflicted death is reported to nobody.
            if (ComboService* const application = GameServices::Combo())
                application->OnCharacterKilled(*this, killer);
            else if (killer)
                killer->OnKilledCharacter(this);
        }
    }
    if (info.ApplyKnockback)
        ApplyDamageAcceleration(info.Knockback);
}

void Character::ApplyDamageAcceleration(const Vector3D& acceleration)
{
    if (!acceleration.IsFinite())
        return;
    // Replaces the velocity instead of adding to it, and a second hit overwrites the stored value
    // of the first.
    m_vDamageAcceleration = acceleration;
    m_bDamageAccelerationPending = true;
    SetVelocity(acceleration);
}

void Character::OnDamageDealt(Character*, const DamageInfo&) {}

void Character::Died()
{
    if (m_bDead)
        return;
    m_bDead = true;
    NetworkManager* const network = NetworkManager::GetInstance();
    // The call goes through network object 0 of the owner's online component. If that is absent
    // nothing is sent, but the weapons below still stop.
    if (network && network->IsServer() && network->GetNetworkMode() != NetworkMode::Offline && BroadcastsDeath()) {
        const Object* const owner = GetOwner();
        const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
        if (const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(0) : nullptr)
            network->CallRPC(GetRPCName(RPCNames::Character_Died), target, Net::UnassignedNetworkGuid);
    }
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        if (Weapon* const weapon = GetWeaponComponent(index))
            weapon->StopFiring();
    }
    FlushDamageNumbers();
}

// "Character::Died" comes from the host only; a repeat changes nothing.
void Character::ReceiveDied()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    // The connection count is tested before entry 0 is read, since an empty list has no such
    // entry.
    if (!network || network->IsServer() || network->GetConnectionCount() == 0 ||
        !(network->GetRPCSender() == network->GetConnections()[0]))
        return;
    SetHealth(0.0f);
    // Runs the same steps as on the host, but sends nothing on, because this machine is not the
    // server.
    Died();
}

void Character::ReleaseStuckProjectiles(const DamageInfo& damage)
{
    if (!IsHost())
        return;
    // Projectiles that stick to the character list themselves among its object's dependencies; the listed
    // ones come first, handed the damage in the order they stuck.
    Vector<ObjectHandle, MemoryBudgets::Game> stuck = m_aStuckProjectiles;
    const Object* const owner = GetOwner();
    if (const auto* const dependencies =
            owner ? static_cast<const DependencyComponent*>(owner->FindComponentOfType18()) : nullptr) {
        for (std::uint32_t index = 0; index < dependencies->GetDependencyCount(); ++index) {
            const Object* const object = dependencies->GetDependency(index);
            // A projectile may stand in both lists; this test keeps it from being handed the
            // damage twice.
            if (object && !stuck.Contains(object->GetHandle()))
                stuck.PushBack(object->GetHandle());
        }
    }
    // Walks the local copy, so a projectile that takes itself off m_aStuckProjectiles during the
    // call does not disturb the loop.
    for (const ObjectHandle& handle : stuck) {
        const Object* const object = handle.GetPtr();
        if (auto* const projectile = object ? dynamic_cast<Projectile*>(object->GetGameComponent()) : nullptr)
            projectile->OnStuckTargetDamaged(damage);
    }
}

void Character::AddStuckProjectile(const ObjectHandle projectile)
{
    // Each handle is stored at most once, which is why removing the first match is enough.
    if (projectile.IsValid() && !m_aStuckProjectiles.Contains(projectile))
        m_aStuckProjectiles.PushBack(projectile);
}

void Character::RemoveStuckProjectile(const ObjectHandle projectile)
{
    auto found = m_aStuckProjectiles.Find(projectile);
    if (found != m_aStuckProjectiles.End())
        m_aStuckProjectiles.Erase(found);
}

void Character::AddFiredProjectile(const ObjectHandle projectile)
{
    if (projectile.IsValid() && !m_aFiredProjectiles.Contains(projectile))
        m_aFiredProjectiles.PushBack(projectile);
}

void Character::RemoveFiredProjectile(const ObjectHandle projectile)
{
    auto found = m_aFiredProjectiles.Find(projectile);
    if (found != m_aFiredProjectiles.End())
        m_aFiredProjectiles.Erase(found);
}

} // namespace Kestrum
