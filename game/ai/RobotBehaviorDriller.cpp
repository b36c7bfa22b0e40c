#include "game/ai/RobotBehaviorDriller.h"

#include "core/events/GameEventManager.h"
#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "game/settings/WeaponSettings.h"
#include "game/weapons/Weapon.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr float DrillerEpsilon = 1.1920929e-7f;
constexpr float DrillerTwoPi = 2.0f * Pi;
// Within this many units of its destination the driller has reached it.
constexpr float DrillerArrivalDistance = 10.0f;
// A contact whose normal matches the ground normal this closely (per component) is the floor.
constexpr float DrillerGroundNormalTolerance = 0.1f;
// Below this barrel error (radians) the barrel has arrived and its aiming sound stops.
constexpr float DrillerAimSettledAngle = 0.01f;
// No host sends a target angle this far from a turn; a client refuses one.
constexpr float DrillerMaxReplicatedAngle = 64.0f * Pi;
// The melee blow: explosive damage against the players' and robots' query group.
constexpr std::uint32_t DrillerMeleeQueryMask = 0x400000u;

const char* const DrillerMovementStateNames[RobotBehaviorDriller::MovementStateCount] = {
    "Spawned", "Idle", "Patrolling", "Move to Attacking Position", "Attacking"};
const char* const DrillerAttackStateNames[RobotBehaviorDriller::AttackStateCount] = {
    "Patrol",        "Firing_Left",       "Firing_Right",          "Emerge Left",          "Emerge Right",
    "Post Emerge Pause", "Pre Retract Pause", "Retract", "Post Fire Pause Left", "Post Fire Pause Right"};
const char* const DrillerMeleeStateNames[RobotBehaviorDriller::MeleeStateCount] = {"Melee None", "Melee Ramp Up",
                                                                                   "Melee Attack", "Melee Cooldown"};
const char* const DrillerParameterNames[RobotBehaviorDriller::ControlParameterCount] = {
    "FiringLeft",         "FiringRight",        "Patrolling",      "EmergeLeft", "EmergeRight",  "PostEmergePause",
    "PostFirePauseLeft", "PostFirePauseRight", "PreRetractPause", "Retracting", "MeleeRampUp", "MeleeAttack"};

const HString& DrillerAngleName()
{
    static const HString name("AngleToAggroTarget");
    return name;
}

const HString& DrillerCollisionName()
{
    static const HString name("DisablePlayerCollision");
    return name;
}

bool IsEmergeState(const std::int32_t state)
{
    return state == RobotBehaviorDriller::Attack_EmergeLeft || state == RobotBehaviorDriller::Attack_EmergeRight;
}

bool IsFiringState(const std::int32_t state)
{
    return state == RobotBehaviorDriller::Attack_FiringLeft || state == RobotBehaviorDriller::Attack_FiringRight;
}

FxParticleComponent* DrillerParticlesOf(const Object* const object)
{
    return object ? dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
}

const MovementComponent* DrillerMovementOf(const Object* const object)
{
    return object ? static_cast<const MovementComponent*>(object->GetMovementComponent()) : nullptr;
}

} // namespace

RobotBehaviorDriller::RobotBehaviorDriller(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Driller)
    , m_pGroundRobot(dynamic_cast<GroundRobot*>(&robot))
    , m_uOnFireRequestId(Character::InvalidAnimationId)
{
    for (std::uint16_t& id : m_auParameterIds)
        id = Character::InvalidAnimationId;
    m_kick.cap = 0.0f;
}

RobotBehaviorDriller::~RobotBehaviorDriller() = default;

const DrillerRobotSettings& RobotBehaviorDriller::GetDrillerSettings() const
{
    static const DrillerRobotSettings defaults;
    const RobotSettings* const settings = GetRobot().GetSettings();
    return settings ? settings->driller : defaults;
}

const char* RobotBehaviorDriller::GetMovementStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(DrillerMovementStateNames, state, "Unknown Movement State");
}

const char* RobotBehaviorDriller::GetAttackStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(DrillerAttackStateNames, state, "Unknown Attack State");
}

const char* RobotBehaviorDriller::GetMeleeStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(DrillerMeleeStateNames, state, "Unknown Melee State");
}

const char* RobotBehaviorDriller::GetControlParameterName(const ControlParameter parameter)
{
    return parameter < ControlParameterCount ? DrillerParameterNames[parameter] : "";
}

String RobotBehaviorDriller::GetDebugStateText(const std::int32_t word)
{
    String text;
    text.Printf("Movement State: %s\nAttack State: %s\nMelee State: %s", GetMovementStateName(MovementOf(word)),
                GetAttackStateName(AttackOf(word)), GetMeleeStateName(MeleeOf(word)));
    return text;
}

String RobotBehaviorDriller::GetDebugStateText() const
{
    return GetDebugStateText(GetState());
}

float RobotBehaviorDriller::GetObjectX() const
{
    const Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    return owner ? owner->GetPosition().x : robot.GetPosition().x;
}

// Set-up and replication.

void RobotBehaviorDriller::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    online->RegisterVariableKind1(&m_fTargetAngle, &robot, DrillerAngleName(), false);
    online->RegisterVariableKind0(&m_bPlayerCollisionDisabled, -1.0f, &robot, DrillerCollisionName(), false);
    m_fLastGoodTargetAngle = m_fTargetAngle;
}

