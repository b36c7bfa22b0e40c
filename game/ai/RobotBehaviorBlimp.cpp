/*
 * Flies an armed robot whose behaviour is four state machines packed into one replicated integer:
 * movement and attack are stepped here, melee and spawn are handed to m_carrier. A tick picks the
 * destination and steps movement, lets a client take in the received word, then runs the guns with
 * their sounds and animation, and last the carrier's spawning. The host alone changes the word;
 * clients check what they receive and replay the same transition actions through OnStateChanged.
 * ComputeVelocity steers the body toward the point that the movement update left in m_vPathPoint
 * or m_vMoveTarget. InitializeAnimationControlParameters has to run first, because it copies the
 * timers, patterns, bones and sounds out of the settings.
 */
#include "game/ai/RobotBehaviorBlimp.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "engine/sound/SoundManager.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotKindSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/OnlineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr float BlimpEpsilon = RobotGunnery::Epsilon;
// In radians, about 0.6 of a degree: the tolerance for calling a barrel settled on its angle.
constexpr float BlimpAimSettledTolerance = 0.01f;
// Near the ends of an open path the blimp slows to this many units a second.
constexpr float BlimpPathEndSpeed = 10.0f;
// No host sends a gun angle past a turn either way (allowed angles may sit just below 0).
constexpr float BlimpMaxReplicatedAngle = 2.0f * 6.2831855f;
// The word's bits past the four machines.
constexpr std::int32_t BlimpWordMask = 0xFFF;

// Looked up by state number, so the order has to follow the movement states; the attack names
// below follow the attack states in the same way.
const char* const BlimpMovementStateNames[] = {"Spawned", "Intro", "Idle", "Move To Position", "Turret", "Retreat"};
const char* const BlimpAttackStateNames[] = {"Aim", "Long Range", "Long Range Spinup", "Long Range Spindown",
                                             "Overheat"};

// Entry n gives the animation parameter whose id lands in m_auParameterIds[n], so this order must
// match the Parameter enum. Two swapped names would still compile and drive the wrong flags.
const char* const BlimpParameterNames[RobotBehaviorBlimp::ParamCount] = {
    "TurretFacingForward", "MovingForward", "Firing",     "SpinningUp", "SpinningDown", "Overheating",
    "MeleeCharging",       "MeleeAttack",   "SpawnLeft",  "SpawnRight", "Intro",        "CarryingPayload"};

// The index is not checked, so gun must be below MaxGuns. The six names are built on the first
// call, and the same objects serve registration and the comparison in HandleEvent; raising MaxGuns
// needs more names here.
const HString& BlimpGunAngleName(const std::uint32_t gun)
{
    static const HString names[RobotBehaviorBlimp::MaxGuns] = {
        HString("AngleToAggroTarget_0"), HString("AngleToAggroTarget_1"), HString("AngleToAggroTarget_2"),
        HString("AngleToAggroTarget_3"), HString("AngleToAggroTarget_4"), HString("AngleToAggroTarget_5")};
    return names[gun];
}

const HString& BlimpTurretFacingName()
{
    static const HString name("TurretFacingForward");
    return name;
}

const HString& BlimpOverheatName()
{
    static const HString name("OverheatPercentage");
    return name;
}

const HString& BlimpCurvePercentName()
{
    static const HString name("CurrentCurvePercent");
    return name;
}

const HString& BlimpTargetPositionName()
{
    static const HString name("TargetPosition");
    return name;
}

const HString& BlimpUseSplineName()
{
    static const HString name("UseSplineTargetLocation");
    return name;
}

OnlineComponent* BlimpOnlineOf(const Robot& robot)
{
    // A robot without an owner object yields null. The cast is unchecked and relies on the owner's
    // online slot holding an OnlineComponent.
    const Object* const owner = robot.GetOwner();
    return owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

AnimationComponent* BlimpAnimationOf(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

// The path position at a fraction of its length.
Vector3D BlimpPathPosition(const NurbsCurve& path, const float fraction)
{
    // Going through arc length instead of the curve's own parameter makes equal steps of the
    // fraction equal distances. On a path 400 units long, fraction 0.25 is the point 100 units
    // along it, however the control points are spaced.
    return path.GetSampledPosition(path.GetParameterAtLength(fraction * path.GetLength()));
}

} // namespace

RobotBehaviorBlimp::RobotBehaviorBlimp(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Blimp)
    , m_pAerialRobot(dynamic_cast<AerialPatrolRobot*>(&robot))
    , m_carrier(*this)
{
    // The ids stay at 0xFFFF until InitializeAnimationControlParameters looks the names up.
    std::fill(std::begin(m_auParameterIds), std::end(m_auParameterIds), std::uint16_t(0xFFFF));
    std::fill(std::begin(m_auAimParameterIds), std::end(m_auAimParameterIds), std::uint16_t(0xFFFF));
    // Word 0 puts all four machines in their first state. A virtual call from a constructor
    // resolves to this class's own SetState, so an override in a derived class would not run here.
    if (IsHost())
        SetState(0);
}

RobotBehaviorBlimp::~RobotBehaviorBlimp() = default;

const char* RobotBehaviorBlimp::GetMovementStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(BlimpMovementStateNames, state, "Unknown Movement State");
}

const char* RobotBehaviorBlimp::GetAttackStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(BlimpAttackStateNames, state, "Unknown Attack State");
}

// Checks each machine's field by itself, so a bad field costs only that field: a word with an
// impossible movement state and a valid attack state gives the last good movement with the new
// attack. The fields of lastGood are not checked, so it must be a word that was accepted before.
std::int32_t RobotBehaviorBlimp::SanitizeWord(const std::int32_t word, const std::int32_t lastGood)
{
    const std::int32_t movement = MovementOf(word) < MovementStateCount ? MovementOf(word) : MovementOf(lastGood);
    const std::int32_t attack = AttackOf(word) < AttackStateCount ? AttackOf(word) : AttackOf(lastGood);
    const std::int32_t melee = MeleeOf(word) < BlimpCarrier::MeleeStateCount ? MeleeOf(word) : MeleeOf(lastGood);
    const std::int32_t spawn = SpawnOf(word) < BlimpCarrier::SpawnStateCount ? SpawnOf(word) : SpawnOf(lastGood);
    // Building up from 0 and masking drops whatever the received word carried above its low twelve
    // bits.
    return WithSpawn(WithMelee(WithAttack(WithMovement(0, movement), attack), melee), spawn) & BlimpWordMask;
}

