#include "game/ai/RoomBossCoordinator.h"

namespace Kestrum {

RoomBossCoordinator::RoomBossCoordinator() = default;
RoomBossCoordinator::~RoomBossCoordinator() = default;

void RoomBossCoordinator::ClientActivate() {}

void RoomBossCoordinator::RegisterLevelComponentType() {}

} // namespace Kestrum
