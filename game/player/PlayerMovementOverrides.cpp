/*
 * Turns a player's input, item stats and settings into the accelerations, speed limits, wall
 * probes and collision mask that drive the character's movement. ComputeMoveAcceleration picks one
 * source per update: a launch flagged in the move actions comes first, then death, then the
 * current movement state, then plain ground or air input. Landing is settled on that same path,
 * before the ground acceleration reads the velocity. Settings come through m_pSettings, which may
 * be null, so the code tests it and falls back to zero values.
 */
#include "game/player/Player.h"

#include "game/player/PlayerMovementInternal.h"

#include "core/objects/Object.h"
#include "game/player/PlayerMoveFlags.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGStatModifiers.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

// Item stats the movement reads by number.
constexpr float DegreesPerRadian = 57.29578f;

} // namespace

Vector3D Player::GetSceneGravity() const
{
    // The body's own physics scene decides; m_fSceneGravityZ serves only while there is no
    // movement component or no scene.
    const MovementComponent* const movement = PlayerMovementInternal::MovementOf(GetOwner());
    if (const PhysXScene* const scene = movement ? movement->GetScene() : nullptr)
        return scene->GetGravity();
    return Vector3D(0.0f, 0.0f, m_fSceneGravityZ);
}

Vector3D Player::GetGravity() const
{
    // The stat scales the whole vector, so 0.5 halves gravity for ground and air movement alike.
    return GetSceneGravity() * m_oEquippedItems.GetStat(StatGravity);
}

float Player::GetBackwardsSpeedPenalty() const
{
    if (!m_pSettings)
        return 0.0f;
    // Backwards means input against the facing. An input of exactly zero is not backwards and
    // costs nothing.
    const bool backwards = IsFacingRight() ? m_oInput.m_fMoveX < 0.0f : m_oInput.m_fMoveX > 0.0f;
    // The penalty is the gap between the two limits: 600 forwards and 400 backwards gives 200,
    // which GetMaxHorizontalSpeed subtracts.
    return backwards ? m_pSettings->maxHorizontalSpeed - m_pSettings->maxBackwardsHorizontalSpeed : 0.0f;
}

float Player::GetMaxHorizontalSpeed() const
{
    if (!m_pSettings)
        return 0.0f;
    const float base = IsInMovementState(MovementStateType::OnFire) ? m_pSettings->maxHorizontalSpeedOnFire
                                                                      : m_pSettings->maxHorizontalSpeed;
    // A negative stat counts as zero, so it cannot turn the limit around.
    const float scale = std::max(m_oEquippedItems.GetStat(StatSpeed), 0.0f);
    // The stat scales the base before the penalty comes off. With a stat of 1.5, a base of 600 and
    // a penalty of 200, the result is 700, held to 600: a high stat offsets the penalty but does
    // not lift the limit above maxHorizontalSpeed. That setting must not be negative, as
    // std::clamp needs its bounds in order.
    return std::clamp(scale * base - GetBackwardsSpeedPenalty(), 0.0f, m_pSettings->maxHorizontalSpeed);
}

