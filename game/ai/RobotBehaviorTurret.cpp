/*
 * Drives a gun turret robot through a repeating attack cycle: aim standing still, spin up, fire a
 * burst or a firing pattern, spin down, aim again. Movement and attack states are two bit fields
 * of one state word, which SetState changes on the host alone; clients take the word and the
 * scaled angles as they arrive. Tick settles the movement state first, then advances the attack
 * phase, and last turns the barrel toward the target angle at a limited speed. Phase timers and
 * the round count are reset by the state change handlers, not by the phases themselves.
 * ReadSettings has to run before InitializeAnimationControlParameters, which starts the engine
 * sound prepared there.
 */
#include "game/ai/RobotBehaviorTurret.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "engine/sound/SoundManager.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "game/settings/WeaponSettings.h"
#include "game/weapons/Weapon.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/OnlineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Refire delays, chance sums and time steps not above this count as zero, which keeps them out of
// divisions and comparisons that need a real value.
constexpr float TurretEpsilon = 1.1920929e-7f;
constexpr float TurretPi = 3.14159265f;
constexpr float TurretTwoPi = 2.0f * TurretPi;
constexpr float TurretHalfPi = 0.5f * TurretPi;
// The barrel stops its aiming sound this close to its target angle.
constexpr float TurretOnTargetAngle = 0.01f;
// A burst's round times are multiples of the refire delay: this much of one still counts as on time.
constexpr float TurretBurstTolerance = 1.0e-4f;
// The most rounds one update catches up on, whatever the data says.
constexpr std::uint32_t TurretMaxCatchUpRounds = 256;
// No host sends a replicated angle (x 10 or x 100) beyond this.
constexpr float TurretMaxReplicatedAngle = 100000.0f;

// The name is built once, on first use. Registration and HandleEvent both go through this
// function, so the two cannot drift apart in spelling.
const HString& TurretTargetAngleName()
{
    static const HString name("ReplicatedAngleToAggroTarget");
    return name;
}

const HString& TurretOverheatName()
{
    static const HString name("OverheatPercentage");
    return name;
}

const HString& TurretWeaponAngleName()
{
    static const HString name("ReplicatedWeaponAngle");
    return name;
}

// Null while the robot has no settings, so callers test the result. The pointer leads into the
// robot's own settings and must not be freed.
const TurretRobotSettings* TurretSettingsOf(const Robot& robot)
{
    return robot.GetSettings() ? &robot.GetSettings()->turret : nullptr;
}

// The angle brought into [0, 2 pi).
float TurretWrapAngle(float angle)
{
    // fmod keeps the sign of its input: -0.5 stays -0.5 and the next step lifts it to about 5.783.
    angle = std::fmod(angle, TurretTwoPi);
    if (angle < 0.0f)
        angle += TurretTwoPi;
    // A tiny negative angle plus 2 pi can round to exactly 2 pi, which lies outside the half-open
    // range, so it becomes 0.
    return angle >= TurretTwoPi ? 0.0f : angle;
}

// Guards a field cut out of a received state word, whose bits can hold numbers that no state uses.
bool TurretValidMovement(const std::int32_t state)
{
    return state >= 0 && state < RobotBehaviorTurret::MovementStateCount;
}

bool TurretValidAttack(const std::int32_t state)
{
    return state >= 0 && state < RobotBehaviorTurret::AttackStateCount;
}

} // namespace

// The cast gives null for a robot that is not a StationaryRobot; ComputeVelocity tests for that
// before it adds gravity.
RobotBehaviorTurret::RobotBehaviorTurret(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Turret)
    , m_pStationaryRobot(dynamic_cast<StationaryRobot*>(&robot))
{
    // The ids stay invalid until InitializeAnimationControlParameters looks them up.
    for (std::uint16_t& id : m_auAnimationIds)
        id = Character::InvalidAnimationId;
}

RobotBehaviorTurret::~RobotBehaviorTurret()
{
    m_bossParameters.Forget();
}

const char* RobotBehaviorTurret::GetMovementStateName(const std::int32_t state)
{
    // Indexed by the state number, so the order has to follow the movement state constants; a
    // number outside the table gets the fallback text.
    static const char* const names[MovementStateCount] = {"Spawned", "Idle", "Emerge / Retract"};
    return RobotStateChecks::NameOf(names, state, "Unknown Movement State");
}

const char* RobotBehaviorTurret::GetAttackStateName(const std::int32_t state)
{
    // Same rule as for the movement names: a new attack state needs its name at the matching
    // position.
    static const char* const names[AttackStateCount] = {"Idle",
                                                        "Long Range",
                                                        "Long Range Stationary Aim",
                                                        "Long Range Spinup",
                                                        "Long Range Spindown",
                                                        "Overheat"};
    return RobotStateChecks::NameOf(names, state, "Unknown Attack State");
}

void RobotBehaviorTurret::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // Without an owner or an online component nothing is registered, and the last good values are
    // not seeded either.
    if (!online)
        return;
    online->RegisterVariableKind1WithPeriod(&m_fReplicatedTargetAngle, -1.0f, &robot, TurretTargetAngleName(), false);
    online->RegisterVariableKind1WithPeriod(&m_fOverheatPercentage, -1.0f, &robot, TurretOverheatName(), false);
    online->RegisterVariableKind1WithPeriod(&m_fReplicatedWeaponAngle, -1.0f, &robot, TurretWeaponAngleName(), false);
    // Seeds the fallbacks with the current values, so that a bad first update has something to
    // return to.
    m_iLastGoodState = GetState();
    m_fLastGoodTargetAngle = m_fReplicatedTargetAngle;
    m_fLastGoodWeaponAngle = m_fReplicatedWeaponAngle;
    m_fLastGoodOverheat = m_fOverheatPercentage;
}

