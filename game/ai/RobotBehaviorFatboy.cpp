#include "game/ai/RobotBehaviorFatboy.h"

#include "game/robots/StationaryRobot.h"
#include "game/settings/RobotSettings.h"

namespace Kestrum {

namespace {

const char* const PhaseNames[RobotBehaviorFatboy::PhaseCount] = {"Undefined", "Idle",       "Fire",
                                                                  "Swipe",     "HoldPlayer", "GroundPound"};
const char* const AIStateNames[RobotBehaviorFatboy::AIStateCount] = {
    "Spawned",       "Idle",           "RightArm_Swipe",   "LeftArm_Swipe", "RightArm_Pound",
    "LeftArm_Pound", "BreathFireRight", "BreathFireLeft",  "PreVomitOilPause", "VomitOil",
    "PostVomitOilPause", "IgniteOil",  "Dead"};

} // namespace

const char* RobotBehaviorFatboy::GetPhaseName(const std::uint32_t phase)
{
    return phase < PhaseCount ? PhaseNames[phase] : "Unknown AI Phase";
}

const char* RobotBehaviorFatboy::GetAIStateName(const std::int32_t state)
{
    return state >= 0 && state < AIStateCount ? AIStateNames[state] : "Unknown AI State";
}

RobotBehaviorFatboy::RobotBehaviorFatboy(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Fatboy), m_pRobot(dynamic_cast<StationaryRobot*>(&robot))
{
}

RobotBehaviorFatboy::~RobotBehaviorFatboy() = default;

const FatboyRobotSettings* RobotBehaviorFatboy::GetFatboySettings() const
{
    const RobotSettings* const settings = GetRobot().GetSettings();
    return settings ? &settings->fatboy : nullptr;
}

void RobotBehaviorFatboy::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
}

void RobotBehaviorFatboy::InitializeAnimationControlParameters() {}

void RobotBehaviorFatboy::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
}

void RobotBehaviorFatboy::TickDead(const float dt)
{
    TickOilPools(dt);
}

void RobotBehaviorFatboy::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    (void)dt;
    if (m_pRobot)
        acceleration = acceleration + m_pRobot->GetGravity();
}

bool RobotBehaviorFatboy::CanTakeDamage(const DamageInfo& damage) const
{
    (void)damage;
    return GetState() != Spawned;
}

void RobotBehaviorFatboy::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
}

void RobotBehaviorFatboy::OnStateChanged()
{
    UpdateArmPresentation(RightArm);
    UpdateArmPresentation(LeftArm);
}

String RobotBehaviorFatboy::GetDebugStateText() const
{
    String text;
    text.Printf("AI:%s", GetAIStateName(GetState()));
    return text;
}

void RobotBehaviorFatboy::SetAIState(const std::int32_t state)
{
    (void)state;
}

void RobotBehaviorFatboy::AdvancePhase()
{
    if (m_phaseSequence.IsEmpty())
        return;
    m_uPhaseIndex = (m_uPhaseIndex + 1) % m_phaseSequence.GetSize();
    m_uPhase = m_phaseSequence[m_uPhaseIndex];
}

bool RobotBehaviorFatboy::IsReadyForNextAttack() const
{
    return GetState() == Idle && (m_uPhase != Phase_Fire || AreAllOilPoolsSpent());
}

void RobotBehaviorFatboy::TriggerCallReinforcements() {}

} // namespace Kestrum