void Player::ComputeGroundAcceleration(Vector3D& acceleration, float inputX, const float inputY, const float dt,
                                       const float maxSpeed) const
{
    const float minX = m_pSettings ? m_pSettings->minGroundMovementX : 0.0f;
    // Sideways input under the threshold counts as none, which makes the sign and so the whole
    // drive zero.
    if (std::fabs(inputX) < minX)
        inputX = 0.0f;
    const float sign = inputX > 0.0f ? 1.0f : (inputX < 0.0f ? -1.0f : 0.0f);
    // The stick's length sets the strength and inputX only the direction: (0.6, 0.8) drives at
    // 1.0, not 0.6.
    float fraction = std::clamp(std::sqrt(inputX * inputX + inputY * inputY), 0.0f, 1.0f) * sign;
    // Measured from the vertical, so (0.1, 1.0) is about 5.7 degrees. A stick held nearly straight
    // up or down therefore does not walk.
    const float angle = std::atan2(std::fabs(inputX), std::fabs(inputY)) * DegreesPerRadian;
    if (m_pSettings && angle < m_pSettings->minAngleFromVertical)
        fraction = 0.0f;
    const float groundAcc = m_pSettings ? m_pSettings->groundAcc : 0.0f;
    // Written as a negation so that a NaN step also leaves here, before the divisions by dt.
    if (!(dt > 0.0f)) {
        acceleration = GetGravity();
        return;
    }
    // The drive runs along the ground, and what the velocity had into or off the ground is taken out within the
    // step: on a slope the player walks up and down it rather than into it or off its top.
    Vector3D along;
    AlignDirectionToGround(along, Vector3D(1.0f, 0.0f, 0.0f), 1.0f);
    const Vector3D& velocity = GetVelocity();
    const Vector3D& normal = GetGroundNormal();
    const float limit = std::max(groundAcc, 0.0f);
    // This is the acceleration that would reach the target speed in a single step, held to
    // groundAcc. From rest towards 600 with dt 0.01 it asks for 60000; a groundAcc of 4000 allows
    // a gain of 40 this step. With no input the target is zero and the same line brakes.
    const float drive = std::clamp((fraction * maxSpeed - velocity.Dot(along)) / dt, -limit, limit);
    acceleration = along * drive - normal * (velocity.Dot(normal) / dt) + GetGravity();
}

void Player::ComputeAirAcceleration(Vector3D& acceleration, float) const
{
    const float input = m_oInput.m_fMoveX;
    const float airAcc = m_pSettings ? m_pSettings->airAcc : 0.0f;
    const float velocityX = GetVelocity().x;
    Vector3D air;
    // Below the speed limit input accelerates either way. At or above it only opposing input
    // counts: at 700 with a limit of 600, input 1 adds nothing and input -1 slows the player, so
    // launch speed is kept but not increased.
    if (std::fabs(velocityX) < GetMaxHorizontalSpeed())
        air.x = input * airAcc;
    else if ((input > 0.0f && velocityX < 0.0f) || (input < 0.0f && velocityX > 0.0f))
        air.x = airAcc * input;
    acceleration = GetGravity() + air;
}

void Player::ComputeMoveAcceleration(Vector3D& acceleration, const float dt)
{
    // The order of these tests is the priority when several flags are set, and a launch replaces
    // the other accelerations for this update.
    const std::uint32_t flags = GetMoveActionFlags();
    if (flags & PlayerMoveFlags::DoubleJump) {
        GetDoubleJumpLaunchAcceleration(acceleration, dt);
        return;
    }
    if (flags & PlayerMoveFlags::WallJumpRight) {
        GetWallJumpLaunchAcceleration(acceleration, dt, 1);
        return;
    }
    if (flags & PlayerMoveFlags::WallJumpLeft) {
        GetWallJumpLaunchAcceleration(acceleration, dt, 0);
        return;
    }
    if (flags & PlayerMoveFlags::Jump) {
        GetJumpLaunchAcceleration(acceleration, dt);
        return;
    }
    if (IsDead()) {
        // Zero input and zero top speed make the ground acceleration brake the body to a stop.
        if (IsOnGround())
            ComputeGroundAcceleration(acceleration, 0.0f, 0.0f, dt, 0.0f);
        else
            ComputeAirAcceleration(acceleration, dt);
        return;
    }
    if (m_pMovementStateManager && m_pMovementStateManager->GetCurrentState()) {
        acceleration = m_pMovementStateManager->Update(dt);
        return;
    }
    if (IsOnGround()) {
        // A player who has just jumped can still touch the ground. The ground acceleration would
        // cancel the velocity along the ground normal and with it the jump.
        if (m_bJumpedThisFrame) {
            ComputeAirAcceleration(acceleration, dt);
            return;
        }
        // Landing comes first because it can clear the vertical velocity that the ground
        // acceleration is worked out from.
        if (IsLandingPending())
            OnLanded();
        ComputeGroundAcceleration(acceleration, m_oInput.m_fMoveX, m_oInput.m_fMoveY, dt, GetMaxHorizontalSpeed());
        return;
    }
    ComputeAirAcceleration(acceleration, dt);
}

