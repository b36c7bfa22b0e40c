/*
 * Drives a gun robot through three linked state machines on the host and mirrors their visible
 * side on clients. On the host, Tick runs the movement, attack and melee updates, and their
 * setters change the packed word through SetState. On a client, SyncReplicatedState notices a
 * changed word; OnStateChanged then decodes it and runs the entry and exit actions for the fields
 * that differ. The aim angle links the parts: UpdateAim writes it, shots lift it, Fire hands it to
 * the weapon and UpdatePresentation turns it into the barrel pose.
 * InitializeAnimationControlParameters has to run before the first Tick, since phase times,
 * weights and movement bounds come from the settings read there.
 */
#include "game/ai/RobotBehaviorSuppressor.h"

#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "engine/Engine.h"
#include "engine/sound/SoundManager.h"
#include "game/ai/GroundDrive.h"
#include "game/ai/RobotPhysicsScene.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr float SuppressorEpsilon = RobotGunnery::Epsilon;
constexpr float SuppressorNormalizeThreshold = 1.4210855e-14f;
constexpr float SuppressorPi = 3.1415927f;
constexpr float SuppressorDegreesToRadians = 0.017453292f;
// A move target this near in x has been reached.
constexpr float SuppressorArrivalDistance = 10.0f;
// The barrel counts as on target (its aiming sound stops) this near its aim.
constexpr float SuppressorAimSettledDistance = 0.01f;
// A contact normal this near the ground normal in every component is the floor the robot walks on.
constexpr float SuppressorGroundNormalTolerance = 0.1f;
constexpr std::uint32_t SuppressorShoveMask = 0x20u;
// Scales the speed along each axis into the half size of the shove box: a speed of 100 gives 110.
constexpr float SuppressorShoveReach = 1.1f;
// The shove box never shrinks below this in any direction, so a robot walking along x still finds players beside it.
constexpr float SuppressorMinimumShoveHalfExtent = 20.0f;

// m_melee receives the raw m_iMeleeState and hands raw numbers back to SetMeleeState, with no
// conversion between the two enums, so their values have to agree.
static_assert(RobotBehaviorSuppressor::Melee_None == std::int32_t(GunnerMelee::None) &&
                  RobotBehaviorSuppressor::Melee_Charge == std::int32_t(GunnerMelee::Charge) &&
                  RobotBehaviorSuppressor::Melee_Attack == std::int32_t(GunnerMelee::Attack) &&
                  RobotBehaviorSuppressor::Melee_Cooldown == std::int32_t(GunnerMelee::Cooldown),
              "the melee field holds the shared melee machine's states");

// Indexed by the enum value, so the order has to follow MovementState. A three-bit field can hold
// 0 to 7 while this table has four entries; NameOf gets a fallback text for the rest.
const char* const SuppressorMovementNames[RobotBehaviorSuppressor::MovementStateCount] = {"Spawned", "Idle",
                                                                                     "Move To Position", "Turret"};
const char* const SuppressorAttackNames[RobotBehaviorSuppressor::AttackStateCount] = {
    "Aim", "Long Range", "Long Range Stationary Aim", "Long Range Spinup", "Long Range Spindown", "Overheat"};
const char* const SuppressorMeleeNames[RobotBehaviorSuppressor::MeleeStateCount] = {"Melee None", "Melee Charge",
                                                                               "Melee Attack", "Melee Cooldown"};
// Entry i is looked up for parameter id i, so this order has to follow the Parameter enum; a
// swapped pair would drive the wrong animation parameter without any error.
const char* const SuppressorParameterNames[RobotBehaviorSuppressor::ParameterCount] = {
    "TurretFacingForward", "MovingForward", "Firing",      "SpinningUp", "SpinningDown",
    "Overheating",         "MeleeCharging", "MeleeAttack", "TurretMode"};

// The same name registers the variable and is compared in HandleEvent, so both sides take it from
// here. The static is built on the first call rather than at program start.
const HString& SuppressorAimAngleName()
{
    static const HString name("AngleToAggroTarget");
    return name;
}

const HString& SuppressorFacingName()
{
    static const HString name("TurretFacingForward");
    return name;
}

const HString& SuppressorOverheatName()
{
    static const HString name("OverheatPercentage");
    return name;
}

AnimationComponent* SuppressorAnimationOf(const Object* object)
{
    return object ? static_cast<AnimationComponent*>(object->GetAnimationComponent()) : nullptr;
}

// Compares component by component, not by length, and strictly: a component equal to the tolerance
// is not zero. A NaN component also makes the result false.
bool SuppressorIsZero(const Vector3D& vector, const float tolerance)
{
    return std::fabs(vector.x) < tolerance && std::fabs(vector.y) < tolerance && std::fabs(vector.z) < tolerance;
}

} // namespace

