/*
 * Advances every player by one frame: actions and states first, then position. UpdateAll runs
 * UpdateState and then UpdateMovement for each player, so the movement step sees the states, input
 * and move flags that the state step has just settled. Who owns the player decides the path: the
 * host runs the full input logic for all players, a client runs it only for its own player, and
 * another machine's player on a client gets little more than its animation parameters. Animation
 * parameters are sent through ids that InitializeAnimationControlParameters must have looked up
 * beforehand. Root motion and the campfire take precedence over both prediction and network
 * movement.
 */
#include "game/player/Player.h"

#include "game/player/PlayerMovementInternal.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "game/player/PlayerMoveFlags.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/GameComponent.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr std::uint32_t ActionInteractPressed = PlayerMoveFlags::InteractPressed;
constexpr std::uint32_t ActionInteractHeld = PlayerMoveFlags::InteractHeld;
constexpr std::uint32_t ContactCodeMovement = 8;

// A null owner gives a null component, so callers need only one test. The cast is unchecked and
// relies on the object's animation slot holding an AnimationComponent.
AnimationComponent* AnimationOf(const Object* owner)
{
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

// Indexed by PlayerAnimation, so the entries must stand in exactly the enum's order:
// InitializeAnimationControlParameters pairs them by position alone. Swapping two entries would
// silently drive the wrong parameter, and an entry too few would leave a null member pointer at
// the end of the table.
const String PlayerSettings::*const AnimationKeys[PlayerAnimationCount] = {
    &PlayerSettings::animParamAimAngle,
    &PlayerSettings::animParamMovementSpeed,
    &PlayerSettings::animParamIsInIdle,
    &PlayerSettings::animParamIsInJump,
    &PlayerSettings::animParamIsInJumpApex,
    &PlayerSettings::animParamIsInDoubleJump,
    &PlayerSettings::animParamIsMovingUp,
    &PlayerSettings::animParamIsFiring,
    &PlayerSettings::animParamIsTouchingFloor,
    &PlayerSettings::animParamIsInHangTime,
    &PlayerSettings::animParamIsInTacStance,
    &PlayerSettings::animParamIsHeldByRobot,
    &PlayerSettings::animParamIsReloading,
    &PlayerSettings::animParamReloadSpeed,
    &PlayerSettings::animParamIsInDash,
    &PlayerSettings::animParamIsInBodySlam,
    &PlayerSettings::animParamIsStunned,
    &PlayerSettings::animParamIsPostTeleport,
    &PlayerSettings::animParamIsDead,
    &PlayerSettings::animParamIsInRevive,
    &PlayerSettings::animParamReviverDuration,
    &PlayerSettings::animParamReviveeDuration,
    &PlayerSettings::animParamIsInMelee,
    &PlayerSettings::animParamMeleeAttackNumber,
    &PlayerSettings::animParamMeleeAttackDuration,
    &PlayerSettings::animTransitionFired,
    &PlayerSettings::animParamWeaponSize,
    &PlayerSettings::animTransitionFidget,
    &PlayerSettings::animParamIdleTimer,
    &PlayerSettings::animStateMachineWalkingLowerBody,
    &PlayerSettings::animStateMachineWalkingUpperBody,
    &PlayerSettings::animTransitionOutOfAmmo,
    &PlayerSettings::animTransitionHolsterWeapon,
    &PlayerSettings::animTransitionEquipWeapon,
    &PlayerSettings::animParamFacingLeft,
    &PlayerSettings::animStateMachineRecoil,
    &PlayerSettings::animStateMachineRecoilMirrored,
    &PlayerSettings::animStateMachineOutOfAmmo,
    &PlayerSettings::animStateMachineOutOfAmmoMirrored,
    &PlayerSettings::animStateMachineWalkingLowerBodyMirrored,
    &PlayerSettings::animStateMachineWalkingUpperBodyMirrored,
    &PlayerSettings::animParamStunAnimationNumber,
    &PlayerSettings::animParamAimingBackwards,
};

// Requests go by message id, everything else by node id.
bool IsRequest(const std::uint32_t animation)
{
    // A new transition has to be listed here as well, or its name would be looked up as a node and
    // its id would be useless to SendRequest.
    return animation == PlayerAnimTransitionFired || animation == PlayerAnimTransitionFidget ||
           animation == PlayerAnimTransitionOutOfAmmo || animation == PlayerAnimTransitionHolsterWeapon ||
           animation == PlayerAnimTransitionEquipWeapon;
}

} // namespace

