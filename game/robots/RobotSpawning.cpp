#include "game/robots/Robot.h"
#include "online/NetworkManager.h"

namespace Kestrum {

void Robot::BindSpawnCalls(NetworkManager& network)
{
    (void)network;
}

void Robot::ConnectSpawnComp(std::uint16_t) {}
void Robot::ClientBehaviorPlayEffect(std::uint32_t) {}
void Robot::ClientSpawnAttachedRobot(const char*, const char*, const Vector3D&, const Quaternion&, std::uint16_t) {}
void Robot::ClientSetCarriedBy(std::uint16_t, const Vector3D&) {}
void Robot::ClientBehaviorReceiveAggroTarget(std::uint16_t) {}
void Robot::ClientReceiveDesiredVolumeLocation(const Vector2D&, const Vector2D&, const Vector2D&) {}
void Robot::ClientFixHeldRobotAndSpawner(std::uint16_t, std::uint16_t, const char*) {}

} // namespace Kestrum
