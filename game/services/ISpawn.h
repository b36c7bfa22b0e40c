#pragma once

#include <cstdint>

namespace Kestrum {

class Robot;
class String;

// A robot spawner as the robots see it: the level's spawn components (and the robots' own spawners) make
// robots by type name and hear when one of theirs leaves play.
class ISpawn {
public:
    virtual ~ISpawn() = default;
    // The robot left play or was destroyed.
    virtual void OnSpawnedRobotRemoved(Robot& robot) = 0;
    // A client's copy of a robot the host spawned here: the type by name, under the host's id. Null when the
    // type is unknown or the id cannot be taken.
    virtual Robot* ClientSpawnRobotWithId(const String& typeName, std::uint16_t id) = 0;
};

} // namespace Kestrum