// Logs a player's line when its state or ground contact changed, when it took an action or dropped
// through, and otherwise once every 30 of its own frames.
void Player::UpdateAll(const float dt)
{
    static constexpr std::uint32_t PositionLogInterval = 30;
    for (std::uint32_t index = 0; index < GetPlayerCount(); ++index) {
        Player* const player = GetPlayer(index);
        // State before movement: the actions started here raise the flags and states that the
        // movement step and the log line below work with.
        player->UpdateState(dt);
        player->UpdateMovement(dt);
        const Vector3D position = player->GetPosition();
        const MovementStateType state = player->GetMovementState();
        const std::uint32_t actions = player->GetMoveActionFlags();
        const bool changed = state != player->m_eLoggedState || player->IsOnGround() != player->m_bLoggedOnGround;
        // DropThrough sets this timer to zero, while TryStartBodySlam adds dt before it does
        // anything else, so a drop made from there still reads zero at this point and a later
        // frame reads above it.
        const bool dropped = player->m_fTimeSinceDropThrough <= 0.0f;
        if (changed || actions != 0 || dropped || player->m_uMovementFrames % PositionLogInterval == 0)
            std::fprintf(stderr, "Movement: player %u frame %u state %s actions 0x%x%s position %.1f %.1f %.1f ground %d\n",
                         player->m_slot, player->m_uMovementFrames, GetMovementStateName(state).CStr(), actions,
                         dropped ? " dropped-through" : "",
                         position.x, position.y, position.z, player->IsOnGround() ? 1 : 0);
        // Stored only after the comparison above, so the next frame is compared with this one.
        player->m_eLoggedState = state;
        player->m_bLoggedOnGround = player->IsOnGround();
        ++player->m_uMovementFrames;
    }
}

// Without a state manager the player counts as Normal, which lets the state tests below run at any
// time without a null check.
MovementStateType Player::GetMovementState() const
{
    return m_pMovementStateManager ? m_pMovementStateManager->GetState() : MovementStateType::Normal;
}

// A slam passes through three states, hanging, falling and landed, and counts as one action until
// the last of them ends.
bool Player::IsBodySlamming() const
{
    const MovementStateType state = GetMovementState();
    return state == MovementStateType::BodySlamHang || state == MovementStateType::BodySlamFall ||
           state == MovementStateType::BodySlamLanded;
}

bool Player::IsInMeleeOrBodySlam() const
{
    return IsInMovementState(MovementStateType::Melee) || IsBodySlamming();
}

// Turns knockback to follow the ground, so that a push along X neither digs into a slope nor lifts
// off it. In the air there is no slope, and the knockback is only scaled by inAirModifier. The Y
// part is left as it is.
Vector3D Player::AdjustKnockback(const Vector3D& knockback, const float inAirModifier) const
{
    if (!IsOnGround())
        return knockback * inAirModifier;
    const Vector3D& normal = GetGroundNormal();
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // Both tests are negated so that a NaN normal also ends here. A zero-length normal or one that
    // doesn't point upwards gives no usable slope, and the knockback is returned unturned.
    if (!(length > FloatEpsilon) || !(normal.z > 0.0f))
        return knockback;
    // Rounding can push the quotient just above 1, where acos would return NaN. For a normal of
    // (-0.6, 0, 0.8) the cosine is 0.8 and the sine 0.6, so a knockback of (10, 0, 0) becomes (8,
    // 0, 6), uphill towards +X. With a normal of (0.6, 0, 0.8) the angle is negated and the result
    // is (8, 0, -6), downhill.
    float angle = std::acos(std::min(1.0f, normal.z / length));
    if (normal.x > 0.0f)
        angle = -angle;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Along the slope: +X knockback on ground that rises toward +X tilts up.
    return Vector3D(knockback.x * c - knockback.z * s, knockback.y, knockback.x * s + knockback.z * c);
}

// The slide into the stun and the stun after a teleport count too, so code that blocks input on a
// stun covers all three.
bool Player::IsStunned() const
{
    const MovementStateType state = GetMovementState();
    return state == MovementStateType::StunnedSlide || state == MovementStateType::Stunned ||
           state == MovementStateType::StunnedPostTeleport;
}