float RobotBehaviorBlimp::ComputePathSpeed(const float speed, const float fraction, const bool looping,
                                           const float decelPercent, const float length)
{
    // Returns fractions of the path per second, not units. With speed 100, length 1000 and
    // decelPercent 0.1, the middle gives 100 / 1000 = 0.1; at fraction 0.95 the speed is halfway
    // between 10 and 100, so 55 / 1000 = 0.055; at the very end it is 10 / 1000 = 0.01. A negative
    // fraction, meaning not on the path yet, skips the slowing.
    float s = speed;
    // Without a slowing stretch (a percentage of 0 or less) the blimp keeps its speed to the very end.
    if (fraction >= 0.0f && !looping && decelPercent > BlimpEpsilon) {
        // e is 0 in the middle of the path and 1 at either end, so one formula serves both ends. k
        // is the value of e where slowing begins: 0.8 for a decelPercent of 0.1, that is, the
        // first and last tenth of the path.
        const float e = 2.0f * std::fabs(fraction - 0.5f);
        const float k = 1.0f - 2.0f * decelPercent;
        // The divisor 1 - k equals twice decelPercent, and the test above keeps it from being
        // zero. The clamp holds full speed everywhere between the two slowing stretches.
        const float t = std::clamp(1.0f - (e - k) / (1.0f - k), 0.0f, 1.0f);
        s = Lerp(BlimpPathEndSpeed, s, t);
    }
    // Written as a negated comparison so that a NaN length fails it too. A path without length, or
    // a speed that is not finite, gives 0 and the blimp's fraction stands still.
    if (!(length >= BlimpEpsilon) || !std::isfinite(s))
        return 0.0f;
    return s / length;
}

const BlimpRobotSettings* RobotBehaviorBlimp::GetBlimpSettings() const
{
    // Null for a robot without settings, so the callers here test the result before reading it.
    const RobotSettings* const settings = GetRobot().GetSettings();
    return settings ? &settings->blimp : nullptr;
}

std::uint32_t RobotBehaviorBlimp::GetGunCount() const
{
    // The per-gun arrays hold MaxGuns entries and the loops over this count index them unchecked,
    // so weapons past that number are left out of aiming and firing.
    return std::min<std::uint32_t>(GetRobot().GetWeaponCount(), MaxGuns);
}

Vector3D RobotBehaviorBlimp::GetObjectPosition() const
{
    const Object* const owner = GetRobot().GetOwner();
    return owner ? owner->GetPosition() : GetRobot().GetPosition();
}

void RobotBehaviorBlimp::GetMovementRange(Vector2D& range) const
{
    const BlimpRobotSettings* const settings = GetBlimpSettings();
    // x and y are the low and high offsets along the x axis from where the blimp starts. Without
    // settings both are zero and the range shrinks to a single point.
    range = settings ? settings->movementRangeFromSpawn : Vector2D();
}

float RobotBehaviorBlimp::GetMoveSpeed() const
{
    const RobotSettings* const settings = GetRobot().GetSettings();
    // The time scale enters here once and so reaches both users of the speed, the path fraction in
    // FollowPath and the cap in ComputeVelocity: a scale of 0.5 halves both.
    return (settings ? settings->maxAggroSpeed : 0.0f) * GetRobot().GetTimeScale();
}

// Replication.

void RobotBehaviorBlimp::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    OnlineComponent* const online = BlimpOnlineOf(robot);
    // Without an online component there is nothing to replicate, so the last good copies below are
    // not needed either.
    if (!online)
        return;
    for (std::uint32_t gun = 0; gun < MaxGuns; ++gun)
        online->RegisterVariableKind1(&m_afGunAngles[gun], &robot, BlimpGunAngleName(gun), false);
    online->RegisterVariableKind0WithInterval(&m_bTurretFacingForward, &robot, BlimpTurretFacingName(), false);
    online->RegisterVariableKind1(&m_fOverheatPercentage, &robot, BlimpOverheatName(), true);
    online->RegisterVariableKind1WithPeriod(&m_fPathFraction, 0.25f, &robot, BlimpCurvePercentName(), true);
    online->RegisterVariableKind6WithPeriod(&m_vMoveTarget, -1.0f, &robot, BlimpTargetPositionName(), false);
    online->RegisterVariableKind0(&m_bUsePathPoint, -1.0f, &robot, BlimpUseSplineName(), false);
    // The fallbacks start from the present values, so that even the first value received has
    // something usable to return to if it is refused. The two booleans have no such copy because
    // either value is acceptable.
    m_iLastGoodWord = GetState();
    std::copy(std::begin(m_afGunAngles), std::end(m_afGunAngles), std::begin(m_afLastGoodGunAngles));
    m_fLastGoodOverheatPercentage = m_fOverheatPercentage;
    m_fLastGoodPathFraction = m_fPathFraction;
    m_vLastGoodMoveTarget = m_vMoveTarget;
}

void RobotBehaviorBlimp::HandleEvent(const HString name)
{
    // Replication writes straight into the registered members, so by the time the event arrives
    // the member already holds the new value. Each branch therefore judges the member in place and
    // puts the last good value back when the check fails.
    if (name == GetStateVariableName()) {
        // The state word takes its own route, because accepting it also has to run the transition
        // actions.
        SyncReplicatedState();
        return;
    }
    for (std::uint32_t gun = 0; gun < MaxGuns; ++gun) {
        if (name != BlimpGunAngleName(gun))
            continue;
        float& angle = m_afGunAngles[gun];
        RobotStateChecks::KeepLastGood(angle, m_afLastGoodGunAngles[gun],
                                       RobotStateChecks::IsWithin(angle, BlimpMaxReplicatedAngle), m_uRefusedValues);
        return;
    }
    if (name == BlimpOverheatName()) {
        RobotStateChecks::KeepLastGood(m_fOverheatPercentage, m_fLastGoodOverheatPercentage,
                                       RobotStateChecks::IsFraction(m_fOverheatPercentage), m_uRefusedValues);
        return;
    }
    if (name == BlimpCurvePercentName()) {
        // -1 is "not on the path yet".
        RobotStateChecks::KeepLastGood(m_fPathFraction, m_fLastGoodPathFraction,
                                       m_fPathFraction == -1.0f || RobotStateChecks::IsFraction(m_fPathFraction),
                                       m_uRefusedValues);
        return;
    }
    if (name == BlimpTargetPositionName()) {
        // Only finiteness can be checked here. With a NaN or infinite coordinate HasArrived would
        // stay false for good, since its comparison could never succeed.
        RobotStateChecks::KeepLastGood(m_vMoveTarget, m_vLastGoodMoveTarget, m_vMoveTarget.IsFinite(),
                                       m_uRefusedValues);
        return;
    }
    // Names without a branch above, among them the two replicated booleans, are left to the base
    // class.
    RobotBehavior::HandleEvent(name);
}

