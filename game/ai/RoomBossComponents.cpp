#include "game/ai/RoomBossComponents.h"

namespace Kestrum {

RoomBossBaseComponent::RoomBossBaseComponent() = default;
RoomBossBaseComponent::~RoomBossBaseComponent() = default;

HString RoomBossBaseComponent::GetTypeName() const
{
    return HString("RoomBossBaseComponent");
}

void RoomBossBaseComponent::RegisterLevelComponentTypes() {}

void RoomBossBaseComponent::BeginEmergeOrRetract(const bool emerge)
{
    (void)emerge;
}

void RoomBossBaseComponent::RegisterScriptedAnimParam(const HString name)
{
    (void)name;
}

void RoomBossBaseComponent::ClientTurnOnScriptedAnimParam(const HString name)
{
    (void)name;
}

HString RoomBossOverlordComponent::GetTypeName() const
{
    return HString("RoomBossOverlordComponent");
}

HString RoomBossTurretComponent::GetTypeName() const
{
    return HString("RoomBossTurretComponent");
}

} // namespace Kestrum
