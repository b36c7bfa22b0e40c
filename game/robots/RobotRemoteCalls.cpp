/*
 * Binds a robot's remote calls by passing the network to three group binders.
 */
#include "game/robots/Robot.h"
#include "online/NetworkManager.h"

namespace Kestrum {

void Robot::BindRemoteCalls(NetworkManager& network)
{
    BindCoreCalls(network);
    BindDamageCalls(network);
    BindSpawnCalls(network);
}

} // namespace Kestrum
