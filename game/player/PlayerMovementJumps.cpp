/*
 * Turns a player's input into jumps, drops, slams, slides and stances, and works out the
 * acceleration that launches each kind of jump. UpdateJumpInput chooses between dropping, a ground
 * jump, a wall jump and a double jump, sets the matching request flag and hands over to Jump,
 * which does the work common to all of them. Jump sets no velocity: the launch methods derive it
 * from the settings, the equipment and gravity. The jump, slam and stance steps share timers and
 * m_bJumpedThisFrame, so they have to run in that order within an update.
 */
#include "game/player/Player.h"
#include "game/weapons/CombatRules.h"

#include "game/player/PlayerMovementInternal.h"
#include "game/settings/GameSettings.h"

#include "core/objects/Object.h"
#include "game/player/PlayerMoveFlags.h"
#include "game/settings/RPGStatModifiers.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kestrum {

namespace {

constexpr float DropThroughDistance = 100.0f;
// Longer than the drop itself, and the skin width is added on top: with a skin of 2 the rays reach
// 112 units below the player's position.
constexpr float DropThroughRayReach = 110.0f;
constexpr float DefaultStanceHeight = 50.0f;

// The speed that just reaches the given height under constant gravity, from v² = 2gh, with gravity
// negative along Z. A height of 200 with gravity -900 gives the root of 360000, which is 600. A
// height of zero or gravity that doesn't pull down gives 0 instead of a NaN.
float LaunchSpeed(const float height, const float gravityZ)
{
    const float squared = -2.0f * height * gravityZ;
    return squared > 0.0f ? std::sqrt(squared) : 0.0f;
}

} // namespace

// Whether a physics actor is world geometry a player may drop through.
bool IsDropThroughGeometry(const Object* object, const String& actorName);

// A slide jumps at full strength the way the player faces, whatever the stick does; otherwise the
// stick's X sets direction and strength.
float Player::GetJumpDirectionInput() const
{
    if (IsSliding())
        return IsFacingRight() ? 1.0f : -1.0f;
    return m_oInput.m_fMoveX;
}

void Player::UpdateJumpInput(const float dt)
{
    // Cleared before the early return, so the mark lasts for one update only. The stance code
    // reads it later in the same update.
    m_bJumpedThisFrame = false;
    m_fJumpCooldown = std::max(m_fJumpCooldown - dt, 0.0f);
    if (!m_pSettings || !m_oInput.m_bJump || m_fJumpCooldown > 0.0f || IsStunned() || IsDead() || IsHeldByRobot() ||
        IsInMovementState(MovementStateType::ThrownByRobot) || IsAttachedToObject())
        return;

    const float u = GetJumpDirectionInput();
    // One double jump per flight, and none after a wall jump, until these flags are cleared.
    const bool doubleJumpAvailable = !m_bDoubleJumpRequested && !m_bWallJumpRequested && !IsInMeleeOrBodySlam();
    // Standing on ground too steep to walk on doesn't count as a ground jump and falls through to
    // the wall and double jumps below.
    if (IsOnGround() && GetGroundNormal().z >= GetWalkableGroundCosine()) {
        // Stick down plus jump means dropping, provided that what is below allows it. On solid
        // ground the same input is an ordinary jump.
        if (m_oInput.m_fMoveY < m_pSettings->jumpDownDeflection && CanDropThrough()) {
            DropThrough();
            return;
        }
        Jump();
        SetMoveActionFlag(PlayerMoveFlags::Jump);
        return;
    }
    const bool wallJumpAllowed = (m_uAbilityFlags & 0x8u) != 0 && !IsInMovementState(MovementStateType::HangTime);
    // Pushing into the wall asks for a double jump while one is left; a neutral stick or one
    // pointing away takes the wall jump. With a wall on the right and u at 0.7, the first press
    // gives a double jump, and once that is spent the same input jumps off the wall. The normal's
    // Z limit rules out surfaces too flat to be walls.
    if (wallJumpAllowed && m_bWallRight && m_vWallNormalRight.z <= m_fMinWallJumpCosine &&
        (u <= 0.0f || !doubleJumpAvailable)) {
        m_bWallJumpRequested = true;
        // Wall jumps and double jumps set the hang times back to one; they don't add up.
        m_iHangTimesLeft = 1;
        Jump();
        SetMoveActionFlag(PlayerMoveFlags::WallJumpRight);
    } else if (wallJumpAllowed && m_bWallLeft && m_vWallNormalLeft.z <= m_fMinWallJumpCosine &&
               (u >= 0.0f || !doubleJumpAvailable)) {
        m_bWallJumpRequested = true;
        m_iHangTimesLeft = 1;
        Jump();
        SetMoveActionFlag(PlayerMoveFlags::WallJumpLeft);
    } else if (doubleJumpAvailable) {
        // Set before Jump, which reads it for the effect and the tutorial event.
        m_bDoubleJumpRequested = true;
        m_iHangTimesLeft = 1;
        Jump();
        SetMoveActionFlag(PlayerMoveFlags::DoubleJump);
    }
}

