/*
 * Runs a gunner robot that walks to a spot, aims several guns, fires a volley and then decides
 * whether to stay or move on. One state word packs four machines: movement, attack, melee and a
 * launcher's spawn state. The host advances them, while clients repair the replicated word and
 * replay its changes. Both meet in OnStateChanged, which compares the new word with the previous
 * one and runs the actions of the fields that differ. Tick settles movement or the replicated word
 * first, then attack, then the launcher. InitializeAnimationControlParameters has to run before
 * parameters and sounds are of use.
 */
#include "game/ai/RobotBehaviorSixPack.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "engine/sound/SoundManager.h"
#include "game/ai/GroundDrive.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotKindSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr float SixPackEpsilon = RobotGunnery::Epsilon;
constexpr float SixPackTwoPi = 6.2831855f;
// Measured along X alone: with a target at X 925, a robot at 916 has arrived (9 is below 10),
// while one at 915 has not.
constexpr float SixPackArrivedDistance = 10.0f;
constexpr float SixPackAimSettledTolerance = 0.01f;
// No host sends an aim angle past a turn either way (allowed angles may sit just below 0).
constexpr float SixPackMaxReplicatedAngle = 2.0f * SixPackTwoPi;

// Melee values pass between the state word and m_melee without conversion, in UpdateMelee and
// OnStateChanged, so the two enumerations must keep equal numbers.
static_assert(RobotBehaviorSixPack::MeleeNone == std::int32_t(GunnerMelee::None) &&
                  RobotBehaviorSixPack::MeleeCharge == std::int32_t(GunnerMelee::Charge) &&
                  RobotBehaviorSixPack::MeleeAttack == std::int32_t(GunnerMelee::Attack) &&
                  RobotBehaviorSixPack::MeleeCooldown == std::int32_t(GunnerMelee::Cooldown),
              "the melee field holds the shared melee machine's states");

// The field value is the index here and in the two tables below, so their order has to follow the
// state enumerators.
const char* const SixPackMovementStateNames[] = {"Spawned", "Intro", "Idle", "Move To Position", "Turret", "Carried"};
const char* const SixPackAttackStateNames[] = {"Aim",
                                               "Long Range",
                                               "Long Range Stationary Aim",
                                               "Long Range Spinup",
                                               "Long Range Spindown",
                                               "Overheat"};
const char* const SixPackMeleeStateNames[] = {"Melee None", "Melee Charge", "Melee Attack", "Melee Cooldown"};

// Paired by index with the Parameter enumerators when the ids are looked up. The array has a fixed
// size, so a name dropped from the end would still compile and leave a null pointer in the last
// slot.
const char* const SixPackParameterNames[RobotBehaviorSixPack::ParamCount] = {
    "TurretFacingForward", "MovingForward", "Firing",    "SpinningUp",  "SpinningDown",
    "Overheating",         "MeleeCharging", "MeleeAttack", "SpawnLeft", "SpawnRight",
    "Intro",               "WeaponCount",   "SpawnProcessBegin"};

// Built once, on the first call, and returned by reference. The index is not checked here, so
// callers must stay below MaxWeapons.
const HString& SixPackAimAngleName(const std::uint32_t weapon)
{
    static const HString names[RobotBehaviorSixPack::MaxWeapons] = {
        HString("AngleToAggroTarget_0"), HString("AngleToAggroTarget_1"), HString("AngleToAggroTarget_2"),
        HString("AngleToAggroTarget_3"), HString("AngleToAggroTarget_4"), HString("AngleToAggroTarget_5")};
    return names[weapon];
}

// Registration and HandleEvent both take the name from this function, as they do with the ones
// below, so the two sides cannot drift apart.
const HString& SixPackTurretFacingName()
{
    static const HString name("TurretFacingForward");
    return name;
}

const HString& SixPackOverheatName()
{
    static const HString name("OverheatPercentage");
    return name;
}

const HString& SixPackTargetPositionName()
{
    static const HString name("TargetPosition");
    return name;
}

// The two ends of the range replicate as separate floats under separate names, so each one can
// arrive without the other.
const HString& SixPackTargetRangeXName()
{
    static const HString name("TargetPositionRange.X");
    return name;
}

const HString& SixPackTargetRangeYName()
{
    static const HString name("TargetPositionRange.Y");
    return name;
}

// Null when the robot has no owner object. The cast is unchecked and relies on the getter handing
// back this component type, as does the animation one below.
OnlineComponent* SixPackOnlineOf(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    return owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

AnimationComponent* SixPackAnimationOf(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

// Walking, arrival and the movement bounds are measured from the owner object, with the robot's
// own position as the fallback. Target choice uses the robot's position instead.
Vector3D SixPackObjectPosition(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    return owner ? owner->GetPosition() : robot.GetPosition();
}

bool SixPackIsLivingPlayer(const PlayerCharacter* const player)
{
    return player && !player->IsDead();
}

} // namespace

// The robot may be of another kind than GroundRobot, in which case m_pGroundRobot is null, so each
// use of it checks first. The id arrays hold 0xFFFF until InitializeAnimationControlParameters
// looks the real ids up.
RobotBehaviorSixPack::RobotBehaviorSixPack(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_SixPack)
    , m_pGroundRobot(dynamic_cast<GroundRobot*>(&robot))
    , m_launcher(*this)
    , m_melee(robot, m_aSounds[Sound_MeleeCharge], m_aSounds[Sound_MeleeAttack], m_auParameterIds[Param_MeleeCharging],
              m_auParameterIds[Param_MeleeAttack])
{
    std::fill(std::begin(m_auParameterIds), std::end(m_auParameterIds), std::uint16_t(0xFFFF));
    std::fill(std::begin(m_auAimParameterIds), std::end(m_auAimParameterIds), std::uint16_t(0xFFFF));
    std::fill(std::begin(m_auFireRequestIds), std::end(m_auFireRequestIds), std::uint16_t(0xFFFF));
    std::fill(std::begin(m_auFireNodeIds), std::end(m_auFireNodeIds), std::uint16_t(0xFFFF));
    // A word of 0 puts the four machines at their first states: Spawned, Aim, MeleeNone and the
    // launcher's own zero state. Inside a constructor the virtual call resolves to this class's
    // SetState.
    if (IsHost())
        SetState(0);
}

RobotBehaviorSixPack::~RobotBehaviorSixPack() = default;

const char* RobotBehaviorSixPack::GetMovementStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(SixPackMovementStateNames, state, "Unknown Movement State");
}

const char* RobotBehaviorSixPack::GetAttackStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(SixPackAttackStateNames, state, "Unknown Attack State");
}

const char* RobotBehaviorSixPack::GetMeleeStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(SixPackMeleeStateNames, state, "Unknown Melee State");
}