// Resolves the names from the settings into ids once, so that per-frame updates need no string
// lookups. Without settings each id becomes InvalidAnimationId, which the setters below skip.
void Player::InitializeAnimationControlParameters()
{
    Character::InitializeAnimationControlParameters();
    for (std::uint32_t animation = 0; animation < PlayerAnimationCount; ++animation) {
        const String* const name = m_pSettings ? &(m_pSettings->*AnimationKeys[animation]) : nullptr;
        if (!name)
            m_aAnimationIds[animation] = InvalidAnimationId;
        else
            m_aAnimationIds[animation] = IsRequest(animation) ? LookupRequest(*name) : GetAnimationNodeId(*name);
    }
}

// Does nothing when the owner has no animation component or the id was never resolved, so callers
// may set parameters that a given animation graph doesn't have.
void Player::SetAnimationParameter(const PlayerAnimation animation, const float value)
{
    AnimationComponent* const component = AnimationOf(GetOwner());
    if (component && m_aAnimationIds[animation] != InvalidAnimationId)
        component->SetControlParameter(m_aAnimationIds[animation], value);
}

void Player::SetAnimationParameter(const PlayerAnimation animation, const bool value)
{
    AnimationComponent* const component = AnimationOf(GetOwner());
    if (component && m_aAnimationIds[animation] != InvalidAnimationId)
        component->SetControlParameter(m_aAnimationIds[animation], value);
}

// The order of the steps matters. Damage and death come first, so that a player who dies in this
// update takes no further actions. Slides are handled before jumps, so a jump pressed together
// with a slide leaves from the slide, and both come before the slam and the stances, which test
// the state those steps leave behind. Revive and animation run for dead players as well.
void Player::UpdateState(const float dt)
{
    if (!m_pSettings || !m_pMovementStateManager)
        return;
    const bool server = IsHost();

    // A local player's input is polled by the frame before this update; its move starts afresh.
    if (IsLocalPlayer())
        ClearMoveActionFlags();

    Character::UpdateState(dt);
    UpdateDamageTimers(dt);
    CheckDeath();

    // On a client, another machine's player has no input to act on. Only the thrown state is ended
    // here on landing, and the animation is refreshed from what is already known.
    if (!server && !IsLocalPlayer()) {
        if (IsOnGround() && IsInMovementState(MovementStateType::ThrownByRobot))
            m_pMovementStateManager->SetState(MovementStateType::Normal);
        UpdateAnimationParameters(dt);
        return;
    }
    if (!IsDead()) {
        // Being held by a robot goes before being attached to an object, so just one of the two
        // input filters is applied.
        if (IsLocalPlayer() && IsHeldByRobot())
            ClearHeldInput();
        else if (IsLocalPlayer() && IsAttachedToObject())
            ClearAttachedInput();
        UpdateFacingFromInput();
        // Cleared ahead of UpdateWeaponInput, so that a held player doesn't fire in this update.
        if (IsLocalPlayer() && IsHeldByRobot())
            m_oInput.m_bFire = false;
        UpdateInteractInput();
        if (m_oInput.m_bUse)
            UseHealthPack(true);
        // The argument tells whether the stick is pushed down past the body slam threshold, down
        // being negative Y.
        if (IsLocalPlayer() && m_oInput.m_bMelee)
            TryStartMelee(m_oInput.m_fMoveY < m_pSettings->bodySlamLeftStickPercentDown);
        // Bit 0x1 of the ability flags unlocks the slide. Releasing the button ends a running
        // slide only if the settings ask for it; otherwise the slide goes on without the button.
        if (m_oInput.m_bDash && (m_uAbilityFlags & 0x1u))
            TryStartSlide();
        else if (m_pSettings->leaveSlideDashOnButtonRelease && IsSliding() && !m_oInput.m_bDash)
            StopSlideOnRelease();
        UpdateJumpInput(dt);
        TryStartBodySlam(dt);
        if (IsLocalPlayer())
            UpdateStanceAndHangTimeInput(dt);
        UpdateWeaponSwitch(dt);
        UpdateWeaponInput(dt);
        // Counted down after the slide attempt above, so a slide is tested against what the
        // previous update left.
        if (m_fSlideCooldown > 0.0f)
            m_fSlideCooldown -= dt;
        if (IsOnGround() && IsInMovementState(MovementStateType::ThrownByRobot))
            m_pMovementStateManager->SetState(MovementStateType::Normal);
        UpdateMeleeTimers(dt);
    }
    UpdateRevive(dt);
    UpdateAnimationParameters(dt);
}