// The part shared by all jumps: it marks the request, starts the cooldown, plays sound and effect
// and returns the player to the Normal state. The caller sets the double or wall jump flag
// beforehand and the move flag afterwards.
void Player::Jump()
{
    m_bJumpRequested = true;
    m_bJumpedThisFrame = true;
    SetLandingPending(true);
    // Dropping the held buttons keeps the stance step, which runs later in the update, from taking
    // the player straight back into a stance or hang.
    m_oInput.m_bTacticalStance = false;
    m_oInput.m_bHangTime = false;
    if (MovementComponent* const movement = PlayerMovementInternal::MovementOf(GetOwner())) {
        movement->SetStepHeight(0.0f);
        const float shift = m_pSettings ? m_pSettings->wallCheckDistance * 0.5f : 0.0f;
        // Moves the player off the wall by half the wall check distance, for example 5 units
        // towards +X for a distance of 10 and a wall on the left. Between two walls there is no
        // free side, so the position stays.
        if (m_bWallLeft && !m_bWallRight)
            movement->SetPosition(movement->GetPosition() + Vector3D(shift, 0.0f, 0.0f));
        else if (m_bWallRight && !m_bWallLeft)
            movement->SetPosition(movement->GetPosition() - Vector3D(shift, 0.0f, 0.0f));
    }
    if (m_pSettings)
        m_fJumpCooldown = m_pSettings->jumpCooldown;
    PlayMovementSound(PlayerSoundJump);
    if (m_pSettings)
        PlayAttachedEffect(m_bDoubleJumpRequested ? m_pSettings->doubleJumpEffect : m_pSettings->jumpEffect);
    // Ends a slide, stance or hang, since a jump is carried out from Normal.
    if (m_pMovementStateManager && !IsInMovementState(MovementStateType::Normal))
        m_pMovementStateManager->SetState(MovementStateType::Normal);
    // The tutorial's scripts wait for the player's jumps.
    if (CombatRules::Get().tutorial)
        RaiseTutorialJumpEvent(m_bDoubleJumpRequested);
}

void Player::TryStartBodySlam(const float dt)
{
    // Runs before the test for the local player, so the time since the last drop is kept for the
    // host's remote players as well.
    m_fTimeSinceDropThrough += dt;
    // Another machine's player drops and slams on the host when its moves say so, not by the stick of its last
    // record.
    if (!m_pSettings || !IsLocalPlayer())
        return;
    const bool down = m_oInput.m_fMoveY < m_pSettings->jumpDownDeflection;
    // On the ground the stick alone is enough to drop, without the jump button. A slam can start
    // only in the air, so this branch always returns.
    if (IsOnGround()) {
        // A seat holds the player where it sits: there is no platform under it to drop through.
        if (!IsBodySlamming() && !IsAttachedToObject() && down && CanDropThrough())
            DropThrough();
        return;
    }
    // The last condition keeps a stick still held down after a drop from turning into a slam: with
    // a cooldown of 0.3, the slam becomes possible once 0.3 seconds have passed since the drop.
    const bool allowed = !IsInMeleeOrBodySlam() && !IsStunned() && !IsDead() && !IsHeldByRobot() &&
                         !IsInMovementState(MovementStateType::ThrownByRobot) && !IsAttachedToObject() &&
                         m_pSettings->bodySlamEnergyCost <= m_fMeleeEnergy && (m_uAbilityFlags & 0x4u) != 0 &&
                         m_fDropThroughCooldown <= m_fTimeSinceDropThrough;
    if (allowed && down && !IsReviving())
        StartBodySlam();
}

// Casts a ray down from both side edges of the collision box. A side that hits nothing doesn't
// matter, but a single hit on other geometry forbids the drop, so a player standing half on solid
// ground stays there.
bool Player::CanDropThrough() const
{
    const Object* const owner = GetOwner();
    const MovementComponent* const movement = PlayerMovementInternal::MovementOf(owner);
    PhysXScene* const scene = movement ? movement->GetScene() : nullptr;
    if (!owner || !scene)
        return false;
    const float reach = (movement ? movement->GetSkinWidth() : 0.0f) + DropThroughRayReach;
    const float halfWidth = movement->GetExtents().x;
    const Vector3D position = GetPosition();
    for (const float side : {-halfWidth, halfWidth}) {
        String name;
        const Vector3D start(position.x + side, position.y, position.z);
        Vector3D point;
        const ObjectHandle hit = scene->Raycast(start, Vector3D(0.0f, 0.0f, -1.0f), reach, name, &point, nullptr,
                                                0xFFFFFFFFu);
        // An empty name together with an invalid handle means no hit. A hit with only one of them
        // still has to pass the geometry test.
        if (name.IsEmpty() && !hit.IsValid())
            continue;
        if (!IsDropThroughGeometry(hit.GetPtr(), name))
            return false;
    }
    return true;
}