void RobotBehaviorDriller::HandleEvent(const HString name)
{
    if (name == DrillerCollisionName()) {
        if (m_pGroundRobot)
            m_pGroundRobot->SetPassThroughPlayers(m_bPlayerCollisionDisabled);
        if (!m_bPlayerCollisionDisabled) {
            StartSound(Sound_AboveGround);
            StopSound(Sound_Underground);
        }
        return;
    }
    if (name == DrillerAngleName()) {
        RobotStateChecks::KeepLastGood(m_fTargetAngle, m_fLastGoodTargetAngle,
                                       RobotStateChecks::IsWithin(m_fTargetAngle, DrillerMaxReplicatedAngle),
                                       m_uRefusedValues);
        return;
    }
    // "Health" moves the damage stages on every machine; the state word is followed on the next tick as well.
    RobotBehavior::HandleEvent(name);
}

void RobotBehaviorDriller::InitializeAnimationControlParameters()
{
    RobotBehavior::InitializeAnimationControlParameters();
    Robot& robot = GetRobot();
    const DrillerRobotSettings& settings = GetDrillerSettings();
    for (std::uint32_t index = 0; index < ControlParameterCount; ++index)
        m_auParameterIds[index] = robot.GetControlParameterId(String(DrillerParameterNames[index]));
    m_uOnFireRequestId = robot.GetAnimationRequestId(settings.animRequestOnFireName);
    m_aOnFireNodes.Clear();
    for (const String& name : settings.animStateNamesForRequestOnFire) {
        const std::uint16_t node = robot.GetAnimationNodeId(name);
        if (node != Character::InvalidAnimationId)
            m_aOnFireNodes.PushBack(node);
    }

    m_fEmergeTime = settings.emergeTime;
    m_fEnablePlayerCollisionTime = settings.emergeEnablePlayerCollisionTime;
    m_fPostEmergePauseTime = settings.postEmergePauseTime;
    m_fPreRetractPauseTime = settings.preRetractPauseTime;
    m_fPostFirePauseTime = settings.postFirePauseTime;
    m_fPatrolTime = settings.patrolTime;
    m_fFireTime = settings.fireTime;
    m_fRetractTime = settings.retractTime;
    m_fPauseDelay = settings.postEmergePauseEmergeEffectTime;
    m_fResumeDelay = settings.postRetractUnPauseEmergeEffectTime;
    RobotGunnery::ReadKick(settings, m_kick);
    m_fMaxAimDelta = DegreesToRadians(settings.maxAimDelta);

    if (auto* const animation = static_cast<AnimationComponent*>(
            robot.GetOwner() ? robot.GetOwner()->GetAnimationComponent() : nullptr)) {
        std::int32_t bone = -1;
        if (animation->FindBoneIndex(settings.aimAngleBasisBoneName, bone))
            m_iAimBone = bone;
    }

    Vector2D range;
    GetMovementRange(range);
    const float x = GetObjectX();
    SetMovementBounds(Vector2D(x + range.x, x + range.y));

    if (const SoundManager* const manager = SoundManager::GetInstance()) {
        const SoundEventRef* const sounds[SoundCount] = {
            &settings.engineSound,        &settings.spinupSound,         &settings.stationaryAimSound,
            &settings.spindownSound,      &settings.fireSound,           &settings.barrelAimingSound,
            &settings.turretRotationSound, &settings.meleeAttackSound,   &settings.undergroundSound,
            &settings.aboveGroundSound,   &settings.emergeSound,         &settings.retractSound};
        for (std::uint32_t sound = 0; sound < SoundCount; ++sound) {
            if (sounds[sound]->IsValid())
                manager->PrepareSoundEvent(*sounds[sound], m_aSounds[sound]);
        }
    }
    m_sSpinupSustainParameter = settings.spinupSustainParameterName;
    m_fChanceToPickRandomTarget = settings.chanceToPickRandomTarget;
    m_uBurstsPerEmergence = settings.roundsOfFiringPerEmergence;
    m_leftFiring = settings.leftFiringPattern;
    m_rightFiring = settings.rightFiringPattern;
    m_patrollingEffect = settings.patrollingEffect;
    m_emergeEffect = settings.emergeEffect;
    m_emergeStayEffect = settings.emergeStayEffect;
    m_retractEffect = settings.retractEffect;
    m_meleeAttackEffect = settings.meleeAttackEffect;
    m_meleeDamage = settings.meleeDamageSettings;
    m_fMeleeRampUpTime = settings.meleeRampUpTime;
    m_fMeleeAttackTime = settings.meleeAttackTime;
    m_fMeleeCoolDownTime = settings.meleeCoolDownTime;

    StartSound(Sound_Engine);
    StartUndergroundVisuals();
}

void RobotBehaviorDriller::GetMovementRange(Vector2D& range) const
{
    range = GetDrillerSettings().movementRangeFromSpawn;
}

// State word.

void RobotBehaviorDriller::SetState(const std::int32_t value)
{
    if (IsHost())
        RobotBehavior::SetState(value);
}

void RobotBehaviorDriller::SyncReplicatedState()
{
    if (!IsHost() && GetState() != GetPreviousState())
        OnStateChanged();
}