// Judges the four fields one by one, so one bad field does not cost the good ones. A word with a
// valid movement and an attack value past the table keeps its movement and takes the attack from
// lastGood. The result is built up from 0 rather than from the received word. lastGood must itself
// be valid, since its fields are not checked.
std::int32_t RobotBehaviorSixPack::SanitizeWord(const std::int32_t word, const std::int32_t lastGood)
{
    const std::int32_t movement = MovementOf(word) < MovementStateCount ? MovementOf(word) : MovementOf(lastGood);
    const std::int32_t attack = AttackOf(word) < AttackStateCount ? AttackOf(word) : AttackOf(lastGood);
    const std::int32_t melee = MeleeOf(word) < MeleeStateCount ? MeleeOf(word) : MeleeOf(lastGood);
    const std::int32_t spawn = SpawnOf(word) < SixPackLauncher::StateCount ? SpawnOf(word) : SpawnOf(lastGood);
    return WithSpawn(WithMelee(WithAttack(WithMovement(0, movement), attack), melee), spawn);
}

// Points into the robot's own settings record, and is null when the robot has none. Callers test
// it before reading.
const SixPackRobotSettings* RobotBehaviorSixPack::GetSixPackSettings() const
{
    const RobotSettings* const settings = GetRobot().GetSettings();
    return settings ? &settings->sixPack : nullptr;
}

// Capped because the per-gun arrays have MaxWeapons entries: a robot with eight guns and a cap of
// six has its first six handled here.
std::uint32_t RobotBehaviorSixPack::GetWeaponCount() const
{
    return std::min<std::uint32_t>(GetRobot().GetWeaponCount(), MaxWeapons);
}

// Resolves the stored handle anew on each call. A target that has gone, is not a player character
// or has died reads as null, so a gun loses a dead target without its handle being cleared.
PlayerCharacter* RobotBehaviorSixPack::GetWeaponTarget(const std::uint32_t weapon) const
{
    if (weapon >= MaxWeapons)
        return nullptr;
    Object* const object = m_ahWeaponTargets[weapon].GetPtr();
    auto* const player = object ? dynamic_cast<PlayerCharacter*>(object->GetGameComponent()) : nullptr;
    return SixPackIsLivingPlayer(player) ? player : nullptr;
}

bool RobotBehaviorSixPack::HasAnyWeaponTarget() const
{
    for (std::uint32_t weapon = 0; weapon < GetWeaponCount(); ++weapon) {
        if (GetWeaponTarget(weapon))
            return true;
    }
    return false;
}

void RobotBehaviorSixPack::GetMovementRange(Vector2D& range) const
{
    const SixPackRobotSettings* const settings = GetSixPackSettings();
    range = settings ? settings->movementRangeFromSpawn : Vector2D();
}

// Replication.

void RobotBehaviorSixPack::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    OnlineComponent* const online = SixPackOnlineOf(robot);
    // Without an online component nothing is registered, and the last good copies below are not
    // taken either.
    if (!online)
        return;
    for (std::uint32_t weapon = 0; weapon < MaxWeapons; ++weapon)
        online->RegisterVariableKind1(&m_afAimAngles[weapon], &robot, SixPackAimAngleName(weapon), false);
    online->RegisterVariableKind0WithInterval(&m_bTurretFacingForward, &robot, SixPackTurretFacingName(), false);
    online->RegisterVariableKind1(&m_fOverheatPercentage, &robot, SixPackOverheatName(), true);
    online->RegisterVariableKind6(&m_vTargetPosition, &robot, SixPackTargetPositionName(), false);
    online->RegisterVariableKind1(&m_vTargetPositionRange.x, &robot, SixPackTargetRangeXName(), false);
    online->RegisterVariableKind1(&m_vTargetPositionRange.y, &robot, SixPackTargetRangeYName(), false);
    // Seeds the fallbacks with the values held at registration, so that a bad first update has
    // something to return to.
    m_iLastGoodWord = GetState();
    std::copy(std::begin(m_afAimAngles), std::end(m_afAimAngles), std::begin(m_afLastGoodAimAngles));
    m_fLastGoodOverheatPercentage = m_fOverheatPercentage;
    m_vLastGoodTargetPosition = m_vTargetPosition;
    m_vLastGoodTargetPositionRange = m_vTargetPositionRange;
}

void RobotBehaviorSixPack::HandleEvent(const HString name)
{
    // The value has already been written into its member when this runs, so the checks work in
    // place and put the last good value back when it fails. The state word has its own repair in
    // SyncReplicatedState.
    if (name == GetStateVariableName()) {
        SyncReplicatedState();
        return;
    }
    for (std::uint32_t weapon = 0; weapon < MaxWeapons; ++weapon) {
        if (name != SixPackAimAngleName(weapon))
            continue;
        float& angle = m_afAimAngles[weapon];
        // The bound is 2 x 6.2831855, about 12.57 radians. An angle of 7 is accepted, while 13 is
        // refused, counted and replaced by this gun's last good angle.
        RobotStateChecks::KeepLastGood(angle, m_afLastGoodAimAngles[weapon],
                                       RobotStateChecks::IsWithin(angle, SixPackMaxReplicatedAngle), m_uRefusedValues);
        return;
    }
    if (name == SixPackOverheatName()) {
        RobotStateChecks::KeepLastGood(m_fOverheatPercentage, m_fLastGoodOverheatPercentage,
                                       RobotStateChecks::IsFraction(m_fOverheatPercentage), m_uRefusedValues);
        return;
    }
    if (name == SixPackTargetPositionName()) {
        RobotStateChecks::KeepLastGood(m_vTargetPosition, m_vLastGoodTargetPosition, m_vTargetPosition.IsFinite(),
                                       m_uRefusedValues);
        return;
    }
    if (name == SixPackTargetRangeXName() || name == SixPackTargetRangeYName()) {
        // Whichever end arrived, the pair is checked and restored together, so a refused X also
        // returns Y to its last good value and the range stays a matching pair.
        RobotStateChecks::KeepLastGood(m_vTargetPositionRange, m_vLastGoodTargetPositionRange,
                                       std::isfinite(m_vTargetPositionRange.x) && std::isfinite(m_vTargetPositionRange.y),
                                       m_uRefusedValues);
        return;
    }
    // Names not matched above go to the base class. TurretFacingForward is among them, as a bool
    // has no range to check.
    RobotBehavior::HandleEvent(name);
}

// Set-up.

