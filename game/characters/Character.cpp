#include "game/characters/Character.h"

#include "core/objects/Object.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"

#include <cmath>

namespace Kestrum {

namespace {

AnimationComponent* GetAnimation(const Object* owner)
{
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

} // namespace

HString Character::GetTypeName() const
{
    return HString("Character");
}

bool Character::IsHost()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return !network || network->IsServer();
}

void Character::SetMaxHealth(const float maxHealth)
{
    m_fMaxHealth = std::isfinite(maxHealth) && maxHealth > 0.0f ? maxHealth : 0.0f;
    if (m_fHealth > m_fMaxHealth)
        m_fHealth = m_fMaxHealth;
}

void Character::SetHealth(const float health)
{
    if (!std::isfinite(health))
        return;
    m_fHealth = health < 0.0f ? 0.0f : (health > m_fMaxHealth ? m_fMaxHealth : health);
}

float Character::TakeDamage(const float amount)
{
    if (!IsHost() || !std::isfinite(amount) || amount <= 0.0f)
        return 0.0f;
    const float taken = amount < m_fHealth ? amount : m_fHealth;
    m_fHealth -= taken;
    return taken;
}

void Character::SetFacingDirection(const bool right)
{
    m_bFacingRight = right;
    m_iReplicatedFacing = right ? 1 : 0;
}

void Character::RegisterReplicatedVariables()
{
    Object* const owner = GetOwner();
    OnlineComponent* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    static const HString health("Health");
    static const HString facing("FacingDirection");
    static const HString collisionGroup("CollisionGroup");
    m_iReplicatedFacing = m_bFacingRight ? 1 : 0;
    m_iReplicatedCollisionGroup = m_uCollisionGroup;
    online->RegisterVariableKind1(&m_fHealth, this, health, false);
    online->RegisterVariableKind4(&m_iReplicatedFacing, this, facing, false);
    if (ReplicatesCollisionGroup())
        online->RegisterVariableKind4(&m_iReplicatedCollisionGroup, this, collisionGroup, false);
}

void Character::HandleEvent(const HString name)
{
    static const HString health("Health");
    static const HString facing("FacingDirection");
    static const HString collisionGroup("CollisionGroup");
    if (name == health) {
        // Non-finite values never arrive; a value outside 0 and the maximum is held to it.
        if (m_fHealth < 0.0f)
            m_fHealth = 0.0f;
        else if (m_fMaxHealth > 0.0f && m_fHealth > m_fMaxHealth)
            m_fHealth = m_fMaxHealth;
    } else if (name == facing) {
        if (!IsLocalPlayer())
            SetFacingDirection(m_iReplicatedFacing == 1);
    } else if (name == collisionGroup) {
        if (m_iReplicatedCollisionGroup < 0 || m_iReplicatedCollisionGroup > 0xFFFF) {
            m_iReplicatedCollisionGroup = m_uCollisionGroup;
            return;
        }
        if (!IsLocalPlayer())
            ApplyCollisionGroup(static_cast<std::uint16_t>(m_iReplicatedCollisionGroup));
    } else {
        GameComponent::HandleEvent(name);
    }
}

void Character::SetFacingAngle(const float radians)
{
    if (std::isfinite(radians))
        m_fFacingAngle = radians;
}

void Character::SetGroundProbe(const bool hit, const Vector3D& normal)
{
    m_vGroundNormal = hit ? normal : Vector3D();
    m_bOnGround = hit && normal.z >= m_fWalkableGroundCosine;
}

void Character::MoveBy(const Vector3D& displacement)
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    if (auto* const movement = static_cast<MovementComponent*>(owner->GetMovementComponent()))
        movement->MovePosition(movement->GetPosition() + displacement);
    else
        owner->SetPosition(owner->GetPosition() + displacement);
}

Vector3D Character::GetPosition() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetPosition() : Vector3D();
}

ObjectHandle Character::GetWeapon(const std::uint32_t index) const
{
    return index < m_aWeapons.GetSize() ? m_aWeapons[index] : ObjectHandle();
}

bool Character::AddWeapon(const ObjectHandle weapon)
{
    if (!weapon.IsValid())
        return false;
    for (const ObjectHandle& held : m_aWeapons) {
        if (held == weapon)
            return false;
    }
    m_aWeapons.PushBack(weapon);
    return true;
}

bool Character::SetCurrentWeaponIndex(const std::uint32_t index)
{
    if (index >= m_aWeapons.GetSize())
        return false;
    m_uCurrentWeapon = index;
    return true;
}

std::uint16_t Character::GetAnimationNodeId(const String& name) const
{
    AnimationComponent* const animation = GetAnimation(GetOwner());
    return animation && !name.IsEmpty() ? animation->GetNodeIDByName(name.CStr()) : InvalidAnimationId;
}

std::uint16_t Character::LookupRequest(const String& name) const
{
    AnimationComponent* const animation = GetAnimation(GetOwner());
    return animation && !name.IsEmpty() ? animation->GetMessageIDByName(name.CStr()) : InvalidAnimationId;
}

std::uint16_t Character::LookupStateMachine(const String& name) const
{
    return GetAnimationNodeId(name);
}

} // namespace Kestrum