void Player::DropThrough()
{
    // The player is set below the platform at once instead of falling through it. Jump then does
    // the shared bookkeeping, including the cooldown.
    if (Object* const owner = GetOwner())
        owner->SetPosition(owner->GetPosition() - Vector3D(0.0f, 0.0f, DropThroughDistance));
    Jump();
    if (!IsHost() && IsLocalPlayer())
        SetMoveActionFlag(PlayerMoveFlags::DropThrough);
    // Starts the wait before a body slam that TryStartBodySlam checks.
    m_fTimeSinceDropThrough = 0.0f;
}

// Gives the acceleration that takes the current velocity to the launch velocity within one step of
// dt. Falling at -50 with a launch of 600 and dt 0.02 gives 650 / 0.02 = 32500, so an earlier fall
// doesn't weaken the jump. A dt of zero gives no acceleration.
void Player::GetJumpLaunchAcceleration(Vector3D& acceleration, const float dt) const
{
    const Vector3D& v = GetVelocity();
    const float g = GetGravity().z;
    const float stat = m_oEquippedItems.GetStat(StatJumpHeight);
    const MovementComponent* const movement = PlayerMovementInternal::MovementOf(GetOwner());
    const float currentHeight = movement ? movement->GetExtents().z : m_vBaseCollisionSize.z;
    // A lowered collision box adds the height it lacks: a base of 90 and a current 50 add 40. The
    // stat scales only the jump height from the settings, not this addition.
    const float height = (m_pSettings ? m_pSettings->jumpHeight : 0.0f) * stat + (m_vBaseCollisionSize.z - currentHeight);
    Vector3D launch(v.x, 0.0f, LaunchSpeed(height, g));
    if (m_pSettings && m_pSettings->jumpVelocityX > 0.0f) {
        const float u = GetJumpDirectionInput();
        const float wanted = (m_pSettings->jumpVelocityX - GetBackwardsSpeedPenalty()) * u;
        // A player already faster than the jump would make it, and steering the same way, keeps
        // that speed: 900 stays 900 when 600 is wanted. Steering the other way takes the wanted
        // speed.
        const bool keepSlideSpeed = m_pSettings->jumpGetsVelocityFromSlide && std::fabs(wanted) < std::fabs(v.x) &&
                                    ((v.x > 0.0f && u > 0.0f) || (v.x < 0.0f && u < 0.0f));
        if (!keepSlideSpeed)
            launch.x = wanted;
    }
    // Only the ground jump takes the platform's speed along.
    launch.x += GetPlatformVelocityX();
    acceleration = dt > 0.0f ? (launch - v) * (1.0f / dt) : Vector3D();
}

// Unlike the ground jump, this keeps no faster slide speed: with doubleJumpVelocityX set, the
// stick alone decides X, and a neutral stick stops the sideways motion. Without it the current X
// speed stays.
void Player::GetDoubleJumpLaunchAcceleration(Vector3D& acceleration, const float dt) const
{
    const Vector3D& v = GetVelocity();
    const float height = (m_pSettings ? m_pSettings->doubleJumpHeight : 0.0f) * m_oEquippedItems.GetStat(StatJumpHeight);
    Vector3D launch(v.x, 0.0f, LaunchSpeed(height, GetGravity().z));
    if (m_pSettings && m_pSettings->doubleJumpVelocityX > 0.0f)
        launch.x = (m_pSettings->doubleJumpVelocityX - GetBackwardsSpeedPenalty()) * GetJumpDirectionInput();
    acceleration = dt > 0.0f ? (launch - v) * (1.0f / dt) : Vector3D();
}

// Side 1 launches towards -X, any other value towards +X. The X speed replaces the current one and
// ignores the stick.
void Player::GetWallJumpLaunchAcceleration(Vector3D& acceleration, const float dt, const std::int32_t side) const
{
    const Vector3D& v = GetVelocity();
    const float speedX = (m_pSettings ? m_pSettings->wallJumpVelocityX : 0.0f) * m_oEquippedItems.GetStat(StatJumpHeight);
    const Vector3D launch(side == 1 ? -speedX : speedX, 0.0f,
                          LaunchSpeed(m_pSettings ? m_pSettings->wallJumpHeight : 0.0f, GetGravity().z));
    acceleration = dt > 0.0f ? (launch - v) * (1.0f / dt) : Vector3D();
}