void Player::UpdateWallProbes()
{
    // The inherited probes run only for the local player or on the host; the side sweeps below run
    // on every machine.
    if (IsLocalPlayer() || IsHost()) {
        Character::UpdateWallProbes();
        m_bTouchingFloor = IsOnGround();
    }
    MovementComponent* const movement = PlayerMovementInternal::MovementOf(GetOwner());
    if (movement && m_pSettings) {
        const std::uint32_t mask = GetMovementCollisionMask();
        const float reach = m_pSettings->wallCheckDistance;
        ObjectHandle hit;
        float distance = 0.0f;
        // Both sweeps share hit and distance as scratch; only the flag and the normal of each side
        // are kept.
        m_bWallRight =
            movement->Sweep(m_vWallNormalRight, hit, distance, Vector3D(reach, 0.0f, 0.0f), mask, Vector3D());
        m_bWallLeft = movement->Sweep(m_vWallNormalLeft, hit, distance, Vector3D(-reach, 0.0f, 0.0f), mask, Vector3D());
    }
    // Robots the box overlaps are met although the move may pass through them (a client's slide, a robot that
    // landed on the player), unless the level keeps players and robots apart.
    const LevelService* const level = GameServices::Level();
    if (!level || level->GetLevelSettings().GetPlayersCollideWithRobots())
        ReportRobotContacts();
}

void Player::SetWallProbes(const bool right, const Vector3D& normalRight, const bool left, const Vector3D& normalLeft)
{
    m_bWallRight = right;
    // A side without a wall gets a zero normal, so no stale one outlives its flag.
    m_vWallNormalRight = right ? normalRight : Vector3D();
    m_bWallLeft = left;
    m_vWallNormalLeft = left ? normalLeft : Vector3D();
}

std::uint32_t Player::GetMovementCollisionMask() const
{
    // A zero mask leaves no layer to collide with while something else holds the player.
    if (IsHeldByRobot() || IsFullyTakenByCampfire())
        return 0;
    // From here on bits are only removed, so a player collides with nothing that the Character
    // mask leaves out.
    std::uint32_t mask = Character::GetMovementCollisionMask();
    mask &= ~(0x200u | 0x400u | 0x20000000u);
    const GameStateService* const state = GameServices::State();
    // These two bits survive only in a hub level; a missing state service counts as not being in
    // one.
    if (!state || !state->IsHubLevel())
        mask &= ~(0x80u | 0x100u);
    mask &= ~(0x800u | 0x20u | 0x1000u | 0x8000u | 0x40000000u | 0x2000u | 0x2000000u | 0x10000u);
    // Robots block a player only where the level lets players collide with them, and never through an attack
    // or a client's slide.
    const LevelService* const level = GameServices::Level();
    const bool collideWithRobots = !level || level->GetLevelSettings().GetPlayersCollideWithRobots();
    if (!collideWithRobots || IsInMeleeOrBodySlam() || (!IsNetworkAuthority() && IsSliding()))
        mask &= ~0x40u;
    mask &= ~0x20000u;
    return mask;
}

bool Player::CanStepUp() const
{
    return !IsSliding();
}

void Player::OnLanded()
{
    if (MovementComponent* const movement = PlayerMovementInternal::MovementOf(GetOwner()))
        movement->SetStepHeight(m_pSettings ? m_pSettings->maxStepHeight : 0.0f);
    // Each landing sets this back to one, whatever was left.
    m_iHangTimesLeft = 1;
    PlayMovementSound(PlayerSoundLanded);
    Character::OnLanded();
    // Requests still open at touchdown are dropped, so they cannot fire from the ground.
    m_bJumpRequested = false;
    m_bDoubleJumpRequested = false;
    m_bWallJumpRequested = false;
    if (IsHost() || IsLocalPlayer()) {
        Vector3D velocity = GetVelocity();
        velocity.z = 0.0f;
        SetVelocity(velocity);
    }
}