void RobotBehaviorSixPack::InitializeAnimationControlParameters()
{
    Robot& robot = GetRobot();
    // The ids have to be found before the SetBool calls further down, which index this array.
    for (std::uint32_t parameter = 0; parameter < ParamCount; ++parameter)
        m_auParameterIds[parameter] = robot.GetControlParameterId(String(SixPackParameterNames[parameter]));
    const SixPackRobotSettings* const settings = GetSixPackSettings();
    const RobotSettings* const robotSettings = robot.GetSettings();
    if (settings) {
        for (std::uint32_t weapon = 0; weapon < MaxWeapons; ++weapon) {
            String name;
            // The gun's index is appended to the base name from the settings: a base of "Aim"
            // would give "Aim0" for the first gun and "Aim5" for the sixth.
            name.Printf("%s%u", settings->aimAngleAnimParamBase.CStr(), weapon);
            m_auAimParameterIds[weapon] = robot.GetControlParameterId(name);
            name.Printf("%s%u", settings->animRequestOnFireParamBase.CStr(), weapon);
            m_auFireRequestIds[weapon] = robot.GetAnimationRequestId(name);
        }
        // The list of node names may be shorter than the gun count. Guns past its end keep the
        // 0xFFFF set in the constructor.
        const std::uint32_t nodes = std::min<std::uint32_t>(settings->animRequestOnFireStateNames.GetSize(), MaxWeapons);
        for (std::uint32_t weapon = 0; weapon < nodes; ++weapon)
            m_auFireNodeIds[weapon] = robot.GetAnimationNodeId(settings->animRequestOnFireStateNames[weapon]);
    }
    m_launcher.InitializeAnimationControlParameters();

    SetBool(Param_Intro, false);
    SetBool(Param_SpawnLeft, false);
    SetBool(Param_SpawnRight, false);
    if (m_pGroundRobot)
        m_pGroundRobot->SetAttacking(false);

    // The tuning is copied into members here, so the timers and weights used during play do not
    // follow later changes to the settings record.
    if (settings) {
        m_fStationaryAimTime = settings->stationaryAimTime;
        m_fSpinupTime = settings->gunSpoolUpTime;
        m_fSpindownTime = settings->gunSpoolDownTime;
        m_fFireTime = settings->fireTime;
        RobotGunnery::ReadKick(*settings, m_kick);
        RobotGunnery::ReadHeat(*settings, robot.GetMaxHealth(), m_heat);
        m_melee.chargeTime = settings->meleeChargeTime;
        m_melee.cooldownTime = settings->meleeCooldownTime;
        m_fStayAndRetargetWeight = settings->stayAndRetargetChance;
        m_fStayAndKeepTargetWeight = settings->stayAndKeepTargetChance;
        m_fMoveWeight = settings->moveChance;
        m_vMovementRangeFromSpawn = settings->movementRangeFromSpawn;
        // The per-gun lists may be shorter than MaxWeapons. A gun without an entry gets an aim
        // speed of 0, no allowed angles and no mirroring.
        for (std::uint32_t weapon = 0; weapon < MaxWeapons; ++weapon) {
            // Stored in radians by the settings record already.
            m_afMaxAimSpeeds[weapon] = weapon < settings->maxAimDelta.GetSize() ? settings->maxAimDelta[weapon] : 0.0f;
            // Emptied first, so that a gun without an entry does not keep angles from an earlier
            // call.
            m_aAllowedAngles[weapon].Clear();
            if (weapon < settings->aimAngleLimits.GetSize())
                m_aAllowedAngles[weapon] = settings->aimAngleLimits[weapon];
            m_abMirror[weapon] = weapon < settings->mirrorAnimAimAngle.GetSize() && settings->mirrorAnimAimAngle[weapon];
        }
    }
    if (robotSettings) {
        // A gun without a firing pattern gets a default one, so UpdateAim and IsWeaponLive can
        // read the array for each gun without checking.
        for (std::uint32_t weapon = 0; weapon < MaxWeapons; ++weapon)
            m_aFiringSettings[weapon] = weapon < robotSettings->firingPatterns.GetSize()
                                            ? robotSettings->firingPatterns[weapon]
                                            : RobotFiringSettings();
        m_fMaxAggroSpeed = robotSettings->maxAggroSpeed;
    }

    if (AnimationComponent* const animation = SixPackAnimationOf(robot); animation && settings) {
        const std::uint32_t bones = std::min<std::uint32_t>(settings->aimAngleBasisBoneNames.GetSize(), MaxWeapons);
        for (std::uint32_t weapon = 0; weapon < bones; ++weapon) {
            std::int32_t bone = -1;
            // A bone that is not found is stored as -1, which GetMuzzle takes as the sign to use
            // the weapon's own fire position.
            m_aiAimBones[weapon] = animation->FindBoneIndex(settings->aimAngleBasisBoneNames[weapon], bone) ? bone : -1;
        }
    }

    const float x = SixPackObjectPosition(robot).x;
    // The settings give the range relative to the spawn point, and here it becomes world X. With a
    // range of -200 to 300 and the robot at 1000, the bounds are 800 and 1300.
    SetMovementBounds(Vector2D(m_vMovementRangeFromSpawn.x + x, m_vMovementRangeFromSpawn.y + x));

    if (settings) {
        m_bMeleeEnabled = settings->meleeEnabled;
        if (const SoundManager* const manager = SoundManager::GetInstance()) {
            // Matched by position with the Sound enumerators, since the loop index is used for
            // both arrays. A new sound has to be added at the same place in each.
            const SoundEventRef* const sounds[SoundCount] = {
                &settings->engineSound,          &settings->spinupSound,          &settings->stationaryAimSound,
                &settings->spindownSound,        &settings->meleeAttackSound,     &settings->meleeChargeSound,
                &settings->enterTurretModeSound, &settings->exitTurretModeSound,  &settings->fireSound,
                &settings->barrelAimingSound,    &settings->turretRotationSound,  &settings->robotSpawnSound,
                &settings->enterSpawnStateSound, &settings->leaveSpawnStateSound, &settings->introSound};
            for (std::uint32_t sound = 0; sound < SoundCount; ++sound) {
                if (sounds[sound]->IsValid())
                    manager->PrepareSoundEvent(*sounds[sound], m_aSounds[sound]);
            }
        }
        m_spinupSustainParameter = settings->spinupSustainParameterName;
        m_fChanceToPickRandomTarget = settings->chanceToPickRandomTarget;
        m_fIntroDuration = settings->introDuration;
    }
    // Touching a player costs the robot's minimum explosion damage. It is read once here and dealt
    // by ApplyContactKnockback.
    m_fContactDamage = robot.GetExplosionDamageMin();
    // Has to follow the loop above, which prepares the event that this starts.
    StartSound(Sound_Engine);
    PublishOverheat();
}

// The update.

void RobotBehaviorSixPack::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    // A client takes over the replicated word before UpdateAttack, so its presentation works from
    // this tick's states. The launcher comes last: a spawn state it enters during its own update
    // holds the guns from the next tick on.
    if (IsHost())
        UpdateMovement(dt);
    else
        SyncReplicatedState();
    UpdateAttack(dt);
    m_launcher.Update(dt);
    m_launcher.UpdateSoundPositions();
}

void RobotBehaviorSixPack::UpdateMovement(const float dt)
{
    Robot& robot = GetRobot();
    // Under campfire control the movement machine is parked in Idle, and the early return keeps a
    // gun target from sending it to Turret.
    if (IsCampfireControlled()) {
        if (GetMovementState() != Idle)
            SetMovementState(Idle);
        return;
    }
    switch (GetMovementState()) {
    case Spawned:
        // Waits for the landing, since ChooseTargetPosition does nothing in the air. The goal is
        // needed already in Intro, because ComputeVelocity walks toward it in that state too.
        if (robot.IsOnGround()) {
            ChooseTargetPosition();
            SetMovementState(Intro);
        }
        break;
    case Intro:
        m_fIntroTimer += dt;
        if (m_fIntroTimer >= m_fIntroDuration)
            SetMovementState(MoveToPosition);
        break;
    case Idle:
        // Entering Turret picks the targets afresh and starts the stationary aim, so finding one
        // living target is enough to begin a new round.
        if (HasAnyWeaponTarget())
            SetMovementState(Turret);
        break;
    case MoveToPosition:
        if (std::fabs(SixPackObjectPosition(robot).x - m_vTargetPosition.x) < SixPackArrivedDistance)
            SetMovementState(Turret);
        break;
    // Turret and Carried are not left from here. DecideAfterVolley ends a stay in Turret, and
    // SetCarriedBy ends the carrying.
    default:
        break;
    }
}