// Set-up.

void RobotBehaviorBlimp::InitializeAnimationControlParameters()
{
    // Copies what the per-frame code needs out of the settings into members. Each block is skipped
    // when its settings are missing, so those members keep their defaults. The sounds must be
    // prepared before the engine sound starts, and the heat model read before PublishOverheat uses
    // it.
    Robot& robot = GetRobot();
    const BlimpRobotSettings* const settings = GetBlimpSettings();
    const RobotSettings* const robotSettings = robot.GetSettings();
    for (std::uint32_t parameter = 0; parameter < ParamCount; ++parameter)
        m_auParameterIds[parameter] = robot.GetControlParameterId(String(BlimpParameterNames[parameter]));
    if (settings) {
        for (std::uint32_t gun = 0; gun < MaxGuns; ++gun) {
            String name;
            // The gun number is appended to the base name: a base of "Aim" gives "Aim0", "Aim1"
            // and so on.
            name.Printf("%s%u", settings->aimAngleAnimParamBase.CStr(), gun);
            m_auAimParameterIds[gun] = robot.GetControlParameterId(name);
        }
    }
    // Stays set until the movement machine enters Idle or MoveToPosition, or leaves Intro.
    SetBool(Param_Intro, true);
    SetBool(Param_SpawnLeft, false);
    SetBool(Param_SpawnRight, false);
    SetBool(Param_CarryingPayload, false);

    if (settings) {
        m_fAimTime = settings->aimTime;
        m_fSpinupTime = settings->gunSpoolUpTime;
        m_fSpindownTime = settings->gunSpoolDownTime;
        m_fFireTime = settings->fireTime;
        RobotGunnery::ReadKick(*settings, m_kick);
        RobotGunnery::ReadHeat(*settings, robot.GetMaxHealth(), m_heat);
        m_fStayAndRetargetWeight = settings->stayAndRetargetChance;
        m_fStayAndKeepTargetWeight = settings->stayAndKeepTargetChance;
        m_fMoveWeight = settings->moveChance;
        // The lists in the settings may be shorter than MaxGuns. A gun without an entry gets an
        // aim speed of zero and no angle limits, which also clears values left by an earlier call.
        for (std::uint32_t gun = 0; gun < MaxGuns; ++gun) {
            // Radians a second as the settings record holds them.
            m_afMaxAimSpeeds[gun] = gun < settings->maxAimDelta.GetSize() ? settings->maxAimDelta[gun] : 0.0f;
            m_aAllowedAngles[gun].Clear();
            if (gun < settings->aimAngleLimits.GetSize())
                m_aAllowedAngles[gun] = settings->aimAngleLimits[gun];
        }
    }
    if (robotSettings) {
        for (std::uint32_t gun = 0; gun < MaxGuns; ++gun)
            m_aFiringSettings[gun] =
                gun < robotSettings->firingPatterns.GetSize() ? robotSettings->firingPatterns[gun] : RobotFiringSettings();
    }
    if (AnimationComponent* const animation = BlimpAnimationOf(robot); animation && settings) {
        const std::uint32_t bones = std::min<std::uint32_t>(settings->aimAngleBasisBoneNames.GetSize(), MaxGuns);
        for (std::uint32_t gun = 0; gun < bones; ++gun) {
            std::int32_t bone = -1;
            // -1 marks a bone that was not found; GetGunPosition then falls back to the weapon's
            // fire position.
            m_aiAimBones[gun] = animation->FindBoneIndex(settings->aimAngleBasisBoneNames[gun], bone) ? bone : -1;
        }
    }

    Vector2D range;
    GetMovementRange(range);
    const float x = GetObjectPosition().x;
    // Turns the offsets into world coordinates around the present x: offsets of -300 and 500 at x
    // = 1000 give 700 to 1500. The bounds do not follow the blimp afterwards, so this must run
    // while it is still at its starting place.
    SetMovementBounds(Vector2D(range.x + x, range.y + x));

    if (settings) {
        if (const SoundManager* const manager = SoundManager::GetInstance()) {
            // Entry n prepares m_aSounds[n], so the order must match the Sound enum. A new sound
            // needs its entry at the same position, because the loop below reads all SoundCount
            // pointers without a null test.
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
    m_carrier.InitializeAnimationControlParameters();
    StartSound(Sound_Engine);
    PublishOverheat();
}

// The update.

void RobotBehaviorBlimp::Tick(const float dt)
{
    // The order matters: the destination is settled first, then a client takes in the received
    // word and runs its transition actions, and only then do the guns, sounds and animation act on
    // that state.
    RobotBehavior::Tick(dt);
    UpdateMovement(dt);
    if (!IsHost())
        SyncReplicatedState();
    UpdateAttack(dt);
    m_carrier.UpdateSpawn(dt);
}

void RobotBehaviorBlimp::UpdateMovement(const float dt)
{
    // Runs on clients too, so that they carry the path fraction forward between replicated values.
    // The state machine below belongs to the host.
    UpdateMoveTarget(dt);
    if (!IsHost())
        return;
    // A campfire holds the movement machine in Idle, whatever it was doing. Once released, the
    // blimp goes on from Idle as soon as a gun has a target.
    if (IsCampfireControlled()) {
        SetMovementState(Idle);
        return;
    }
    switch (GetMovementState()) {
    // Spawned lasts a single host update; leaving it is what records the spawn position in
    // OnMovementStateChanged.
    case Spawned:
        SetMovementState(Intro);
        break;
    case Intro:
        m_fIntroTimer += dt;
        if (m_fIntroTimer >= m_fIntroDuration)
            SetMovementState(MoveToPosition);
        break;
    case Idle:
        if (HasAnyGunTarget())
            SetMovementState(Turret);
        break;
    case MoveToPosition:
        if (HasArrived())
            SetMovementState(Turret);
        break;
    case Retreat:
        if (HasArrived()) {
            const Object* const owner = GetRobot().GetOwner();
            std::fprintf(stderr, "Robots: \"%s\" blimp left by its retreat point\n",
                         owner ? owner->GetName().CStr() : "");
            GetRobot().DestroyWithoutDeathEffects();
        }
        break;
    // Turret has no step of its own here: the blimp stays in it while the guns work, and
    // ChooseAfterVolley decides what follows when a volley has ended.
    default:
        break;
    }
}

void RobotBehaviorBlimp::UpdateMoveTarget(const float dt)
{
    // While the carrier holds a robot, is in the middle of a spawn or is able to begin one, the
    // destination is left as it stands.
    if (m_carrier.HasCarriedRobot() || GetSpawnState() != BlimpCarrier::SpawnNone || m_carrier.CanSpawnRobot())
        return;
    // A spawn path takes precedence over the roaming below: the destination is then the path
    // point, and no random targets are drawn.
    if (GetSpawnPath()) {
        if (IsHost())
            m_bUsePathPoint = true;
        FollowPath(dt);
        return;
    }
    // A new target is chosen only after the old one is reached, and only by the host; clients
    // receive it as the replicated m_vMoveTarget.
    if (!HasArrived() || !IsHost())
        return;
    m_bUsePathPoint = false;
    // A requested retreat waits for this moment, so the blimp first finishes the leg it is on.
    if (m_bRetreatPending) {
        SetAnchorPoint(m_vRetreatTarget);
        SetMovementState(Retreat);
        return;
    }
    const float low = m_vMovementRange.x;
    const float high = m_vMovementRange.y;
    const float mid = (low + high) * 0.5f;
    const float r = GlobalRandom::UniformRandomFloat32();
    Vector3D point = m_vMoveTarget;
    // Picks a random x in the half of the range away from the last target, so the blimp keeps
    // crossing the middle. With a range of 700 to 1500 the middle is 1100: after a target at 1300
    // the next lies in 700 to 1100, after one at 900 in 1100 to 1500. A target exactly in the
    // middle leads to the upper half.
    point.x = mid < m_vMoveTarget.x ? Lerp(low, mid, r) : Lerp(mid, high, r);
    SetAnchorPoint(point);
}

void RobotBehaviorBlimp::FollowPath(const float dt)
{
    const NurbsCurve* const path = GetSpawnPath();
    Robot& robot = GetRobot();
    const float length = path->GetLength();
    // The fraction is negative until the blimp has been placed on the path, so the first call
    // skips this block and only finds its starting point further down.
    if (m_fPathFraction >= 0.0f) {
        const RobotSettings* const settings = robot.GetSettings();
        const float decel = settings ? settings->curveDecelPercent : 0.0f;
        const float speed = ComputePathSpeed(GetMoveSpeed(), m_fPathFraction, path->IsLooping(), decel, length);
        // Facing right raises the fraction and facing left lowers it, so the direction of travel
        // is held in the robot's facing alone. At 0.055 of the path per second and a step of 0.02
        // seconds the change is 0.0011.
        m_fPathFraction += speed * dt * (robot.IsFacingRight() ? 1.0f : -1.0f);
        const bool before = m_fPathFraction < 0.0f;
        const bool past = m_fPathFraction > 1.0f;
        if (before || past) {
            if (path->IsLooping()) {
                // Wraps in both directions: 1.03 becomes 0.03, and -0.02 becomes 0.98.
                m_fPathFraction -= std::floor(m_fPathFraction);
            } else {
                // On an open path the fraction is held just inside the end. While the blimp still
                // faces outward the next steps overrun again and come back here, so the turn below
                // is tried until the body is close enough.
                m_fPathFraction = before ? BlimpEpsilon : 0.9999999f;
                Vector3D end = BlimpPathPosition(*path, m_fPathFraction);
                // The distance to the end is measured to a point in the play plane, so a curve
                // drawn off that plane does not add depth to it.
                if (const LevelService* const level = GameServices::Level())
                    end.y = level->GetPlayerPlaneY();
                const float reach = settings ? settings->maxSplineAttackDist : 0.0f;
                // The facing replicates: only the host turns the blimp round.
                if (IsHost() && (end - GetObjectPosition()).Length() < reach)
                    robot.SetFacingDirection(robot.IsFacingRight() ? 0 : 1, 0.0f);
            }
        }
    }
    // The negated test catches both the starting -1 and a NaN. The blimp joins the path at the
    // point matching its own x: 150 units along a path of 600 gives 0.25. A path without length
    // gives 0.
    if (!(m_fPathFraction >= 0.0f)) {
        const float parameter = path->GetParameterAtX(GetObjectPosition().x);
        m_fPathFraction = length >= BlimpEpsilon ? path->GetLengthAtParameter(parameter) / length : 0.0f;
    }
    // Whatever happened above, the sampled fraction is a finite number from 0 to 1.
    m_fPathFraction = std::clamp(std::isfinite(m_fPathFraction) ? m_fPathFraction : 0.0f, 0.0f, 1.0f);
    m_vPathPoint = BlimpPathPosition(*path, m_fPathFraction);
}

bool RobotBehaviorBlimp::HasArrived() const
{
    const Vector3D position = GetObjectPosition();
    // Both axes must be within the tolerance, which makes the arrival zone a square in x and z.
    // Depth is left out, because ComputeVelocity does not steer toward a depth either.
    return std::fabs(position.x - m_vMoveTarget.x) < ArrivalTolerance &&
           std::fabs(position.z - m_vMoveTarget.z) < ArrivalTolerance;
}

void RobotBehaviorBlimp::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    Robot& robot = GetRobot();
    // Every term that reaches a velocity within the step divides by it: a step of no time adds none of them.
    const float inverseDt = std::isfinite(dt) && dt > BlimpEpsilon ? 1.0f / dt : 0.0f;
    const Vector3D velocity = robot.GetVelocity();
    // With movement held, the whole x velocity is cancelled within one step: 40 units a second and
    // a step of 0.02 seconds give -2000. The z velocity is not touched in this branch.
    if ((IsCampfireControlled() && (GetFlags() & CampfireMovementControl) == 0) || IsCombatPaused()) {
        acceleration.x += -velocity.x * inverseDt;
    } else {
        const Vector3D destination = m_bUsePathPoint ? m_vPathPoint : m_vMoveTarget;
        Vector3D desired = destination - GetObjectPosition();
        // No depth is asked for, yet the velocity subtracted below keeps its y part, so any
        // sideways drift is steered away.
        desired.y = 0.0f;
        // This is the velocity that would arrive in exactly one step, capped below at the move
        // speed. With speed 100 and a step of 0.02 seconds, 3 units to go asks for 150 and gets
        // 100, while 1 unit to go asks for 50, so the wanted speed drops at the end instead of
        // overshooting.
        desired = desired * inverseDt;
        const float speed = GetMoveSpeed();
        if (desired.LengthSquared() > speed * speed) {
            desired.Normalize(1.4210855e-14f);
            desired = desired * speed;
        }
        Vector3D steer = (desired - velocity) * inverseDt;
        const RobotSettings* const settings = robot.GetSettings();
        // Without settings the limit is zero and the blimp gets no steering at all.
        const float limit = settings ? settings->airAcceleration : 0.0f;
        if (steer.LengthSquared() > limit * limit) {
            steer.Normalize(1.4210855e-14f);
            steer = steer * limit;
        }
        // A steering vector that is not finite is dropped whole, so it cannot spread into the
        // robot's velocity and from there into its position.
        if (steer.IsFinite())
            acceleration += steer;
    }
    const Vector3D facing(robot.IsFacingRight() ? 1.0f : -1.0f, 0.0f, 0.0f);
    // A blimp at rest counts as moving forward, because zero passes the test.
    SetBool(Param_MovingForward, velocity.Dot(facing) >= 0.0f);
}

// The guns.

PlayerCharacter* RobotBehaviorBlimp::GetGunTarget(const std::uint32_t gun) const
{
    if (gun >= MaxGuns)
        return nullptr;
    // The targets are kept as handles, so a player object that has gone yields null here instead
    // of a dangling pointer. An object whose game component is not a player gives null as well.
    Object* const object = m_ahGunTargets[gun].GetPtr();
    return object ? dynamic_cast<PlayerCharacter*>(object->GetGameComponent()) : nullptr;
}

void RobotBehaviorBlimp::SetGunTarget(Object* const target, const std::uint32_t gun)
{
    if (gun < MaxGuns)
        m_ahGunTargets[gun] = target ? target->GetHandle() : ObjectHandle();
}

void RobotBehaviorBlimp::ClearGunTargets() const
{
    // Callable from the const WantsAggroTarget, which is why the target array can be changed
    // inside const methods.
    for (ObjectHandle& target : m_ahGunTargets)
        target = ObjectHandle();
}

bool RobotBehaviorBlimp::HasAnyGunTarget() const
{
    // Only asks whether the targets still resolve to players; it does not look for new ones or
    // check that they are alive.
    for (std::uint32_t gun = 0; gun < GetGunCount(); ++gun) {
        if (GetGunTarget(gun))
            return true;
    }
    return false;
}

bool RobotBehaviorBlimp::WantsAggroTarget() const
{
    // Despite its name and const this is an action: it chooses a new target for each gun and
    // returns true in every case. A client drops its targets instead, since it takes the finished
    // gun angles from the host.
    if (!IsHost()) {
        ClearGunTargets();
        return true;
    }
    const float range = GetRobot().GetAggroRadius();
    Vector<PlayerCharacter*, MemoryBudgets::Game> candidates;
    // Each gun searches from its own position and makes its own draw, so two guns may end up on
    // different players.
    for (std::uint32_t gun = 0; gun < GetGunCount(); ++gun) {
        const Vector3D position = GetGunPosition(gun);
        PlayerCharacter* target = nullptr;
        // With a chance of 0.3, a draw below 0.3 picks a random living player in range and any
        // other draw takes the nearest. A chance of practically zero skips the draw altogether.
        if (m_fChanceToPickRandomTarget < BlimpEpsilon ||
            GlobalRandom::UniformRandomFloat32() >= m_fChanceToPickRandomTarget) {
            target = FindNearestLivingPlayer(position, range, nullptr);
        } else {
            candidates.Clear();
            for (auto it = PlayerCharacter::GetAllPlayerCharactersBegin();
                 it != PlayerCharacter::GetAllPlayerCharactersEnd(); ++it) {
                PlayerCharacter* const player = *it;
                if (player && !player->IsDead() && player->GetOwner() &&
                    (player->GetPosition() - position).LengthSquared() <= range * range)
                    candidates.PushBack(player);
            }
            if (!candidates.IsEmpty())
                target = candidates[RobotGunnery::RandomIndex(candidates.GetSize())];
        }
        // Finding nobody empties the handle, so a gun does not hold on to a player who has left
        // its range.
        m_ahGunTargets[gun] = target && target->GetOwner() ? target->GetOwner()->GetHandle() : ObjectHandle();
    }
    return true;
}

Vector3D RobotBehaviorBlimp::GetGunPosition(const std::uint32_t gun) const
{
    const Robot& robot = GetRobot();
    // The aim bone comes first because it moves with the animation; next is the weapon's fire
    // position, and last the robot's own position.
    if (gun < MaxGuns && m_aiAimBones[gun] >= 0) {
        if (AnimationComponent* const animation = BlimpAnimationOf(robot))
            return animation->GetBoneWorldPosition(m_aiAimBones[gun]);
    }
    if (const Weapon* const weapon = robot.GetWeaponComponent(gun))
        return weapon->GetFirePosition();
    return robot.GetPosition();
}

bool RobotBehaviorBlimp::CanGunAim(const std::uint32_t gun) const
{
    // The remainder only keeps the array access in range; the test below still sends a gun number
    // past the end to the ordinary rule.
    const RobotFiringSettings& pattern = m_aFiringSettings[gun % MaxGuns];
    // A gun with its own pattern of angles may turn in any attack state unless its rotation is
    // fixed. A gun that aims at a player turns only in Aim, so its angle is frozen through spin-up
    // and volley and the player has a chance to step out of the line.
    if (gun < MaxGuns && !pattern.points.IsEmpty() && !pattern.aimAtPlayer)
        return !pattern.fixedWeaponRotation;
    return GetAttackState() == Aim;
}

void RobotBehaviorBlimp::UpdateGunAim()
{
    for (std::uint32_t gun = 0; gun < GetGunCount(); ++gun) {
        if (!CanGunAim(gun))
            continue;
        const RobotFiringSettings& pattern = m_aFiringSettings[gun];
        if (!pattern.points.IsEmpty() && !pattern.aimAtPlayer) {
            // Past the last point the gun stays at the last one's angle.
            m_afGunAngles[gun] = RobotGunnery::NextPointAngle(pattern, m_fFireTimer,
                                                              pattern.points[pattern.points.GetSize() - 1].angle);
            continue;
        }
        m_bTurretFacingForward = true;
        // The result goes into the replicated angle, so clients turn their barrels to the same
        // value without knowing the target.
        m_afGunAngles[gun] = RobotGunnery::AimAtTarget(GetGunPosition(gun), GetGunTarget(gun), m_aAllowedAngles[gun]);
    }
}

void RobotBehaviorBlimp::UpdateAttack(const float dt)
{
    Robot& robot = GetRobot();
    if (robot.IsDead())
        return;
    // Under campfire control the guns rest in Aim, and the return also skips the barrel animation
    // and the sound positions.
    if (IsCampfireControlled()) {
        if (IsHost())
            SetAttackState(Aim);
        return;
    }
    // No aiming, cooling or firing takes place during the intro, but the presentation below still
    // runs, and on clients it is all that runs.
    if (IsHost() && GetMovementState() != Intro) {
        // The machine steps on the state read now, whatever the hold below sets.
        const std::int32_t attack = GetAttackState();
        UpdateGunAim();
        // A blimp that is spawning a robot or retreating is put back to the start of aiming on
        // every step, so an aim time longer than one step does not run out and no new volley
        // begins.
        if (GetSpawnState() != BlimpCarrier::SpawnNone || GetMovementState() == Retreat) {
            SetAttackState(Aim);
            m_fAimTimer = 0.0f;
        }
        // The guns cool in all states except the volley, where UpdateVolley adds heat instead.
        if (attack != LongRange)
            m_heat.Cool(dt);
        switch (attack) {
        case Aim:
            if (RobotGunnery::AdvancePhase(m_fAimTimer, m_fAimTime, dt))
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
                // Aim is set before the choice so that the spin-down's exit actions have run even
                // when ChooseAfterVolley returns early for a retreating blimp.
                SetAttackState(Aim);
                ChooseAfterVolley();
            }
            break;
        case Overheat:
            // Nothing enters it; should a word carry it, the guns cool and then aim again.
            if (m_heat.heat <= 0.0f) {
                m_heat.heat = 0.0f;
                SetAttackState(Aim);
                ChooseAfterVolley();
            }
            break;
        default:
            break;
        }
        m_heat.heat = std::max(m_heat.heat, 0.0f);
        m_carrier.UpdateMelee(dt);
    }
    // From here on both peers take part: each moves its own barrels toward the angles and carries
    // its sounds along with the blimp.
    UpdateGunAnimation(dt);
    const Vector3D position = GetObjectPosition();
    const Vector3D velocity = robot.GetVelocity();
    for (SoundEvent& sound : m_aSounds)
        sound.Set3DAttributes(position, velocity);
    PublishOverheat();
}