void RobotBehaviorTurret::HandleEvent(const HString name)
{
    if (name == GetStateVariableName()) {
        // A word with bits outside both fields is no host's: it is kept whole. Otherwise each field outside its
        // table keeps its last good value.
        const std::int32_t word = GetState();
        std::int32_t movement = MovementOf(word);
        std::int32_t attack = AttackOf(word);
        const bool outside = (word & ~(MovementMask | AttackMask)) != 0;
        if (outside || !TurretValidMovement(movement))
            movement = MovementOf(m_iLastGoodState);
        if (outside || !TurretValidAttack(attack))
            attack = AttackOf(m_iLastGoodState);
        const std::int32_t kept = movement | (attack << AttackShift);
        // The repaired word is written through its address because SetState does nothing on a
        // client.
        if (kept != word) {
            *GetStateAddress() = kept;
            ++m_uRefusedValues;
        }
        // Remembers the word after repair, so the next refusal falls back to fields that passed
        // the checks.
        m_iLastGoodState = GetState();
        // A client acts on the new word at once instead of waiting for its next Tick. The host
        // makes its own transitions and needs no sync.
        if (!IsHost())
            SyncReplicatedState();
        return;
    }
    if (name == TurretTargetAngleName()) {
        RobotStateChecks::KeepLastGood(m_fReplicatedTargetAngle, m_fLastGoodTargetAngle,
                                       RobotStateChecks::IsWithin(m_fReplicatedTargetAngle, TurretMaxReplicatedAngle),
                                       m_uRefusedValues);
        // Logged once per turret. An angle of zero does not use up the message, and the printed
        // value has the factor of 10 removed.
        if (!m_bHostAimLogged && !IsHost() && m_fReplicatedTargetAngle != 0.0f) {
            m_bHostAimLogged = true;
            const Object* const owner = GetRobot().GetOwner();
            std::fprintf(stderr, "Robots: \"%s\" turret follows the host's aim: target angle %.3f\n",
                         owner ? owner->GetName().CStr() : "", static_cast<double>(m_fReplicatedTargetAngle / 10.0f));
        }
        return;
    }
    if (name == TurretWeaponAngleName()) {
        RobotStateChecks::KeepLastGood(m_fReplicatedWeaponAngle, m_fLastGoodWeaponAngle,
                                       RobotStateChecks::IsWithin(m_fReplicatedWeaponAngle, TurretMaxReplicatedAngle),
                                       m_uRefusedValues);
        return;
    }
    if (name == TurretOverheatName()) {
        // The check comes before the display update, so an overheat value that is not a fraction
        // is handled before it can be shown.
        RobotStateChecks::KeepLastGood(m_fOverheatPercentage, m_fLastGoodOverheat,
                                       RobotStateChecks::IsFraction(m_fOverheatPercentage), m_uRefusedValues);
        UpdateOverheatDisplay();
        return;
    }
    RobotBehavior::HandleEvent(name);
}

// Copies the tuning values into members that the update code reads. Without settings the members
// keep the values they already have.
void RobotBehaviorTurret::ReadSettings()
{
    const Robot& robot = GetRobot();
    const TurretRobotSettings* const settings = TurretSettingsOf(robot);
    if (!settings)
        return;
    RobotGunnery::ReadKick(*settings, m_kick);
    m_fStationaryAimTime = settings->stationaryAimTime;
    m_fSpoolUpTime = settings->gunSpoolUpTime;
    m_fSpoolDownTime = settings->gunSpoolDownTime;
    m_heat.cap = settings->overheatCap;
    m_heat.heatPerSecond = settings->overheatDelta;
    m_heat.coolingPerSecond = settings->cooldownRate;
    m_fOverheatDamagePercent = settings->overheatDamagePerSec;
    m_fFireTime = settings->fireTime;
    // The setting is in degrees per second, while UpdateAim works in radians: 90 becomes about
    // 1.571.
    m_fMaxAimDelta = DegreesToRadians(settings->maxAimDelta);
    m_fRetargetChance = settings->retargetChance;
    m_fKeepTargetChance = settings->keepTargetChance;
    m_fChanceToPickRandomTarget = settings->chanceToPickRandomTarget;
    // Without a sound manager the events are left unprepared, and the rest of the settings are
    // still read.
    if (const SoundManager* const sound = SoundManager::GetInstance()) {
        sound->PrepareSoundEvent(settings->engineSound, m_engineSound);
        sound->PrepareSoundEvent(settings->spinupSound, m_spinupSound);
        sound->PrepareSoundEvent(settings->stationaryAimSound, m_stationaryAimSound);
        sound->PrepareSoundEvent(settings->spindownSound, m_spindownSound);
        sound->PrepareSoundEvent(settings->fireSound, m_fireSound);
        sound->PrepareSoundEvent(settings->barrelAimingSound, m_barrelAimingSound);
    }
    m_spinupSustainParameter = settings->spinupSustainParameterName;
    m_bInvincible = settings->invincible;
    m_bPlayOnFireAnimation = settings->playOnFireAnimation;
    const RobotSettings& all = *robot.GetSettings();
    // The first pattern is the one used. With an empty list m_firing stays as it is.
    if (!all.firingPatterns.IsEmpty())
        m_firing = all.firingPatterns[0];
}

float RobotBehaviorTurret::GetOverheatDamagePerSecond() const
{
    // The setting is a percentage of maximum health: 5 percent of 200 health gives 10 damage per
    // second.
    return GetRobot().GetMaxHealth() * m_fOverheatDamagePercent * 0.01f;
}

