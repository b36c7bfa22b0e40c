#include "game/ai/BlimpCarrier.h"

#include "game/ai/RobotBehaviorBlimp.h"
#include "game/level/SpawnComponent.h"

namespace Kestrum {

namespace {
const char* const BlimpMeleeStateNames[] = {"Melee None", "Melee Charge", "Melee Attack", "Melee Cooldown"};
const char* const BlimpSpawnStateNames[] = {"Spawn None", "Spawn Ramp Up", "Spawn Robot", "Spawn Hold Robot"};
} // namespace

BlimpCarrier::BlimpCarrier(RobotBehaviorBlimp& owner) : m_pOwner(&owner) {}

BlimpCarrier::~BlimpCarrier() = default;

const char* BlimpCarrier::GetMeleeStateName(const std::int32_t state)
{
    return state >= 0 && state < MeleeStateCount ? BlimpMeleeStateNames[state] : "Unknown Melee State";
}

const char* BlimpCarrier::GetSpawnStateName(const std::int32_t state)
{
    return state >= 0 && state < SpawnStateCount ? BlimpSpawnStateNames[state] : "Unknown Robot Spawn State";
}

void BlimpCarrier::InitializeAnimationControlParameters() {}

void BlimpCarrier::ReadUserProperties(const IniSection* properties, const String& name)
{
    (void)properties;
    (void)name;
}

void BlimpCarrier::UpdateMelee(const float dt)
{
    (void)dt;
}

void BlimpCarrier::UpdateSpawn(const float dt)
{
    (void)dt;
}

void BlimpCarrier::OnMeleeStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)newState;
    (void)oldState;
}

void BlimpCarrier::OnSpawnStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)newState;
    (void)oldState;
}

void BlimpCarrier::PlayEffect(const std::uint32_t flags)
{
    (void)flags;
}

void BlimpCarrier::OnNetworkValue(const std::uint64_t networkId)
{
    (void)networkId;
}

void BlimpCarrier::ResendSpawnInformation(const std::uint64_t networkId, const Net::NetworkGuid& requester)
{
    (void)requester;
    OnNetworkValue(networkId);
}

void BlimpCarrier::FixHeldRobotAndSpawner(Robot* const other)
{
    (void)other;
}

void BlimpCarrier::OnBlimpDied()
{
    ReleaseCarriedRobot();
}

void BlimpCarrier::StopEffects() {}

bool BlimpCarrier::CanSpawnRobot() const
{
    return false;
}

void BlimpCarrier::ReleaseCarriedRobot()
{
    m_carriedRobot = ObjectHandle();
}

SpawnComponent* BlimpCarrier::GetSpawner() const
{
    return nullptr;
}

} // namespace Kestrum