// Picks one source of movement per update. Movement from animation or the campfire replaces the
// rest, so the player isn't moved twice.
void Player::UpdateMovement(const float dt)
{
    if (ApplyAnimationDrivenMovement(dt))
        return;
    if (!IsLocalPlayer()) {
        // Another machine's player: the host replays its owner's moves, a client follows the host.
        TickNetworkMovement(dt);
        return;
    }
    PredictLocalMove(dt);
    if (IsHeldByRobot())
        m_oInput.m_bFire = false;
}

// Returns true when the animation or the campfire owns the player's position in this update, which
// stops UpdateMovement from predicting or following as well. Only the host applies the movement
// itself.
bool Player::ApplyAnimationDrivenMovement(const float dt)
{
    Object* const owner = GetOwner();
    AnimationComponent* const animation = AnimationOf(owner);
    if (animation) {
        Vector3D delta;
        Quaternion turn;
        animation->GetRootMotionDelta(delta, turn);
        const bool moving = delta.LengthSquared() > 0.0f || turn.x != 0.0f || turn.y != 0.0f || turn.z != 0.0f;
        if (moving) {
            if (IsHost()) {
                // The turn is applied first and the delta is then rotated by the new rotation,
                // because root motion is given in the character's own space.
                const Quaternion rotation = owner->GetRotation() * turn;
                owner->SetRotation(rotation);
                const Vector3D moved = rotation.Rotate(delta);
                Translate(moved);
                // The velocity is derived from the distance covered, so that code reading it sees
                // the real speed: 2 units in 0.02 seconds give 100 units per second. A step close
                // to zero would divide by almost nothing, so the old velocity is kept.
                if (dt > PlayerMovementInternal::FloatEpsilon)
                    SetVelocity(moved * (1.0f / dt));
            }
            // Reached on clients too, although they haven't moved the player here: predicting a
            // move now would compete with the host's root motion.
            return true;
        }
    }
    if (IsFullyTakenByCampfire()) {
        if (IsHost()) {
            // The host covers the whole remaining distance to the target in one step, while
            // clients approach the position it reports.
            const Vector3D delta = m_vCampfireTargetPosition - GetPosition();
            Translate(delta);
            if (dt > PlayerMovementInternal::FloatEpsilon)
                SetVelocity(delta * (1.0f / dt));
        } else {
            FollowHostPosition(dt);
        }
        return true;
    }
    return false;
}

// Raises PlayerInteractEvent on the host only. The host's own player triggers it on the frame the
// button goes down; a client's player sends flags with its move instead, and the host triggers the
// event when it finds the pressed flag there.
void Player::UpdateInteractInput()
{
    const bool pressed = IsLocalPlayer() && m_oInput.m_bInteract && !m_oInput.m_bInteractPrev;
    if (!IsHost() && IsLocalPlayer()) {
        if (pressed)
            SetMoveActionFlag(ActionInteractPressed);
        if (m_oInput.m_bInteract)
            SetMoveActionFlag(ActionInteractHeld);
    }
    if (IsHost() && (pressed || (!IsLocalPlayer() && (m_uMoveActionFlags & ActionInteractPressed)))) {
        GameEventManager* const events = GameEventManager::GetInstance();
        // A missing event manager gives -1, the same path as an event that isn't registered, and
        // nothing is triggered.
        const std::int32_t id = events ? events->FindEvent(String("PlayerInteractEvent")) : -1;
        if (id >= 0)
            events->TriggerEvent(id, static_cast<void*>(GetOwner()));
    }
}

bool Player::IsInteractHeld() const
{
    if (IsLocalPlayer())
        return m_oInput.m_bInteract;
    // A press counts as held, so an interaction is recognized even if the move carries only the
    // pressed flag.
    return (m_uMoveActionFlags & (ActionInteractPressed | ActionInteractHeld)) != 0;
}