void RobotBehaviorDriller::OnStateChanged()
{
    const std::int32_t word = GetState();
    // A field outside its table (only another machine's word can hold one) keeps the value applied last.
    std::int32_t movement = MovementOf(word);
    std::int32_t attack = AttackOf(word);
    std::int32_t melee = MeleeOf(word);
    if (movement >= MovementStateCount)
        movement = m_iMovementState;
    if (attack >= AttackStateCount)
        attack = m_iAttackState;
    if (melee >= MeleeStateCount)
        melee = m_iMeleeState;
    const std::int32_t oldMovement = m_iMovementState;
    const std::int32_t oldAttack = m_iAttackState;
    const std::int32_t oldMelee = m_iMeleeState;
    SetPreviousState(word);
    // A change the handlers make runs at once and sees these as its old values; the handlers here go on with
    // the values taken above.
    m_iMovementState = movement;
    m_iAttackState = attack;
    m_iMeleeState = melee;
    if (movement != oldMovement || attack != oldAttack || melee != oldMelee) {
        const Object* const owner = GetRobot().GetOwner();
        std::fprintf(stderr, "Robots: \"%s\" driller movement \"%s\" attack \"%s\" melee \"%s\"\n",
                     owner ? owner->GetName().CStr() : "", GetMovementStateName(movement), GetAttackStateName(attack),
                     GetMeleeStateName(melee));
    }
    OnMovementStateChanged(movement, oldMovement);
    OnAttackStateChanged(attack, oldAttack);
    OnMeleeStateChanged(melee, oldMelee);
}

// The update.

void RobotBehaviorDriller::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    if (IsHost())
        UpdateMovement(dt);
    else
        SyncReplicatedState();
    UpdateAttack(dt);
    if (IsHost())
        UpdateMelee(dt);
}

void RobotBehaviorDriller::UpdateMovement(const float dt)
{
    if (IsCampfireControlled()) {
        SetMovementState(Movement_Idle);
        return;
    }
    const Robot& robot = GetRobot();
    switch (m_iMovementState) {
    case Movement_Spawned:
        if (robot.IsOnGround()) {
            ChooseDestination();
            SetMovementState(Movement_Patrolling);
        }
        break;
    case Movement_Idle:
        if (robot.GetAggroTargetPlayer())
            SetMovementState(Movement_Patrolling);
        break;
    case Movement_Patrolling:
        m_fPatrolTimer += dt;
        if (m_fPatrolTimer >= m_fPatrolTime)
            SetMovementState(Movement_MoveToAttackingPosition);
        else if (HasReachedDestination())
            ChooseDestination();
        break;
    case Movement_MoveToAttackingPosition:
        if (HasReachedDestination())
            SetMovementState(Movement_Attacking);
        break;
    default:
        break;
    }
}

bool RobotBehaviorDriller::HasReachedDestination() const
{
    return std::fabs(GetObjectX() - m_vDestination.x) < DrillerArrivalDistance;
}

void RobotBehaviorDriller::ChooseDestination()
{
    const Robot& robot = GetRobot();
    if (!robot.IsOnGround())
        return;
    Vector3D position = robot.GetPosition();
    const float left = m_vMovementRange.x;
    const float right = m_vMovementRange.y;
    const float middle = 0.5f * (left + right);
    if (m_iMovementState == Movement_Patrolling) {
        position.x = middle < m_vDestination.x ? left : right;
    } else if (m_iMovementState == Movement_MoveToAttackingPosition) {
        const RobotGunnery::PlayerSides sides = RobotGunnery::CountPlayerSides(GetRobot());
        float x = middle;
        if (sides.behind > 0 && sides.ahead == 0)
            x = sides.behindX;
        else if (sides.ahead > 0 && sides.behind == 0)
            x = sides.aheadX;
        else if (sides.ahead > 0 && sides.behind > 0)
            x = GlobalRandom::UniformRandomFloat32() < 0.5f ? sides.behindX : sides.aheadX;
        x = 25.0f * GlobalRandom::UniformRandomFloat32() <= 0.5f ? x + 1.0f : x - 1.0f;
        // A stretch written from right to left is the same stretch.
        position.x = std::clamp(x, std::min(left, right), std::max(left, right));
    }
    SetAnchorPoint(position);
}

void RobotBehaviorDriller::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    ComputeDrive(acceleration, dt);
    if (m_pGroundRobot)
        acceleration += m_pGroundRobot->GetGravity();
}

void RobotBehaviorDriller::ComputeDrive(Vector3D& acceleration, const float dt) const
{
    const Robot& robot = GetRobot();
    // A step of no (scaled) time cannot reach a velocity: nothing is asked of it.
    if (!std::isfinite(dt) || !(dt > DrillerEpsilon) || !(dt * robot.GetTimeScale() > DrillerEpsilon))
        return;
    const Vector3D& velocity = robot.GetVelocity();
    if ((IsCampfireControlled() && (GetFlags() & CampfireMovementControl) == 0) || IsCombatPaused()) {
        acceleration.x += -velocity.x / dt;
        return;
    }
    if (!robot.IsOnGround())
        return;
    if (m_iMovementState == Movement_Patrolling || m_iMovementState == Movement_MoveToAttackingPosition) {
        float desired = (m_vDestination.x - GetObjectX()) / dt;
        const RobotSettings* const settings = robot.GetSettings();
        const float maxSpeed = robot.GetTimeScale() * (settings ? settings->maxAggroSpeed : 0.0f);
        if (std::fabs(desired) > maxSpeed)
            desired = desired < 0.0f ? -maxSpeed : maxSpeed;
        acceleration.x += (desired - velocity.x) / dt;
        return;
    }
    const Vector3D& n = robot.GetGroundNormal();
    acceleration += Vector3D(n.z, n.y, -n.x) * (-velocity.x / dt);
}

