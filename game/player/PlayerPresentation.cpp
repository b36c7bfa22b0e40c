/*
 * Turns a player's state into what is seen and heard: tint, hang-time trail, footsteps, attached
 * effects, ammo display and damage numbers. UpdateTintAndSounds advances the tint, the trail and
 * the sound positions by the seconds it is given, while the other paths start from events. A
 * footstep begins as an animation event, which chooses a foot, looks up that bone's position and
 * plays effect and sound there. The trail's timer and sprite count are shared by all players.
 * Settings, components and services can be null, so the steps that use them check first.
 */
#include "game/player/Player.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/services/GameEffectServices.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/SpriteSettings.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/Sprite.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

namespace {

// In seconds. After a reset the first sprite comes only once a whole period of hang time has been
// used up, not at the start of the hang.
constexpr float HangTimeSpritePeriod = 0.08f;
// Shared by every player: at most one hang-time sprite per period in all.
float g_hangTimeSpriteTimer = HangTimeSpritePeriod;
std::uint32_t g_hangTimeSprites = 0;

// Mixes all four components, alpha included: weight 0 gives from and 1 gives to. The weight is not
// held in range here, so callers clamp it first.
Vector4D Blend(const Vector4D& from, const Vector4D& to, const float weight)
{
    return Vector4D(from.x + (to.x - from.x) * weight, from.y + (to.y - from.y) * weight,
                    from.z + (to.z - from.z) * weight, from.w + (to.w - from.w) * weight);
}

} // namespace

// The parameter is set only on an event that did start: 0 for this machine's own player, 1 for
// another's.
void Player::StartPlayerSound(SoundEvent& sound)
{
    if (StartSoundEventInRange(sound, GetPosition(), GetVelocity(), false))
        sound.SetParameter(HString("nonlocal"), IsLocalPlayer() ? 0.0f : 1.0f);
}

std::uint32_t Player::GetHangTimeSpriteCount()
{
    return g_hangTimeSprites;
}

// Restores the full period along with the zero count, so time used up in an earlier hang does not
// bring the next sprite early.
void Player::ResetHangTimeSprites()
{
    g_hangTimeSpriteTimer = HangTimeSpritePeriod;
    g_hangTimeSprites = 0;
}

void Player::UpdateTintAndSounds(const float seconds)
{
    UpdateTint(seconds);
    UpdateHangTimeTrail(seconds);
    UpdateSoundPositions();
}

// Works the tint out anew from health, then lays at most one timed effect over it. The hit timer
// is counted down here, even without settings; the invulnerability timer is only read.
void Player::UpdateTint(const float seconds)
{
    m_fHitEffectTimer = Max(m_fHitEffectTimer - seconds, 0.0f);

    if (m_pSettings) {
        const PlayerSettings& settings = *m_pSettings;
        // A maximum of zero counts as no health, which avoids the division and gives the health
        // colour its full strength.
        const float health = GetMaxHealth() > 0.0f ? Clamp(GetHealth() / GetMaxHealth(), 0.0f, 1.0f) : 0.0f;
        Vector4D tint = settings.healthIndicatorColor;
        // The health colour grows stronger as health is lost: with 25 of 100 health left it has
        // 75% of its configured alpha.
        tint.w *= 1.0f - health;
        bool overlay = false;
        Vector4D colour;
        float weight = 0.0f;
        // Invulnerability wins over a hit while both timers run. If its colour has no alpha it is
        // passed over, and the hit effect can still show.
        if (m_fInvulnerabilityEffectTimer > FloatEpsilon && settings.invulnerabilityEffectColor.w > FloatEpsilon) {
            overlay = true;
            colour = settings.invulnerabilityEffectColor;
            // The effect fades as its timer runs out: 1 second left of 4 gives a weight of 0.25. A
            // duration of zero cannot be divided by, so the effect then keeps full weight.
            weight = settings.reviveeInvulnerableAfterRevive > 0.0f
                         ? Clamp(m_fInvulnerabilityEffectTimer / settings.reviveeInvulnerableAfterRevive, 0.0f, 1.0f)
                         : 1.0f;
        } else if (m_fHitEffectTimer > FloatEpsilon && settings.hitEffectColor.w > FloatEpsilon) {
            overlay = true;
            colour = settings.hitEffectColor;
            weight = settings.hitEffectDuration > 0.0f ? Clamp(m_fHitEffectTimer / settings.hitEffectDuration, 0.0f, 1.0f)
                                                       : 1.0f;
        }
        if (overlay) {
            // At full health the tint has no alpha, but it still holds the health colour. Blending
            // from it would mix that unseen colour in, so the effect's own colour is used and only
            // its alpha is scaled.
            if (tint.w < FloatEpsilon)
                tint = Vector4D(colour.x, colour.y, colour.z, colour.w * weight);
            else
                tint = Blend(tint, colour, weight);
        }
        m_vTint = tint;
        if (const Object* const object = GetOwner()) {
            if (auto* const model = static_cast<ModelComponent*>(object->GetModelComponent()))
                model->SetEffectColour(tint);
        }
    }
}