// Keeps two timers: one for the total time at rest and one that restarts after each fidget. With
// idleFidgetTime at 5, fidgets come after about 5, 10 and 15 seconds while m_fIdleTime runs on.
// Needs m_pSettings, which UpdateAnimationParameters has checked.
void Player::UpdateIdleTime(const float dt, float)
{
    const Vector3D& velocity = GetVelocity();
    // Fighting, stun, death and firing break the rest even when the player stands still. Otherwise
    // a speed of up to 1 unit per second still counts as standing.
    if (IsInMeleeOrBodySlam() || IsStunned() || IsDead() || m_oInput.m_bFire) {
        m_fIdleTime = 0.0f;
        m_fFidgetTimer = 0.0f;
    } else if (velocity.LengthSquared() <= 1.0f) {
        m_fIdleTime += dt;
        m_fFidgetTimer += dt;
    } else {
        m_fIdleTime = 0.0f;
        m_fFidgetTimer = 0.0f;
    }
    if (m_fFidgetTimer > m_pSettings->idleFidgetTime) {
        m_fFidgetTimer = 0.0f;
        AnimationComponent* const animation = AnimationOf(GetOwner());
        const std::uint16_t request = m_aAnimationIds[PlayerAnimTransitionFidget];
        if (animation && request != InvalidAnimationId) {
            for (const PlayerAnimation machine :
                 {PlayerAnimStateMachineWalkingLowerBody, PlayerAnimStateMachineWalkingLowerBodyMirrored,
                  PlayerAnimStateMachineWalkingUpperBody, PlayerAnimStateMachineWalkingUpperBodyMirrored}) {
                // The request goes to the normal and the mirrored machines for both body halves,
                // so the fidget doesn't depend on which way the player faces. Machines without a
                // resolved id are skipped.
                if (m_aAnimationIds[machine] != InvalidAnimationId)
                    animation->SendRequest(m_aAnimationIds[machine], request);
            }
        }
    }
}

// While the campfire holds the player's position nothing is sent, the idle timers stand still and
// the animation flags keep their last value.
void Player::UpdateAnimationParameters(const float dt)
{
    if (!m_pSettings || IsPositionTakenByCampfire())
        return;
    const MovementStateType state = GetMovementState();
    const Vector3D& velocity = GetVelocity();
    const float aimAngle = std::atan2(m_oInput.m_fAimY, m_oInput.m_fAimX);
    float aim;
    if (state == MovementStateType::TacticalStance || state == MovementStateType::Slide ||
        state == MovementStateType::HangTime) {
        // These states use the whole aim circle, mapped to 0 to 1 with straight right at 0.5 and
        // straight up at 0.75. Facing left mirrors it: aiming left gives about 0, and 0.5 minus 0
        // is 0.5 again, while up gives 0.5 minus 0.75, which wraps from -0.25 back to 0.75.
        aim = std::fmod(aimAngle / 6.2831855f + 0.5f, 1.0f);
        if (!IsFacingRight()) {
            aim = 0.5f - aim;
            if (aim < 0.0f)
                aim += 1.0f;
        }
    } else {
        // Equals half of 1 plus the sine of the angle: down gives 0, level 0.5 and up 1. Left and
        // right give the same value, so no mirroring is needed.
        aim = 0.5f - 0.5f * std::cos(aimAngle + 1.5707964f);
    }
    SetAnimationParameter(PlayerAnimAimAngle, aim);

    const float maxSpeed = GetMaxHorizontalSpeed();
    const float speed = std::min(std::fabs(velocity.x), maxSpeed);
    // A speed of 300 with a maximum of 600 gives 0.5. A maximum of zero would divide by zero and
    // is sent as standing still.
    SetAnimationParameter(PlayerAnimMovementSpeed, maxSpeed > 0.0f ? std::clamp(speed / maxSpeed, 0.0f, 1.0f) : 0.0f);
    // Has to run before the idle parameters below, which read the timer it updates.
    UpdateIdleTime(dt, speed);
    SetAnimationParameter(PlayerAnimIdleTimer, m_fIdleTime);

    SetAnimationParameter(PlayerAnimIsInIdle, m_fIdleTime >= m_pSettings->timeToIdle && velocity.LengthSquared() <= 1.0f);
    SetAnimationParameter(PlayerAnimIsInJump, m_bJumpRequested);
    SetAnimationParameter(PlayerAnimIsInJumpApex, m_bJumpRequested && std::fabs(velocity.z) <= m_fJumpApexSpeed);
    SetAnimationParameter(PlayerAnimIsInDoubleJump, m_bDoubleJumpRequested);
    SetAnimationParameter(PlayerAnimIsMovingUp, velocity.z > PlayerMovementInternal::FloatEpsilon);
    SetAnimationParameter(PlayerAnimIsTouchingFloor, IsOnGround());
    SetAnimationParameter(PlayerAnimIsFiring, m_oInput.m_bFire);
    SetAnimationParameter(PlayerAnimIsInTacStance,
                          state == MovementStateType::TacticalStance || state == MovementStateType::HeldByRobot);
    if (m_aAnimationIds[PlayerAnimIsHeldByRobot] != InvalidAnimationId)
        SetAnimationParameter(PlayerAnimIsHeldByRobot, state == MovementStateType::HeldByRobot);
    SetAnimationParameter(PlayerAnimIsInHangTime, state == MovementStateType::HangTime);
    SetAnimationParameter(PlayerAnimIsInDash, state == MovementStateType::Slide);
    SetAnimationParameter(PlayerAnimIsInBodySlam, IsBodySlamming());
    SetAnimationParameter(PlayerAnimIsStunned, IsStunned());
    SetAnimationParameter(PlayerAnimIsPostTeleport, state == MovementStateType::StunnedPostTeleport);
    SetAnimationParameter(PlayerAnimIsDead, IsDead());
    SetAnimationParameter(PlayerAnimIsInMelee, IsInMeleeOrBodySlam());
    SetAnimationParameter(PlayerAnimWeaponSize, GetCurrentWeaponAnimSize());
    SetAnimationParameter(PlayerAnimFacingLeft, !IsFacingRight());
    // Backwards means that the stick points against the facing. The value is sent as a float, so
    // the ternary below also selects the float overload.
    const bool backwards = IsFacingRight() ? m_oInput.m_fMoveX < 0.0f : m_oInput.m_fMoveX > 0.0f;
    SetAnimationParameter(PlayerAnimAimingBackwards, backwards ? 1.0f : 0.0f);

    if (AnimationComponent* const animation = AnimationOf(GetOwner()))
        animation->SetMirrorMode(IsFacingRight() ? 0 : 1);
    UpdateAnimationFlags();
}