bool RobotBehaviorDriller::CanTakeDamage(const DamageInfo& damage) const
{
    (void)damage;
    return GetRobot().IsDead() || m_iMovementState == Movement_Attacking;
}

void RobotBehaviorDriller::OnContact(Object* const other, const char* const otherActorName,
                                     const char* const ownActorName, const std::uint32_t events, const Vector3D& normal,
                                     const Vector3D& contactPoint, const Vector3D& friction)
{
    (void)otherActorName;
    (void)ownActorName;
    (void)events;
    (void)contactPoint;
    (void)friction;
    if (!IsHost() || !other)
        return;
    const ObjectType type = other->GetObjectType();
    if (type == ObjectType_Player || type == ObjectType_Robot || type == ObjectType_Projectile)
        return;
    const Robot& robot = GetRobot();
    if (!robot.IsOnGround())
        return;
    const Vector3D& ground = robot.GetGroundNormal();
    if (std::fabs(normal.x - ground.x) < DrillerGroundNormalTolerance &&
        std::fabs(normal.y - ground.y) < DrillerGroundNormalTolerance &&
        std::fabs(normal.z - ground.z) < DrillerGroundNormalTolerance)
        return;
    SetAnchorPoint(robot.GetPosition());
}

// The attack machine.

void RobotBehaviorDriller::UpdateAttack(const float dt)
{
    if (GetRobot().IsDead())
        return;
    if (IsCampfireControlled()) {
        SetAttackState(Attack_Patrol);
        return;
    }
    if (IsHost()) {
        UpdateTargetAngle();
        SetDisablePlayerCollision(m_iAttackState == Attack_Patrol ||
                                  (IsEmergeState(m_iAttackState) && m_fEmergeTimer <= m_fEnablePlayerCollisionTime));
        switch (m_iAttackState) {
        case Attack_EmergeLeft:
        case Attack_EmergeRight:
            m_fEmergeTimer += dt;
            if (m_fEmergeTimer >= m_fEmergeTime)
                SetAttackState(Attack_PostEmergePause);
            break;
        case Attack_PostEmergePause:
            m_fPostEmergePauseTimer += dt;
            if (m_fPostEmergePauseTimer >= m_fPostEmergePauseTime)
                SetAttackState(m_iSideAfterEmergePause == 1 ? Attack_FiringRight : Attack_FiringLeft);
            break;
        case Attack_FiringLeft:
        case Attack_FiringRight: {
            const float previous = m_fFireTimer;
            m_fFireTimer += dt;
            const RobotFiringSettings& firing = GetFiringSettings();
            bool ended = false;
            if (!firing.points.IsEmpty()) {
                FirePattern(m_fFireTimer, previous);
                ended = !RobotGunnery::IsPatternRunning(firing, m_fFireTimer);
            } else if (m_fFireTimer <= m_fFireTime) {
                FireShot(m_fWeaponAngle, false);
            } else {
                ended = true;
            }
            if (ended && IsFiringState(m_iAttackState))
                SetAttackState(ChooseFiringSide() == Side_Left ? Attack_PostFirePauseLeft : Attack_PostFirePauseRight);
            break;
        }
        case Attack_PostFirePauseLeft:
        case Attack_PostFirePauseRight:
            m_fPostFirePauseTimer += dt;
            if (m_fPostFirePauseTimer >= m_fPostFirePauseTime)
                SetAttackState(m_iAttackState == Attack_PostFirePauseLeft ? Attack_FiringLeft : Attack_FiringRight);
            break;
        case Attack_PreRetractPause:
            m_fPreRetractPauseTimer += dt;
            if (m_fPreRetractPauseTimer >= m_fPreRetractPauseTime)
                SetAttackState(Attack_Retract);
            break;
        case Attack_Retract:
            m_fRetractTimer += dt;
            if (m_fRetractTimer >= m_fRetractTime) {
                WantsAggroTarget();
                SetAttackState(Attack_Patrol);
                SetMovementState(Movement_Patrolling);
            }
            break;
        default:
            break;
        }
    }
    UpdateAim(dt);
    UpdateSoundPositions();
    UpdateEmergeStayCountdowns(dt);
}

void RobotBehaviorDriller::UpdateEmergeStayCountdowns(const float dt)
{
    if (m_fPauseCountdown > 0.0f) {
        m_fPauseCountdown -= dt;
        if (m_fPauseCountdown <= 0.0f)
            PauseEmergeStayEffect();
    }
    if (m_fResumeCountdown > 0.0f) {
        m_fResumeCountdown -= dt;
        if (m_fResumeCountdown <= 0.0f)
            ResumeEmergeStayEffect();
    }
}

std::int32_t RobotBehaviorDriller::ChooseFiringSide() const
{
    const RobotGunnery::PlayerSides sides = RobotGunnery::CountPlayerSides(GetRobot());
    if (sides.behind > 0 && sides.ahead == 0)
        return Side_Right;
    if (sides.ahead > 0 && sides.behind == 0)
        return Side_Left;
    if (m_iFiringSide == Side_Right)
        return Side_Left;
    if (m_iFiringSide == Side_Left)
        return Side_Right;
    return GlobalRandom::UniformRandomFloat32() < 0.5f ? Side_Left : Side_Right;
}

std::int32_t RobotBehaviorDriller::GetEmergeState() const
{
    return ChooseFiringSide() == Side_Left ? Attack_EmergeLeft : Attack_EmergeRight;
}

