#pragma once

#include "world/components/EventComponent.h"

namespace Kestrum {

// The level component that plays a room-boss fight: activated by its event, it runs up to 25 sequences of timed
// steps (emerge, retract, events, animation states), each optionally paired with a spawn schedule, until the
// overlord is killed. Host only; clients follow the parts it drives.
class RoomBossCoordinator : public EventComponent {
public:
    RoomBossCoordinator();
    ~RoomBossCoordinator() override;

    void ClientActivate() override;

    // "RoomBoss" for the level-object factory.
    static void RegisterLevelComponentType();
};

} // namespace Kestrum
