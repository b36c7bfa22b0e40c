/*
 * Runs the hover a player can enter in the air: a timed glide whose sinking speed comes from a
 * two-part curve, a main part and a faster or slower falloff at the end. Initialize builds the
 * curve and binds the sounds, Enter resets the timer and kill counts, and Update turns the time
 * left into a target velocity and returns the acceleration towards it. Robots killed during the
 * glide add time, up to a limit, and push the player upwards. When the time runs out, Update asks
 * the manager for the Normal state.
 */
#include "game/player/AbilityMovementStates.h"

#include "engine/sound/SoundManager.h"
#include "game/player/Player.h"
#include "game/settings/GameSettings.h"

#include <algorithm>

namespace Kestrum {

namespace {

constexpr float HangTimeLargestFloat = 3.4028235e38f;
// The sideways speed above which the glide keeps its direction.
constexpr float HangTimeGlideDirectionSpeed = 25.0f;
// Falling this much faster than the hover sinks moves the bump's start height down to here.
constexpr float HangTimeFastFallSpeed = 50.0f;

enum GlideDirection : std::int32_t { GlideLeft = 0, GlideRight = 1, GlideNone = 2 };

void BindHangTimeSound(SoundEvent& event, const SoundEventRef& reference)
{
    ContentId id;
    SoundManager* const sound = SoundManager::GetInstance();
    if (sound && reference.IsValid() && MakeContentId(reference, id))
        sound->PrepareSoundEvent(id, event);
}

void StartHangTimeSound(SoundEvent& event, const Player& player)
{
    if (event.HasEvent())
        StartSoundEventInRange(event, player.GetPosition(), player.GetVelocity(), false);
}

} // namespace

// A segment of no time (a falloff time of 0, or one as long as the whole hang time) sinks at no speed
// rather than at an infinite or undefined one.
Vector3D HangTime::MakeSegmentVelocity(const float speed, const float distance, const float time)
{
    // A distance of 100 over 2.5 seconds gives a vertical speed of -40.
    return Vector3D(speed, 0.0f, time > 0.0f ? -distance / time : 0.0f);
}

void HangTime::Initialize(MovementStateManager& manager)
{
    MovementState::Initialize(manager);
    m_aCurve.Clear();
    if (const PlayerSettings* const settings = m_pPlayer->GetSettings()) {
        const float duration = m_pPlayer->GetHangTimeDuration();
        HangTimeCurvePoint main;
        // Update walks the points from the longest time to the shortest. The largest float makes
        // the main part match any time left, so the falloff point must come second.
        main.time = HangTimeLargestFloat;
        main.velocity = MakeSegmentVelocity(settings->hangTimeMaxSpeed, settings->hangTimeDecendDistance,
                                            duration - settings->hangTimeFalloffTime);
        HangTimeCurvePoint falloff;
        falloff.time = settings->hangTimeFalloffTime;
        falloff.velocity = MakeSegmentVelocity(settings->hangTimeMaxSpeed, settings->hangTimeFalloffDecendDistance,
                                               settings->hangTimeFalloffTime);
        m_aCurve.PushBack(main);
        m_aCurve.PushBack(falloff);
        BindHangTimeSound(m_oStartSound, settings->hangTimeStartSoundEvent);
        BindHangTimeSound(m_oStopSound, settings->hangTimeStopSoundEvent);
        BindHangTimeSound(m_oBeginFallSound, settings->hangTimeBeginFallSoundEvent);
    }
    m_bBeginFallPlayed = false;
}

void HangTime::Enter(MovementStateType)
{
    // The duration is read afresh here, while the curve's speeds keep the duration Initialize saw.
    m_fTimeLeft = m_pPlayer->GetHangTimeDuration();
    m_iKillsAtEnter = m_pPlayer->GetNumRobotsKilled();
    m_iKillsCounted = 0;
    m_fStartHeight = m_pPlayer->GetPosition().z;
    m_bBumping = false;
    m_bBeginFallPlayed = false;
    StartHangTimeSound(m_oStartSound, *m_pPlayer);
    m_iExtensionsLeft = m_pPlayer->GetHangTimeExtendedMaxCount();
    m_pPlayer->StartHangTimeAbilityEffects();
}

void HangTime::PlayBeginFall()
{
    StartHangTimeSound(m_oBeginFallSound, *m_pPlayer);
    // Set even when no sound is bound, so the event counts as played once per Enter, whether
    // Update or Exit gets to it first.
    m_bBeginFallPlayed = true;
    ++m_uBeginFallPlays;
}

Vector3D HangTime::Update(const float dt, const bool firstFrame)
{
    const PlayerSettings* const settings = m_pPlayer->GetSettings();
    if (!settings || m_aCurve.IsEmpty())
        return m_pPlayer->GetSceneGravity();
    const Vector3D& velocity = m_pPlayer->GetVelocity();
    const float z = m_pPlayer->GetPosition().z;
    // The direction is chosen once and kept for the whole glide: 30 sideways gives right, while 25
    // or less either way gives a straight descent.
    if (firstFrame)
        m_eDirection = velocity.x > HangTimeGlideDirectionSpeed ? GlideRight
                                                        : (velocity.x < -HangTimeGlideDirectionSpeed ? GlideLeft : GlideNone);

    const std::int32_t kills = m_pPlayer->GetNumRobotsKilled();
    // Kills since the last update. With 10 at entry, 13 now and 1 already counted, 2 are fresh; if
    // one extension is left, the time grows by one extension and none remain.
    const std::int32_t fresh = kills - m_iKillsAtEnter - m_iKillsCounted;
    m_fTimeLeft += static_cast<float>(std::min(fresh, m_iExtensionsLeft)) * settings->hangTimeExtendDuration;
    m_iExtensionsLeft = std::max(0, m_iExtensionsLeft - fresh);
    m_iKillsCounted = kills - m_iKillsAtEnter;
    if (fresh > 0) {
        // The bump does not depend on the extensions left, so a kill past the limit still lifts
        // the player.
        m_bBumping = true;
        m_fBumpTargetHeight =
            (settings->hangTimeBumpToStartHeight ? m_fStartHeight : z) + settings->hangTimeExtraBumpDistance;
    }

    std::int32_t i = 0;
    const std::int32_t size = static_cast<std::int32_t>(m_aCurve.GetSize());
    // Counts the points whose time has not been passed. With a falloff time of 0.5, 3 seconds left
    // gives 1 and the main part, 0.4 gives 2 and the falloff.
    while (i < size && m_fTimeLeft <= m_aCurve[static_cast<std::uint32_t>(i)].time)
        ++i;
    const std::uint32_t segment = static_cast<std::uint32_t>(std::max(i - 1, 0));
    Vector3D target = m_aCurve[segment].velocity;
    target.x *= m_pPlayer->GetHangTimeMaxSpeedFactor();

    if (i > 1 && i != m_iLastSegment && !m_bBeginFallPlayed)
        PlayBeginFall();
    // With a target of -20 and a fall at -100 the difference is 80, so the start height drops to
    // here. It comes after the bump target is set, so it affects later kills, not this frame's.
    if (i == 1 && target.z - velocity.z > HangTimeFastFallSpeed)
        m_fStartHeight = z;
    if (m_eDirection == GlideLeft)
        target.x = -target.x;
    else if (m_eDirection == GlideNone)
        target.x = 0.0f;
    // Tested before the bump speed is applied, so a target at or below the player ends the bump
    // without any lift.
    if (m_fBumpTargetHeight <= z)
        m_bBumping = false;
    if (m_bBumping)
        target.z = settings->hangTimeUpwardBumpVelocity;

    // Dividing by the frame time reaches the target velocity in a single step; the test keeps a
    // frame of no time from dividing by zero.
    const Vector3D result = dt > 0.0f ? (target - velocity) * (1.0f / dt) : Vector3D();
    m_fTimeLeft -= dt;
    if (m_fTimeLeft <= 0.0f)
        m_pManager->SetState(MovementStateType::Normal);
    m_iLastSegment = i;
    return result;
}

bool HangTime::Exit(MovementStateType)
{
    // Leaving before the falloff part still gets the begin-fall sound, ahead of the stop sound.
    if (!m_bBeginFallPlayed)
        PlayBeginFall();
    StartHangTimeSound(m_oStopSound, *m_pPlayer);
    ++m_uStopPlays;
    m_pPlayer->StartHangTimeCooldown();
    m_pPlayer->StopHangTimeAbilityEffects();
    return true;
}

} // namespace Kestrum
