#include "game/characters/Character.h"
#include "game/characters/DamageInfo.h"
#include "game/weapons/CombatRules.h"

#include "core/objects/Object.h"
#include "online/NetworkManager.h"

#include <cmath>

namespace Kestrum {

void Character::TakeDamage(const DamageInfo& info)
{
    if (!IsHost() || !std::isfinite(info.Amount))
        return;
    const bool wasAlive = GetHealth() > 0.0f;
    if (!CombatRules::IsInHub() && info.Amount > 0.0f)
        SetHealth(GetHealth() > info.Amount ? GetHealth() - info.Amount : 0.0f);
    if (info.Source && info.SourceObject)
        info.Source->OnDamageDealt(this, info);
    if (wasAlive && GetHealth() <= 0.0f && info.Source && info.Source != this)
        info.Source->OnKilledCharacter(this);
    if (info.ApplyKnockback)
        ApplyDamageAcceleration(info.Knockback);
}

void Character::ApplyDamageAcceleration(const Vector3D& acceleration)
{
    if (!std::isfinite(acceleration.x) || !std::isfinite(acceleration.y) || !std::isfinite(acceleration.z))
        return;
    m_vDamageAcceleration = acceleration;
    m_bDamageAccelerationPending = true;
    SetVelocity(acceleration);
}

void Character::OnDamageDealt(Character*, const DamageInfo&) {}

void Character::ReceiveDied()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || network->IsServer() || network->GetConnectionCount() == 0 ||
        !(network->GetRPCSender() == network->GetConnections()[0]))
        return;
    SetHealth(0.0f);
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