void RobotBehaviorDriller::SetDisablePlayerCollision(const bool disable)
{
    if (!IsHost() || disable == m_bPlayerCollisionDisabled)
        return;
    m_bPlayerCollisionDisabled = disable;
    if (m_pGroundRobot)
        m_pGroundRobot->SetPassThroughPlayers(disable);
    if (disable)
        return;
    PushOverlappingPlayers();
    StartSound(Sound_AboveGround);
    StopSound(Sound_Underground);
}

void RobotBehaviorDriller::PushOverlappingPlayers()
{
    const MovementComponent* const own = DrillerMovementOf(GetRobot().GetOwner());
    if (!own)
        return;
    const AABB box = AABB::CreateFromCenterAndHalfExtents(own->GetPosition(), own->GetExtents());
    for (auto it = PlayerCharacter::GetAllPlayerCharactersBegin(); it != PlayerCharacter::GetAllPlayerCharactersEnd();
         ++it) {
        PlayerCharacter* const player = *it;
        const MovementComponent* const movement = player ? DrillerMovementOf(player->GetOwner()) : nullptr;
        if (!movement ||
            !box.Intersects(AABB::CreateFromCenterAndHalfExtents(movement->GetPosition(), movement->GetExtents())))
            continue;
        Vector3D push;
        GetContactKnockback(push, player->GetPosition());
        if (!push.IsZero(DrillerEpsilon))
            player->ApplyDamageAcceleration(push);
    }
}

// The gun.

const RobotFiringSettings& RobotBehaviorDriller::GetFiringSettings() const
{
    return m_iAttackState == Attack_FiringRight ? m_rightFiring : m_leftFiring;
}

bool RobotBehaviorDriller::IsTracking() const
{
    const RobotFiringSettings& firing = GetFiringSettings();
    if (firing.points.IsEmpty() || firing.aimAtPlayer)
        return IsEmergeState(m_iAttackState);
    return !firing.fixedWeaponRotation;
}

void RobotBehaviorDriller::UpdateTargetAngle()
{
    if (!IsTracking())
        return;
    const RobotFiringSettings& firing = GetFiringSettings();
    if (!firing.points.IsEmpty() && !firing.aimAtPlayer && !firing.fixedWeaponRotation) {
        m_fTargetAngle = RobotGunnery::GetPatternAngle(firing, m_fFireTimer);
        return;
    }
    m_fTargetAngle = Pi;
    if (const PlayerCharacter* const target = GetRobot().GetAggroTargetPlayer())
        m_fTargetAngle = RobotGunnery::AngleBetween(GetAimOrigin(), target->GetPosition());
}

Vector3D RobotBehaviorDriller::GetAimOrigin() const
{
    const Robot& robot = GetRobot();
    if (m_iAimBone != -1) {
        auto* const animation =
            static_cast<AnimationComponent*>(robot.GetOwner() ? robot.GetOwner()->GetAnimationComponent() : nullptr);
        return animation ? animation->GetBoneWorldPosition(m_iAimBone) : robot.GetPosition();
    }
    if (const Weapon* const weapon = robot.GetCurrentWeaponComponent())
        return weapon->GetFirePosition();
    return robot.GetPosition();
}

void RobotBehaviorDriller::UpdateAim(const float dt)
{
    if (!GetFiringSettings().fixedWeaponRotation && std::isfinite(m_fTargetAngle)) {
        const float step = std::fabs(m_fMaxAimDelta * dt);
        const float difference = RobotGunnery::WrapDifference(m_fTargetAngle, m_fWeaponAngle);
        float angle = std::clamp(m_fWeaponAngle + difference, m_fWeaponAngle - step, m_fWeaponAngle + step);
        angle = std::fmod(angle, DrillerTwoPi);
        if (angle < 0.0f)
            angle += DrillerTwoPi;
        if (!(angle < DrillerTwoPi))
            angle = 0.0f;
        if (std::isfinite(angle))
            m_fWeaponAngle = angle;
        if (std::fabs(difference) < DrillerAimSettledAngle) {
            if (m_bBarrelAimingSoundOn)
                StopSound(Sound_BarrelAiming);
            m_bBarrelAimingSoundOn = false;
        } else {
            if (!m_bBarrelAimingSoundOn)
                StartSound(Sound_BarrelAiming);
            m_bBarrelAimingSoundOn = true;
        }
    }
    if (m_pGroundRobot)
        m_pGroundRobot->SetAimAngle(0.5f + 0.5f * std::sin(m_fWeaponAngle));
    if (Weapon* const weapon = GetRobot().GetCurrentWeaponComponent())
        weapon->SetAimAngle(m_fWeaponAngle);
}

void RobotBehaviorDriller::FirePattern(const float t, const float previous)
{
    const RobotFiringSettings& firing = GetFiringSettings();
    Vector<float, MemoryBudgets::Game> angles;
    RobotGunnery::CollectPatternShots(firing, previous, t, angles);
    const bool continuous = firing.continuousFire && firing.points.GetSize() >= 2;
    for (const float angle : angles)
        FireShot(angle, !continuous);
}

void RobotBehaviorDriller::FireShot(const float angle, const bool singleRound)
{
    Robot& robot = GetRobot();
    Weapon* const weapon = robot.GetCurrentWeaponComponent();
    if (!weapon || !robot.CanFireWeapon())
        return;
    weapon->SetAimAngle(m_fWeaponAngle);
    if (singleRound)
        weapon->FireRound(angle);
    else
        weapon->Fire(FireMode);
}