void RobotBehaviorSixPack::ChooseTargetPosition()
{
    Robot& robot = GetRobot();
    // In the air the old goal stands.
    if (!robot.IsOnGround())
        return;
    const float low = m_vTargetPositionRange.x;
    const float high = m_vTargetPositionRange.y;
    const float mid = (low + high) * 0.5f;
    const float r = GlobalRandom::UniformRandomFloat32();
    Vector3D target = SixPackObjectPosition(robot);
    // Picks from the half of the range that the old goal was not in, so the robot tends to cross
    // over between volleys. With bounds 800 and 1300 the middle is 1050: an old goal of 1200 gives
    // a point between 800 and 1050, 925 for r = 0.5. A goal exactly on the middle counts as the
    // left half and sends it right.
    target.x = mid < m_vTargetPosition.x ? Lerp(low, mid, r) : Lerp(mid, high, r);
    SetAnchorPoint(target);
}

void RobotBehaviorSixPack::UpdateAttack(const float dt)
{
    Robot& robot = GetRobot();
    // A dead robot gets no further aiming, melee, sound placement or overheat updates. OnRobotDied
    // has the shutting down to do.
    if (robot.IsDead())
        return;
    // The host drops to Aim, which ends a running volley through the exit actions. The return
    // skips the presentation below on host and client alike.
    if (IsCampfireControlled()) {
        if (IsHost() && GetAttackState() != Aim)
            SetAttackState(Aim);
        return;
    }
    const std::int32_t movement = GetMovementState();
    // During Intro and Carried the whole gun and melee sequence stands still, timers and cooling
    // included, while the presentation further down still runs.
    if (IsHost() && movement != Intro && movement != Carried) {
        // Comes before the attack step, so that a volley fires at angles worked out in this tick.
        UpdateAim();
        // While the launcher holds the guns, the attack is forced back to the stationary aim and
        // its timer is zeroed on each tick. Once released, the guns therefore wait the full aim
        // time again before spinning up.
        if (SixPackLauncher::HoldsGuns(GetSpawnState())) {
            if (GetAttackState() != LongRangeStationaryAim)
                SetAttackState(LongRangeStationaryAim);
            m_fStationaryAimTimer = 0.0f;
        }
        // The guns cool in each state but LongRange, where UpdateVolley adds heat instead.
        if (GetAttackState() != LongRange)
            m_heat.Cool(dt);
        // The cycle runs stationary aim, spin-up, volley, spin-down, then Aim. Aim has no timer
        // and no case here: it is left when DecideAfterVolley, the entry into Turret or a launcher
        // hold sets the stationary aim.
        switch (GetAttackState()) {
        case LongRangeStationaryAim:
            if (RobotGunnery::AdvancePhase(m_fStationaryAimTimer, m_fStationaryAimTime, dt))
                SetAttackState(LongRangeSpinup);
            break;
        case LongRangeSpinup:
            if (RobotGunnery::AdvancePhase(m_fSpinupTimer, m_fSpinupTime, dt))
                SetAttackState(LongRange);
            break;
        case LongRange:
            UpdateVolley(dt);
            break;
        case LongRangeSpindown:
            if (RobotGunnery::AdvancePhase(m_fSpindownTimer, m_fSpindownTime, dt)) {
                // Aim is entered first, so the spin-down's sound and flag are already off when
                // DecideAfterVolley picks what follows.
                SetAttackState(Aim);
                DecideAfterVolley();
            }
            break;
        default:
            break;
        }
        m_heat.heat = std::max(m_heat.heat, 0.0f);
        UpdateMelee(dt);
    }
    if (m_pGroundRobot) {
        // The aggro flag depends on a living player within the aggro radius of the robot itself,
        // not on the guns' targets. It is worked out on clients too, where no gun has a target.
        const PlayerCharacter* const near =
            FindNearestLivingPlayer(robot.GetPosition(), robot.GetAggroRadius(), nullptr);
        m_pGroundRobot->SetAggro(near != nullptr);
    }
    UpdatePresentation(dt);
    const Vector3D position = SixPackObjectPosition(robot);
    const Vector3D velocity = robot.GetVelocity();
    for (SoundEvent& sound : m_aSounds)
        sound.Set3DAttributes(position, velocity);
    PublishOverheat();
}

// A gun with pattern points fires whether or not it has a target, while a gun without them needs a
// living one.
bool RobotBehaviorSixPack::IsWeaponLive(const std::uint32_t weapon) const
{
    return !m_aFiringSettings[weapon].points.IsEmpty() || GetWeaponTarget(weapon) != nullptr;
}

void RobotBehaviorSixPack::UpdateVolley(const float dt)
{
    // Both ends of the step are kept, because StepVolley is given the time before and after this
    // tick to work out which shots are due.
    const float previous = m_fFireTimer;
    m_fFireTimer += dt;
    RobotGunnery::DealOverheatDamage(GetRobot(), m_heat.Fire(dt));
    const bool running = RobotGunnery::StepVolley(
        GetWeaponCount(), m_aFiringSettings, previous, m_fFireTimer, m_fFireTime,
        [this](const std::uint32_t weapon) { return IsWeaponLive(weapon); },
        [this](const std::uint32_t weapon, const float pointAngle, const bool patternShot) {
            // A pattern shot leaves at its point's own angle, a normal shot at the gun's current
            // aim.
            if (patternShot)
                FirePattern(weapon, pointAngle);
            else
                FireNormal(weapon, m_afAimAngles[weapon]);
        });
    // The state is read again because the step may have changed it: overheat damage can kill the
    // robot, and OnRobotDied puts the attack back to Aim. Going to spin-down regardless would
    // restart a dead robot's sequence.
    if (!running && GetAttackState() == LongRange)
        SetAttackState(LongRangeSpindown);
}

void RobotBehaviorSixPack::FireNormal(const std::uint32_t weapon, const float angle)
{
    // Aim and shot angle are the same for a normal shot. FirePattern passes them separately, since
    // the barrel may point elsewhere than the pattern shoots.
    RobotGunnery::FireGun(GetRobot(), weapon, angle, angle, false, m_auShotsRequested[weapon]);
}

void RobotBehaviorSixPack::FirePattern(const std::uint32_t weapon, const float pointAngle)
{
    RobotGunnery::FireGun(GetRobot(), weapon, m_afAimAngles[weapon], pointAngle, true, m_auShotsRequested[weapon]);
}

// Tries three sources in order: the gun's aim bone, the weapon's fire position, then the robot's
// position. A robot without animation or with an empty weapon slot still gets a usable point.
Vector3D RobotBehaviorSixPack::GetMuzzle(const std::uint32_t weapon) const
{
    const Robot& robot = GetRobot();
    if (m_aiAimBones[weapon] >= 0) {
        if (AnimationComponent* const animation = SixPackAnimationOf(robot))
            return animation->GetBoneWorldPosition(m_aiAimBones[weapon]);
    }
    if (const Weapon* const gun = robot.GetWeaponComponent(weapon))
        return gun->GetFirePosition();
    return robot.GetPosition();
}

