#include "game/ai/SixPackLauncher.h"

#include "game/ai/RobotBehaviorSixPack.h"
#include "game/level/SpawnComponent.h"

namespace Kestrum {

namespace {
const char* const LauncherStateNames[] = {"Spawn None",         "Spawn Ramp Up Left",  "Spawn Ramp Up Right",
                                  "Spawn Ramp Up Center", "Spawn Robot Left",  "Spawn Robot Right",
                                  "Spawn Robot Center", "Spawn Cooldown",      "Spawn Begin Process"};
} // namespace

SixPackLauncher::SixPackLauncher(RobotBehaviorSixPack& owner) : m_pOwner(&owner) {}

SixPackLauncher::~SixPackLauncher() = default;

const char* SixPackLauncher::GetStateName(const std::int32_t state)
{
    return state >= 0 && state < StateCount ? LauncherStateNames[state] : "Unknown Robot Spawn State";
}

void SixPackLauncher::InitializeAnimationControlParameters() {}

void SixPackLauncher::ReadUserProperties(const IniSection* properties, const String& name)
{
    (void)properties;
    (void)name;
}

void SixPackLauncher::Update(const float dt)
{
    (void)dt;
}

void SixPackLauncher::OnStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)newState;
    (void)oldState;
}

void SixPackLauncher::PlayEffect(const std::uint32_t flags)
{
    (void)flags;
}

void SixPackLauncher::OnNetworkValue(const std::uint64_t networkId)
{
    (void)networkId;
}

void SixPackLauncher::StopEffects() {}

void SixPackLauncher::UpdateSoundPositions() {}

SpawnComponent* SixPackLauncher::GetSpawner() const
{
    return nullptr;
}

} // namespace Kestrum
