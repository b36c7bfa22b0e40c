/*
 * Keeps a boss's movement and attack fields packed in one replicated word and derives its
 * animation, boss bar, engine sound and vulnerability from it. On the host, outside calls and Tick
 * change the word through SetState. A client checks the received word in HandleEvent and follows
 * it with SyncReplicatedState. OnStateChanged compares the movement field with the previous one
 * and switches the emerge animation on or off. Tick ends by bringing the boss bar in line with the
 * current state.
 */
#include "game/ai/RobotBehaviorOverlord.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "engine/sound/SoundManager.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/RobotSettings.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Each field is three bits wide, and the word mask covers the two fields together. MovementOf and
// AttackOf in the header use the same layout as literal numbers, so both places have to change
// together.
constexpr std::int32_t OverlordFieldMask = 7;
constexpr std::int32_t OverlordAttackShift = 3;
constexpr std::int32_t OverlordWordMask = 0x3F;

const char* const OverlordKilledEventName = "global.Const_OverlordKilled";

// Null when there is no view service, so callers test the result before using it.
PlayerHUD* OverlordHUD()
{
    const ViewService* const view = GameServices::View();
    return view ? view->GetGameHUD() : nullptr;
}

// A host's word: a movement of the table, attack Idle and nothing above bit 5.
bool IsOverlordHostWord(const std::int32_t word)
{
    // Only 0, 1 and 2 pass: 3 is past the movement table, 8 decodes to attack 1, and 64 has a bit
    // above both fields. A negative word fails the first test through its high bits.
    return (word & ~OverlordWordMask) == 0 && RobotBehaviorOverlord::MovementOf(word) < RobotBehaviorOverlord::MovementStateCount &&
           RobotBehaviorOverlord::AttackOf(word) == RobotBehaviorOverlord::Attack_Idle;
}

} // namespace

// The cast gives null for a robot that is not a StationaryRobot; ComputeVelocity then adds no
// gravity.
RobotBehaviorOverlord::RobotBehaviorOverlord(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Overlord), m_pRobot(dynamic_cast<StationaryRobot*>(&robot))
{
}

RobotBehaviorOverlord::~RobotBehaviorOverlord()
{
    m_engineSound.Stop(true);
}

const char* RobotBehaviorOverlord::GetMovementStateName(const std::int32_t state)
{
    // Indexed by the enum value, so the order must follow MovementState. A state added to the enum
    // without a name here would leave a null entry.
    static const char* const names[MovementStateCount] = {"Spawned", "Idle", "Emerge"};
    return RobotStateChecks::NameOf(names, state, "Unknown Movement State");
}

const char* RobotBehaviorOverlord::GetAttackStateName(const std::int32_t state)
{
    return state == Attack_Idle ? "Idle" : "Unknown Attack State";
}

String RobotBehaviorOverlord::DescribeWord(const std::int32_t word)
{
    String text;
    text.Printf("Movement State: %s Attack State: %s", GetMovementStateName(MovementOf(word)),
                GetAttackStateName(AttackOf(word)));
    return text;
}

void RobotBehaviorOverlord::SetMovementState(const std::int32_t value)
{
    // Replaces the low three bits and keeps the attack field. Higher bits of the value are
    // dropped, so 9 would be stored as 1.
    SetState((GetState() & ~OverlordFieldMask) | (value & OverlordFieldMask));
}

void RobotBehaviorOverlord::SetAttackState(const std::int32_t value)
{
    // Clears bits 3 to 5 and writes the new field there, leaving movement alone: attack 1 on word
    // 2 gives 2 | 8 = 10.
    SetState((GetState() & ~(OverlordFieldMask << OverlordAttackShift)) | ((value & OverlordFieldMask) << OverlordAttackShift));
}

// Changes nothing but the word; the animation parameter is written by OnStateChanged. Under
// campfire control the request lasts only until the host's next Tick, which puts the movement back
// to Idle.
void RobotBehaviorOverlord::Emerge()
{
    SetMovementState(Movement_Emerge);
}

void RobotBehaviorOverlord::ReturnToIdle()
{
    SetMovementState(Movement_Idle);
}

void RobotBehaviorOverlord::RegisterAnimationParameter(const HString name)
{
    m_animationParameters.Add(GetRobot(), name);
}