void RobotBehaviorSixPack::UpdateAim()
{
    const std::int32_t attack = GetAttackState();
    // Guns that aim at players do so in these two states alone. From spin-up on their angle is no
    // longer steered, so a player who moves during the volley is not followed.
    const bool aiming = attack == Aim || attack == LongRangeStationaryAim;
    for (std::uint32_t weapon = 0; weapon < GetWeaponCount(); ++weapon) {
        const RobotFiringSettings& pattern = m_aFiringSettings[weapon];
        // A pattern that does not aim at the player drives its gun in whatever attack state the
        // robot is in. The test for empty points also guards the read of points[0] below.
        if (!pattern.points.IsEmpty() && !pattern.aimAtPlayer) {
            // A fixed gun keeps the angle it has.
            if (pattern.fixedWeaponRotation)
                continue;
            // Past the last point the gun goes back to the first one's angle.
            m_afAimAngles[weapon] = RobotGunnery::NextPointAngle(pattern, m_fFireTimer, pattern.points[0].angle);
            continue;
        }
        if (!aiming)
            continue;
        m_bTurretFacingForward = true;
        m_afAimAngles[weapon] =
            RobotGunnery::AimAtTarget(GetMuzzle(weapon), GetWeaponTarget(weapon), m_aAllowedAngles[weapon]);
    }
}

void RobotBehaviorSixPack::DecideAfterVolley()
{
    const RobotGunnery::AfterVolley choice =
        RobotGunnery::ChooseAfterVolley(m_fStayAndRetargetWeight, m_fStayAndKeepTargetWeight, m_fMoveWeight);
    // Staying has two forms: retargeting drops the old targets first, while keeping them replaces
    // just those that have died, left the range or changed sides.
    if (choice == RobotGunnery::AfterVolley::StayAndRetarget || choice == RobotGunnery::AfterVolley::StayAndKeepTarget) {
        if (choice == RobotGunnery::AfterVolley::StayAndRetarget)
            RetargetWeapons();
        else
            PickWeaponTargets(true);
        if (HasAnyWeaponTarget()) {
            // Set here because the robot is normally in Turret already. An unchanged movement
            // field runs no entry actions, so Turret's entry neither starts the aim nor throws
            // away the targets just kept.
            SetAttackState(LongRangeStationaryAim);
            SetMovementState(Turret);
        } else {
            // With nobody to shoot at, the robot waits in Idle until UpdateMovement finds a gun
            // with a target.
            SetAttackState(Aim);
            SetMovementState(Idle);
        }
        return;
    }
    // Entering MoveToPosition does the same two things. Doing them here also covers a robot whose
    // movement field already has that value, for which no entry actions run.
    RetargetWeapons();
    SetAttackState(Aim);
    SetMovementState(MoveToPosition);
}

// Const because WantsAggroTarget is, so the target handles have to be mutable.
void RobotBehaviorSixPack::ClearWeaponTargets() const
{
    for (ObjectHandle& target : m_ahWeaponTargets)
        target = ObjectHandle();
}

// More than a query: on the host it refreshes the gun targets, keeping valid ones and filling
// gaps, and on a client it empties them. Clients take their aim from the replicated angles
// instead. The answer is true either way.
bool RobotBehaviorSixPack::WantsAggroTarget() const
{
    if (IsHost())
        PickWeaponTargets(true);
    else
        ClearWeaponTargets();
    return true;
}

// Clearing first means that no gun holds on to its old target for being still valid. A client is
// left with none.
void RobotBehaviorSixPack::RetargetWeapons()
{
    ClearWeaponTargets();
    if (IsHost())
        PickWeaponTargets(false);
}

void RobotBehaviorSixPack::PickWeaponTargets(const bool keepValid) const
{
    const Robot& robot = GetRobot();
    const Vector3D position = robot.GetPosition();
    const float range = robot.GetAggroRadius();
    const float rangeSquared = range * range;
    Vector<PlayerCharacter*, MemoryBudgets::Game> candidates;
    for (std::uint32_t weapon = 0; weapon < GetWeaponCount(); ++weapon) {
        const Vector3D muzzle = GetMuzzle(weapon);
        Vector3D side = muzzle - position;
        side.z = 0.0f;
        // A player qualifies when he is on the gun's side of the robot and within the aggro radius
        // of the muzzle. With the muzzle 30 to the right, a player 50 to the right gives 50 x 30 =
        // 1500 and passes, while one 50 to the left gives -1500 and fails. A muzzle with no
        // sideways offset gives 0, so both sides pass. Z is left out of the offset.
        const auto isCandidate = [&](const PlayerCharacter& player) {
            const Vector3D at = player.GetPosition();
            return (at - position).Dot(side) >= 0.0f && (at - muzzle).LengthSquared() <= rangeSquared;
        };
        const PlayerCharacter* const current = GetWeaponTarget(weapon);
        // A valid target is kept even when another player has come nearer.
        if (keepValid && current && isCandidate(*current))
            continue;
        // Cleared before the search, so a gun that finds nobody ends up without a target.
        m_ahWeaponTargets[weapon] = ObjectHandle();
        candidates.Clear();
        PlayerCharacter* nearest = nullptr;
        float nearestSquared = 0.0f;
        for (auto it = PlayerCharacter::GetAllPlayerCharactersBegin(); it != PlayerCharacter::GetAllPlayerCharactersEnd();
             ++it) {
            PlayerCharacter* const player = *it;
            if (!SixPackIsLivingPlayer(player) || !player->GetOwner() || !isCandidate(*player))
                continue;
            candidates.PushBack(player);
            const float squared = (player->GetPosition() - muzzle).LengthSquared();
            // At equal distance the player found first stays the nearest.
            if (!nearest || squared < nearestSquared) {
                nearest = player;
                nearestSquared = squared;
            }
        }
        if (!nearest)
            continue;
        PlayerCharacter* chosen = nearest;
        // A chance below the epsilon skips the draw. With a chance of 0.25, a draw of 0.1 picks
        // from the whole candidate list, which includes the nearest, and 0.6 keeps the nearest.
        // The list cannot be empty here, since a nearest player was found.
        if (m_fChanceToPickRandomTarget >= SixPackEpsilon &&
            GlobalRandom::UniformRandomFloat32() < m_fChanceToPickRandomTarget)
            chosen = candidates[RobotGunnery::RandomIndex(candidates.GetSize())];
        // A handle rather than a pointer, so that GetWeaponTarget can tell when the player's
        // object has gone. The owner was checked while gathering candidates.
        m_ahWeaponTargets[weapon] = chosen->GetOwner()->GetHandle();
    }
}

