/*
 * Keeps one slot per buff type with a remaining time and an amount, and turns changes in the
 * amount into sounds and attached effects. AddBuff and SetBuffAmount only write the slot;
 * UpdateBuffs later notices the change, starts or ends the effects, and on the host counts the
 * time down. The running-out cue takes its own path: the host plays it and sends it to clients,
 * which come in through ClientPlayBuffRunningOutEffect.
 */
#include "game/player/Player.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/settings/GameSettings.h"
#include "online/NetworkManager.h"
#include "world/components/RPCName.h"

namespace Kestrum {

// Time adds up but the amount does not: 5 s at 0.2 followed by 3 s at 0.5 leaves 8 s at 0.5.
void Player::AddBuff(const std::uint32_t index, const float seconds, const float amount)
{
    if (IsDead() || index >= BuffTypeCount)
        return;
    BuffState& buff = m_aBuffs[index];
    buff.timeLeft += seconds;
    buff.amount = Max(buff.amount, amount);
}

void Player::SetBuffAmount(const std::uint32_t index, const float amount)
{
    // The remaining time is left alone, and a buff with no time left is skipped by the countdown,
    // so an amount set here stays until something sets it again.
    if (index < BuffTypeCount)
        m_aBuffs[index].amount = amount;
}

bool Player::HasMeleeCooldownAndEnergyBuff() const
{
    return m_aBuffs[BuffMeleeCooldownAndEnergy].amount > FloatEpsilon;
}

void Player::UpdateBuffs(const float seconds)
{
    const bool host = IsHostHere();
    const Object* const object = GetOwner();
    auto* const particles = object ? static_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
    for (std::uint32_t index = 0; index < BuffTypeCount; ++index) {
        BuffState& buff = m_aBuffs[index];
        // Slot 0 is the sound held while the buff lasts, slot 1 the running-out cue and slot 2 the
        // expiry sound.
        SoundEvent* const sounds = m_aBuffSounds[index];
        if (host && buff.timeLeft > 0.0f) {
            // Clearing the amount here lets the stop branch below end the sound and effect in this
            // same pass.
            if (IsDead()) {
                buff.timeLeft = 0.0f;
                buff.amount = 0.0f;
            } else {
                const float before = buff.timeLeft;
                buff.timeLeft -= seconds;
                const float lead =
                    m_pSettings ? m_pSettings->buffEffects[index].timeBeforeEndToPlayRunningOutEffects : -1.0f;
                // True only in the update that crosses the lead time: with a lead of 3 s, going
                // from 3.01 to 2.99 plays the cue, and the next step does not.
                if (lead < before && lead >= buff.timeLeft)
                    PlayBuffRunningOutEffect(index);
                if (buff.timeLeft <= 0.0f) {
                    buff.timeLeft = 0.0f;
                    buff.amount = 0.0f;
                }
            }
        }
        const PlayerBuffEffects* const effects = m_pSettings ? &m_pSettings->buffEffects[index] : nullptr;
        // The flag makes each start and stop happen once, although this runs every update.
        if (buff.amount > FloatEpsilon && !buff.effectPlaying) {
            StartSoundEventInRange(sounds[0], GetPosition(), GetVelocity(), true);
            if (effects)
                PlayAttachedEffect(effects->durationEffect);
            buff.effectPlaying = true;
        } else if (buff.amount < FloatEpsilon && buff.effectPlaying) {
            sounds[0].Stop(false);
            StartSoundEventInRange(sounds[2], GetPosition(), GetVelocity(), false);
            if (particles && effects && effects->durationEffect.IsValid())
                particles->StopFx(effects->durationEffect.effect);
            if (effects)
                PlayAttachedEffect(effects->expireEffect);
            buff.effectPlaying = false;
            ++buff.expiryCount;
        }
        for (std::uint32_t sound = 0; sound < 3; ++sound)
            sounds[sound].Set3DAttributes(GetPosition(), GetVelocity());
    }
}

void Player::PlayBuffRunningOutEffect(const std::uint32_t index)
{
    if (index >= BuffTypeCount)
        return;
    if (m_pSettings)
        PlayAttachedEffect(m_pSettings->buffEffects[index].runningOutEffect);
    StartSoundEventInRange(m_aBuffSounds[index][1], GetPosition(), GetVelocity(), false);
    ++m_aBuffs[index].runningOutCount;
    NetworkManager* const network = GetNetworkManager();
    // A client that plays the cue on the host's call fails this host test, so the call is not sent
    // on again.
    if (IsHostHere() && network && GetCallTarget() && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::Player_ClientPlayBuffRunningOutEffect), GetCallTarget(), index,
                         Net::UnassignedNetworkGuid);
}

void Player::ClientPlayBuffRunningOutEffect(const std::uint32_t index)
{
    if (index < BuffTypeCount)
        PlayBuffRunningOutEffect(index);
}

} // namespace Kestrum