void RobotBehaviorTurret::InitializeAnimationControlParameters()
{
    Robot& robot = GetRobot();
    // The order must match the animation ids that follow Anim_MovingForward, because the loop
    // stores each id at Anim_MovingForward plus its index. "Firing", at index 1, goes to the
    // second slot.
    static const char* const parameters[] = {"MovingForward", "Firing",       "SpinningUp",  "SpinningDown",
                                             "Overheating",   "AimAngle",     "EmergeRetract"};
    for (std::uint32_t index = 0; index < sizeof(parameters) / sizeof(parameters[0]); ++index)
        m_auAnimationIds[Anim_MovingForward + index] = robot.GetControlParameterId(String(parameters[index]));
    m_auAnimationIds[Anim_OnFireRequest] = robot.GetAnimationRequestId(String("OnFire"));
    const TurretRobotSettings* const settings = TurretSettingsOf(robot);
    if (settings)
        m_auAnimationIds[Anim_OnFireNode] = robot.GetAnimationNodeId(settings->onFireMorphemeParentStateName);
    const Object* const owner = robot.GetOwner();
    const auto* const animation = owner ? static_cast<const AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    // If the bone is not named or not found, m_iAimBone is left alone, and GetAimOrigin uses the
    // robot's position while it is -1.
    if (animation && settings && !settings->aimAngleBasisBoneName.IsEmpty()) {
        std::int32_t bone = -1;
        if (animation->FindBoneIndex(settings->aimAngleBasisBoneName, bone))
            m_iAimBone = bone;
    }
    StartSound(m_engineSound);
    UpdateOverheatDisplay();
    // 0.5 is the middle of the range and the value UpdateAim gives for a barrel pointing straight
    // along the forward direction.
    robot.SetControlParameterFloat(m_auAnimationIds[Anim_AimAngle], 0.5f);
}

// Starts the sound at the robot's present position and velocity; UpdateSoundPositions moves it
// along afterwards.
void RobotBehaviorTurret::StartSound(SoundEvent& sound)
{
    const Robot& robot = GetRobot();
    sound.Start(robot.GetPosition(), robot.GetVelocity(), true);
}

void RobotBehaviorTurret::SetBool(const AnimationId which, const bool value)
{
    GetRobot().SetControlParameterBool(m_auAnimationIds[which], value);
}

void RobotBehaviorTurret::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    // An attached turret turns with its owner, so the forward and side directions are taken again
    // from the owner's rotation before anything aims with them.
    if (m_bAttached) {
        if (const Object* const owner = GetRobot().GetOwner())
            ApplyOrientation(owner->GetRotation());
    }
    // The state is settled before UpdateAttack runs, so a client's attack update already sees the
    // host's latest word.
    if (IsHost())
        UpdateMovement();
    else
        SyncReplicatedState();
    UpdateAttack(dt);
}

// Spawned lasts until the first host update. EmergeRetract is left alone here unless the turret is
// campfire controlled, so otherwise it ends through Emerge or death.
void RobotBehaviorTurret::UpdateMovement()
{
    if (IsCampfireControlled())
        SetMovementState(Idle);
    else if (GetMovementState() == Spawned)
        SetMovementState(Idle);
}

void RobotBehaviorTurret::UpdateAttack(const float dt)
{
    Robot& robot = GetRobot();
    if (robot.IsDead())
        return;
    const bool host = IsHost();
    // Campfire control holds the gun idle and skips the rest: no aiming, no cooling and no sound
    // movement until control is given back.
    if (IsCampfireControlled()) {
        if (host)
            SetAttackState(AttackIdle);
        return;
    }
    if (host) {
        // Repeated on each host update, so a turret that is emerging or retracting cannot start
        // the attack cycle.
        if (GetMovementState() == EmergeRetract)
            SetAttackState(AttackIdle);
        UpdateTargetAngle();
        // Heat drops in all phases but LongRange, where the burst itself adds to it.
        if (GetAttackState() != LongRange)
            m_heat.Cool(dt);
        switch (GetAttackState()) {
        case AttackIdle:
            if (GetMovementState() != EmergeRetract)
                SetAttackState(LongRangeStationaryAim);
            break;
        case LongRange: {
            // The old and new timer values bound the slice of time this update covers, which lets
            // FirePattern pick just the shots that fall inside it.
            const float previous = m_fFireTimer;
            m_fFireTimer += dt;
            // Worked out again on each firing update, so a change in maximum health also changes
            // the overheat damage.
            m_heat.damagePerSecond = GetOverheatDamagePerSecond();
            RobotGunnery::DealOverheatDamage(robot, m_heat.Fire(dt));
            // The overheat damage can kill the turret or move it out of the firing state, and then
            // no more rounds may leave the gun.
            if (robot.IsDead() || GetAttackState() != LongRange)
                break;
            if (!IsUsingPattern()) {
                // Fires before the end test so that rounds due up to the fire time still go out.
                // With a fire time of 2.0, an update from 1.95 to 2.05 fires a round due at 2.0
                // and then spins down.
                FireBurst(m_fFireTimer);
                if (m_fFireTimer > m_fFireTime)
                    SetAttackState(LongRangeSpindown);
            } else {
                FirePattern(m_fFireTimer, previous);
                if (!IsPatternRunning(m_fFireTimer))
                    SetAttackState(LongRangeSpindown);
            }
            break;
        }
        case LongRangeStationaryAim:
            if (RobotGunnery::AdvancePhase(m_fStationaryAimTimer, m_fStationaryAimTime, dt))
                SetAttackState(LongRangeSpinup);
            break;
        case LongRangeSpinup:
            if (RobotGunnery::AdvancePhase(m_fSpoolUpTimer, m_fSpoolUpTime, dt))
                SetAttackState(LongRange);
            break;
        case LongRangeSpindown:
            if (RobotGunnery::AdvancePhase(m_fSpoolDownTimer, m_fSpoolDownTime, dt)) {
                // UpdateTargetAngle has already run in this update, so a newly chosen target is
                // first aimed at in the next one.
                SetAttackState(LongRangeStationaryAim);
                ChooseTargetAfterBurst();
            }
            break;
        default:
            break;
        }
        m_heat.heat = std::max(m_heat.heat, 0.0f);
    } else {
        // Undoes the scaling by 10 used for sending: a received 31.4 means 3.14 radians.
        m_fTargetAngle = m_fReplicatedTargetAngle / 10.0f;
    }
    // The turret may have died of overheating above. UpdateAim could then restart the barrel sound
    // that OnRobotDied stops.
    if (robot.IsDead())
        return;
    UpdateAim(dt);
    UpdateSoundPositions();
    UpdateOverheatDisplay();
}