void RobotBehaviorSixPack::OnWeaponFired(Weapon& weapon)
{
    Robot& robot = GetRobot();
    const std::uint32_t index = RobotGunnery::WeaponIndexOf(robot, weapon);
    // The firing animation plays on host and client, whereas the aim is changed by the host alone
    // and reaches clients through replication.
    if (index < MaxWeapons)
        robot.SendAnimationRequest(m_auFireNodeIds[index], m_auFireRequestIds[index]);
    if (!IsHost())
        return;
    // The kick is drawn before the index is checked, so the sequence moves on even for a weapon
    // outside the per-gun arrays.
    const float kick = m_kick.Next();
    if (index < MaxWeapons)
        m_afAimAngles[index] = RobotGunnery::LiftTowardVertical(m_afAimAngles[index], kick);
}

// Melee.

void RobotBehaviorSixPack::UpdateMelee(const float dt)
{
    Robot& robot = GetRobot();
    const SixPackRobotSettings* const settings = GetSixPackSettings();
    // The settings must exist because pointers into them are handed to the melee machine. The
    // death check matters within a tick too, as overheat damage in the volley just before may have
    // killed the robot.
    if (!m_bMeleeEnabled || robot.IsDead() || !settings)
        return;
    // The machine keeps no state of its own in the word: it is told the current one and asks for a
    // change through the callback. The change then travels in the shared word and comes back to it
    // through OnStateChanged.
    m_melee.Update(
        GetMeleeState(), dt, settings->meleeSettings, &settings->meleeEffect,
        [this](const std::int32_t state) { SetMeleeState(state); },
        [&robot, settings]() {
            std::uint32_t reached = 0;
            GunnerMelee::DealBlow(robot, settings->meleeSettings, reached);
        });
}

// Movement.

void RobotBehaviorSixPack::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    Robot& robot = GetRobot();
    // Every term that reaches a velocity within the step divides by it: a step of no time adds none of them.
    const float inverseDt = GroundDrive::InverseStep(dt);
    const Vector3D velocity = robot.GetVelocity();
    const std::uint32_t flags = GetFlags();
    const Vector3D gravity = m_pGroundRobot ? m_pGroundRobot->GetGravity() : Vector3D();
    const std::int32_t movement = GetMovementState();
    if ((IsCampfireControlled() && (flags & CampfireMovementControl) == 0) || IsCombatPaused() ||
        movement == Carried) {
        // Cancels the sideways speed within one step and adds no gravity. At a speed of 300 and a
        // step of 0.02 this is -300 x 50 = -15000, which takes off exactly 300.
        acceleration.x += -velocity.x * inverseDt;
    } else if (!robot.IsOnGround()) {
        // In the air there is no steering, so the robot keeps its sideways speed until it lands.
        acceleration += gravity;
    } else if (movement == Spawned || movement == Idle || movement == Turret) {
        // Braking follows the ground normal rather than plain X, so that a robot standing on a
        // slope is held along the slope.
        acceleration += GroundDrive::BrakeAlongGround(robot.GetGroundNormal(), velocity.x, inverseDt);
        acceleration += gravity;
    } else {
        // Asks for the speed that would land on the goal in this very step, then caps it. At a
        // distance of 40 and a step of 0.02 that is 2000, cut to a limit of 200. At a distance of
        // 2 it is 100, which ends the walk on the goal without overshooting. Intro comes through
        // here as well as MoveToPosition.
        float desired = (m_vTargetPosition.x - SixPackObjectPosition(robot).x) * inverseDt;
        const float limit = m_fMaxAggroSpeed;
        if (desired * desired > limit * limit)
            desired = desired > 0.0f ? std::fabs(limit) : -std::fabs(limit);
        acceleration.x += (desired - velocity.x) * inverseDt;
        acceleration += gravity;
    }
    const Vector3D facing(robot.IsFacingRight() ? 1.0f : -1.0f, 0.0f, 0.0f);
    // Standing still gives 0 and counts as moving forward.
    SetBool(Param_MovingForward, velocity.Dot(facing) >= 0.0f);
}

// Ends a walk that has run into something solid. Players, projectiles and other robots are
// ignored, and so is the floor. For the rest, the robot's present position goes to SetAnchorPoint,
// the same call that takes a newly chosen goal, so it does not keep pushing against the obstacle.
void RobotBehaviorSixPack::OnContact(Object* const other, const char* const otherActorName,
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
    const std::int32_t type = other->GetObjectType();
    if (type == ObjectType_Player || type == ObjectType_Projectile || type == ObjectType_Robot)
        return;
    Robot& robot = GetRobot();
    const Vector3D& ground = robot.GetGroundNormal();
    // A contact whose normal lies within 0.1 of the ground normal on each axis is the ground
    // itself. With ground (0, 1, 0), a wall's normal (1, 0, 0) differs by 1 and goes on.
    if (std::fabs(normal.x - ground.x) <= 0.1f && std::fabs(normal.y - ground.y) <= 0.1f &&
        std::fabs(normal.z - ground.z) <= 0.1f)
        return;
    if (robot.IsOnGround())
        SetAnchorPoint(SixPackObjectPosition(robot));
}

// Carrying and contact.

void RobotBehaviorSixPack::SetCarriedBy(const std::uint16_t carrierId, const Vector3D& position)
{
    Robot& robot = GetRobot();
    Object* const owner = robot.GetOwner();
    OnlineComponent* const online = SixPackOnlineOf(robot);
    const Robot* const carrier = carrierId != Robot::NotCarried ? Robot::FindRobotByNetworkId(carrierId) : nullptr;
    const RobotBehavior* const carrierBehavior = carrier ? carrier->GetBehavior() : nullptr;
    const RobotSettings* const settings = robot.GetSettings();
    // Kept for the log line, since m_uCarrierId is overwritten before it is printed.
    const std::uint16_t previousCarrier = m_uCarrierId;
    bool carried = false;
    // The carrier must be found, have a behavior and an owner object, and not be this robot.
    // Failing that, the robot is set down, just as with NotCarried.
    if (carrierBehavior && carrier->GetOwner() && carrierId != robot.GetNetworkId()) {
        const auto kind = static_cast<std::uint32_t>(carrierBehavior->GetTypeCode());
        // The attachment settings are listed by the carrier's behavior type. A type past the end
        // of the list gets default settings, and SetAttachedObject's answer decides whether the
        // carrying succeeds.
        const AttachedObjectSettings entry =
            settings && kind < settings->carriedByAttachments.GetSize() ? settings->carriedByAttachments[kind]
                                                                        : AttachedObjectSettings();
        carried = SetAttachedObject(entry, carrier->GetOwner()->GetHandle());
    }
    if (carried) {
        if (online) {
            online->SetApplyOrientation(false);
            online->SetFlag(false);
        }
        m_uCarrierId = carrierId;
    } else {
        // Also reached when attaching failed. The robot is detached before it is placed, so the
        // position is not given to an object still bound to its carrier.
        if (owner) {
            if (auto* const attachment = dynamic_cast<AttachmentComponent*>(owner->GetAttachmentComponent())) {
                attachment->Detach();
                attachment->ClearAttached();
            }
            owner->SetPosition(position);
        }
        if (online) {
            online->SetApplyOrientation(true);
            online->SetFlag(true);
        }
        m_uCarrierId = Robot::NotCarried;
    }
    std::fprintf(stderr, "Robots: \"%s\" six-pack %s robot %u\n", owner ? owner->GetName().CStr() : "",
                 carried ? "carried by" : "set down, was carried by",
                 static_cast<unsigned>(carried ? carrierId : previousCarrier));
    if (IsHost()) {
        NetworkManager* const network = NetworkManager::GetInstance();
        const Net::NetworkIDObject* const target =
            online ? online->GetNetworkObject(Robot::RobotNetworkSubObject) : nullptr;
        // Sends the outcome, not the request: if attaching failed on the host, clients are told
        // NotCarried with the set-down position.
        if (network && target)
            network->CallRPC(GetRPCName(RPCNames::Robot_ClientSetCarriedBy), target,
                             carried ? carrierId : Robot::NotCarried, position, Net::UnassignedNetworkGuid);
    }
    // Goal and bounds are rebuilt around the place where the robot is now, so once set down it
    // roams there and not around its first spawn point.
    m_vTargetPosition = SixPackObjectPosition(robot);
    const float x = m_vTargetPosition.x;
    SetMovementBounds(Vector2D(m_vMovementRangeFromSpawn.x + x, m_vMovementRangeFromSpawn.y + x));
    // Once set down it starts over from Spawned, waiting for the ground and playing the intro
    // again.
    SetMovementState(carried ? Carried : Spawned);
}