void RobotBehaviorOverlord::SelectAnimationParameter(const HString name)
{
    m_animationParameters.Select(GetRobot(), name);
}

void RobotBehaviorOverlord::ClearAnimationParameters()
{
    m_animationParameters.TurnAllOff(GetRobot());
}

void RobotBehaviorOverlord::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    // Gives HandleEvent a word to fall back on even if the first one received is refused.
    m_iLastGoodState = GetState();
}

void RobotBehaviorOverlord::HandleEvent(const HString name)
{
    // The word has already been overwritten when this event is handled, so a bad one is undone
    // rather than blocked. The old value goes back through the address because SetState does
    // nothing on a client.
    if (name == GetStateVariableName()) {
        if (IsOverlordHostWord(GetState())) {
            m_iLastGoodState = GetState();
        } else {
            *GetStateAddress() = m_iLastGoodState;
            ++m_uRefusedValues;
        }
        if (!IsHost())
            SyncReplicatedState();
        return;
    }
    RobotBehavior::HandleEvent(name);
}

void RobotBehaviorOverlord::ReadOverlordSettings()
{
    // Without settings both flags keep what they had, which at first is bar shown and not
    // invincible.
    const RobotSettings* const settings = GetRobot().GetSettings();
    if (!settings)
        return;
    m_bShowHealthBar = settings->overlord.showHealthBar;
    m_bInvincible = settings->overlord.invincible;
}

void RobotBehaviorOverlord::ReadSettings()
{
    ReadOverlordSettings();
}

void RobotBehaviorOverlord::InitializeAnimationControlParameters()
{
    // The sound event is prepared before it is started, and the parameter id is looked up here so
    // that SetEmergeParameter has a real id in place of the initial 0xFFFF.
    Robot& robot = GetRobot();
    m_uEmergeParameter = robot.GetControlParameterId(String("Emerge"));
    const RobotSettings* const settings = robot.GetSettings();
    if (const SoundManager* const sound = SoundManager::GetInstance(); sound && settings)
        sound->PrepareSoundEvent(settings->overlord.engineSound, m_engineSound);
    ReadOverlordSettings();
    m_engineSound.Start(robot.GetPosition(), robot.GetVelocity(), true);
}

// The state is settled first, because the boss bar update at the end reads it. On the host Spawned
// lasts no longer than the first Tick, and campfire control forces Idle on every one.
void RobotBehaviorOverlord::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    const bool host = IsHost();
    if (host) {
        if (IsCampfireControlled() || GetMovementState() == Movement_Spawned)
            SetMovementState(Movement_Idle);
    } else {
        SyncReplicatedState();
    }
    Robot& robot = GetRobot();
    if (!robot.IsDead()) {
        if (IsCampfireControlled()) {
            if (host)
                SetAttackState(Attack_Idle);
        } else {
            if (host && GetMovementState() == Movement_Emerge)
                SetAttackState(Attack_Idle);
            // Not reached while the robot is dead or under campfire control, so the sound keeps
            // its last position during those times.
            m_engineSound.Set3DAttributes(robot.GetPosition(), robot.GetVelocity());
        }
    }
    UpdateBossBar();
}

// Calls the HUD's visibility switch only when the wanted state differs from m_bBossBarShown, while
// the health fraction is sent on every call.
void RobotBehaviorOverlord::UpdateBossBar()
{
    PlayerHUD* const hud = OverlordHUD();
    const bool hidden = IsBusy();
    if (hidden && m_bBossBarShown) {
        if (hud)
            hud->SetBossBarVisible(false);
        m_bBossBarShown = false;
    } else if (!hidden && !m_bBossBarShown) {
        if (hud)
            hud->SetBossBarVisible(true);
        m_bBossBarShown = true;
    }
    const Robot& robot = GetRobot();
    const float maxHealth = robot.GetMaxHealth();
    if (hud)
        hud->SetBossHealth(maxHealth > 0.0f ? robot.GetHealth() / maxHealth : 0.0f);
}