void RobotBehaviorBlimp::UpdateVolley(const float dt)
{
    // The time before and after the step both go to StepVolley, which needs the pair to tell which
    // moments this step covers. A step from 0.48 to 0.52 seconds, for instance, passes the moment
    // 0.5 without ever landing on it.
    const float previous = m_fFireTimer;
    m_fFireTimer += dt;
    RobotGunnery::DealOverheatDamage(GetRobot(), m_heat.Fire(dt));
    const bool continuing = RobotGunnery::StepVolley(
        GetGunCount(), m_aFiringSettings, previous, m_fFireTimer, m_fFireTime, [](std::uint32_t) { return true; },
        [this](const std::uint32_t gun, const float pointAngle, const bool patternShot) {
            // A pattern shot leaves at the angle its point prescribes; any other shot leaves at
            // the gun's current angle, including the kick from earlier shots.
            FireGun(gun, patternShot ? pointAngle : m_afGunAngles[gun], patternShot);
        });
    if (!continuing)
        SetAttackState(LongRangeSpindown);
}

void RobotBehaviorBlimp::FireGun(const std::uint32_t gun, const float angle, const bool patternShot)
{
    RobotGunnery::FireGun(GetRobot(), gun, m_afGunAngles[gun % MaxGuns], angle, patternShot,
                          m_auShotsRequested[gun % MaxGuns]);
}