// Tells whether the target angle may be computed anew. A pattern that does not aim at the player
// steers in all attack states unless its rotation is fixed. Otherwise the angle follows the player
// during the stationary aim alone and stays locked through spin-up, burst and spin-down, apart
// from the kick of fired rounds.
bool RobotBehaviorTurret::IsTracking() const
{
    if (IsUsingPattern() && !m_firing.aimAtPlayer)
        return !m_firing.fixedWeaponRotation;
    return GetAttackState() == LongRangeStationaryAim;
}

void RobotBehaviorTurret::UpdateTargetAngle()
{
    if (!IsTracking())
        return;
    if (IsUsingPattern() && !m_firing.aimAtPlayer && !m_firing.fixedWeaponRotation) {
        // The fire timer is zero outside a burst, so between bursts the barrel returns to the
        // pattern's starting angle.
        m_fTargetAngle = GetPatternAngle(m_fFireTimer);
    } else {
        // Without an aggro target the turret aims at pi, which points along negative x.
        m_fTargetAngle = TurretPi;
        if (const PlayerCharacter* const player = GetRobot().GetAggroTargetPlayer())
            m_fTargetAngle = RobotGunnery::AngleBetween(GetAimOrigin(), player->GetPosition());
    }
    m_fReplicatedTargetAngle = m_fTargetAngle * 10.0f;
}

// Measures aim from the configured bone when there is one, so the angle to the player starts at
// that bone rather than at the robot's position.
Vector3D RobotBehaviorTurret::GetAimOrigin() const
{
    const Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    auto* const animation = owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (m_iAimBone != -1 && animation)
        return animation->GetBoneWorldPosition(m_iAimBone);
    return robot.GetPosition();
}

float RobotBehaviorTurret::GetPatternAngle(const float t) const
{
    // Zero is the neutral answer without a pattern and while emerging or retracting.
    if (!IsUsingPattern() || GetMovementState() == EmergeRetract)
        return 0.0f;
    return RobotGunnery::GetPatternAngle(m_firing, t);
}

bool RobotBehaviorTurret::IsPatternRunning(const float t) const
{
    return RobotGunnery::IsPatternRunning(m_firing, t);
}

void RobotBehaviorTurret::FirePattern(const float t, const float previous)
{
    Vector<float, MemoryBudgets::Game> angles;
    RobotGunnery::CollectPatternShots(m_firing, previous, t, angles);
    // A sweep needs at least two points; with fewer, the shots are handled as single rounds even
    // if the pattern asks for continuous fire.
    const bool continuous = m_firing.continuousFire && m_firing.points.GetSize() >= 2;
    // In these three cases a shot uses the angle collected from the pattern. Otherwise the pattern
    // gives just the timing and the shot leaves along the barrel's present angle.
    const bool ownAngles = continuous || m_firing.fixedWeaponRotation || m_firing.aimAtPlayer;
    for (const float angle : angles) {
        float w = ownAngles ? angle : m_fWeaponAngle;
        // A pattern's angles belong to the turret: a mirrored one sweeps the mirrored way.
        if (ownAngles && Vector3D::Cross(m_vForward, m_vSide).y < 0.0f) {
            // Reflects the direction about the forward axis: the forward part stays and the
            // sideways part changes sign. A half turn about z leaves forward at (0, 0, 1) but
            // turns side to (-1, 0, 0); a shot at angle 0 then goes out at pi, while one at pi/2
            // is unchanged.
            const Vector3D direction(std::cos(w), 0.0f, std::sin(w));
            const Vector3D mirrored = m_vForward * (2.0f * direction.Dot(m_vForward)) - direction;
            w = std::atan2(mirrored.z, mirrored.x);
        }
        // Continuous patterns go through the held trigger, the others fire each collected shot as
        // a round of its own.
        FireShot(w, !continuous);
    }
}

// Returns the total number of rounds due since the burst began, not the number for this update;
// FireBurst compares it with what it has already counted.
std::uint32_t RobotBehaviorTurret::GetBurstRoundsDue(const float t) const
{
    const Weapon* const weapon = GetRobot().GetCurrentWeaponComponent();
    // No weapon or no weapon settings also gives a delay of zero, which means one round per
    // update; without a weapon FireShot then turns it down.
    const float interval = weapon && weapon->GetSettings() ? weapon->GetSettings()->refireDelay : 0.0f;
    // A gun without a refire delay fires once an update while the trigger is held.
    if (!(interval > TurretEpsilon))
        return t <= m_fFireTime ? m_uBurstRounds + 1 : m_uBurstRounds;
    // Time past the fire time earns no more rounds, however late the update comes.
    const float end = std::min(t, m_fFireTime);
    // Written as a negated test so that a NaN time yields no rounds, just like a negative one.
    if (!(end >= 0.0f))
        return 0;
    // The added one is the round at time zero. With a delay of 0.1 and a time of 0.25 this is
    // floor(2.5001) + 1 = 3 rounds, at 0, 0.1 and 0.2. The tolerance saves a quotient such as
    // 2.99999 from losing the round due at 3.
    const float rounds = std::floor(end / interval + TurretBurstTolerance) + 1.0f;
    // The cap is applied before the cast because converting a float too large for the integer type
    // is undefined.
    return static_cast<std::uint32_t>(std::min(rounds, static_cast<float>(m_uBurstRounds + TurretMaxCatchUpRounds)));
}