void Player::UpdateHangTimeTrail(const float seconds)
{
    if (m_pMovementStateManager && m_pMovementStateManager->IsInState(MovementState::HangTime)) {
        g_hangTimeSpriteTimer -= seconds;
        // The timer restarts at a full period and drops any overshoot. For one player with steps
        // of 0.03 seconds, the third step takes 0.08 to -0.01 and spawns a sprite after 0.09
        // seconds.
        if (g_hangTimeSpriteTimer <= 0.0f) {
            g_hangTimeSpriteTimer = HangTimeSpritePeriod;
            SpawnHangTimeSprite();
            StartPlayerSound(m_aSounds[PlayerSoundShiftHangTime]);
        }
    }
}

void Player::SpawnHangTimeSprite()
{
    const Object* const owner = GetOwner();
    // The sprite goes into the scene that owns the player's object; if that owner is not a
    // SceneManager the cast gives null and nothing is spawned.
    SceneManager* const scene = owner ? dynamic_cast<SceneManager*>(owner->GetOwner()) : nullptr;
    const LevelService* const level = GameServices::Level();
    if (!m_pSettings || m_pSettings->shiftHangTimeSprite.IsEmpty() || !scene || !level)
        return;
    const SpriteSettings* const record = level->GetLevelSettings().FindRecordByName(m_pSettings->shiftHangTimeSprite);
    if (!record)
        return;
    // Turned to face the camera, trailing behind the player on the side it comes from.
    const Matrix4D turn =
        Matrix4D::CreateRotationX(DegreesToRadians(-90.0f)) * Matrix4D::CreateRotationY(DegreesToRadians(-90.0f));
    const Matrix4D shift = Matrix4D::CreateTranslation(-5.0f, IsFacingRight() ? 25.0f : -25.0f, 0.0f);
    const Matrix4D transform = Matrix4D::CreateTranslation(GetPosition()) * turn * shift;
    if (SpawnSpriteObject(*scene, String("HangTimeTrail"), record->width * 0.7f, record->height * 0.7f,
                          record->duration, record->texture, transform))
        ++g_hangTimeSprites;
}

void Player::UpdateSoundPositions()
{
    const Vector3D position = GetPosition();
    const Vector3D& velocity = GetVelocity();
    // Set3DAttributes does nothing for an event that is not playing; asking first spares the call.
    for (SoundEvent& sound : m_aSounds) {
        if (sound.IsActive())
            sound.Set3DAttributes(position, velocity);
    }
}

// An index below zero means the bone is not known yet, and PlaceFootstep then looks it up by name.
void Player::SetFootBones(const std::int32_t left, const std::int32_t right)
{
    m_iLeftFootBone = left;
    m_iRightFootBone = right;
}

void Player::OnAnimationEvent(const AnimationEvent event)
{
    static const HString left("LeftFootstep");
    static const HString right("RightFootstep");
    // Only one of the two events places a step, and the facing picks the bone. Unmirrored, facing
    // right gives the right bone and facing left the left one; mirrored footsteps swap this. The
    // other foot's event is swallowed too and does not reach Character.
    if (event.name == left || event.name == right) {
        // With mirrored footsteps the left foot's event places both feet's steps, else the right foot's does.
        if (event.name == (m_bMirroredFootsteps ? left : right))
            PlaceFootstep(m_bMirroredFootsteps == IsFacingRight());
        return;
    }
    Character::OnAnimationEvent(event);
}

void Player::PlaceFootstep(const bool leftBone)
{
    const Object* const object = GetOwner();
    auto* const animation = object ? static_cast<AnimationComponent*>(object->GetAnimationComponent()) : nullptr;
    // Bones are looked up only while an index is below zero, so the search by name stops once both
    // are found. A bone still missing is tried again at the next step.
    if (animation && m_pSettings && (m_iLeftFootBone < 0 || m_iRightFootBone < 0)) {
        String name;
        if (m_iLeftFootBone < 0 && m_pSettings->footsteps.footBones.GetValue(String("LeftFootBone"), name))
            animation->FindBoneIndex(name, m_iLeftFootBone);
        if (m_iRightFootBone < 0 && m_pSettings->footsteps.footBones.GetValue(String("RightFootBone"), name))
            animation->FindBoneIndex(name, m_iRightFootBone);
    }
    const std::int32_t bone = leftBone ? m_iLeftFootBone : m_iRightFootBone;
    m_iLastFootstepBone = bone;
    // Without an animation component or a known bone, the step is placed at the player's own
    // position.
    PlayFootstep(animation && bone >= 0 ? animation->GetBoneWorldPosition(bone) : GetPosition(), GetGroundNormal());
}