void RobotBehaviorOverlord::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    const Robot& robot = GetRobot();
    if (dt > 0.0f && std::isfinite(dt)) {
        // The acceleration that removes the x velocity within one step: at speed 6 and a step of
        // 0.5 it is -12, and -12 * 0.5 takes away exactly 6.
        const float cancel = -robot.GetVelocity().x / dt;
        const bool campfireHolds = IsCampfireControlled() && (GetFlags() & CampfireMovementControl) == 0;
        // A campfire hold or a combat pause brakes straight along x, on the ground or not.
        // Otherwise only a grounded robot brakes, and one in the air keeps its horizontal speed.
        if (campfireHolds || IsCombatPaused()) {
            acceleration += Vector3D(cancel, 0.0f, 0.0f);
        } else if (robot.IsOnGround()) {
            const Vector3D& n = robot.GetGroundNormal();
            // Turns the ground normal into a direction along the slope. Flat ground (0, 0, 1)
            // gives (1, 0, 0), and a normal of (0.6, 0, 0.8) gives (0.8, 0, -0.6), so the braking
            // does not push into the surface.
            acceleration += Vector3D(n.z, n.y, -n.x) * cancel;
        }
    }
    if (m_pRobot)
        acceleration += m_pRobot->GetGravity();
}

bool RobotBehaviorOverlord::CanTakeDamage(const DamageInfo& damage) const
{
    (void)damage;
    // Tested first so that it also covers a dead robot. Past this point a dead robot accepts
    // damage even though OnRobotDied has left its movement at Idle.
    if (m_bInvincible)
        return false;
    return GetRobot().IsDead() || GetMovementState() == Movement_Emerge;
}

// Resetting the movement to Idle makes IsBusy true, so on the host later ticks do not bring the
// bar back. The kill event is raised only if the event manager knows its name; a negative id means
// it was not found.
void RobotBehaviorOverlord::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    SetMovementState(Movement_Idle);
    SetAttackState(Attack_Idle);
    StopEffects();
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t id = events->FindEvent(String(OverlordKilledEventName));
        if (id >= 0) {
            const Object* const owner = GetRobot().GetOwner();
            std::fprintf(stderr, "Robots: \"%s\" overlord killed: \"%s\"\n", owner ? owner->GetName().CStr() : "",
                         OverlordKilledEventName);
            events->TriggerEvent(id);
        }
    }
    if (PlayerHUD* const hud = OverlordHUD())
        hud->SetBossBarVisible(false);
    // Matches the flag to the bar just hidden, so UpdateBossBar does not hide it a second time.
    m_bBossBarShown = false;
}

void RobotBehaviorOverlord::SetState(const std::int32_t value)
{
    // Makes each setter above a no-op on a client, whose word arrives by replication.
    if (IsHost())
        RobotBehavior::SetState(value);
}

void RobotBehaviorOverlord::SetEmergeParameter(const bool on)
{
    GetRobot().SetControlParameterBool(m_uEmergeParameter, on);
    ++m_uEmergeParameterWrites;
}

void RobotBehaviorOverlord::OnStateChanged()
{
    const std::int32_t word = GetState();
    const std::int32_t previous = GetPreviousState();
    const std::int32_t movement = MovementOf(word);
    const std::int32_t old = MovementOf(previous);
    // Stored before anything else happens, because SetAttackState below goes through SetState
    // again. A nested call then finds equal movements and returns instead of repeating the
    // transition.
    SetPreviousState(word);
    if (movement == old)
        return;
    const Object* const owner = GetRobot().GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" overlord \"%s\" -> \"%s\"\n", owner ? owner->GetName().CStr() : "",
                 GetMovementStateName(old), GetMovementStateName(movement));
    // The parameter is written on entering and on leaving Emerge only; Spawned to Idle logs a line
    // and writes nothing.
    if (movement == Movement_Emerge) {
        if (IsHost())
            SetAttackState(Attack_Idle);
        SetEmergeParameter(true);
    } else if (old == Movement_Emerge) {
        SetEmergeParameter(false);
    }
}

String RobotBehaviorOverlord::GetDebugStateText() const
{
    return DescribeWord(GetState());
}

bool RobotBehaviorOverlord::IsBusy() const
{
    // With the health bar switched off in the settings this is a constant true, which keeps the
    // bar hidden for good. Otherwise Spawned and Emerge both count as not busy.
    return m_bShowHealthBar ? GetMovementState() == Movement_Idle : true;
}

void RobotBehaviorOverlord::StopEffects()
{
    RobotBehavior::StopEffects();
    m_engineSound.Stop(false);
}

} // namespace Kestrum