// The cast leaves m_pGroundRobot null for another kind of robot; gravity and the barrel pose are
// then skipped. m_melee is wired to this object's own sounds and parameter ids, so it is declared
// after both arrays and is constructed once they exist.
RobotBehaviorSuppressor::RobotBehaviorSuppressor(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Suppressor)
    , m_pGroundRobot(dynamic_cast<GroundRobot*>(&robot))
    , m_melee(robot, m_aSounds[Sound_MeleeCharge], m_aSounds[Sound_MeleeAttack], m_auParameterIds[Param_MeleeCharging],
              m_auParameterIds[Param_MeleeAttack])
{
    // The real ids are known only after InitializeAnimationControlParameters, so until then each
    // slot holds the invalid id instead of an indeterminate value.
    for (std::uint16_t& id : m_auParameterIds)
        id = Character::InvalidAnimationId;
    // During construction these virtual calls stop at this class's SetState, even for a derived
    // object. The applied states already start at the same three values, so this is no transition.
    SetMovementState(Movement_Spawned);
    SetAttackState(Attack_Aim);
    SetMeleeState(Melee_None);
}

RobotBehaviorSuppressor::~RobotBehaviorSuppressor()
{
    for (SoundEvent& sound : m_aSounds)
        sound.Reset();
}

// A robot without settings gets one shared default object, so callers can use the reference
// without a null check.
const SuppressorRobotSettings& RobotBehaviorSuppressor::GetSuppressorSettings() const
{
    static const SuppressorRobotSettings defaults;
    const RobotSettings* const settings = GetRobot().GetSettings();
    return settings ? settings->suppressor : defaults;
}

const char* RobotBehaviorSuppressor::GetMovementStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(SuppressorMovementNames, state, "Unknown Movement State");
}

const char* RobotBehaviorSuppressor::GetAttackStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(SuppressorAttackNames, state, "Unknown Attack State");
}

const char* RobotBehaviorSuppressor::GetMeleeStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(SuppressorMeleeNames, state, "Unknown Melee State");
}

String RobotBehaviorSuppressor::GetDebugStateText(const std::int32_t word)
{
    String text;
    text.Printf("Movement State: %s Attack State: %s Melee State: %s", GetMovementStateName(MovementOf(word)),
                GetAttackStateName(AttackOf(word)), GetMeleeStateName(MeleeOf(word)));
    return text;
}

String RobotBehaviorSuppressor::GetDebugStateText() const
{
    return GetDebugStateText(GetState());
}

// State word.

void RobotBehaviorSuppressor::SetMovementState(const std::int32_t state)
{
    // Replaces bits 0-2 and keeps the rest. Turret with Long Range is 3 + (1 << 3) = 11; setting
    // Idle turns it into 1 + 8 = 9.
    SetState(RobotStateChecks::WithField(GetState(), 0, 0x7, state));
}

void RobotBehaviorSuppressor::SetAttackState(const std::int32_t state)
{
    SetState(RobotStateChecks::WithField(GetState(), 3, 0x7, state));
}

void RobotBehaviorSuppressor::SetMeleeState(const std::int32_t state)
{
    SetState(RobotStateChecks::WithField(GetState(), 6, 0x7, state));
}

void RobotBehaviorSuppressor::SetState(const std::int32_t value)
{
    // A client's call does nothing, so code that runs on both sides, such as Tick and OnRobotDied,
    // can use the setters without asking who the host is.
    if (IsHost())
        RobotBehavior::SetState(value);
}

void RobotBehaviorSuppressor::SyncReplicatedState()
{
    // The comparison is with the whole word handled last, so several fields may have changed at
    // once; OnStateChanged sorts out which.
    if (!IsHost() && GetState() != GetPreviousState())
        OnStateChanged();
}

void RobotBehaviorSuppressor::OnStateChanged()
{
    const std::int32_t word = GetState();
    std::int32_t movement = MovementOf(word);
    std::int32_t attack = AttackOf(word);
    std::int32_t melee = MeleeOf(word);
    // The field widths allow values beyond the tables: movement 4 to 7, attack 6 and 7, melee 4 to
    // 7. One word adds one to the count, however many of its fields are bad.
    if (movement >= MovementStateCount || attack >= AttackStateCount || melee >= MeleeStateCount)
        ++m_uRefusedValues;
    if (movement >= MovementStateCount)
        movement = m_iMovementState;
    if (attack >= AttackStateCount)
        attack = m_iAttackState;
    if (melee >= MeleeStateCount)
        melee = m_iMeleeState;
    // The raw word is stored, even with a refused field in it. Storing a corrected word would make
    // SyncReplicatedState see a difference again on each tick and count the same refusal over and
    // over.
    SetPreviousState(word);
    // The old values are copied before the members are overwritten. The dispatch below compares
    // these locals, so a state that an action sets on the way is not taken for part of this change
    // and run twice.
    const std::int32_t oldMovement = m_iMovementState;
    const std::int32_t oldAttack = m_iAttackState;
    const std::int32_t oldMelee = m_iMeleeState;
    // The actions may set further states; those see these as the old ones.
    m_iMovementState = movement;
    m_iAttackState = attack;
    m_iMeleeState = melee;
    if (movement != oldMovement || attack != oldAttack || melee != oldMelee) {
        // The robot by its kind and network id, which are the same on every machine.
        const Robot& robot = GetRobot();
        std::fprintf(stderr, "Robots: \"%s %u\" suppressor movement \"%s\" attack \"%s\" melee \"%s\"\n",
                     robot.GetRobotTypeName().CStr(), static_cast<unsigned>(robot.GetNetworkId()),
                     GetMovementStateName(movement), GetAttackStateName(attack), GetMeleeStateName(melee));
    }
    // Movement goes first, because on the host its actions set the attack state. On a client one
    // word can carry changes in all three fields, and this order keeps the replay the same.
    if (movement != oldMovement)
        OnMovementStateChanged(movement, oldMovement);
    if (attack != oldAttack)
        OnAttackStateChanged(attack, oldAttack);
    if (melee != oldMelee)
        m_melee.OnStateChanged(melee, oldMelee, &GetSuppressorSettings().meleeEffect);
}

