/*
 * Starts and stops the particles, sounds and item effects of the player's abilities. Effects
 * placed in the world go through the effect service, while attached ones are stopped on the
 * owner's particle component. Hang time and slide come as start and stop pairs, and each stop must
 * undo what its start switched on.
 */
#include "game/player/Player.h"

#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/services/GameServices.h"

namespace Kestrum {

Object* Player::StartAbilityEffectAt(const EffectSettings& effect, const Vector3D& position,
                                     const Quaternion& rotation, const char* const name)
{
    EffectService* const application = GameServices::Effects();
    // Callers get null when the effect is unset or no effect manager is running, so the result
    // must be checked before use.
    if (!effect.IsValid() || !application || !application->GetFxManager())
        return nullptr;
    // A negative index would turn into a huge unsigned number, so such a player counts as user 0.
    const std::uint32_t user = m_iPlayerIndex < 0 ? 0u : static_cast<std::uint32_t>(m_iPlayerIndex);
    Object* const object = application->StartEffectAtPosition(effect, position, rotation, user);
    if (object)
        object->SetName(String(name));
    return object;
}

void Player::StopAttachedEffect(const EffectSettings& effect)
{
    const Object* const object = GetOwner();
    auto* const particles = object ? dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
    if (particles && effect.IsValid())
        particles->StopFx(effect.effect);
}

void Player::StartHangTimeAbilityEffects()
{
    m_oEquippedItems.StartAbilityEffects(AbilityHangTime);
}

void Player::StopHangTimeAbilityEffects()
{
    // The cooldown runs from the end of the hang, not from its start.
    StartHangTimeCooldown();
    m_oEquippedItems.StopAbilityEffects(AbilityHangTime);
}

void Player::OnSlideStarted()
{
    PlayMovementSound(PlayerSoundSlideDashEnter);
    PlayMovementSound(PlayerSoundSlideDashLoop);
    if (m_pSettings)
        PlayAttachedEffect(m_pSettings->slideDashParticleTrailEffect);
    m_oEquippedItems.StartAbilityEffects(AbilitySlide);
}

void Player::OnSlideEnded(const bool knockedOut)
{
    // The loop sound began in OnSlideStarted and is stopped by hand before the one closing sound,
    // stun or exit, is played.
    m_aSounds[PlayerSoundSlideDashLoop].Stop(false);
    PlayMovementSound(knockedOut ? PlayerSoundSlideDashStun : PlayerSoundSlideDashExit);
    if (m_pSettings)
        StopAttachedEffect(m_pSettings->slideDashParticleTrailEffect);
    m_oEquippedItems.StopAbilityEffects(AbilitySlide);
}

} // namespace Kestrum
