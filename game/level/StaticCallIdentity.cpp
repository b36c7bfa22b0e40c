/*
 * Puts a component's network identity on a network manager and binds its calls there; a later move
 * to another manager carries the id along.
 */
#include "game/level/StaticCallIdentity.h"

#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"

namespace Kestrum {

StaticCallIdentity::~StaticCallIdentity()
{
    m_identity.SetNetworkIDManager(nullptr);
}

void StaticCallIdentity::Register()
{
    if (NetworkManager* const network = NetworkManager::GetInstance()) {
        m_identity.SetNetworkIDManager(network->GetNetworkIDManager());
        m_bind(*network);
    }
    if (AreStaticNetworkIDsEnabled())
        AssignStaticNetworkID(m_identity);
}

void StaticCallIdentity::SetNetworkManager(NetworkManager* const network)
{
    m_network = network;
    // The id is read before the manager changes and set again afterwards, so the component keeps
    // it; an unassigned id is not written back.
    const Net::NetworkID id = m_identity.GetNetworkID();
    m_identity.SetNetworkIDManager(network ? network->GetNetworkIDManager() : nullptr);
    if (id != Net::UnassignedNetworkID)
        m_identity.SetNetworkID(id);
    if (network)
        m_bind(*network);
}

NetworkManager* StaticCallIdentity::GetNetworkManager() const
{
    return m_network ? m_network : NetworkManager::GetInstance();
}

} // namespace Kestrum