void Player::PlayFootstep(const Vector3D& point, const Vector3D& normal)
{
    // Count and point are recorded for every step, whether or not an effect or a sound follows.
    ++m_uFootsteps;
    m_vLastFootstep = point;
    if (m_pSettings && m_pSettings->footsteps.effect.IsValid())
        SpawnEffectThroughFxManager(m_pSettings->footsteps.effect.effect, nullptr, Quaternion::Identity,
                                              point, String(), static_cast<std::uint32_t>(m_iPlayerIndex));
    // Heard only within the sound distance, as the player's other sounds.
    if (GetFootstepSound().HasEvent() && GameSettings::IsWithinSoundEventDistance(point))
        Character::PlayFootstep(point, normal);
}

// An invalid effect is not counted. A valid one is counted and remembered before the service and
// owner are checked, so the count can rise even when the result is false.
bool Player::PlayAttachedEffect(const EffectSettings& effect)
{
    if (!effect.IsValid())
        return false;
    ++m_uAttachedEffects;
    // Keeps the address, not a copy, so the caller's settings must outlive the use of this
    // pointer.
    m_pLastAttachedEffect = &effect;
    EffectService* const application = GameServices::Effects();
    const Object* const object = GetOwner();
    if (!application || !object)
        return false;
    const std::uint32_t user = m_iPlayerIndex < 0 ? 0u : static_cast<std::uint32_t>(m_iPlayerIndex);
    // With a particle component the effect is started on it; otherwise it is spawned in the world
    // from the owner's position plus the effect's offset.
    if (auto* const particles = static_cast<FxParticleComponent*>(object->GetParticleComponent()))
        return application->StartEffect(effect, particles, user);
    return SpawnEffectThroughFxManager(effect.effect, nullptr, effect.rotationOffset,
                                                 object->GetPosition() + effect.positionOffset, effect.bone, user);
}

void Player::OnWeaponFiredRound()
{
    m_fIdleTime = 0.0f;
    RefreshAmmoDisplay();
}

void Player::RefreshAmmoDisplay()
{
    const ViewService* const application = GameServices::View();
    PlayerHUD* const hud = application ? application->GetGameHUD() : nullptr;
    // Every negative count reaches the HUD as -1, so a count of -5 is sent as -1.
    if (hud && HasWeapon() && m_iPlayerIndex >= 0)
        hud->UpdateAmmo(static_cast<std::uint32_t>(m_iPlayerIndex), m_iDisplayedAmmo < 0 ? -1 : m_iDisplayedAmmo);
}

void Player::OnOutOfAmmo(Weapon& weapon)
{
    Character::OnOutOfAmmo(weapon);
    const Object* const owner = GetOwner();
    auto* const animation = owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    const std::uint16_t request = m_aAnimationIds[PlayerAnimTransitionOutOfAmmo];
    if (animation && request != InvalidAnimationId) {
        // The request goes to both the plain and the mirrored state machine, leaving out any that
        // has no id.
        for (const PlayerAnimation machine : {PlayerAnimStateMachineOutOfAmmo, PlayerAnimStateMachineOutOfAmmoMirrored}) {
            if (m_aAnimationIds[machine] != InvalidAnimationId)
                animation->SendRequest(m_aAnimationIds[machine], request);
        }
    }
    if (PlayerHUD* const hud = GetHUD(); hud && m_iPlayerIndex >= 0)
        hud->FlashAmmo(static_cast<std::uint32_t>(m_iPlayerIndex));
    // The delay starts only if it is not already running, so further calls while out of ammo do
    // not push the weapon switch back.
    if (IsLocalPlayer() && m_fSwitchToPrimaryTimer <= 0.0f && m_pSettings)
        m_fSwitchToPrimaryTimer = m_pSettings->switchToPrimaryWhenOutOfAmmoDelay;
}

std::uint32_t Player::GetPhysicsShapeFlags() const
{
    return 0x204002u | 0x8800000u;
}

Vector3D Player::GetDamageNumberPosition() const
{
    return GetHeadPosition() + (m_pSettings ? m_pSettings->damageNumberOffset : Vector3D());
}

std::uint32_t Player::GetDamageNumberColor(const bool critical) const
{
    if (!m_pSettings)
        return Character::GetDamageNumberColor(critical);
    return critical ? m_pSettings->damageNumberColorCrit : m_pSettings->damageNumberColorNoCrit;
}

} // namespace Kestrum