// Set-up and replication.

void RobotBehaviorSuppressor::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    // Without an owner or an online component there is nothing to register with, and the robot
    // runs with local values only.
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    online->RegisterVariableKind1(&m_fAimAngle, &robot, SuppressorAimAngleName(), false);
    online->RegisterVariableKind0WithInterval(&m_bTurretFacingForward, &robot, SuppressorFacingName(), false);
    online->RegisterVariableKind1(&m_fOverheatPercentage, &robot, SuppressorOverheatName(), false);
    // Seeds the fallbacks with the present values, so that even a bad first update has something
    // valid to return to.
    m_fLastGoodAimAngle = m_fAimAngle;
    m_fLastGoodOverheatPercentage = m_fOverheatPercentage;
}

void RobotBehaviorSuppressor::HandleEvent(const HString name)
{
    if (name == SuppressorAimAngleName()) {
        // The received value is already in the member when the event arrives, so the check repairs
        // it afterwards: a NaN angle is replaced by the last good one and counted as refused.
        RobotStateChecks::KeepLastGood(m_fAimAngle, m_fLastGoodAimAngle, std::isfinite(m_fAimAngle), m_uRefusedValues);
        return;
    }
    if (name == SuppressorOverheatName()) {
        RobotStateChecks::KeepLastGood(m_fOverheatPercentage, m_fLastGoodOverheatPercentage,
                                       RobotStateChecks::IsFraction(m_fOverheatPercentage), m_uRefusedValues);
        return;
    }
    // Either value of a bool is valid, so there is nothing to check; the event still ends here and
    // does not reach the base class.
    if (name == SuppressorFacingName())
        return;
    RobotBehavior::HandleEvent(name);
}

// Copies the tuning values out of the settings and resolves names to ids, so later changes to the
// copied settings have no effect until this runs again. It also turns the movement range into
// world coordinates, prepares the sounds and starts the engine sound.
void RobotBehaviorSuppressor::InitializeAnimationControlParameters()
{
    Robot& robot = GetRobot();
    for (std::uint32_t parameter = 0; parameter < ParameterCount; ++parameter)
        m_auParameterIds[parameter] = robot.GetControlParameterId(String(SuppressorParameterNames[parameter]));

    const SuppressorRobotSettings& settings = GetSuppressorSettings();
    m_fStationaryAimTime = settings.stationaryAimTime;
    m_fSpinupTime = settings.gunSpoolUpTime;
    m_fSpindownTime = settings.gunSpoolDownTime;
    m_fFireTime = settings.fireTime;
    RobotGunnery::ReadKick(settings, m_kick);
    RobotGunnery::ReadHeat(settings, robot.GetMaxHealth(), m_heat);
    // The setting is in degrees; UpdatePresentation works in radians per second.
    m_fMaxAimSpeed = settings.maxAimDelta * SuppressorDegreesToRadians;
    m_melee.chargeTime = settings.meleeChargeTime;
    m_melee.cooldownTime = settings.meleeCooldownTime;
    m_fStayAndRetargetWeight = settings.stayAndRetargetChance;
    m_fStayAndKeepTargetWeight = settings.stayAndKeepTargetChance;
    m_fMoveWeight = settings.moveChance;

    // Cleared first so that a repeated call cannot keep a bone from before. At -1
    // GetMuzzlePosition uses the weapon's fire position.
    m_iAimBone = -1;
    if (const AnimationComponent* const animation = SuppressorAnimationOf(robot.GetOwner())) {
        std::int32_t bone = -1;
        if (!settings.aimAngleBasisBoneName.IsEmpty() && animation->FindBoneIndex(settings.aimAngleBasisBoneName, bone))
            m_iAimBone = bone;
    }

    Vector2D range;
    GetMovementRange(range);
    const float x = GetObjectPosition().x;
    // The setting is relative to where the robot stands now. A range of -200 to 300 at x = 1000
    // becomes 800 to 1300, so a later call from another place would move the bounds.
    SetMovementBounds(Vector2D(range.x + x, range.y + x));

    m_bMeleeEnabled = settings.meleeEnabled;
    m_fChanceToPickRandomTarget = settings.chanceToPickRandomTarget;
    if (const SoundManager* const manager = SoundManager::GetInstance()) {
        // The order has to match the Sound enum, since the index picks the slot in m_aSounds.
        // Events that are not valid are skipped and leave their slot as it was.
        const SoundEventRef* const sounds[SoundCount] = {
            &settings.engineSound,          &settings.spinupSound,         &settings.stationaryAimSound,
            &settings.spindownSound,        &settings.meleeAttackSound,    &settings.meleeChargeSound,
            &settings.enterTurretModeSound, &settings.exitTurretModeSound, &settings.fireSound,
            &settings.barrelAimingSound,    &settings.turretRotationSound};
        for (std::uint32_t sound = 0; sound < SoundCount; ++sound) {
            if (sounds[sound]->IsValid())
                manager->PrepareSoundEvent(*sounds[sound], m_aSounds[sound]);
        }
    }
    m_sSpinupSustainParameter = settings.spinupSustainParameterName;

    StartSound(Sound_Engine);
    RobotGunnery::PublishOverheat(robot, m_heat, m_fOverheatPercentage);
}

