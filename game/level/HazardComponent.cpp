#include "game/level/HazardComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/services/GameServices.h"
#include "game/settings/HazardSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/weapons/WeaponHit.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

// The collision group of hazards a robot carries.
constexpr std::uint16_t RobotHazardGroup = 23;

} // namespace

HazardComponent::~HazardComponent()
{
    if (m_bAttachedToRobot && GetOwner())
        Robot::SetHazardAttachedToRobot(GetOwner()->GetHandle(), false);
}

HString HazardComponent::GetTypeName() const
{
    static const HString name("HazardComponent");
    return name;
}

void HazardComponent::AttachToRobot(Object& robot)
{
    m_ownerRobot = robot.GetHandle();
    m_bAttachedToRobot = true;
    Object* const owner = GetOwner();
    if (!owner)
        return;
    Robot::SetHazardAttachedToRobot(owner->GetHandle(), true);
    if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()))
        actor->SetCollisionGroup(RobotHazardGroup);
    if (auto* const online = static_cast<OnlineComponent*>(owner->GetOnlineComponent());
        online && GameServices::IsAuthority())
        online->SetSendPosition(false);
}

void HazardComponent::KillWithOwner()
{
    if (!GameServices::IsAuthority() || IsDead())
        return;
    DamageInfo end;
    end.Source = this;
    end.IsSelfDamage = true;
    end.Amount = GetHealth();
    end.Type = DamageType_World;
    TakeDamage(end);
}

// Damage stages.

void HazardComponent::SetHazardSettings(const HazardComponentSettings* const settings)
{
    m_pHazardSettings = settings;
    m_iDamageStage = -1;
    if (!settings)
        return;
    const std::uint32_t players = std::max<std::uint32_t>(1u, PlayerCharacter::GetPlayerCharacterCount());
    const LevelService* const level = GameServices::Level();
    const float health =
        settings->GetValueForPlayerCount(static_cast<std::int32_t>(players), level ? level->GetDifficultyRating() : 1u);
    if (health > 0.0f) {
        SetMaxHealth(health);
        SetHealth(health);
    }
}

std::uint32_t HazardComponent::GetDamageStageCount() const
{
    return m_pHazardSettings ? m_pHazardSettings->damageStates.GetSize() : 0u;
}

void HazardComponent::AdvanceDamageStage()
{
    const std::int32_t count = static_cast<std::int32_t>(GetDamageStageCount());
    if (!GameServices::IsAuthority() || m_iDamageStage + 1 >= count)
        return;
    EnterDamageStage(m_iDamageStage + 1);
}

void HazardComponent::JumpToLastDamageStage()
{
    const std::int32_t count = static_cast<std::int32_t>(GetDamageStageCount());
    if (!GameServices::IsAuthority() || count == 0 || m_iDamageStage == count - 1)
        return;
    EnterDamageStage(count - 1);
}

void HazardComponent::EnterDamageStage(const std::int32_t stage)
{
    m_iDamageStage = stage;
    const HazardDamageState& state = m_pHazardSettings->damageStates[static_cast<std::uint32_t>(stage)];
    const float health = state.healthPercent * 0.01f * GetMaxHealth();
    SetHealth(health);
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Hazards: \"%s\" damage stage %d \"%s\", health %.1f\n", owner ? owner->GetName().CStr() : "",
                 stage, state.name.CStr(), static_cast<double>(GetHealth()));
    if (health <= 0.0f && !HasDied())
        Died();
}

void HazardComponent::TakeDamage(const DamageInfo& info)
{
    const bool wasAlive = !IsDead();
    Character::TakeDamage(info);
    const bool fromItself = info.IsSelfDamage || info.Source == this;
    const Object* const robotObject = m_ownerRobot.IsValid() ? m_ownerRobot.GetPtr() : nullptr;
    auto* const robot = robotObject ? dynamic_cast<Robot*>(robotObject->GetGameComponent()) : nullptr;
    Object* const owner = GetOwner();
    if (!fromItself && robot && robot->GetBehavior() && owner)
        robot->GetBehavior()->OnOwnedHazardDamaged(owner->GetHandle(), info);
    if (wasAlive && GetHealth() <= 0.0f && !HasDied())
        Died();
}

void HazardComponent::Died()
{
    if (HasDied())
        return;
    Character::Died();
    Object* const owner = GetOwner();
    const std::uint32_t count = GetDamageStageCount();
    if (!owner || count == 0 || m_bExploded)
        return;
    m_bExploded = true;
    const HazardDamageState& last = m_pHazardSettings->damageStates[count - 1];
    std::fprintf(stderr, "Hazards: \"%s\" exploded at (%.1f, %.1f, %.1f)\n", owner->GetName().CStr(),
                 static_cast<double>(GetPosition().x), static_cast<double>(GetPosition().y),
                 static_cast<double>(GetPosition().z));
    AreaEffectService* const area = GameServices::AreaEffects();
    if (!area || !GameServices::IsAuthority() || !(last.explosion.outerRadius > 0.0f))
        return;
    AreaOfEffectDamageSettings explosion = last.explosion;
    Vector2D damageRange;
    float playerMultiplier = 0.0f;
    float robotMultiplier = 0.0f;
    const std::uint32_t players = std::max<std::uint32_t>(1u, PlayerCharacter::GetPlayerCharacterCount());
    const LevelService* const level = GameServices::Level();
    if (m_pHazardSettings->GetDamageForPlayerCount(damageRange, playerMultiplier, robotMultiplier,
                                                   static_cast<std::int32_t>(players),
                                                   level ? level->GetDifficultyRating() : 1u)) {
        explosion.damageMin = damageRange.x;
        explosion.damageMax = damageRange.y;
        explosion.damageMultiplierPlayers = playerMultiplier;
        explosion.damageMultiplierRobots = robotMultiplier;
    }
    AreaEffectService::AreaEffectHits hits;
    area->ApplyAreaEffect(owner, this, GetPosition(), explosion, GetDefaultAreaOfEffectDamageMask(), hits, nullptr,
                          DamageType_Explosive, 1.0f);
}

// Hazards placed by level data.

void HazardComponent::LoadSettings(const IniSection& section)
{
    if (Object* const owner = GetOwner())
        owner->SetObjectType(ObjectType_DamageableGeometry);
    String kind;
    const LevelService* const level = GameServices::Level();
    if (level && section.GetValue(String("HazardType"), kind))
        SetHazardSettings(level->GetLevelSettings().GetHazardSettings(kind));
}

Component* HazardComponent::CreateForLevelObject(Object& object)
{
    auto* const hazard = new (MemoryBudgets::Game) HazardComponent();
    object.SetObjectType(ObjectType_DamageableGeometry);
    object.SetGameComponent(hazard);
    return hazard;
}

} // namespace Kestrum