void RobotBehaviorBlimp::ChooseAfterVolley()
{
    // A retreating blimp only drops its targets, so that no choice below can pull it out of
    // Retreat.
    if (GetMovementState() == Retreat) {
        ClearGunTargets();
        return;
    }
    const RobotGunnery::AfterVolley choice =
        RobotGunnery::ChooseAfterVolley(m_fStayAndRetargetWeight, m_fStayAndKeepTargetWeight, m_fMoveWeight);
    switch (choice) {
    case RobotGunnery::AfterVolley::StayAndRetarget:
    case RobotGunnery::AfterVolley::StayAndKeepTarget:
        if (choice == RobotGunnery::AfterVolley::StayAndRetarget)
            ClearGunTargets();
        // The targets must be chosen before the movement state, since HasAnyGunTarget decides
        // between Turret and Idle.
        WantsAggroTarget();
        SetAttackState(Aim);
        SetMovementState(HasAnyGunTarget() ? Turret : Idle);
        break;
    case RobotGunnery::AfterVolley::Move:
        ClearGunTargets();
        // The two moves differ only in whether the old targets are cleared before the new search.
        [[fallthrough]];
    case RobotGunnery::AfterVolley::MoveUnweighted:
        WantsAggroTarget();
        SetAttackState(Aim);
        SetMovementState(MoveToPosition);
        break;
    }
}