void RobotBehaviorSuppressor::GetMovementRange(Vector2D& range) const
{
    range = GetSuppressorSettings().movementRangeFromSpawn;
}

// The owner's position is preferred, with the robot's own as the fallback. Bounds, arrival and
// steering all measure from this point, so they agree with each other.
Vector3D RobotBehaviorSuppressor::GetObjectPosition() const
{
    const Object* const owner = GetRobot().GetOwner();
    return owner ? owner->GetPosition() : GetRobot().GetPosition();
}

// The update.

void RobotBehaviorSuppressor::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    Robot& robot = GetRobot();
    if (IsHost())
        UpdateMovement();
    else
        SyncReplicatedState();
    if (robot.IsDead())
        return;
    // Returning here also skips UpdatePresentation, so the barrel pose and the sound positions
    // stay as they were while the control lasts. The setter takes effect on the host only.
    if (IsCampfireControlled()) {
        SetAttackState(Attack_Aim);
        return;
    }
    if (IsHost()) {
        UpdateAttack(dt);
        UpdateMelee(dt);
    }
    UpdatePresentation(dt);
}

void RobotBehaviorSuppressor::UpdateMovement()
{
    if (!IsHost())
        return;
    if (IsCampfireControlled()) {
        SetMovementState(Movement_Idle);
        return;
    }
    Robot& robot = GetRobot();
    switch (m_iMovementState) {
    case Movement_Spawned:
        // Spawned lasts until the robot touches ground, because ChooseMoveTarget refuses to pick a
        // spot in the air.
        if (robot.IsOnGround()) {
            ChooseMoveTarget();
            SetMovementState(Movement_MoveToPosition);
        }
        break;
    case Movement_Idle:
        if (robot.GetAggroTargetPlayer())
            SetMovementState(Movement_Turret);
        break;
    case Movement_MoveToPosition:
        // Only x counts, so a height difference cannot keep the robot walking. OnContact uses this
        // test too: it moves the target to the robot, the distance becomes 0 and the walk ends in
        // Turret.
        if (std::fabs(GetObjectPosition().x - m_vMoveTarget.x) < SuppressorArrivalDistance)
            SetMovementState(Movement_Turret);
        break;
    default:
        break;
    }
}

void RobotBehaviorSuppressor::ChooseMoveTarget()
{
    if (!IsHost() || !GetRobot().IsOnGround())
        return;
    const float low = m_vMovementRange.x;
    const float high = m_vMovementRange.y;
    const float mid = (low + high) * 0.5f;
    const float r = GlobalRandom::UniformRandomFloat32();
    Vector3D target = GetObjectPosition();
    // Picks from the half opposite the present target, so successive walks alternate. With bounds
    // 800 to 1300 the middle is 1050: a target at 1200 and r = 0.5 give 800 + 250 * 0.5 = 925, and
    // the next pick lies above 1050. A target exactly at the middle leads to the upper half.
    target.x = mid < m_vMoveTarget.x ? low + (mid - low) * r : mid + (high - mid) * r;
    SetAnchorPoint(target);
}

// One volley runs StationaryAim, Spinup, LongRange, Spindown and back to Aim, each phase ended by
// its own timer. Nothing here leaves Aim; the movement machine or DecideAfterVolley starts the
// next volley.
void RobotBehaviorSuppressor::UpdateAttack(const float dt)
{
    UpdateAim();
    // Heat falls in each state except LongRange, where Fire(dt) on the heat handles it instead.
    if (m_iAttackState != Attack_LongRange)
        m_heat.Cool(dt);
    switch (m_iAttackState) {
    case Attack_LongRange: {
        m_fFireTimer += dt;
        RobotGunnery::DealOverheatDamage(GetRobot(), m_heat.Fire(dt));
        // Overheat damage can kill the robot in the line above. Going on would fire a shot or
        // start Spindown after OnRobotDied has already reset the states.
        if (GetRobot().IsDead())
            return;
        // Asks for a shot on each tick until the fire time has passed. A tick that ends exactly on
        // the fire time still fires.
        if (m_fFireTimer <= m_fFireTime)
            Fire();
        else
            SetAttackState(Attack_Spindown);
        break;
    }
    case Attack_StationaryAim:
        if (RobotGunnery::AdvancePhase(m_fStationaryAimTimer, m_fStationaryAimTime, dt))
            SetAttackState(Attack_Spinup);
        break;
    case Attack_Spinup:
        if (RobotGunnery::AdvancePhase(m_fSpinupTimer, m_fSpinupTime, dt))
            SetAttackState(Attack_LongRange);
        break;
    case Attack_Spindown:
        if (RobotGunnery::AdvancePhase(m_fSpindownTimer, m_fSpindownTime, dt)) {
            // Aim is set before the decision, which may at once set StationaryAim for another
            // volley from the same spot.
            SetAttackState(Attack_Aim);
            DecideAfterVolley();
        }
        break;
    default:
        break;
    }
    m_heat.heat = std::max(m_heat.heat, 0.0f);
}

