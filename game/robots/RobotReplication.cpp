#include "game/robots/RobotReplication.h"

#include "core/objects/Object.h"
#include "game/robots/Robot.h"
#include "online/RPCTable.h"
#include "online/ReplicatedVariableSet.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

namespace Kestrum {

void SendRobotReplicatedChanges(Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    // A robot not yet in the scene has only just been made: the clients may not know it yet, and the pass that
    // follows its announcement sends its values.
    if (!owner || !owner->IsInScene())
        return;
    const auto* const online = static_cast<const OnlineComponent*>(owner->GetOnlineComponent());
    auto* const variables = online ? dynamic_cast<ReplicatedVariableSet*>(online->GetReplicatedVariables()) : nullptr;
    // The set sends only from the authority.
    if (variables)
        variables->SendChanges();
}

std::uint8_t GetRobotReplicationChannel()
{
    const RPCCallSettings* const explode = FindRPCCallSettings(GetRPCName(RPCNames::Robot_Explode).GetId());
    return explode ? static_cast<std::uint8_t>(explode->options.orderingChannel)
                   : ReplicatedVariableSet::DefaultOrderingChannel;
}

} // namespace Kestrum
