/*
 * Carries out a robot's area blow and the sounds, effect and animation parameters around it. It
 * does not choose the melee state: OnStateChanged is told the new and old state, and starts or
 * stops what belongs to each. IsPlayerInReach and DealBlow work from the same area settings, and
 * DealBlow deals damage without any presentation of its own.
 */
#include "game/ai/GunnerMelee.h"

#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/RobotSounds.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/services/GameServices.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/EffectSettings.h"

namespace Kestrum {

namespace {

constexpr std::uint32_t GunnerMeleeCollisionMask = 0x400000u;

} // namespace

GunnerMelee::GunnerMelee(Robot& robot, SoundEvent& chargeSound, SoundEvent& attackSound,
                         const std::uint16_t& chargingParameter, const std::uint16_t& attackParameter)
    : m_robot(robot)
    , m_chargeSound(chargeSound)
    , m_attackSound(attackSound)
    , m_chargingParameter(chargingParameter)
    , m_attackParameter(attackParameter)
{
}

bool GunnerMelee::IsPlayerInReach(const AreaOfEffectDamageSettings& settings) const
{
    // Measures from the robot's position with the outer radius, the same centre and settings
    // DealBlow uses for the damage.
    return FindNearestLivingPlayer(m_robot.GetPosition(), settings.outerRadius, nullptr) != nullptr;
}

bool GunnerMelee::DealBlow(Robot& robot, const AreaOfEffectDamageSettings& settings, std::uint32_t& reached)
{
    // Cleared first so that the caller reads 0 when there is no area service. True means the blow
    // was carried out, even if it reached nobody.
    reached = 0;
    AreaEffectService* const area = GameServices::AreaEffects();
    if (!area)
        return false;
    AreaEffectService::AreaEffectHits found;
    reached = area->ApplyAreaEffect(robot.GetOwner(), &robot, robot.GetPosition(), settings, GunnerMeleeCollisionMask,
                                    found, nullptr, DamageType_Explosive, 1.0f);
    return true;
}

void GunnerMelee::OnStateChanged(const std::int32_t state, const std::int32_t old, const EffectSettings* const effect)
{
    switch (state) {
    case None:
        chargeTimer = 0.0f;
        cooldownTimer = 0.0f;
        break;
    case Charge:
        chargeTimer = 0.0f;
        StartSound(m_chargeSound);
        SetParameter(m_chargingParameter, true);
        break;
    case Attack:
        // On the host this change starts no effect, sound or parameter; there PlayPresentation
        // takes a call of its own.
        if (!RobotBehavior::IsHost())
            PlayPresentation(effect);
        break;
    case Cooldown:
        cooldownTimer = cooldownTime;
        break;
    default:
        break;
    }
    // Cleaning up depends on the state being left, so the charge sound and parameter end whether
    // the charge leads to Attack or is broken off to None.
    if (old == Charge) {
        m_chargeSound.Stop(false);
        SetParameter(m_chargingParameter, false);
    } else if (old == Attack) {
        SetParameter(m_attackParameter, false);
    }
}

void GunnerMelee::PlayPresentation(const EffectSettings* const effect)
{
    EffectService* const effects = GameServices::Effects();
    // Only the effect depends on this check; the sound and the attack parameter start without it.
    if (effect && effects && effect->IsValid())
        effects->StartEffectAtPosition(*effect, m_robot.GetPosition(), Quaternion::Identity, 0);
    StartSound(m_attackSound);
    SetParameter(m_attackParameter, true);
}

// Clears both parameters whatever the state, but an attack sound already started is left to play
// on.
void GunnerMelee::StopPresentation()
{
    SetParameter(m_attackParameter, false);
    m_chargeSound.Stop(false);
    SetParameter(m_chargingParameter, false);
}

void GunnerMelee::StartSound(SoundEvent& sound)
{
    StartSoundAtRobot(sound, m_robot);
}

void GunnerMelee::SetParameter(const std::uint16_t id, const bool value)
{
    m_robot.SetControlParameterBool(id, value);
}

} // namespace Kestrum