void RobotBehaviorSuppressor::UpdateAim()
{
    // From Spinup to the end of Spindown the angle is left alone. The volley therefore goes where
    // the player was when aiming ended, and the lift added by each shot is not overwritten.
    if (m_iAttackState != Attack_Aim && m_iAttackState != Attack_StationaryAim)
        return;
    const bool wasFacingForward = m_bTurretFacingForward;
    // The values without a target: sin(pi) is 0, which UpdatePresentation maps to 0.5, the middle
    // of the barrel's range.
    m_fAimAngle = SuppressorPi;
    m_bTurretFacingForward = true;
    Robot& robot = GetRobot();
    if (const PlayerCharacter* const target = robot.GetAggroTargetPlayer()) {
        m_fAimAngle = RobotGunnery::AngleBetween(GetMuzzlePosition(), target->GetPosition());
        // Angles from 90 to 270 degrees point toward negative x. A robot with facing 1 and a
        // target at 180 degrees has its turret turned backward; with the other facing the same
        // angle is forward.
        const bool behindFacing = m_fAimAngle >= 0.5f * SuppressorPi && m_fAimAngle <= 1.5f * SuppressorPi;
        m_bTurretFacingForward = robot.GetFacing() == 1 ? !behindFacing : behindFacing;
    }
    if (m_bTurretFacingForward != wasFacingForward)
        StartSound(Sound_TurretRotation);
}

Vector3D RobotBehaviorSuppressor::GetMuzzlePosition() const
{
    const Robot& robot = GetRobot();
    // The bone has priority over the weapon. If a bone was found but the animation component is
    // gone, the result is the robot's own position, not the weapon's fire position.
    if (m_iAimBone >= 0) {
        if (AnimationComponent* const animation = SuppressorAnimationOf(robot.GetOwner()))
            return animation->GetBoneWorldPosition(m_iAimBone);
    } else if (const Weapon* const weapon = robot.GetCurrentWeaponComponent()) {
        return weapon->GetFirePosition();
    }
    return robot.GetPosition();
}

void RobotBehaviorSuppressor::Fire()
{
    Robot& robot = GetRobot();
    Weapon* const weapon = robot.GetCurrentWeaponComponent();
    if (!weapon)
        return;
    // The angle has to be set before the shot. It includes the lift from earlier shots of this
    // volley.
    weapon->SetAimAngle(m_fAimAngle);
    robot.FireWeapon(2);
}

void RobotBehaviorSuppressor::OnWeaponFired(Weapon& weapon)
{
    (void)weapon;
    if (!IsHost())
        return;
    // Applied after a shot, so the first one leaves at the aimed angle and later ones climb. The
    // host alone changes the angle; clients receive it as a replicated variable.
    m_fAimAngle = RobotGunnery::LiftTowardVertical(m_fAimAngle, m_kick.Next());
}

void RobotBehaviorSuppressor::DecideAfterVolley()
{
    if (!IsHost())
        return;
    Robot& robot = GetRobot();
    const RobotGunnery::AfterVolley choice =
        RobotGunnery::ChooseAfterVolley(m_fStayAndRetargetWeight, m_fStayAndKeepTargetWeight, m_fMoveWeight);
    // This choice walks without clearing the target first, so the current player is still offered
    // to the new choice; Move below clears it beforehand.
    if (choice == RobotGunnery::AfterVolley::MoveUnweighted) {
        WantsAggroTarget();
        SetAttackState(Attack_Aim);
        SetMovementState(Movement_MoveToPosition);
        return;
    }
    if (choice != RobotGunnery::AfterVolley::Move) {
        if (choice == RobotGunnery::AfterVolley::StayAndRetarget)
            robot.SetAggroTarget(nullptr);
        WantsAggroTarget();
        if (robot.GetAggroTargetPlayer()) {
            // Set explicitly because the robot is usually in Turret already: setting Turret again
            // is no change, so its entry action, which would start the aiming, does not run.
            // Without this line the robot would stay in Aim.
            SetAttackState(Attack_StationaryAim);
            SetMovementState(Movement_Turret);
        } else {
            SetAttackState(Attack_Aim);
            SetMovementState(Movement_Idle);
        }
        return;
    }
    robot.SetAggroTarget(nullptr);
    WantsAggroTarget();
    SetAttackState(Attack_Aim);
    SetMovementState(Movement_MoveToPosition);
}

// Despite being const it changes the robot's target, and the result is true in each case, so
// callers here ignore it. On a client it only clears the target, because the host chooses.
bool RobotBehaviorSuppressor::WantsAggroTarget() const
{
    Robot& robot = GetRobot();
    if (!IsHost()) {
        robot.SetAggroTarget(nullptr);
        return true;
    }
    PlayerCharacter* const target =
        RobotGunnery::ChooseAggroTarget(robot, robot.GetAggroTargetPlayer(), m_fChanceToPickRandomTarget);
    robot.SetAggroTarget(target ? target->GetOwner() : nullptr);
    return true;
}