void RobotBehaviorSixPack::ApplyContactKnockback(Character* const player, const Vector3D& push)
{
    if (!IsHost() || !player)
        return;
    Robot& robot = GetRobot();
    DamageInfo damage;
    damage.Source = &robot;
    damage.SourceObject = robot.GetOwner();
    damage.Amount = m_fContactDamage;
    damage.Type = DamageType_Melee;
    damage.HitPosition = player->GetPosition();
    damage.ApplyKnockback = true;
    damage.Knockback = push;
    damage.Stuns = true;
    auto* const victim = dynamic_cast<Player*>(player);
    // The damage carries the push and the stun itself, hence the return. When the character is not
    // a Player or cannot take damage now, the base class still pushes him.
    if (victim && victim->CanTakeDamage(damage)) {
        victim->TakeDamage(damage);
        return;
    }
    RobotBehavior::ApplyContactKnockback(player, push);
}

// Death.

void RobotBehaviorSixPack::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    // The spawn field is left as it is, while the other three go to rest. A client's SetState does
    // nothing, so the calls below switch off sounds, effects and flags directly and not through
    // the exit actions.
    SetState(WithMelee(WithAttack(WithMovement(GetState(), Idle), Aim), MeleeNone));
    StopEffects();
    m_melee.StopPresentation();
    StopFiringEffects();
    StopSound(Sound_StationaryAim);
    StopSound(Sound_Fire);
    SetBool(Param_SpinningUp, false);
    StopSound(Sound_Spindown);
    SetBool(Param_SpinningDown, false);
}

// Presentation.

void RobotBehaviorSixPack::UpdatePresentation(const float dt)
{
    Robot& robot = GetRobot();
    // The full count, not the capped one that the loop below uses.
    robot.SetControlParameterFloat(m_auParameterIds[Param_WeaponCount], static_cast<float>(robot.GetWeaponCount()));
    for (std::uint32_t weapon = 0; weapon < GetWeaponCount(); ++weapon) {
        float& value = m_afAimValues[weapon];
        // The displayed value turns toward the aim within the gun's speed limit, while shots use
        // m_afAimAngles at once, so the barrel can lag behind the fire. On a client the aim is the
        // replicated angle.
        const bool settled = RobotGunnery::SteerAimValue(value, m_afAimAngles[weapon], m_abMirror[weapon],
                                                         m_afMaxAimSpeeds[weapon], dt, SixPackAimSettledTolerance);
        RobotGunnery::UpdateBarrelSound(settled, m_bBarrelAimingSoundOn, m_aSounds[Sound_BarrelAiming], robot);
        robot.SetControlParameterFloat(m_auAimParameterIds[weapon], value);
        robot.SetControlParameterBool(m_auParameterIds[Param_TurretFacingForward], m_bTurretFacingForward);
    }
}

void RobotBehaviorSixPack::PublishOverheat()
{
    RobotGunnery::PublishOverheat(GetRobot(), m_heat, m_fOverheatPercentage);
}

void RobotBehaviorSixPack::SetBool(const Parameter which, const bool value)
{
    GetRobot().SetControlParameterBool(m_auParameterIds[which], value);
}

void RobotBehaviorSixPack::StartSound(const Sound which)
{
    StartSoundAtRobot(m_aSounds[which], GetRobot());
}

void RobotBehaviorSixPack::StopSound(const Sound which)
{
    m_aSounds[which].Stop(false);
}

void RobotBehaviorSixPack::StopSpinupSound()
{
    // The qualifier is needed because this member hides the free function of the same name.
    // StartEffectOnRobot below does likewise.
    Kestrum::StopSpinupSound(m_aSounds[Sound_Spinup], m_spinupSustainParameter);
}

void RobotBehaviorSixPack::StartEffectOnRobot(const EffectSettings& effect) const
{
    Kestrum::StartEffectOnRobot(GetRobot(), effect);
}

void RobotBehaviorSixPack::StopFiringEffects()
{
    if (const SixPackRobotSettings* const settings = GetSixPackSettings()) {
        GetRobot().StopObjectEffect(settings->fallingPartsEffect);
        GetRobot().StopObjectEffect(settings->shellCasingsEffect);
    }
}

// States.

void RobotBehaviorSixPack::ReadUserProperties(const IniSection* properties, const String& name)
{
    RobotBehavior::ReadUserProperties(properties, name);
    m_launcher.ReadUserProperties(properties, name);
}

void RobotBehaviorSixPack::SetState(const std::int32_t value)
{
    // Clients do not set states of their own: theirs arrive by replication and take effect in
    // SyncReplicatedState.
    if (!IsHost())
        return;
    RobotBehavior::SetState(value);
}

void RobotBehaviorSixPack::OnStateChanged()
{
    const std::int32_t word = GetState();
    const std::int32_t previous = GetPreviousState();
    // Recorded before the actions run, because those may set further states. Entering Turret sets
    // the attack state, and that change must be compared with this word and not with the older
    // one. It also keeps a client's Tick from replaying the same change.
    SetPreviousState(word);
    m_iLastGoodWord = word;
    LogStateChange(word, previous);
    // The fields are compared in the local copies, so a state set by one handler does not make the
    // outer call run its actions a second time.
    if (MovementOf(word) != MovementOf(previous))
        OnMovementStateChanged(MovementOf(word), MovementOf(previous));
    if (AttackOf(word) != AttackOf(previous))
        OnAttackStateChanged(AttackOf(word), AttackOf(previous));
    if (MeleeOf(word) != MeleeOf(previous)) {
        const SixPackRobotSettings* const settings = GetSixPackSettings();
        m_melee.OnStateChanged(MeleeOf(word), MeleeOf(previous), settings ? &settings->meleeEffect : nullptr);
    }
    if (SpawnOf(word) != SpawnOf(previous))
        m_launcher.OnStateChanged(SpawnOf(word), SpawnOf(previous));
}