void RobotBehaviorBlimp::OnWeaponFired(Weapon& weapon)
{
    if (!IsHost())
        return;
    // The kick is drawn before the weapon is looked up, so the sequence moves on with each shot
    // reported here, even one from a weapon past the last gun.
    const float kick = m_kick.Next();
    const std::uint32_t gun = RobotGunnery::WeaponIndexOf(GetRobot(), weapon);
    // The kick changes the replicated angle itself, so clients see it too. A gun that aims at a
    // player is not aimed again until the next Aim, so its kicks add up over a volley.
    if (gun < MaxGuns)
        m_afGunAngles[gun] = RobotGunnery::LiftTowardVertical(m_afGunAngles[gun], kick);
}

// Presentation.

void RobotBehaviorBlimp::UpdateGunAnimation(const float dt)
{
    Robot& robot = GetRobot();
    for (std::uint32_t gun = 0; gun < GetGunCount(); ++gun) {
        float& value = m_afAimValues[gun];
        // The shown value follows the replicated angle at no more than the gun's own aim speed,
        // which smooths the jumps between received angles. At 1.5 radians a second, a step of 0.02
        // seconds allows 0.03 radians.
        const bool settled = RobotGunnery::SteerAimValue(value, m_afGunAngles[gun], false, m_afMaxAimSpeeds[gun], dt,
                                                         BlimpAimSettledTolerance);
        // There is one barrel sound and one flag for all the guns together, not one for each.
        RobotGunnery::UpdateBarrelSound(settled, m_bBarrelAimingSoundOn, m_aSounds[Sound_BarrelAiming], robot);
        robot.SetControlParameterFloat(m_auAimParameterIds[gun], value);
        SetBool(Param_TurretFacingForward, m_bTurretFacingForward);
    }
}