// Melee.

void RobotBehaviorSuppressor::UpdateMelee(const float dt)
{
    Robot& robot = GetRobot();
    // With melee off, a moving robot shoves players instead, once per charge time. The timer
    // pauses while the robot stands still and keeps what it has gathered. It borrows the charge
    // timer, which the melee machine does not use in this mode.
    if (!m_bMeleeEnabled) {
        if (SuppressorIsZero(robot.GetVelocity(), SuppressorEpsilon))
            return;
        m_melee.chargeTimer += dt;
        if (m_melee.chargeTimer >= m_melee.chargeTime) {
            m_melee.chargeTimer = 0.0f;
            Shove();
        }
        return;
    }
    const SuppressorRobotSettings& settings = GetSuppressorSettings();
    m_melee.Update(
        m_iMeleeState, dt, settings.meleeSettings, &settings.meleeEffect,
        [this](const std::int32_t state) { SetMeleeState(state); }, [this]() { MeleeBlow(); });
}

void RobotBehaviorSuppressor::MeleeBlow()
{
    Robot& robot = GetRobot();
    // Counted before the result is known, so a blow for which DealBlow returns false still adds
    // one.
    ++m_uBlows;
    const Vector3D centre = robot.GetPosition();
    std::uint32_t reached = 0;
    if (!GunnerMelee::DealBlow(robot, GetSuppressorSettings().meleeSettings, reached))
        return;
    std::fprintf(stderr, "Robots: \"%s %u\" suppressor blow at (%.1f, %.1f) reaches %u objects\n",
                 robot.GetRobotTypeName().CStr(), static_cast<unsigned>(robot.GetNetworkId()),
                 static_cast<double>(centre.x), static_cast<double>(centre.z), reached);
}

void RobotBehaviorSuppressor::Shove()
{
    Robot& robot = GetRobot();
    PhysXScene* const scene = GetPhysicsScene();
    if (!scene)
        return;
    const Vector3D& velocity = robot.GetVelocity();
    // The box grows with speed along each axis. A velocity of (100, 0, 0) gives half sizes of 110,
    // 20 and 20.
    const Vector3D halfExtents(std::max(std::fabs(velocity.x) * SuppressorShoveReach, SuppressorMinimumShoveHalfExtent),
                               std::max(std::fabs(velocity.y) * SuppressorShoveReach, SuppressorMinimumShoveHalfExtent),
                               std::max(std::fabs(velocity.z) * SuppressorShoveReach, SuppressorMinimumShoveHalfExtent));
    Vector<ObjectHandle, MemoryBudgets::Physics> handles;
    scene->OverlapBox(AABB::CreateFromCenterAndHalfExtents(robot.GetPosition(), halfExtents), SuppressorShoveMask, false,
                      &handles, nullptr);
    Vector<Player*, MemoryBudgets::Game> shoved;
    for (const ObjectHandle& handle : handles) {
        const Object* const object = handle.IsValid() ? handle.GetPtr() : nullptr;
        Player* const player = object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
        // The overlap may report one player more than once; the list makes sure that each is
        // pushed a single time per shove.
        if (!player || std::find(shoved.begin(), shoved.end(), player) != shoved.end())
            continue;
        shoved.PushBack(player);
        Vector3D push;
        GetContactKnockback(push, player->GetPosition());
        // A push that is practically zero is neither applied nor counted.
        if (!SuppressorIsZero(push, SuppressorEpsilon)) {
            player->ApplyDamageAcceleration(push);
            ++m_uShoves;
        }
    }
}

PhysXScene* RobotBehaviorSuppressor::GetPhysicsScene() const
{
    if (m_pPhysicsScene)
        return m_pPhysicsScene;
    return FindRobotPhysicsScene(GetRobot());
}

// Movement.

void RobotBehaviorSuppressor::OnContact(Object* const other, const char* const otherActorName,
                                        const char* const ownActorName, const std::uint32_t events,
                                        const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction)
{
    (void)otherActorName;
    (void)ownActorName;
    (void)events;
    (void)contactPoint;
    (void)friction;
    if (!IsHost() || !other)
        return;
    // Contacts with players, projectiles and other robots do not end a walk; only other objects,
    // such as level geometry, do.
    const Component* const game = other->GetGameComponent();
    if (dynamic_cast<const PlayerCharacter*>(game) || dynamic_cast<const Projectile*>(game) ||
        dynamic_cast<const Robot*>(game))
        return;
    Robot& robot = GetRobot();
    // The floor touches the robot all the time and must not count as an obstacle. A wall's normal
    // differs from the ground's by about 1 in x, far above the tolerance of 0.1.
    if (SuppressorIsZero(normal - robot.GetGroundNormal(), SuppressorGroundNormalTolerance))
        return;
    if (robot.IsOnGround())
        SetAnchorPoint(GetObjectPosition());
}

