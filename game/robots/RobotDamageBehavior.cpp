#include "game/robots/RobotDamageBehavior.h"

#include "core/content/ContentLoadManager.h"
#include "core/objects/Object.h"
#include "engine/sound/SoundManager.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotDamageSettings.h"
#include "game/settings/RobotSettings.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"

namespace Kestrum {

RobotDamageBehavior::RobotDamageBehavior(Robot& robot)
    : m_pRobot(&robot), m_pSettings(robot.GetSettings() ? &robot.GetSettings()->damage : nullptr)
{
}

RobotDamageBehavior::~RobotDamageBehavior() = default;

const RobotDamageSettings* RobotDamageBehavior::GetSettings() const
{
    return m_pSettings;
}

void RobotDamageBehavior::LoadSettings()
{
    if (!m_pSettings)
        return;
    const SoundEventRef* const sounds[HitSoundCount] = {
        &m_pSettings->exitWoundSoundEvent, &m_pSettings->heavyHitSoundEvent, &m_pSettings->lightHitSoundEvent,
        &m_pSettings->slideHitSoundEvent,  &m_pSettings->slamHitSoundEvent,  &m_pSettings->critHitSoundEvent,
        &m_pSettings->corpseSoundEvent};
    if (const SoundManager* const manager = SoundManager::GetInstance()) {
        for (std::uint32_t sound = 0; sound < HitSoundCount; ++sound)
            manager->PrepareSoundEvent(*sounds[sound], m_aHitSounds[sound]);
    }
    m_fTotalDeathEffectWeight = 0.0f;
    for (const RobotDeathEffectSettings& effect : m_pSettings->deathEffects)
        m_fTotalDeathEffectWeight += effect.probability;
    m_fCorpseHealth = m_pRobot->GetCorpseHealthForPlayerCount();
}

void RobotDamageBehavior::InitializeAnimationControlParameters()
{
    m_uInDeathStateParamId = m_pRobot->GetAnimationNodeId(String("InDeathState"));
    m_uDeathAnimChooserParamId = m_pRobot->GetAnimationNodeId(String("DeathAnimChooser"));
    const Object* const owner = m_pRobot->GetOwner();
    auto* const animation = owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (animation && m_pSettings && m_pSettings->positionHealthBarAtBone)
        animation->FindBoneIndex(m_pSettings->healthBarPositionOverrideBoneName, m_iHealthBarBone);
}

void RobotDamageBehavior::OnRobotDied()
{
    m_uCurDeathEffectIndex = 0;
    // The body stays in view for its death effect but no longer stands in the way of shots or players.
    if (Object* const owner = m_pRobot->GetOwner()) {
        if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()))
            actor->SetCollisionEnabled(false);
        if (auto* const movement = static_cast<MovementComponent*>(owner->GetMovementComponent()))
            movement->SetCollisionGroup(0);
    }
    if (!GameServices::IsAuthority() || m_iDamageState == DeathEffect)
        return;
    const bool withEffect = m_pSettings && !m_pSettings->deathEffects.IsEmpty();
    m_iDamageState = DeathEffect;
    m_fStateTimer = withEffect ? m_pSettings->deathEffects[0].duration : 0.0f;
    m_iNextState = withEffect && m_pSettings->deathEffects[0].gibAtEnd ? Gibb : CorpseDecay;
}

void RobotDamageBehavior::HostUpdate(const float dt)
{
    if (m_iDamageState != DeathEffect)
        return;
    m_fStateTimer -= dt;
    if (m_fStateTimer > 0.0f)
        return;
    m_iDamageState = m_iNextState;
    m_iNextState = NotInDamageState;
    if (m_iDamageState == Gibb)
        m_pRobot->Explode(true, m_pDeathBlow.get());
    else
        m_pRobot->Crumble(true);
}

bool RobotDamageBehavior::KnocksBack(const std::int32_t damageType) const
{
    if (!m_pSettings)
        return true;
    return damageType == 2 ? m_pSettings->canBeKnockedBackFromSlide : m_pSettings->canBeKnockedBackFromMelee;
}

bool RobotDamageBehavior::IsStationaryCorpse() const
{
    return m_pSettings && m_pSettings->stationaryCorpse;
}

bool RobotDamageBehavior::IsValidDeathEffectIndex(const std::uint32_t index) const
{
    const std::uint32_t count = m_pSettings ? m_pSettings->deathEffects.GetSize() : 0;
    return index == 0 || index < count;
}

const char* RobotDamageBehavior::GetDamageStateName(const std::int32_t state)
{
    static const char* const names[] = {"Not In Damage State", "Knockback",  "Ground Impact",
                                        "Stunned",             "Stun Recovery", "Gibb",
                                        "Death Effect",        "Ragdoll",    "Corpse Decay",
                                        "Unknown Next State"};
    return state >= 0 && state <= UnknownNextState ? names[state] : "Invalid Behavior State";
}

} // namespace Kestrum