bool RobotBehaviorDriller::FiresContinuously() const
{
    const Weapon* const weapon = GetRobot().GetCurrentWeaponComponent();
    return weapon && weapon->GetSettings() && weapon->GetSettings()->continuousFiringEffects;
}

void RobotBehaviorDriller::StartContinuousFire()
{
    Robot& robot = GetRobot();
    Weapon* const weapon = robot.GetCurrentWeaponComponent();
    if (!weapon || !robot.CanFireWeapon() || !FiresContinuously())
        return;
    weapon->StartContinuousFiring();
    m_bContinuousFireRunning = true;
}

void RobotBehaviorDriller::StopContinuousFire()
{
    // Whatever the robot may do now, a fire that was started is ended.
    if (!m_bContinuousFireRunning)
        return;
    m_bContinuousFireRunning = false;
    if (Weapon* const weapon = GetRobot().GetCurrentWeaponComponent())
        weapon->StopFiring();
}

bool RobotBehaviorDriller::WantsAggroTarget() const
{
    Robot& robot = GetRobot();
    if (!IsHost()) {
        robot.SetAggroTarget(nullptr);
        return true;
    }
    PlayerCharacter* const chosen =
        RobotGunnery::ChooseAggroTarget(robot, robot.GetAggroTargetPlayer(), m_fChanceToPickRandomTarget);
    robot.SetAggroTarget(chosen ? chosen->GetOwner() : nullptr);
    return true;
}

void RobotBehaviorDriller::OnWeaponFired(Weapon& weapon)
{
    (void)weapon;
    Robot& robot = GetRobot();
    for (const std::uint16_t node : m_aOnFireNodes)
        robot.SendAnimationRequest(node, m_uOnFireRequestId);
    if (!IsHost())
        return;
    m_fTargetAngle = RobotGunnery::LiftTowardVertical(m_fTargetAngle, m_kick.Next());
}

// The melee machine.

void RobotBehaviorDriller::UpdateMelee(const float dt)
{
    if (GetRobot().IsDead())
        return;
    switch (m_iMeleeState) {
    case Melee_None:
        if (CanStartMelee())
            SetMeleeState(Melee_RampUp);
        break;
    case Melee_RampUp:
        m_fMeleeRampUpTimer += dt;
        if (m_fMeleeRampUpTimer >= m_fMeleeRampUpTime)
            SetMeleeState(Melee_Attack);
        break;
    case Melee_Attack:
        m_fMeleeAttackTimer += dt;
        if (m_fMeleeAttackTimer >= m_fMeleeAttackTime)
            SetMeleeState(Melee_Cooldown);
        break;
    case Melee_Cooldown:
        m_fMeleeCoolDownTimer += dt;
        if (m_fMeleeCoolDownTimer >= m_fMeleeCoolDownTime)
            SetMeleeState(Melee_None);
        break;
    default:
        break;
    }
}

bool RobotBehaviorDriller::CanStartMelee() const
{
    if (m_iAttackState == Attack_Patrol || m_iAttackState == Attack_Retract)
        return false;
    return FindNearestLivingPlayer(GetRobot().GetPosition(), m_meleeDamage.outerRadius, nullptr) != nullptr;
}

void RobotBehaviorDriller::ApplyMeleeDamage()
{
    AreaEffectService* const area = GameServices::AreaEffects();
    Robot& robot = GetRobot();
    if (!area || !IsHost())
        return;
    AreaEffectService::AreaEffectHits hits;
    const std::uint32_t count = area->ApplyAreaEffect(robot.GetOwner(), &robot, robot.GetPosition(), m_meleeDamage,
                                                      DrillerMeleeQueryMask, hits, nullptr, DamageType_Explosive, 1.0f);
    const Object* const owner = robot.GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" driller melee blow reaches %u objects\n", owner ? owner->GetName().CStr() : "",
                 static_cast<unsigned>(count));
}

void RobotBehaviorDriller::EndMelee()
{
    SetMeleeState(Melee_None);
    SetParameter(Param_MeleeAttack, false);
    SetParameter(Param_MeleeRampUp, false);
}

void RobotBehaviorDriller::StartMeleeAttack()
{
    SetParameter(Param_MeleeAttack, true);
    StartSound(Sound_MeleeAttack);
    StartEffect(m_meleeAttackEffect);
}

// Entry and exit actions.

void RobotBehaviorDriller::OnMovementStateChanged(const std::int32_t state, const std::int32_t old)
{
    if (state == old)
        return;
    const bool host = IsHost();
    switch (state) {
    case Movement_Patrolling:
        m_fPatrolTimer = 0.0f;
        if (host) {
            ChooseDestination();
            WantsAggroTarget();
            SetAttackState(Attack_Patrol);
        }
        break;
    case Movement_MoveToAttackingPosition:
        if (host) {
            ChooseDestination();
            WantsAggroTarget();
            SetAttackState(Attack_Patrol);
        }
        break;
    case Movement_Attacking:
        if (host) {
            WantsAggroTarget();
            SetAttackState(GetEmergeState());
        }
        break;
    default:
        break;
    }
}