// The held trigger fires at the gun's refire delay from the burst's start to its fire time. A time-sliced update
// may cover several of those times: it fires every round it passed, the skipped ones at once and its own through
// the held trigger, which the gun also shows on the clients.
void RobotBehaviorTurret::FireBurst(const float t)
{
    const std::uint32_t due = GetBurstRoundsDue(t);
    while (m_uBurstRounds < due) {
        // Counted before the shot and whether or not the gun accepts it, so refused rounds are
        // dropped rather than piling up, and the loop is sure to end.
        ++m_uBurstRounds;
        const Weapon* const weapon = GetRobot().GetCurrentWeaponComponent();
        // The last round due uses the trigger if the trigger is ready. With three rounds due, the
        // first two are fired directly and the third by the trigger; if that is still busy, the
        // third is fired directly as well.
        const bool held = m_uBurstRounds == due && weapon && weapon->CanFire(Weapon::ModeHeld) &&
                          !weapon->IsRequestPending();
        // A gun that cannot fire at all (no rounds, reloading) is only asked through the trigger, which refuses.
        const bool fires = weapon && weapon->GetProjectileSettings() && !weapon->IsReloading();
        FireShot(m_fWeaponAngle, !held && fires);
    }
}

// Common exit for burst and pattern shots. It does nothing without a weapon or while the robot may
// not fire, and then the replicated angle keeps the value of the last shot.
void RobotBehaviorTurret::FireShot(const float angle, const bool singleRound)
{
    Robot& robot = GetRobot();
    Weapon* const weapon = robot.GetCurrentWeaponComponent();
    if (!weapon || !robot.CanFireWeapon())
        return;
    const float w = TurretWrapAngle(angle);
    // The aim angle is set before firing because the held trigger is not given an angle of its
    // own.
    weapon->SetAimAngle(w);
    if (singleRound)
        weapon->FireRound(w);
    else
        weapon->Fire(Weapon::ModeHeld);
    // Counts shots handed to the weapon; the outcome of the trigger request is not looked at here.
    ++m_uShotsFired;
    if (m_bPlayOnFireAnimation)
        robot.SendAnimationRequest(m_auAnimationIds[Anim_OnFireNode], m_auAnimationIds[Anim_OnFireRequest]);
    // Sent times 100 and divided again in UpdateAim on the clients: 1.57 radians travels as 157.
    m_fReplicatedWeaponAngle = w * 100.0f;
}

// Recoil lifts the target angle, not the barrel itself, so the barrel climbs at the speed limit in
// UpdateAim. Clients skip this and get the lifted angle by replication.
void RobotBehaviorTurret::OnWeaponFired(Weapon& weapon)
{
    (void)weapon;
    if (!IsHost())
        return;
    m_fTargetAngle = RobotGunnery::LiftTowardVertical(m_fTargetAngle, m_kick.Next());
    m_fReplicatedTargetAngle = m_fTargetAngle * 10.0f;
}

void RobotBehaviorTurret::UpdateAim(const float dt)
{
    Robot& robot = GetRobot();
    // The barrel is shown centred, while m_fWeaponAngle keeps its value for when normal aiming
    // resumes.
    if (m_firing.fixedWeaponRotation || GetMovementState() == EmergeRetract) {
        robot.SetControlParameterFloat(m_auAnimationIds[Anim_AimAngle], 0.5f);
        m_vAimDirection = m_vForward;
    } else {
        const float step = m_fMaxAimDelta * dt;
        // Takes the short way round. From 0.2 to a target of 6.0 the difference of 5.8 becomes
        // about -0.483, so the barrel turns back through zero. Its own angle may leave [0, 2 pi)
        // this way; FireShot wraps it before use.
        float diff = m_fTargetAngle - m_fWeaponAngle;
        if (diff > TurretPi)
            diff -= TurretTwoPi;
        else if (diff < -TurretPi)
            diff += TurretTwoPi;
        // A NaN or infinite difference would stick in the barrel angle for good, so it is left
        // out. The clamp needs a step that is not negative.
        if (std::isfinite(diff))
            m_fWeaponAngle = std::clamp(m_fWeaponAngle + diff, m_fWeaponAngle - step, m_fWeaponAngle + step);
        // The difference is the one from before this update's turn, so the sound stops one update
        // after the barrel arrives. The flag keeps it from being restarted on each update.
        if (std::fabs(diff) < TurretOnTargetAngle) {
            if (m_bBarrelAimingSoundOn)
                m_barrelAimingSound.Stop(false);
            m_bBarrelAimingSoundOn = false;
        } else {
            if (!m_bBarrelAimingSoundOn)
                StartSound(m_barrelAimingSound);
            m_bBarrelAimingSoundOn = true;
        }
        float parameter = 0.5f;
        if (IsUsingPattern() || m_firing.aimAtPlayer) {
            Vector3D aim(std::cos(m_fWeaponAngle), 0.0f, std::sin(m_fWeaponAngle));
            // The barrel cannot point behind the turret: such an aim is moved to the nearer side
            // direction.
            if (aim.Dot(m_vForward) < 0.0f)
                aim = aim.Dot(m_vSide) < 0.0f ? m_vSide * -1.0f : m_vSide;
            m_vAimDirection = aim;
            if (!(aim - m_vForward).IsZero(TurretEpsilon)) {
                // Rounding can push the dot product just past 1, where acos gives NaN, hence the
                // clamp. An aim 45 degrees toward m_vSide becomes pi/4 + pi/2, and divided by pi
                // that is 0.75; the same angle on the other side gives 0.25.
                float g = std::acos(std::clamp(aim.Dot(m_vForward), -1.0f, 1.0f));
                g = aim.Dot(m_vSide) > 0.0f ? g + TurretHalfPi : TurretHalfPi - g;
                parameter = std::clamp(g / TurretPi, 0.0f, 1.0f);
            }
        } else {
            m_vAimDirection = m_vForward;
            float g = m_fWeaponAngle;
            if (g > TurretPi)
                g = TurretPi - g;
            parameter = std::clamp((g + TurretHalfPi) / TurretPi, 0.0f, 1.0f);
        }
        robot.SetControlParameterFloat(m_auAnimationIds[Anim_AimAngle], parameter);
    }
    // On clients the weapon takes the angle of the host's last shot rather than the barrel angle
    // turned locally, so their shots line up with the host's.
    if (!IsHost()) {
        if (Weapon* const weapon = robot.GetCurrentWeaponComponent())
            weapon->SetAimAngle(m_fReplicatedWeaponAngle / 100.0f);
    }
}

