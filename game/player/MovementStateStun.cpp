/*
 * Holds the timed stuns and the three steps of the body slam. A stun brakes the player on the
 * ground until its time is up, then asks for Normal. The body slam runs as a chain, each step
 * starting the next from its own Update: the hang stops the player in the air, the fall
 * accelerates it down to the ground, and the landing holds it for a while before Normal.
 */
#include "game/player/AbilityMovementStates.h"

#include "game/player/Player.h"

namespace Kestrum {

void StunState::Enter(const MovementStateType previous)
{
    m_pPlayer->StartHangTimeCooldown();
    m_pPlayer->SetHangTimesLeft(0);
    // OnFire keeps the duration it already has; the other stuns look theirs up by the state they
    // came from.
    if (m_eType != MovementStateType::OnFire)
        m_fDuration = m_pPlayer->GetStunDuration(previous, m_eType);
    m_fTimeLeft = m_fDuration;
}

Vector3D StunState::Update(const float dt, bool)
{
    // A negative duration means no time limit: the timer is not counted and the state lasts until
    // something else ends it.
    if (m_fDuration >= 0.0f) {
        m_fTimeLeft -= dt;
        if (m_fTimeLeft <= 0.0f)
            m_pManager->SetState(MovementStateType::Normal);
    }
    Vector3D result;
    if (m_pPlayer->IsOnGround())
        m_pPlayer->ComputeGroundAcceleration(result, 0.0f, 0.0f, dt, 0.0f);
    return result + m_pPlayer->GetSceneGravity();
}

bool StunState::Exit(MovementStateType)
{
    if (m_pPlayer->IsOnGround())
        m_pPlayer->SetHangTimesLeft(1);
    return true;
}

void BodySlamHang::Enter(MovementStateType)
{
    const PlayerSettings* const settings = m_pPlayer->GetSettings();
    m_fTimeLeft = settings ? settings->bodySlamHangDuration : 0.0f;
    m_pPlayer->PlayBodySlamInitiateEffects();
}

Vector3D BodySlamHang::Update(const float dt, const bool firstFrame)
{
    const Vector3D velocity = m_pPlayer->GetVelocity();
    m_fTimeLeft -= dt;
    if (m_fTimeLeft <= 0.0f)
        m_pManager->SetState(MovementStateType::BodySlamFall);
    // Cancels the whole velocity on the first frame and then returns zero, without gravity, which
    // keeps the player hanging.
    return firstFrame && dt > 0.0f ? -velocity * (1.0f / dt) : Vector3D();
}

void BodySlamFall::Enter(MovementStateType)
{
    m_pPlayer->PlayBodySlamFallEffects();
}

Vector3D BodySlamFall::Update(const float dt, bool)
{
    if (m_pPlayer->IsOnGround()) {
        // Read before SetState, since entering BodySlamLanded runs the player's landing code.
        const Vector3D velocity = m_pPlayer->GetVelocity();
        m_pManager->SetState(MovementStateType::BodySlamLanded);
        return dt > 0.0f ? -velocity * (1.0f / dt) : Vector3D();
    }
    const PlayerSettings* const settings = m_pPlayer->GetSettings();
    return settings ? settings->bodySlamDownwardAcceleration : m_pPlayer->GetSceneGravity();
}

bool BodySlamFall::Exit(MovementStateType)
{
    m_pPlayer->StopBodySlamFallEffects();
    return true;
}

void BodySlamLanded::Enter(MovementStateType)
{
    const PlayerSettings* const settings = m_pPlayer->GetSettings();
    m_fTimeLeft = settings ? settings->bodySlamStunDuration : 0.0f;
    m_pPlayer->LandBodySlam();
}

Vector3D BodySlamLanded::Update(const float dt, bool)
{
    m_fTimeLeft -= dt;
    if (m_fTimeLeft <= 0.0f)
        m_pManager->SetState(MovementStateType::Normal);
    Vector3D result;
    if (!m_pPlayer->IsOnGround())
        m_pPlayer->ComputeAirAcceleration(result, dt);
    return result;
}

} // namespace Kestrum
