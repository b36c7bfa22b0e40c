#include "game/ai/RobotBehaviorBlimp.h"

#include "core/text/String.h"
#include "game/robots/AerialPatrolRobot.h"
#include "core/objects/Object.h"

#include <cmath>

namespace Kestrum {

namespace {
const char* const BlimpMovementStateNames[] = {"Spawned", "Intro", "Idle", "Move To Position", "Turret", "Retreat"};
const char* const BlimpAttackStateNames[] = {"Aim", "Long Range", "Long Range Spinup", "Long Range Spindown",
                                             "Overheat"};
} // namespace

RobotBehaviorBlimp::RobotBehaviorBlimp(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Blimp)
    , m_pAerialRobot(dynamic_cast<AerialPatrolRobot*>(&robot))
    , m_carrier(*this)
{
    if (IsHost())
        SetState(0);
}

RobotBehaviorBlimp::~RobotBehaviorBlimp() = default;

const char* RobotBehaviorBlimp::GetMovementStateName(const std::int32_t state)
{
    return state >= 0 && state < MovementStateCount ? BlimpMovementStateNames[state] : "Unknown Movement State";
}

const char* RobotBehaviorBlimp::GetAttackStateName(const std::int32_t state)
{
    return state >= 0 && state < AttackStateCount ? BlimpAttackStateNames[state] : "Unknown Attack State";
}

void RobotBehaviorBlimp::InitializeAnimationControlParameters()
{
    m_carrier.InitializeAnimationControlParameters();
}

void RobotBehaviorBlimp::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    if (!IsHost())
        SyncReplicatedState();
    m_carrier.UpdateMelee(dt);
    m_carrier.UpdateSpawn(dt);
}

void RobotBehaviorBlimp::ReadUserProperties(const IniSection* properties, const String& name)
{
    RobotBehavior::ReadUserProperties(properties, name);
    m_carrier.ReadUserProperties(properties, name);
}

void RobotBehaviorBlimp::SetState(const std::int32_t value)
{
    if (!IsHost())
        return;
    RobotBehavior::SetState(value);
}

void RobotBehaviorBlimp::OnStateChanged()
{
    const std::int32_t word = GetState();
    const std::int32_t previous = GetPreviousState();
    SetPreviousState(word);
    OnMovementStateChanged(MovementOf(word), MovementOf(previous));
    OnAttackStateChanged(AttackOf(word), AttackOf(previous));
    m_carrier.OnMeleeStateChanged(MeleeOf(word), MeleeOf(previous));
    m_carrier.OnSpawnStateChanged(SpawnOf(word), SpawnOf(previous));
}

void RobotBehaviorBlimp::SyncReplicatedState()
{
    if (GetState() != GetPreviousState())
        OnStateChanged();
}

String RobotBehaviorBlimp::GetDebugStateText() const
{
    const std::int32_t word = GetState();
    String text;
    text.Printf("\nMovement State: %s\nAttack State: %s\nMelee State: %s\nSpawn State: %s\n",
                GetMovementStateName(MovementOf(word)), GetAttackStateName(AttackOf(word)),
                BlimpCarrier::GetMeleeStateName(MeleeOf(word)), BlimpCarrier::GetSpawnStateName(SpawnOf(word)));
    return text;
}

void RobotBehaviorBlimp::PlayEffect(const std::uint32_t flags)
{
    m_carrier.PlayEffect(flags);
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

void RobotBehaviorBlimp::StopEffects()
{
    RobotBehavior::StopEffects();
    m_carrier.StopEffects();
}

void RobotBehaviorBlimp::SetRetreatTarget(const Vector3D& point)
{
    m_vRetreatTarget = point;
    m_bRetreatPending = true;
    m_bUsePathPoint = false;
}

bool RobotBehaviorBlimp::HasArrived() const
{
    const Object* const owner = GetRobot().GetOwner();
    if (!owner)
        return false;
    const Vector3D position = owner->GetPosition();
    return std::fabs(position.x - m_vMoveTarget.x) < ArrivalTolerance &&
           std::fabs(position.z - m_vMoveTarget.z) < ArrivalTolerance;
}

void RobotBehaviorBlimp::OnMovementStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)newState;
    (void)oldState;
}

void RobotBehaviorBlimp::OnAttackStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)newState;
    (void)oldState;
}

} // namespace Kestrum
