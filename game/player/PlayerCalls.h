#pragma once

#include "game/player/Player.h"
#include "online/NetworkManager.h"
#include "world/components/RPCName.h"

namespace Kestrum::PlayerCalls {

// One of the player's calls from the host to every client; nothing without a connection or a target.
template <typename... Arguments>
bool SendToClients(const Player& player, const RPCNames::Id call, const Arguments&... arguments)
{
    NetworkManager* const network = player.GetNetworkManager();
    const Net::NetworkIDObject* const target = player.GetCallTarget();
    if (!network || !network->IsServer() || !target || network->GetConnectionCount() == 0)
        return false;
    return network->CallRPC(GetRPCName(call), target, arguments..., Net::UnassignedNetworkGuid);
}

// One of the player's calls from a client to the host; nothing on the host or without a target.
template <typename... Arguments>
bool SendToHost(const Player& player, const RPCNames::Id call, const Arguments&... arguments)
{
    NetworkManager* const network = player.GetNetworkManager();
    const Net::NetworkIDObject* const target = player.GetCallTarget();
    if (!network || network->IsServer() || !target || network->GetConnectionCount() == 0)
        return false;
    return network->CallRPC(GetRPCName(call), target, arguments..., Net::UnassignedNetworkGuid);
}

// The host's call to the machine that owns a player it does not control itself.
template <typename... Arguments>
bool SendToOwner(const Player& player, const RPCNames::Id call, const Arguments&... arguments)
{
    NetworkManager* const network = player.GetNetworkManager();
    const Net::NetworkIDObject* const target = player.GetCallTarget();
    if (!network || !network->IsServer() || !target || player.IsLocalPlayer())
        return false;
    const Net::NetworkGuid owner = player.GetOwnerMachine();
    if (!owner.IsAssigned() || owner == network->GetLocalGUID())
        return false;
    return network->CallRPC(GetRPCName(call), target, arguments..., owner);
}

} // namespace Kestrum::PlayerCalls