void RobotBehaviorDriller::OnAttackStateChanged(const std::int32_t state, const std::int32_t old)
{
    if (state == old)
        return;
    const bool host = IsHost();
    switch (state) {
    case Attack_Patrol:
        m_iFiringSide = Side_None;
        StartUndergroundVisuals();
        break;
    case Attack_FiringLeft:
    case Attack_FiringRight:
        EnterFiring(state);
        break;
    case Attack_EmergeLeft:
    case Attack_EmergeRight:
        TriggerGameEvent("OnDrillerEmerge");
        m_uBurstsThisEmergence = 0;
        m_fEmergeTimer = 0.0f;
        StartEmergeVisuals(state);
        m_iFiringSide = Side_None;
        m_iSideAfterEmergePause = state == Attack_EmergeLeft ? 0 : 1;
        if (m_fPauseDelay > DrillerEpsilon)
            m_fPauseCountdown = m_fPauseDelay;
        else
            PauseEmergeStayEffect();
        break;
    case Attack_PostEmergePause:
        m_fPostEmergePauseTimer = 0.0f;
        SetParameter(Param_PostEmergePause, true);
        break;
    case Attack_PreRetractPause:
        m_fPreRetractPauseTimer = 0.0f;
        SetParameter(Param_PreRetractPause, true);
        break;
    case Attack_Retract:
        TriggerGameEvent("OnDrillerRetract");
        m_iFiringSide = Side_None;
        StartRetractVisuals();
        m_fRetractTimer = 0.0f;
        if (m_fResumeDelay > DrillerEpsilon)
            m_fResumeCountdown = m_fResumeDelay;
        else
            ResumeEmergeStayEffect();
        EndMelee();
        break;
    case Attack_PostFirePauseLeft:
    case Attack_PostFirePauseRight:
        if (host && m_uBurstsThisEmergence >= m_uBurstsPerEmergence) {
            SetAttackState(Attack_PreRetractPause);
            break;
        }
        m_fPostFirePauseTimer = 0.0f;
        SetParameter(Param_PostFirePauseLeft, state == Attack_PostFirePauseLeft);
        SetParameter(Param_PostFirePauseRight, state == Attack_PostFirePauseRight);
        break;
    default:
        break;
    }

    switch (old) {
    case Attack_Patrol:
        StopUndergroundVisuals();
        break;
    case Attack_FiringLeft:
    case Attack_FiringRight:
        StopFiring(old == Attack_FiringLeft ? Side_Left : Side_Right);
        m_fFireTimer = 0.0f;
        StopContinuousFire();
        break;
    case Attack_EmergeLeft:
    case Attack_EmergeRight:
        SetParameter(Param_EmergeLeft, false);
        SetParameter(Param_EmergeRight, false);
        break;
    case Attack_PostEmergePause:
        SetParameter(Param_PostEmergePause, false);
        break;
    case Attack_PreRetractPause:
        SetParameter(Param_PreRetractPause, false);
        break;
    case Attack_Retract:
        StopRetractVisuals();
        break;
    case Attack_PostFirePauseLeft:
    case Attack_PostFirePauseRight:
        SetParameter(Param_PostFirePauseLeft, false);
        SetParameter(Param_PostFirePauseRight, false);
        break;
    default:
        break;
    }
}

void RobotBehaviorDriller::EnterFiring(const std::int32_t state)
{
    SetParameter(Param_EmergeLeft, false);
    SetParameter(Param_EmergeRight, false);
    const std::int32_t side = state == Attack_FiringLeft ? Side_Left : Side_Right;
    if (IsHost()) {
        if (Weapon* const weapon = GetRobot().GetCurrentWeaponComponent())
            weapon->SetAmmo(weapon->GetMaxAmmo());
        ++m_uBurstsThisEmergence;
        if (m_uBurstsThisEmergence > m_uBurstsPerEmergence) {
            // Only an emergence of no bursts gets here. The change has already run this state's exit; no burst
            // starts after it, so no continuous fire is left running with nothing to end it.
            SetAttackState(Attack_PreRetractPause);
            return;
        }
        m_fFireTimer = 0.0f;
        m_kick.BeginVolley();
        m_iFiringSide = side;
    }
    ++m_uBurstsStarted;
    StartFiring(side);
    StartContinuousFire();
}

void RobotBehaviorDriller::OnMeleeStateChanged(const std::int32_t state, const std::int32_t old)
{
    if (state == old)
        return;
    switch (state) {
    case Melee_None:
        m_fMeleeRampUpTimer = 0.0f;
        m_fMeleeAttackTimer = 0.0f;
        m_fMeleeCoolDownTimer = 0.0f;
        break;
    case Melee_RampUp:
        m_fMeleeRampUpTimer = 0.0f;
        break;
    case Melee_Attack:
        StartMeleeAttack();
        if (IsHost())
            ApplyMeleeDamage();
        m_fMeleeAttackTimer = 0.0f;
        break;
    case Melee_Cooldown:
        m_fMeleeCoolDownTimer = 0.0f;
        break;
    default:
        break;
    }
    if (old == Melee_Attack) {
        SetParameter(Param_MeleeAttack, false);
        SetParameter(Param_MeleeRampUp, false);
    }
}

void RobotBehaviorDriller::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    SetMovementState(Movement_Idle);
    SetAttackState(Attack_Patrol);
    SetMeleeState(Melee_None);
    StopEffects();
    StopFiring(Side_Left);
    StopFiring(Side_Right);
    StopContinuousFire();
    SetParameter(Param_EmergeLeft, false);
    SetParameter(Param_EmergeRight, false);
    StopRetractVisuals();
    SetParameter(Param_MeleeAttack, false);
    SetParameter(Param_MeleeRampUp, false);
    if (m_bEmergeStayPaused) {
        ResumeEmergeStayEffect();
        StopEffect(m_emergeStayEffect);
    }
    // The change to Patrol above started the burrowing dirt, which a wreck does not throw up.
    StopUndergroundVisuals();
}