void RobotBehaviorSixPack::SyncReplicatedState()
{
    if (IsHost())
        return;
    std::int32_t* const word = GetStateAddress();
    // Written back into the replicated variable itself, so later reads of the state see the
    // repaired word too.
    RobotStateChecks::KeepSanitizedWord(*word, SanitizeWord(*word, m_iLastGoodWord), m_uRefusedValues);
    // Called both from Tick and when the value arrives. The comparison lets whichever comes first
    // run the actions, and the other finds nothing to do.
    if (*word != GetPreviousState())
        OnStateChanged();
}

void RobotBehaviorSixPack::LogStateChange(const std::int32_t word, const std::int32_t previous) const
{
    if (word == previous)
        return;
    RobotStateChecks::LogFourMachines(GetRobot(), "six-pack", IsHost(), GetMovementStateName(MovementOf(word)),
                                      GetAttackStateName(AttackOf(word)), GetMeleeStateName(MeleeOf(word)),
                                      SixPackLauncher::GetStateName(SpawnOf(word)));
}

void RobotBehaviorSixPack::LogVolleyAims() const
{
    String aims;
    for (std::uint32_t weapon = 0; weapon < GetWeaponCount(); ++weapon) {
        String aim;
        // Two decimals for each gun: an aim of 1.5708 on the first gun prints as " 0:1.57".
        aim.Printf(" %u:%.2f", weapon, static_cast<double>(m_afAimAngles[weapon]));
        aims += aim;
    }
    const Object* const owner = GetRobot().GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" six-pack volley aims%s\n", owner ? owner->GetName().CStr() : "", aims.CStr());
}

String RobotBehaviorSixPack::GetDebugStateText() const
{
    const std::int32_t word = GetState();
    return RobotStateChecks::DescribeFourMachines(GetMovementStateName(MovementOf(word)),
                                                  GetAttackStateName(AttackOf(word)), GetMeleeStateName(MeleeOf(word)),
                                                  SixPackLauncher::GetStateName(SpawnOf(word)));
}

void RobotBehaviorSixPack::PlayEffect(const std::uint32_t flags)
{
    m_launcher.PlayEffect(flags);
}

void RobotBehaviorSixPack::OnNetworkValue(const std::uint64_t networkId)
{
    m_launcher.OnNetworkValue(networkId);
}

void RobotBehaviorSixPack::ResendSpawnInformation(const std::uint64_t networkId, const Net::NetworkGuid& requester)
{
    m_launcher.ResendSpawnInformation(networkId, requester);
}

void RobotBehaviorSixPack::StopEffects()
{
    RobotBehavior::StopEffects();
    StopSound(Sound_Engine);
    StopSpinupSound();
    // The engine and spin-up sounds are missing from this list because they are stopped above, the
    // latter through its sustain parameter.
    for (const Sound sound : {Sound_StationaryAim, Sound_Spindown, Sound_MeleeAttack, Sound_MeleeCharge,
                              Sound_EnterTurretMode, Sound_ExitTurretMode, Sound_Fire, Sound_BarrelAiming,
                              Sound_TurretRotation, Sound_RobotSpawn, Sound_EnterSpawnState, Sound_LeaveSpawnState,
                              Sound_Intro})
        StopSound(sound);
    // Kept in step with the sound just stopped, as UpdateBarrelSound is handed this flag to tell
    // whether the sound is on.
    m_bBarrelAimingSoundOn = false;
    m_launcher.StopEffects();
}

void RobotBehaviorSixPack::OnMovementStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    switch (newState) {
    case Intro:
        m_fIntroTimer = 0.0f;
        SetBool(Param_Intro, true);
        break;
    case Idle:
        SetBool(Param_Intro, false);
        break;
    case MoveToPosition:
        SetBool(Param_Intro, false);
        // Choosing goals, targets and attack states belongs to the host. A client gets the
        // resulting states in the word and runs just the animation and sound side here.
        if (IsHost()) {
            ChooseTargetPosition();
            RetargetWeapons();
            SetAttackState(Aim);
        }
        break;
    case Turret:
        if (IsHost()) {
            RetargetWeapons();
            SetAttackState(LongRangeStationaryAim);
        }
        break;
    default:
        break;
    }
    // Covers the ways out of Intro that do not clear the flag above, such as being picked up by a
    // carrier.
    if (oldState == Intro) {
        SetBool(Param_Intro, false);
    } else if (oldState == Turret) {
        StartSound(Sound_ExitTurretMode);
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(false);
    }
}

void RobotBehaviorSixPack::OnAttackStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    // The new state's entry actions run first and the old state's exit actions after them, in the
    // second switch.
    switch (newState) {
    case Aim:
        StartSound(Sound_ExitTurretMode);
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(false);
        break;
    case LongRange: {
        SetBool(Param_SpinningUp, false);
        Robot& robot = GetRobot();
        if (IsHost()) {
            // Each volley starts with full magazines. The loop may use the uncapped count because
            // it touches the weapons themselves and no per-gun array.
            for (std::uint32_t weapon = 0; weapon < robot.GetWeaponCount(); ++weapon) {
                if (Weapon* const gun = robot.GetWeaponComponent(weapon)) {
                    gun->SetEquipped(0);
                    gun->SetAmmo(gun->GetMaxAmmo());
                }
            }
        }
        if (const SixPackRobotSettings* const settings = GetSixPackSettings()) {
            StartEffectOnRobot(settings->fallingPartsEffect);
            StartEffectOnRobot(settings->shellCasingsEffect);
        }
        StartSound(Sound_Fire);
        // Pattern points are timed from the start of the volley, so the clock and the kick
        // sequence both begin anew here.
        m_fFireTimer = 0.0f;
        m_kick.BeginVolley();
        SetBool(Param_Firing, true);
        LogVolleyAims();
        break;
    }
    case LongRangeStationaryAim:
        StartSound(Sound_ExitTurretMode);
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(false);
        m_fStationaryAimTimer = 0.0f;
        StartSound(Sound_StationaryAim);
        break;
    case LongRangeSpinup:
        m_fSpinupTimer = 0.0f;
        StartSound(Sound_Spinup);
        SetBool(Param_SpinningUp, true);
        StartSound(Sound_EnterTurretMode);
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(true);
        break;
    case LongRangeSpindown:
        m_fSpindownTimer = 0.0f;
        StartSound(Sound_Spindown);
        SetBool(Param_SpinningDown, true);
        // The spin-up sound is not stopped when the volley begins. It runs on under the fire and
        // is released here.
        StopSpinupSound();
        break;
    default:
        break;
    }
    switch (oldState) {
    case LongRange:
        StopFiringEffects();
        StopSound(Sound_StationaryAim);
        StopSound(Sound_Fire);
        SetBool(Param_Firing, false);
        break;
    case LongRangeStationaryAim:
        StopSound(Sound_StationaryAim);
        break;
    case LongRangeSpinup:
        SetBool(Param_SpinningUp, false);
        break;
    case LongRangeSpindown:
        StopSound(Sound_Spindown);
        SetBool(Param_SpinningDown, false);
        break;
    default:
        break;
    }
}

} // namespace Kestrum