void RobotBehaviorTurret::ApplyOrientation(const Quaternion& rotation)
{
    // The base version is named explicitly because this class's own SetSpawnOrientation calls back
    // into this method.
    RobotBehavior::SetSpawnOrientation(rotation);
    if (Object* const owner = GetRobot().GetOwner())
        owner->SetRotation(rotation);
    m_vForward = rotation.Rotate(Vector3D(0.0f, 0.0f, 1.0f));
    m_vSide = rotation.Rotate(Vector3D(1.0f, 0.0f, 0.0f));
    // A pattern's target is set again for the new orientation. A fixed one also resets the barrel,
    // while a moving one lets the barrel catch up in UpdateAim.
    if (IsUsingPattern()) {
        if (m_firing.fixedWeaponRotation) {
            m_fTargetAngle = 0.0f;
            m_fWeaponAngle = 0.0f;
        } else {
            m_fTargetAngle = GetPatternAngle(m_fFireTimer);
        }
        m_fReplicatedTargetAngle = m_fTargetAngle * 10.0f;
    }
}

// Unlike ApplyOrientation, which also runs on updates while attached, spawning snaps the barrel
// straight to the pattern's angle instead of letting it swing there.
void RobotBehaviorTurret::SetSpawnOrientation(const Quaternion& rotation)
{
    ApplyOrientation(rotation);
    if (IsUsingPattern())
        m_fWeaponAngle = m_fTargetAngle;
}

// Although const, this changes the robot's aggro target, and it returns true on both paths.
// Clients and an emerging or retracting turret hold no target.
bool RobotBehaviorTurret::WantsAggroTarget() const
{
    Robot& robot = GetRobot();
    if (!IsHost() || GetMovementState() == EmergeRetract) {
        robot.SetAggroTarget(nullptr);
        return true;
    }
    PlayerCharacter* const choice =
        RobotGunnery::ChooseAggroTarget(robot, robot.GetAggroTargetPlayer(), m_fChanceToPickRandomTarget);
    // The target is set when the choice differs from the current one, so an unchanged choice does
    // not set it again.
    if (choice != robot.GetAggroTargetPlayer())
        robot.SetAggroTarget(choice ? choice->GetOwner() : nullptr);
    return true;
}

void RobotBehaviorTurret::ClearAggroTarget()
{
    GetRobot().SetAggroTarget(nullptr);
}

void RobotBehaviorTurret::ChooseTargetAfterBurst()
{
    const float sum = m_fRetargetChance + m_fKeepTargetChance;
    // The two chances are weights and need not add up to 1. With 1 for retarget and 3 for keep, a
    // draw of 0.2 gives 0.8 and clears the target, while 0.5 gives 2.0 and keeps it. If both are
    // zero the target is kept.
    if (std::fabs(sum) >= TurretEpsilon && GlobalRandom::UniformRandomFloat32() * sum <= m_fRetargetChance)
        ClearAggroTarget();
    // Chooses again right away, so a target cleared above can be replaced before the next aim
    // phase.
    WantsAggroTarget();
}

// Adds the acceleration that cancels the horizontal speed in a single step: a speed of 3 with a dt
// of 0.1 needs -30. The caller must rule out a zero dt.
void RobotBehaviorTurret::ComputeBraking(Vector3D& acceleration, const float dt) const
{
    const Robot& robot = GetRobot();
    const Vector3D velocity = robot.GetVelocity();
    if ((IsCampfireControlled() && (GetFlags() & CampfireMovementControl) == 0) || IsCombatPaused()) {
        acceleration += Vector3D(-velocity.x / dt, 0.0f, 0.0f);
    } else if (robot.IsOnGround()) {
        // On the ground the braking follows the slope. A flat normal of (0, 0, 1) gives the
        // direction (1, 0, 0). In the air nothing is added.
        const Vector3D& n = robot.GetGroundNormal();
        acceleration += Vector3D(n.z, n.y, -n.x) * (-velocity.x / dt);
    }
}

void RobotBehaviorTurret::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    Robot& robot = GetRobot();
    // A step of no (scaled) time cannot brake: the stop waits for the next one.
    if (std::isfinite(dt) && dt * robot.GetTimeScale() > TurretEpsilon)
        ComputeBraking(acceleration, dt);
    if (m_pStationaryRobot)
        acceleration += m_pStationaryRobot->GetGravity();
    const Vector3D facing(robot.IsFacingRight() ? 1.0f : -1.0f, 0.0f, 0.0f);
    // A turret at rest counts as moving forward, because zero passes the test.
    SetBool(Anim_MovingForward, robot.GetVelocity().Dot(facing) >= 0.0f);
}