float Player::GetGroundCheckDistance() const
{
    return m_pSettings ? m_pSettings->groundCheckDistance : 0.0f;
}

float Player::GetFriction() const
{
    // No friction on the ground, where ComputeGroundAcceleration already brakes towards the target
    // speed.
    return IsOnGround() || !m_pSettings ? 0.0f : m_pSettings->airFriction;
}

void Player::SetFacingDirection(const std::int32_t facing, const float step)
{
    if (IsHeldByRobot())
        return;
    // Compared before the turn below, so the timer starts only when the side really changes.
    if ((facing == 1) != IsFacingRight() && m_pSettings)
        SetDirectionChangeTimer(m_pSettings->animationChangingDirectionTime);
    TurnTowardsFacing(facing, step, false);
}

void Player::UpdateFacingFromInput()
{
    // These states keep the facing they were entered with, whatever the aim says.
    switch (GetMovementState()) {
    case MovementStateType::Slide:
    case MovementStateType::HangTime:
    case MovementStateType::Melee:
    case MovementStateType::BodySlamHang:
    case MovementStateType::BodySlamFall:
    case MovementStateType::BodySlamLanded:
    case MovementStateType::AttachedToObject:
        return;
    default:
        break;
    }
    const float value = IsHeldByRobot() ? 1.0f : m_oInput.m_fAimX;
    if (value < 0.0f)
        SetFacingDirection(false);
    else if (value > 0.0f)
        SetFacingDirection(true);
}

void Player::OnContact(Object* const other, const char* const otherActorName, const char* const ownActorName,
                       const std::uint32_t events, const Vector3D& normal, const Vector3D& contactPoint,
                       const Vector3D& friction)
{
    if (other == GetOwner() || !m_pMovementStateManager)
        return;
    // Contacts reach the current state only; without one they are dropped.
    if (MovementState* const state = m_pMovementStateManager->GetCurrentState())
        state->OnContact(other, otherActorName, ownActorName, events, normal, contactPoint, friction);
}

float Player::GetSlideDuration() const
{
    return m_oEquippedItems.GetStat(StatSlideDuration) * (m_pSettings ? m_pSettings->slideDashTime : 0.0f);
}

Vector2D Player::GetSlideSpeedRange() const
{
    const float scale = m_oEquippedItems.GetStat(StatSlideSpeed);
    const float low = m_pSettings ? m_pSettings->minSlideDashGroundSpeed * scale : 0.0f;
    const float high = m_pSettings ? m_pSettings->maxSlideDashGroundSpeed * scale : 0.0f;
    // The floor keeps both ends above zero even without settings or with a zero stat.
    return Vector2D(std::max(PlayerMovementInternal::FloatEpsilon, low), std::max(PlayerMovementInternal::FloatEpsilon, high));
}

void Player::StartSlideCooldown()
{
    m_fSlideCooldown =
        m_oEquippedItems.GetStat(StatSlideCooldownDuration) * (m_pSettings ? m_pSettings->slideDashCooldownTime : 0.0f);
}

float Player::GetHangTimeMaxSpeedSetting() const
{
    return m_pSettings ? m_pSettings->hangTimeMaxSpeed : 0.0f;
}

float Player::GetHangTimeMaxSpeedFactor() const
{
    return m_oEquippedItems.GetStat(StatHangTimeMaxSpeed);
}

std::int32_t Player::GetHangTimeExtendedMaxCount() const
{
    const float stat = m_oEquippedItems.GetStat(StatHangTimeExtendedMaxCount);
    // Adding 0.5 before the cast rounds a non-negative stat to the nearest whole number, so 1.6
    // counts as 2. Unlike the duration, this stat is added to the setting, not multiplied with it.
    return static_cast<std::int32_t>(stat + 0.5f) + (m_pSettings ? m_pSettings->hangTimeExtendedMaxCount : 0);
}

float Player::GetHangTimeDuration() const
{
    return m_oEquippedItems.GetStat(StatHangTimeDuration) * (m_pSettings ? m_pSettings->hangTimeDuration : 0.0f);
}

} // namespace Kestrum