void RobotBehaviorBlimp::PublishOverheat()
{
    RobotGunnery::PublishOverheat(GetRobot(), m_heat, m_fOverheatPercentage);
}

void RobotBehaviorBlimp::SetBool(const Parameter which, const bool value)
{
    GetRobot().SetControlParameterBool(m_auParameterIds[which], value);
}

void RobotBehaviorBlimp::StartSound(const Sound which)
{
    StartSoundAtRobot(m_aSounds[which], GetRobot());
}

void RobotBehaviorBlimp::StopSound(const Sound which)
{
    m_aSounds[which].Stop(false);
}

void RobotBehaviorBlimp::StopSpinupSound()
{
    // The namespace is needed because this method hides the free function of the same name.
    Kestrum::StopSpinupSound(m_aSounds[Sound_Spinup], m_spinupSustainParameter);
}

void RobotBehaviorBlimp::StartEffectOnRobot(const EffectSettings& effect) const
{
    Kestrum::StartEffectOnRobot(GetRobot(), effect);
}

void RobotBehaviorBlimp::StopFiringEffects()
{
    if (const BlimpRobotSettings* const settings = GetBlimpSettings()) {
        GetRobot().StopObjectEffect(settings->fallingPartsEffect);
        GetRobot().StopObjectEffect(settings->shellCasingsEffect);
    }
}

// Contact and death.

void RobotBehaviorBlimp::OnContact(Object* const other, const char* const otherActorName,
                                   const char* const ownActorName, const std::uint32_t events,
                                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction)
{
    (void)otherActorName;
    (void)ownActorName;
    (void)events;
    (void)normal;
    (void)contactPoint;
    (void)friction;
    // Contacts matter only to a dead blimp, and only on the host. Players and projectiles do not
    // set it off, so it goes on falling until it meets something else.
    if (!IsHost() || !other || !GetRobot().IsDead())
        return;
    const std::int32_t type = other->GetObjectType();
    if (type == ObjectType_Player || type == ObjectType_Projectile)
        return;
    GetRobot().Explode(true, nullptr);
}

void RobotBehaviorBlimp::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    // The carrier is told before the word is reset below, so it can still see which melee state
    // the blimp died in.
    m_carrier.OnBlimpDied();
    // Three machines are reset in one change of the word, so clients receive a single new state.
    // The spawn field is left as it is. On a client this call does nothing, which is why the
    // flags, sounds and effects are also cleared by hand below.
    SetState(WithMelee(WithAttack(WithMovement(GetState(), Idle), Aim), BlimpCarrier::MeleeNone));
    // Comes after the state change, because entering Aim starts the sound for leaving turret mode
    // and this silences it again.
    StopEffects();
    Robot& robot = GetRobot();
    if (const BlimpRobotSettings* const settings = GetBlimpSettings()) {
        for (const EffectSettings& effect : settings->overheatEffects)
            robot.StopObjectEffect(effect);
        robot.StopObjectEffect(settings->heatingUpEffect);
    }
    SetBool(Param_Overheating, false);
    SetBool(Param_MeleeAttack, false);
    StopSound(Sound_MeleeCharge);
    SetBool(Param_MeleeCharging, false);
    StopFiringEffects();
    StopSound(Sound_StationaryAim);
    StopSound(Sound_Fire);
    SetBool(Param_SpinningUp, false);
    StopSound(Sound_Spindown);
    SetBool(Param_SpinningDown, false);
}

void RobotBehaviorBlimp::StopEffects()
{
    RobotBehavior::StopEffects();
    StopSound(Sound_Engine);
    // The spin-up sound is ended through its sustain parameter, so it is missing from the plain
    // list below, as is the engine stopped above.
    StopSpinupSound();
    for (const Sound sound : {Sound_StationaryAim, Sound_Spindown, Sound_MeleeAttack, Sound_MeleeCharge,
                              Sound_EnterTurretMode, Sound_ExitTurretMode, Sound_Fire, Sound_BarrelAiming,
                              Sound_TurretRotation, Sound_RobotSpawn, Sound_EnterSpawnState, Sound_LeaveSpawnState,
                              Sound_Intro})
        StopSound(sound);
    // Cleared together with the sound, so that the flag goes on matching what is playing.
    m_bBarrelAimingSoundOn = false;
    m_carrier.StopEffects();
}

// States.

void RobotBehaviorBlimp::ReadUserProperties(const IniSection* properties, const String& name)
{
    RobotBehavior::ReadUserProperties(properties, name);
    m_carrier.ReadUserProperties(properties, name);
}

void RobotBehaviorBlimp::SetState(const std::int32_t value)
{
    // Lets code shared by both peers call this freely: on a client the word changes only through
    // replication.
    if (!IsHost())
        return;
    RobotBehavior::SetState(value);
}

void RobotBehaviorBlimp::OnStateChanged()
{
    const std::int32_t word = GetState();
    const std::int32_t previous = GetPreviousState();
    // Stored before any action runs. An action that sets the word again then starts a nested
    // change that compares against this word and not against the one before it.
    SetPreviousState(word);
    m_iLastGoodWord = word;
    LogStateChange(word, previous);
    // Only the machines whose field differs run their actions. If entering Turret sets the attack
    // to Aim, the nested change handles that, and the check below ends this outer pass so that
    // nothing runs twice.
    if (MovementOf(word) != MovementOf(previous))
        OnMovementStateChanged(MovementOf(word), MovementOf(previous));
    // A transition action may have set the word again (and run that change's actions): the later machines go
    // on from the word as it stands now.
    if (GetState() != word)
        return;
    if (AttackOf(word) != AttackOf(previous))
        OnAttackStateChanged(AttackOf(word), AttackOf(previous));
    if (GetState() != word)
        return;
    // The melee and spawn changes are passed on without a comparison here, so the carrier also
    // gets calls in which the old and new states are equal.
    m_carrier.OnMeleeStateChanged(MeleeOf(word), MeleeOf(previous));
    if (GetState() != word)
        return;
    m_carrier.OnSpawnStateChanged(SpawnOf(word), SpawnOf(previous));
}

void RobotBehaviorBlimp::SyncReplicatedState()
{
    if (IsHost())
        return;
    std::int32_t* const word = GetStateAddress();
    // The word is repaired in place, at the address replication writes to, so later reads of the
    // state do not see an impossible machine state.
    RobotStateChecks::KeepSanitizedWord(*word, SanitizeWord(*word, m_iLastGoodWord), m_uRefusedValues);
    // Called both from the event and from each client tick; once OnStateChanged has stored the
    // word as the previous one, a repeated call does nothing.
    if (*word != GetPreviousState())
        OnStateChanged();
}

