#include "core/objects/Object.h"
#include "game/robots/Robot.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"

namespace Kestrum {

void Robot::BindDamageCalls(NetworkManager& network)
{
    (void)network;
}

Robot* Robot::FindByNetworkId(const std::uint16_t networkId)
{
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
        auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
        const auto* const online = static_cast<const OnlineComponent*>(object->GetOnlineComponent());
        if (robot && online && online->GetReplicationId() == networkId)
            return robot;
    }
    return nullptr;
}

} // namespace Kestrum
