#pragma once

#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class IniFile;
class Object;
class Robot;
class RobotSettings;

// Makes a robot of the settings' "Class" (through RobotFactory) on its own scene object, at the position and
// facing right or left: movement box and scale from "Scale" times the spawn size factor, online component,
// robot id, attached objects and shield; then the spawn manager counts it. The host draws the id from the
// robot pool; a client passes the id the host sent. Null, with a message, for an unknown class, a mesh that
// makes no object or an id that cannot be had (all 256 in use on the host; out of the pool or taken on a client).
Robot* SpawnRobot(bool facingRight, const Vector3D& position, const RobotSettings& settings, const String& typeName,
                  const IniFile* userProperties, const String& initialState, const Quaternion& spawnerRotation,
                  const String& userPropertiesName, std::int32_t spawnWeight, std::uint16_t clientId = 0xFFFF);

// A robot of the settings' class on an object of the level being built: every machine builds the level alike and
// gives the robot the same static ids. Null, with a message, for an unknown class or without a level.
Robot* SpawnRobotOnObject(Object& object, const RobotSettings& settings, const String& typeName);

// The spawn size factor of a robot id: the same on every machine.
float GetRobotSpawnSizeFactor(const RobotSettings& settings, std::uint16_t id);

} // namespace Kestrum