void RobotBehaviorBlimp::LogStateChange(const std::int32_t word, const std::int32_t previous) const
{
    if (word == previous)
        return;
    RobotStateChecks::LogFourMachines(GetRobot(), "blimp", IsHost(), GetMovementStateName(MovementOf(word)),
                                      GetAttackStateName(AttackOf(word)), BlimpCarrier::GetMeleeStateName(MeleeOf(word)),
                                      BlimpCarrier::GetSpawnStateName(SpawnOf(word)));
}

String RobotBehaviorBlimp::GetDebugStateText() const
{
    return DescribeState(GetState());
}

String RobotBehaviorBlimp::DescribeState(const std::int32_t word)
{
    return RobotStateChecks::DescribeFourMachines(
        GetMovementStateName(MovementOf(word)), GetAttackStateName(AttackOf(word)),
        BlimpCarrier::GetMeleeStateName(MeleeOf(word)), BlimpCarrier::GetSpawnStateName(SpawnOf(word)));
}

void RobotBehaviorBlimp::PlayEffect(const std::uint32_t flags)
{
    // Only the robot-spawn bit means something to a blimp; a call with other bits plays nothing more.
    const std::uint32_t known = flags & BlimpCarrier::RobotSpawnEffect;
    if (known != 0)
        m_carrier.PlayEffect(known);
}

void RobotBehaviorBlimp::OnNetworkValue(const std::uint64_t networkId)
{
    m_carrier.OnNetworkValue(networkId);
}

void RobotBehaviorBlimp::ResendSpawnInformation(const std::uint64_t networkId, const Net::NetworkGuid& requester)
{
    m_carrier.ResendSpawnInformation(networkId, requester);
}

void RobotBehaviorBlimp::FixHeldRobotAndSpawner(Robot* const other)
{
    m_carrier.FixHeldRobotAndSpawner(other);
}

void RobotBehaviorBlimp::SetRetreatTarget(const Vector3D& point)
{
    // Only notes the wish. UpdateMoveTarget switches to Retreat when the present target has been
    // reached, and UpdateMovement then removes the blimp once it arrives at this point.
    m_vRetreatTarget = point;
    m_bRetreatPending = true;
    m_bUsePathPoint = false;
}

void RobotBehaviorBlimp::OnMovementStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    switch (newState) {
    case Intro:
        m_fIntroTimer = 0.0f;
        break;
    case Idle:
        SetBool(Param_Intro, false);
        break;
    case MoveToPosition:
        SetBool(Param_Intro, false);
        // These actions run on both peers, so whatever chooses targets or sets the word is kept to
        // the host; clients get the outcome by replication.
        if (IsHost()) {
            WantsAggroTarget();
            SetAttackState(Aim);
        }
        break;
    case Turret:
        if (IsHost()) {
            WantsAggroTarget();
            SetAttackState(Aim);
        }
        break;
    default:
        break;
    }
    // The actions for leaving a state run after those for entering the new one. Clearing the intro
    // flag here covers each way out of Intro, including death or a campfire cutting it short.
    if (oldState == Spawned) {
        if (IsHost())
            m_vSpawnPosition = GetObjectPosition();
    } else if (oldState == Intro) {
        SetBool(Param_Intro, false);
    } else if (oldState == Turret) {
        StartSound(Sound_ExitTurretMode);
    }
}

void RobotBehaviorBlimp::OnAttackStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    if (newState == oldState)
        return;
    const BlimpRobotSettings* const settings = GetBlimpSettings();
    Robot& robot = GetRobot();
    // The new state's entry actions run before the old state's exit actions. If both touch the
    // same sound or flag, the exit has the last word, so an entry must not start anything that the
    // exit of its predecessor stops.
    switch (newState) {
    case Aim:
        StartSound(Sound_ExitTurretMode);
        // Setting Aim while already in Aim does not come this far, so the hold in UpdateAttack
        // resets the timer itself.
        m_fAimTimer = 0.0f;
        break;
    case LongRange:
        SetBool(Param_SpinningUp, false);
        if (IsHost()) {
            // Each volley starts with full ammunition. The loop covers all of the robot's weapons,
            // not just the first MaxGuns.
            for (std::uint32_t weapon = 0; weapon < robot.GetWeaponCount(); ++weapon) {
                if (Weapon* const gun = robot.GetWeaponComponent(weapon)) {
                    gun->SetEquipped(0);
                    gun->SetAmmo(gun->GetMaxAmmo());
                }
            }
        }
        if (settings) {
            StartEffectOnRobot(settings->fallingPartsEffect);
            StartEffectOnRobot(settings->shellCasingsEffect);
        }
        StartSound(Sound_Fire);
        // The volley's clock and its kick sequence start over together; a clock left from the last
        // volley would count as time already fired.
        m_fFireTimer = 0.0f;
        m_kick.BeginVolley();
        SetBool(Param_Firing, true);
        break;
    case LongRangeSpinup:
        m_fSpinupTimer = 0.0f;
        StartSound(Sound_Spinup);
        SetBool(Param_SpinningUp, true);
        StartSound(Sound_EnterTurretMode);
        break;
    case LongRangeSpindown:
        m_fSpindownTimer = 0.0f;
        StartSound(Sound_Spindown);
        SetBool(Param_SpinningDown, true);
        // The spin-up sound is not stopped when firing begins; it is sustained through the volley
        // and released only here.
        StopSpinupSound();
        break;
    case Overheat:
        if (settings) {
            for (const EffectSettings& effect : settings->overheatEffects)
                StartEffectOnRobot(effect);
        }
        SetBool(Param_Overheating, true);
        break;
    default:
        break;
    }
    switch (oldState) {
    case LongRange:
        // Undoes what entering LongRange started, whichever state comes next, so a volley cut
        // short by a campfire or a retreat ends as cleanly as a finished one.
        StopFiringEffects();
        StopSound(Sound_StationaryAim);
        StopSound(Sound_Fire);
        SetBool(Param_Firing, false);
        break;
    case LongRangeSpinup:
        SetBool(Param_SpinningUp, false);
        break;
    case LongRangeSpindown:
        StopSound(Sound_Spindown);
        SetBool(Param_SpinningDown, false);
        break;
    case Overheat:
        if (settings) {
            for (const EffectSettings& effect : settings->overheatEffects)
                robot.StopObjectEffect(effect);
        }
        SetBool(Param_Overheating, false);
        break;
    default:
        break;
    }
}

} // namespace Kestrum