// Adds to the acceleration passed in, expressing each wanted velocity as the change needed within
// this step. In the air, without a hold or a pause, only gravity is added, so the robot keeps its
// horizontal speed.
void RobotBehaviorSuppressor::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    Robot& robot = GetRobot();
    const Vector3D& velocity = robot.GetVelocity();
    // A step of no time adds no term that reaches a velocity within it; the next real step does.
    const float inverseDt = GroundDrive::InverseStep(dt);
    const bool timed = std::isfinite(dt) && dt > SuppressorEpsilon;
    const std::uint32_t flags = GetFlags();
    // Campfire control stops the robot unless the movement flag is set too; with that flag the
    // normal walking code below goes on.
    const bool campfireHolds = (flags & CampfireControlled) != 0 && (flags & CampfireMovementControl) == 0;
    if (campfireHolds || IsCombatPaused()) {
        acceleration.x += -velocity.x * inverseDt;
    } else if (robot.IsOnGround()) {
        if (m_iMovementState == Movement_MoveToPosition) {
            // The velocity that would reach the target in exactly one step, then capped. With 50
            // units to go and a step of 0.02 that is 2500; a limit of 300 cuts it to 300, and from
            // rest the added acceleration is 300 / 0.02 = 15000. Close to the target the cap no
            // longer applies, so the robot does not overshoot.
            Vector3D desired((m_vMoveTarget.x - GetObjectPosition().x) * inverseDt, 0.0f, 0.0f);
            // Without settings the limit is 0, so the wanted velocity becomes zero and the robot
            // stands.
            const float limit = robot.GetTimeScale() * (robot.GetSettings() ? robot.GetSettings()->maxAggroSpeed : 0.0f);
            if (desired.LengthSquared() > limit * limit) {
                if (desired.Normalize(SuppressorNormalizeThreshold))
                    desired = desired * limit;
            }
            if (timed)
                acceleration.x += (desired.x - velocity.x) * inverseDt;
        } else {
            acceleration += GroundDrive::BrakeAlongGround(robot.GetGroundNormal(), velocity.x, inverseDt);
        }
    }
    if (m_pGroundRobot)
        acceleration += m_pGroundRobot->GetGravity();
    const Vector3D facing(robot.GetFacing() == 1 ? 1.0f : -1.0f, 0.0f, 0.0f);
    // Standing still gives 0 and counts as moving forward.
    SetParameter(Param_MovingForward, velocity.Dot(facing) >= 0.0f);
}

// Presentation.

void RobotBehaviorSuppressor::UpdatePresentation(const float dt)
{
    // Maps the height of the aim to 0..1: straight up (pi/2) gives 1, level gives 0.5, straight
    // down gives 0. Left and right give the same value; the TurretFacingForward parameter tells
    // them apart.
    const float target = std::sin(m_fAimAngle) * 0.5f + 0.5f;
    // Half a turn covers the whole 0..1 range, hence the division by pi. At 90 degrees per second
    // and a step of 0.1 the value moves by at most 0.05.
    const float step = m_fMaxAimSpeed / SuppressorPi * dt;
    // Tested before the value moves, so the sound stops on the tick after the barrel arrives. The
    // flag keeps a running sound from being restarted on each tick.
    if (std::fabs(m_fAimValue - target) < SuppressorAimSettledDistance) {
        if (m_bBarrelAimingSoundOn)
            StopSound(Sound_BarrelAiming);
        m_bBarrelAimingSoundOn = false;
    } else {
        if (!m_bBarrelAimingSoundOn)
            StartSound(Sound_BarrelAiming);
        m_bBarrelAimingSoundOn = true;
    }
    // A target that is not finite leaves the barrel where it is, because a NaN stored here would
    // carry over into all later values.
    if (std::isfinite(target))
        m_fAimValue = std::clamp(target, m_fAimValue - step, m_fAimValue + step);
    if (m_pGroundRobot)
        m_pGroundRobot->SetAimAngle(m_fAimValue);
    SetParameter(Param_TurretFacingForward, m_bTurretFacingForward);

    const Vector3D position = GetObjectPosition();
    const Vector3D velocity = GetRobot().GetVelocity();
    // The sounds follow the robot, so their position and velocity are refreshed on each tick,
    // including the ones not playing.
    for (SoundEvent& sound : m_aSounds)
        sound.Set3DAttributes(position, velocity);

    RobotGunnery::PublishOverheat(GetRobot(), m_heat, m_fOverheatPercentage);
}

void RobotBehaviorSuppressor::SetParameter(const Parameter parameter, const bool value)
{
    GetRobot().SetControlParameterBool(m_auParameterIds[parameter], value);
}

void RobotBehaviorSuppressor::StartSound(const Sound sound)
{
    StartSoundAtRobot(m_aSounds[sound], GetRobot());
}

void RobotBehaviorSuppressor::StopSound(const Sound sound)
{
    m_aSounds[sound].Stop(false);
}

void RobotBehaviorSuppressor::ReleaseSpinupSound()
{
    Kestrum::StopSpinupSound(m_aSounds[Sound_Spinup], m_sSpinupSustainParameter);
}