// Packs the jump in bit 0x1 and the double jump in bit 0x2, the layout that ApplyAnimationFlags
// reads. Only the host writes them.
void Player::UpdateAnimationFlags()
{
    if (IsHost())
        m_uAnimationFlags = (m_bJumpRequested ? 0x1u : 0u) | (m_bDoubleJumpRequested ? 0x2u : 0u);
}

// Replays jumps from packed flags. Each request flag is set before Jump, because Jump chooses its
// effect by m_bDoubleJumpRequested.
void Player::ApplyAnimationFlags(const std::uint32_t flags)
{
    if (flags & 0x1u) {
        m_bJumpRequested = true;
        Jump();
    }
    if (flags & 0x2u) {
        m_bDoubleJumpRequested = true;
        Jump();
    }
}

// Finds robots that overlap the player's collision box and reports the contact to both sides,
// robot first. Without a movement component or scene there is nothing to query.
void Player::ReportRobotContacts()
{
    Object* const owner = GetOwner();
    const MovementComponent* const movement = PlayerMovementInternal::MovementOf(owner);
    PhysXScene* const scene = movement ? movement->GetScene() : nullptr;
    if (!scene)
        return;
    Vector<ObjectHandle, MemoryBudgets::Physics> handles;
    scene->OverlapBox(AABB::CreateFromCenterAndHalfExtents(movement->GetPosition(), movement->GetExtents()),
                      0xFFFFFFFFu, false, &handles, nullptr);
    const Vector3D position = GetPosition();
    for (const ObjectHandle& handle : handles) {
        Object* const other = handle.GetPtr();
        // The query can return the player itself, objects already gone and plain scenery. Only a
        // game component whose type name is Robot gets past these tests.
        auto* const game = other && other != owner ? dynamic_cast<GameComponent*>(other->GetGameComponent()) : nullptr;
        if (!game || game->GetTypeName() != HString("Robot"))
            continue;
        game->OnContact(owner, "", "", ContactCodeMovement, Vector3D(), position, Vector3D());
        OnContact(other, "", "", ContactCodeMovement, Vector3D(), position, Vector3D());
    }
}

} // namespace Kestrum
