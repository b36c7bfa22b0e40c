#pragma once

#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "game/player/Player.h"
#include "online/NetworkManager.h"
#include "world/components/RPCName.h"

#include <cmath>

namespace Kestrum::PlayerAbilitiesNetwork {

// Sends one of the player's calls from the host to every client; nothing without a connection or a target.
template <typename... Arguments>
bool SendToClients(const Player& player, const RPCNames::Id call, const Arguments&... arguments)
{
    NetworkManager* const network = player.GetNetworkManager();
    const Net::NetworkIDObject* const target = player.GetCallTarget();
    if (!network || !network->IsServer() || !target || network->GetConnectionCount() == 0)
        return false;
    return network->CallRPC(GetRPCName(call), target, arguments..., Net::UnassignedNetworkGuid);
}

inline bool IsFinite(const Vector3D& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool IsFinite(const Quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

} // namespace Kestrum::PlayerAbilitiesNetwork