// Shared by the end of a volley and by death, so it may run when nothing is playing. It also stops
// the stationary aiming sound.
void RobotBehaviorSuppressor::StopFiringEffects()
{
    const SuppressorRobotSettings& settings = GetSuppressorSettings();
    Robot& robot = GetRobot();
    if (settings.fallingPartsEffect.IsValid())
        robot.StopObjectEffect(settings.fallingPartsEffect);
    if (settings.shellCasingsEffect.IsValid())
        robot.StopObjectEffect(settings.shellCasingsEffect);
    StopSound(Sound_StationaryAim);
    StopSound(Sound_Fire);
    // A gun that fires as a stream keeps its stream effects until told the volley is over.
    if (Weapon* const weapon = robot.GetCurrentWeaponComponent()) {
        if (weapon->AreContinuousEffectsActive())
            weapon->StopFiring();
    }
}

// Transition actions: the new state's first, then the old one's.

void RobotBehaviorSuppressor::OnMovementStateChanged(const std::int32_t state, const std::int32_t old)
{
    if (state == Movement_MoveToPosition) {
        if (IsHost()) {
            ChooseMoveTarget();
            WantsAggroTarget();
            SetAttackState(Attack_Aim);
        }
    } else if (state == Movement_Turret) {
        if (IsHost()) {
            WantsAggroTarget();
            SetAttackState(Attack_StationaryAim);
        }
        StartSound(Sound_EnterTurretMode);
        SetParameter(Param_TurretMode, true);
    }
    // Leaving Turret is handled apart from the new state, so the exit sound and the parameter
    // reset happen whether the robot goes to Idle or starts walking.
    if (old == Movement_Turret) {
        StartSound(Sound_ExitTurretMode);
        SetParameter(Param_TurretMode, false);
    }
}

// The timers are reset on entry, so a phase cut short starts from zero next time. Clients reset
// them too, but only the host's UpdateAttack advances them.
void RobotBehaviorSuppressor::OnAttackStateChanged(const std::int32_t state, const std::int32_t old)
{
    switch (state) {
    case Attack_LongRange: {
        SetParameter(Param_SpinningUp, false);
        if (IsHost()) {
            if (Weapon* const weapon = GetRobot().GetCurrentWeaponComponent())
                weapon->SetAmmo(weapon->GetMaxAmmo());
        }
        const SuppressorRobotSettings& settings = GetSuppressorSettings();
        if (EffectService* const effects = GameServices::Effects()) {
            if (settings.fallingPartsEffect.IsValid())
                effects->StartEffectOnObject(settings.fallingPartsEffect, GetRobot().GetOwner(), 0);
            if (settings.shellCasingsEffect.IsValid())
                effects->StartEffectOnObject(settings.shellCasingsEffect, GetRobot().GetOwner(), 0);
        }
        StartSound(Sound_Fire);
        m_fFireTimer = 0.0f;
        // Starts the kick afresh, so the lift of the previous volley does not carry over.
        m_kick.BeginVolley();
        SetParameter(Param_Firing, true);
        break;
    }
    case Attack_StationaryAim:
        m_fStationaryAimTimer = 0.0f;
        StartSound(Sound_StationaryAim);
        break;
    case Attack_Spinup:
        m_fSpinupTimer = 0.0f;
        StartSound(Sound_Spinup);
        SetParameter(Param_SpinningUp, true);
        break;
    case Attack_Spindown:
        m_fSpindownTimer = 0.0f;
        StartSound(Sound_Spindown);
        SetParameter(Param_SpinningDown, true);
        // The spin-up sound is kept through the volley and released here; leaving Spinup below
        // resets only the animation parameter.
        ReleaseSpinupSound();
        break;
    default:
        break;
    }
    switch (old) {
    case Attack_LongRange:
        StopFiringEffects();
        SetParameter(Param_Firing, false);
        break;
    case Attack_StationaryAim:
        StopSound(Sound_StationaryAim);
        break;
    case Attack_Spinup:
        SetParameter(Param_SpinningUp, false);
        break;
    case Attack_Spindown:
        StopSound(Sound_Spindown);
        SetParameter(Param_SpinningDown, false);
        break;
    default:
        break;
    }
}

// The end.

void RobotBehaviorSuppressor::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    SetMovementState(Movement_Idle);
    SetAttackState(Attack_Aim);
    SetMeleeState(Melee_None);
    StopEffects();
    m_melee.StopPresentation();
    StopFiringEffects();
    SetParameter(Param_SpinningUp, false);
    StopSound(Sound_Spindown);
    SetParameter(Param_SpinningDown, false);
}

void RobotBehaviorSuppressor::StopEffects()
{
    RobotBehavior::StopEffects();
    StopSound(Sound_Engine);
    ReleaseSpinupSound();
    // Together with the engine and spin-up sounds above this covers each entry of the Sound enum.
    // A new sound has to be added here or it would play on after death.
    for (const Sound sound : {Sound_StationaryAim, Sound_Spindown, Sound_MeleeAttack, Sound_MeleeCharge,
                              Sound_EnterTurretMode, Sound_ExitTurretMode, Sound_Fire, Sound_BarrelAiming,
                              Sound_TurretRotation})
        StopSound(sound);
    // UpdatePresentation trusts this flag; left true, it would take the stopped sound for a
    // running one and not start it again.
    m_bBarrelAimingSoundOn = false;
}

} // namespace Kestrum