bool RobotBehaviorTurret::CanTakeDamage(const DamageInfo& damage) const
{
    (void)damage;
    return !m_bInvincible;
}

void RobotBehaviorTurret::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    // These state changes take effect on the host alone, so the sounds, effects and animation
    // flags are also shut off directly for clients.
    SetMovementState(Idle);
    SetAttackState(AttackIdle);
    StopEffects();
    StopOverheatEffects();
    StopOverheatEffects();
    StopHeatingUpEffect();
    // Must come after StopEffects: it starts the closing fire sound, which StopEffects would cut
    // off.
    StopFiringEffects();
    SetBool(Anim_SpinningUp, false);
    StopSpinDown();
}

// The one gate for local state changes. On a client it does nothing, so the setters below can be
// called without asking who is the host.
void RobotBehaviorTurret::SetState(const std::int32_t value)
{
    if (IsHost())
        RobotBehavior::SetState(value);
}

// Replaces the movement field and leaves the attack field as it is.
void RobotBehaviorTurret::SetMovementState(const std::int32_t state)
{
    SetState((GetState() & ~MovementMask) | (state & MovementMask));
}

// Shifts the state into its own field and masks it, so that an oversized number cannot spill into
// other bits.
void RobotBehaviorTurret::SetAttackState(const std::int32_t state)
{
    SetState((GetState() & ~AttackMask) | ((state << AttackShift) & AttackMask));
}

void RobotBehaviorTurret::OnStateChanged()
{
    const std::int32_t word = GetState();
    const std::int32_t previous = GetPreviousState();
    // Recorded before the handlers run, since OnMovementStateChanged can set the attack state
    // itself. A nested change is then compared with this word and not with the older one.
    SetPreviousState(word);
    if (word == previous)
        return;
    LogStateChange(word, previous);
    OnMovementStateChanged(MovementOf(word), MovementOf(previous));
    OnAttackStateChanged(AttackOf(word), AttackOf(previous));
}

void RobotBehaviorTurret::LogStateChange(const std::int32_t word, const std::int32_t previous) const
{
    (void)previous;
    const Object* const owner = GetRobot().GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" turret movement \"%s\" attack \"%s\"\n", owner ? owner->GetName().CStr() : "",
                 GetMovementStateName(MovementOf(word)), GetAttackStateName(AttackOf(word)));
}

void RobotBehaviorTurret::OnMovementStateChanged(const std::int32_t state, const std::int32_t old)
{
    if (state == old)
        return;
    if (state == EmergeRetract) {
        // The gun goes idle before the animation starts, so a burst in progress is cut short on
        // the host.
        SetAttackState(AttackIdle);
        SetBool(Anim_EmergeRetract, true);
    } else if (old == EmergeRetract) {
        SetBool(Anim_EmergeRetract, false);
    }
}

// The new state is entered before the old one is left. Whatever both touch ends up as the leaving
// part sets it, so a shared flag or sound has to be placed with care.
void RobotBehaviorTurret::OnAttackStateChanged(const std::int32_t state, const std::int32_t old)
{
    if (state == old)
        return;
    switch (state) {
    case LongRange:
        SetBool(Anim_SpinningUp, false);
        if (IsHost()) {
            // Each burst starts with full ammo on the host, whatever the last one used.
            if (Weapon* const weapon = GetRobot().GetCurrentWeaponComponent())
                weapon->SetAmmo(weapon->GetMaxAmmo());
        }
        StartFiringEffects();
        // The timer and the round count have to start together, because GetBurstRoundsDue derives
        // the total from the time since the burst began.
        m_fFireTimer = 0.0f;
        m_uBurstRounds = 0;
        m_kick.BeginVolley();
        SetBool(Anim_Firing, true);
        break;
    case LongRangeStationaryAim:
        m_fStationaryAimTimer = 0.0f;
        StartSound(m_stationaryAimSound);
        break;
    case LongRangeSpinup:
        m_fSpoolUpTimer = 0.0f;
        StartSpinUp();
        break;
    case LongRangeSpindown:
        m_fSpoolDownTimer = 0.0f;
        StartSpinDown();
        break;
    default:
        break;
    }
    switch (old) {
    case LongRange:
        StopFiringEffects();
        SetBool(Anim_Firing, false);
        // Back at zero, the timer makes a moving pattern aim at its starting angle until the next
        // burst.
        m_fFireTimer = 0.0f;
        break;
    case LongRangeStationaryAim:
        m_stationaryAimSound.Stop(false);
        break;
    case LongRangeSpinup:
        StopSpinUp();
        break;
    case LongRangeSpindown:
        StopSpinDown();
        break;
    default:
        break;
    }
}

String RobotBehaviorTurret::GetDebugStateText() const
{
    String text;
    text.Printf("Movement State: %s Attack State: %s", GetMovementStateName(GetMovementState()),
                GetAttackStateName(GetAttackState()));
    return text;
}

void RobotBehaviorTurret::GetContactKnockback(Vector3D& push, const Vector3D& targetPosition) const
{
    const Robot& robot = GetRobot();
    const RobotSettings* const settings = robot.GetSettings();
    push = settings ? settings->playerCollidedKnockbackVelocity : Vector3D();
    const Object* const owner = robot.GetOwner();
    const Quaternion rotation = owner ? owner->GetRotation() : Quaternion::Identity;
    // For a unit quaternion the conjugate is the inverse, which brings both positions into the
    // turret's own frame. Left and right then hold however the turret is mounted.
    const Quaternion inverse(rotation.w, -rotation.x, -rotation.y, -rotation.z);
    const Vector3D player = inverse.Rotate(targetPosition);
    const Vector3D turret = inverse.Rotate(owner ? owner->GetPosition() : robot.GetPosition());
    // The configured push fits a player on the positive x side. On the other side (5, 0, 2)
    // becomes (-5, 0, 2), and the result is turned back into world space.
    if (player.x < turret.x)
        push.x = -push.x;
    push = rotation.Rotate(push);
}

