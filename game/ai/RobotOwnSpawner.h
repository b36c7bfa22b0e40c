#pragma once

#include "core/text/String.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class Robot;
class SpawnComponent;

namespace Net {
class NetworkIDObject;
}

// A robot that delivers robots of its own (the six-pack's launcher, the blimp) carries a spawner on its own level
// object, bound as its network sub-object 16 and driven by the robot's behaviour rather than by its own update.
namespace RobotOwnSpawner {

// The first spawn component of the robot's object; null without one.
SpawnComponent* Find(const Robot& robot);

// The spawner from the section of that name: the spawner's user properties when they are that section, else the
// section of that name beside them in the level's spawn settings. Nothing without user properties, without a
// section name, without such a section, or when the object has a spawner already. True when it made one.
bool CreateFromUserProperties(Robot& robot, const String& sectionName, const IniSection* properties,
                              const String& name);

// The spawner from the section, on the robot's object: driven by the robot, activated, checking its activation
// radius, with the robot's user properties and their name as its group. False when the robot has no object or its
// object has a spawner already.
bool Create(Robot& robot, const IniSection& section, const IniSection* properties, const String& name);

// The network id of the spawner's sub-object 16 on the robot's object, when it is an id of the robot pool (the host
// gave it, or on a client the host's link arrived); 0 otherwise.
std::uint64_t GetNetworkId(const Robot& robot);

// The machine a resend of spawner links answers: the sender of the remote call being handled; unassigned without a
// network.
Net::NetworkGuid GetResendRequester();
// Host: the robot's own network sub-object when networkId is the id of its spawner's sub-object 16, the one a link
// for that spawner goes to; null on a client, without a spawner or network objects, without a network, or for
// another id.
const Net::NetworkIDObject* FindLinkTarget(const Robot& robot, std::uint64_t networkId);
// Tells the requester alone which spawner ("ClientConnectSpawnComp" with the low 16 bits of the spawner's id) a
// robot sub-object holds. False without a network.
bool SendSpawnerLink(const Net::NetworkIDObject& target, std::uint64_t spawnerNetworkId,
                     const Net::NetworkGuid& requester);

} // namespace RobotOwnSpawner
} // namespace Kestrum