// Presentation.

void RobotBehaviorDriller::SetParameter(const ControlParameter parameter, const bool value)
{
    GetRobot().SetControlParameterBool(m_auParameterIds[parameter], value);
}

void RobotBehaviorDriller::StartSound(const Sound sound)
{
    const Robot& robot = GetRobot();
    m_aSounds[sound].Start(robot.GetPosition(), robot.GetVelocity(), true);
}

void RobotBehaviorDriller::StopSound(const Sound sound)
{
    m_aSounds[sound].Stop(false);
}

void RobotBehaviorDriller::KeyOffSpinup()
{
    Kestrum::StopSpinupSound(m_aSounds[Sound_Spinup], m_sSpinupSustainParameter);
}

void RobotBehaviorDriller::UpdateSoundPositions()
{
    const Robot& robot = GetRobot();
    const Vector3D position = robot.GetPosition();
    const Vector3D velocity = robot.GetVelocity();
    for (SoundEvent& sound : m_aSounds)
        sound.Set3DAttributes(position, velocity);
}

void RobotBehaviorDriller::StartEffect(const EffectSettings& effect) const
{
    Kestrum::StartEffectOnRobot(GetRobot(), effect);
}

void RobotBehaviorDriller::StopEffect(const EffectSettings& effect) const
{
    GetRobot().StopObjectEffect(effect);
}

void RobotBehaviorDriller::PauseEmergeStayEffect()
{
    m_bEmergeStayPaused = true;
    FxParticleComponent* const particles = DrillerParticlesOf(GetRobot().GetOwner());
    if (particles && m_emergeStayEffect.IsValid())
        particles->PauseFx(m_emergeStayEffect.effect);
}

void RobotBehaviorDriller::ResumeEmergeStayEffect()
{
    m_bEmergeStayPaused = false;
    FxParticleComponent* const particles = DrillerParticlesOf(GetRobot().GetOwner());
    if (particles && m_emergeStayEffect.IsValid())
        particles->ResumeFx(m_emergeStayEffect.effect);
}

void RobotBehaviorDriller::StartUndergroundVisuals()
{
    SetParameter(Param_Patrolling, true);
    StartEffect(m_patrollingEffect);
    StartSound(Sound_Underground);
    StopSound(Sound_AboveGround);
}

void RobotBehaviorDriller::StopUndergroundVisuals()
{
    SetParameter(Param_Patrolling, false);
    StopEffect(m_patrollingEffect);
}

void RobotBehaviorDriller::StartEmergeVisuals(const std::int32_t state)
{
    StartSound(Sound_Spinup);
    StartSound(Sound_Emerge);
    SetParameter(Param_EmergeLeft, state == Attack_EmergeLeft);
    SetParameter(Param_EmergeRight, state == Attack_EmergeRight);
    StartEffect(m_emergeEffect);
    StartEffect(m_emergeStayEffect);
}

void RobotBehaviorDriller::StartRetractVisuals()
{
    StartSound(Sound_Spindown);
    SetParameter(Param_Retracting, true);
    KeyOffSpinup();
    StartEffect(m_retractEffect);
    StartSound(Sound_Retract);
}

void RobotBehaviorDriller::StopRetractVisuals()
{
    StopSound(Sound_Spindown);
    SetParameter(Param_Retracting, false);
}

void RobotBehaviorDriller::StartFiring(const std::int32_t side)
{
    const DrillerRobotSettings& settings = GetDrillerSettings();
    StartEffect(settings.fallingPartsEffect);
    StartEffect(settings.shellCasingsEffect);
    StartSound(Sound_Fire);
    SetParameter(side == Side_Left ? Param_FiringLeft : Param_FiringRight, true);
}

void RobotBehaviorDriller::StopFiring(const std::int32_t side)
{
    const DrillerRobotSettings& settings = GetDrillerSettings();
    StopEffect(settings.fallingPartsEffect);
    StopEffect(settings.shellCasingsEffect);
    StopSound(Sound_StationaryAim);
    StopSound(Sound_Fire);
    SetParameter(side == Side_Left ? Param_FiringLeft : Param_FiringRight, false);
}

void RobotBehaviorDriller::StopEffects()
{
    RobotBehavior::StopEffects();
    StopSound(Sound_Engine);
    KeyOffSpinup();
    StopSound(Sound_StationaryAim);
    StopSound(Sound_Spindown);
    StopSound(Sound_Fire);
    StopSound(Sound_BarrelAiming);
    m_bBarrelAimingSoundOn = false;
    StopSound(Sound_TurretRotation);
    StopSound(Sound_MeleeAttack);
    StopSound(Sound_Underground);
    StopSound(Sound_AboveGround);
    StopSound(Sound_Emerge);
    StopSound(Sound_Retract);
}

void RobotBehaviorDriller::TriggerGameEvent(const char* const name) const
{
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t id = events ? events->FindEvent(String(name)) : GameEventManager::InvalidEventId;
    if (id != GameEventManager::InvalidEventId)
        events->TriggerEvent(id);
}

} // namespace Kestrum