void RobotBehaviorTurret::SetAttachedObject(const ObjectHandle handle)
{
    RobotBehavior::SetAttachedObject(handle);
    // This flag makes Tick take the orientation from the owner on each update.
    m_bAttached = handle.IsValid();
}

void RobotBehaviorTurret::StopEffects()
{
    RobotBehavior::StopEffects();
    m_engineSound.Stop(false);
    // The spin-up sound is ended with its sustain parameter, unlike the others, which get a plain
    // stop.
    Kestrum::StopSpinupSound(m_spinupSound, m_spinupSustainParameter);
    m_stationaryAimSound.Stop(false);
    m_spindownSound.Stop(false);
    m_fireSound.Stop(false);
    m_barrelAimingSound.Stop(false);
}

// The turret stays in this state, unable to attack, until Emerge, campfire control or death sets
// it to Idle.
void RobotBehaviorTurret::Retract()
{
    SetMovementState(EmergeRetract);
}

void RobotBehaviorTurret::Emerge()
{
    SetMovementState(Idle);
}

void RobotBehaviorTurret::AddBossControlParameter(const HString name)
{
    m_bossParameters.Add(GetRobot(), name);
}

void RobotBehaviorTurret::SelectBossControlParameter(const HString name)
{
    m_bossParameters.Select(GetRobot(), name);
}

void RobotBehaviorTurret::ClearBossControlParameters()
{
    m_bossParameters.TurnAllOff(GetRobot());
}

void RobotBehaviorTurret::UpdateSoundPositions()
{
    const Robot& robot = GetRobot();
    const Vector3D position = robot.GetPosition();
    const Vector3D velocity = robot.GetVelocity();
    // Sounds keep the place where they were started unless moved, so all six follow the robot
    // whether or not they are playing.
    for (SoundEvent* const sound :
         {&m_engineSound, &m_spinupSound, &m_stationaryAimSound, &m_spindownSound, &m_fireSound, &m_barrelAimingSound})
        sound->Set3DAttributes(position, velocity);
}

void RobotBehaviorTurret::UpdateOverheatDisplay()
{
    RobotGunnery::PublishOverheat(GetRobot(), m_heat, m_fOverheatPercentage);
}

void RobotBehaviorTurret::StopOverheatEffects()
{
    const TurretRobotSettings* const settings = TurretSettingsOf(GetRobot());
    if (!settings)
        return;
    for (const EffectSettings& effect : settings->overheatEffects)
        GetRobot().StopObjectEffect(effect);
}

void RobotBehaviorTurret::StopHeatingUpEffect()
{
    if (const TurretRobotSettings* const settings = TurretSettingsOf(GetRobot()))
        GetRobot().StopObjectEffect(settings->heatingUpEffect);
}

void RobotBehaviorTurret::StartFiringEffects()
{
    Robot& robot = GetRobot();
    const TurretRobotSettings* const settings = TurretSettingsOf(robot);
    EffectService* const effects = GameServices::Effects();
    if (settings && effects) {
        if (settings->fallingPartsEffect.IsValid())
            effects->StartEffectOnObject(settings->fallingPartsEffect, robot.GetOwner(), 0);
        if (settings->shellCasingsEffect.IsValid())
            effects->StartEffectOnObject(settings->shellCasingsEffect, robot.GetOwner(), 0);
    }
    Weapon* const weapon = robot.GetCurrentWeaponComponent();
    // Continuous effects are a choice of the weapon's settings; StopFiringEffects tests the same
    // conditions before it ends them.
    if (weapon && robot.CanFireWeapon() && weapon->GetSettings() && weapon->GetSettings()->continuousFiringEffects)
        weapon->StartContinuousFiring();
}

void RobotBehaviorTurret::StopFiringEffects()
{
    Robot& robot = GetRobot();
    if (const TurretRobotSettings* const settings = TurretSettingsOf(robot)) {
        robot.StopObjectEffect(settings->fallingPartsEffect);
        robot.StopObjectEffect(settings->shellCasingsEffect);
    }
    m_stationaryAimSound.Stop(false);
    // An earlier burst's closing sound may still be playing, so it is stopped before the new one
    // starts.
    m_fireSound.Stop(false);
    // The fire sound is the burst's tail: it sounds as a burst ends (and as the turret dies).
    StartSound(m_fireSound);
    ++m_uFireSoundStarts;
    Weapon* const weapon = robot.GetCurrentWeaponComponent();
    if (weapon && robot.CanFireWeapon() && weapon->GetSettings() && weapon->GetSettings()->continuousFiringEffects)
        weapon->StopContinuousFiringEffects();
}

void RobotBehaviorTurret::StartSpinUp()
{
    StartSound(m_spinupSound);
    SetBool(Anim_SpinningUp, true);
}

// Clears the animation flag and leaves the spin-up sound running. It goes on through the burst
// until StartSpinDown ends it.
void RobotBehaviorTurret::StopSpinUp()
{
    SetBool(Anim_SpinningUp, false);
}

void RobotBehaviorTurret::StartSpinDown()
{
    StartSound(m_spindownSound);
    SetBool(Anim_SpinningDown, true);
    Kestrum::StopSpinupSound(m_spinupSound, m_spinupSustainParameter);
}

void RobotBehaviorTurret::StopSpinDown()
{
    m_spindownSound.Stop(false);
    SetBool(Anim_SpinningDown, false);
}

} // namespace Kestrum