void Player::UpdateStanceAndHangTimeInput(const float dt)
{
    if (m_fHangTimeCooldown > 0.0f)
        m_fHangTimeCooldown -= dt;
    if (IsDead() || !m_pMovementStateManager)
        return;
    const MovementStateType state = GetMovementState();
    // Leaving ends the step, so a new stance or hang can begin in the next update at the earliest.
    if (ShouldLeaveStance(state)) {
        m_pMovementStateManager->SetState(MovementStateType::Normal);
        return;
    }
    // From Normal a held button is enough. From a slide it takes a fresh press, so a button held
    // since before the slide doesn't cut it short.
    if (m_oInput.m_bTacticalStance &&
        (state == MovementStateType::Normal || (state == MovementStateType::Slide && !m_oInput.m_bTacticalStancePrev)) &&
        !m_bJumpedThisFrame && IsOnGround()) {
        m_pMovementStateManager->SetState(MovementStateType::TacticalStance);
        return;
    }
    // Hanging starts only while falling or at the top of a jump. SetState stands last in the
    // condition, so a hang time is spent only when the change of state is accepted.
    if (m_oInput.m_bHangTime && state == MovementStateType::Normal && !m_bJumpedThisFrame && !IsOnGround() &&
        GetVelocity().z <= 0.0f && m_iHangTimesLeft > 0 && m_fHangTimeCooldown <= 0.0f && (m_uAbilityFlags & 0x2u) &&
        m_pMovementStateManager->SetState(MovementStateType::HangTime))
        --m_iHangTimesLeft;
}

// The stance needs the ground and the hang needs the air; losing that, or letting go of the
// button, ends either one. Other states are never left from here.
bool Player::ShouldLeaveStance(const MovementStateType state) const
{
    if (state == MovementStateType::TacticalStance)
        return !m_oInput.m_bTacticalStance || !IsOnGround();
    if (state == MovementStateType::HangTime)
        return !m_oInput.m_bHangTime || IsOnGround();
    return false;
}

// A slide duration of practically zero means that there is no slide to start. From the tactical
// stance a slide needs activateSlideFromShift.
bool Player::CanStartSlide() const
{
    if (IsSliding() || !IsOnGround() || IsHeldByRobot() || IsAttachedToObject() || m_fSlideCooldown > 0.0f ||
        GetSlideDuration() < PlayerMovementInternal::FloatEpsilon)
        return false;
    const MovementStateType state = GetMovementState();
    if (state == MovementStateType::Normal)
        return true;
    return state == MovementStateType::TacticalStance && m_pSettings && m_pSettings->activateSlideFromShift;
}

void Player::TryStartSlide()
{
    if (!CanStartSlide() || !m_pMovementStateManager)
        return;
    SetMoveActionFlag(PlayerMoveFlags::Slide);
    m_pMovementStateManager->SetState(MovementStateType::Slide);
}

void Player::StopSlideOnRelease()
{
    if (IsSliding() && m_pMovementStateManager)
        m_pMovementStateManager->SetState(MovementStateType::Normal);
}

// The time set here is counted down by UpdateStanceAndHangTimeInput, which also refuses a new hang
// until it has run out.
void Player::StartHangTimeCooldown()
{
    if (m_pSettings)
        m_fHangTimeCooldown = m_pSettings->hangTimeCoolDownTime;
}

float Player::GetCurrentWeaponAnimSize() const
{
    return 0.0f;
}

// Splits the range from 0 to 1 into as many equal parts as there are heights. With 4 entries a
// size of 0.6 is past 0.25 and 0.5 but below 0.75, so index 2 is used. The bound on index makes
// sizes of 1 and more take the last entry.
float Player::GetTacticalStanceCollisionHeight() const
{
    const std::uint32_t count = m_pSettings ? m_pSettings->tacticalStanceCollisionHeight.GetSize() : 0u;
    if (count == 0)
        return DefaultStanceHeight;
    const float size = GetCurrentWeaponAnimSize();
    std::uint32_t index = 0;
    while (index + 1 < count && !(size < static_cast<float>(index + 1) / static_cast<float>(count)))
        ++index;
    return m_pSettings->tacticalStanceCollisionHeight[index];
}

// Only records the wanted height; the collision box isn't touched here.
void Player::SetTacticalStanceCollisionHeight()
{
    m_fRequestedCollisionHeight = GetTacticalStanceCollisionHeight();
}

void Player::RestoreStandingCollisionHeight()
{
    m_fRequestedCollisionHeight = m_vBaseCollisionSize.z;
}

void Player::PlayMovementSound(const PlayerSound sound)
{
    SoundEvent& event = m_aSounds[sound];
    if (!event.HasEvent() || !StartSoundEventInRange(event, GetPosition(), GetVelocity(), false))
        return;
    // Set only once the sound has started. It is 1 for other machines' players, so the event can
    // tell them from the local one.
    event.SetParameter(HString("nonlocal"), IsLocalPlayer() ? 0.0f : 1.0f);
}

} // namespace Kestrum
