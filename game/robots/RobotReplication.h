#pragma once

#include <cstdint>

namespace Kestrum {

class Robot;

// Host: the robot's replicated values that changed go to the clients now rather than at the next pass, so that a
// state the robot enters and leaves within one pass, or just before it ends, still reaches them in order.
void SendRobotReplicatedChanges(Robot& robot);
// The ordering channel of a robot's replicated values: that of its own calls, so that its death calls never
// overtake the values sent before them.
std::uint8_t GetRobotReplicationChannel();

} // namespace Kestrum
