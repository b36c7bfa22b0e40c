#include "game/ai/RobotBehaviorSixPack.h"

#include "core/text/String.h"
#include "game/robots/GroundRobot.h"

namespace Kestrum {

namespace {
const char* const SixPackMovementStateNames[] = {"Spawned", "Intro", "Idle", "Move To Position", "Turret", "Carried"};
const char* const SixPackAttackStateNames[] = {"Aim",
                                        "Long Range",
                                        "Long Range Stationary Aim",
                                        "Long Range Spinup",
                                        "Long Range Spindown",
                                        "Overheat"};
const char* const SixPackMeleeStateNames[] = {"Melee None", "Melee Charge", "Melee Attack", "Melee Cooldown"};
} // namespace

RobotBehaviorSixPack::RobotBehaviorSixPack(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_SixPack)
    , m_pGroundRobot(dynamic_cast<GroundRobot*>(&robot))
    , m_launcher(*this)
{
    if (IsHost())
        SetState(0);
}

RobotBehaviorSixPack::~RobotBehaviorSixPack() = default;

const char* RobotBehaviorSixPack::GetMovementStateName(const std::int32_t state)
{
    return state >= 0 && state < MovementStateCount ? SixPackMovementStateNames[state] : "Unknown Movement State";
}

const char* RobotBehaviorSixPack::GetAttackStateName(const std::int32_t state)
{
    return state >= 0 && state < AttackStateCount ? SixPackAttackStateNames[state] : "Unknown Attack State";
}

const char* RobotBehaviorSixPack::GetMeleeStateName(const std::int32_t state)
{
    return state >= 0 && state < MeleeStateCount ? SixPackMeleeStateNames[state] : "Unknown Melee State";
}

void RobotBehaviorSixPack::InitializeAnimationControlParameters()
{
    m_launcher.InitializeAnimationControlParameters();
}

void RobotBehaviorSixPack::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    if (!IsHost())
        SyncReplicatedState();
    m_launcher.Update(dt);
    m_launcher.UpdateSoundPositions();
}

void RobotBehaviorSixPack::ReadUserProperties(const IniSection* properties, const String& name)
{
    RobotBehavior::ReadUserProperties(properties, name);
    m_launcher.ReadUserProperties(properties, name);
}

void RobotBehaviorSixPack::SetState(const std::int32_t value)
{
    if (!IsHost())
        return;
    RobotBehavior::SetState(value);
}

void RobotBehaviorSixPack::OnStateChanged()
{
    const std::int32_t word = GetState();
    const std::int32_t previous = GetPreviousState();
    SetPreviousState(word);
    OnMovementStateChanged(MovementOf(word), MovementOf(previous));
    OnAttackStateChanged(AttackOf(word), AttackOf(previous));
    OnMeleeStateChanged(MeleeOf(word), MeleeOf(previous));
    if (SpawnOf(word) != SpawnOf(previous))
        m_launcher.OnStateChanged(SpawnOf(word), SpawnOf(previous));
}

void RobotBehaviorSixPack::SyncReplicatedState()
{
    if (GetState() != GetPreviousState())
        OnStateChanged();
}

String RobotBehaviorSixPack::GetDebugStateText() const
{
    const std::int32_t word = GetState();
    String text;
    text.Printf("\nMovement State: %s\nAttack State: %s\nMelee State: %s\nSpawn State: %s\n",
                GetMovementStateName(MovementOf(word)), GetAttackStateName(AttackOf(word)),
                GetMeleeStateName(MeleeOf(word)), SixPackLauncher::GetStateName(SpawnOf(word)));
    return text;
}

void RobotBehaviorSixPack::PlayEffect(const std::uint32_t flags)
{
    m_launcher.PlayEffect(flags);
}

void RobotBehaviorSixPack::OnNetworkValue(const std::uint64_t networkId)
{
    m_launcher.OnNetworkValue(networkId);
}

void RobotBehaviorSixPack::StopEffects()
{
    RobotBehavior::StopEffects();
    m_launcher.StopEffects();
}

void RobotBehaviorSixPack::OnMovementStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)newState;
    (void)oldState;
}

void RobotBehaviorSixPack::OnAttackStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)newState;
    (void)oldState;
}

void RobotBehaviorSixPack::OnMeleeStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)newState;
    (void)oldState;
}

} // namespace Kestrum
