#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/platform/CorvanePC.h"
#include "game/hud/HUD.h"
#include "online/NetworkManager.h"
#include "online/RPCArguments.h"
#include "online/RPCTable.h"
#include "world/components/RPCName.h"

#include <cstdio>

// Handing the game from its host to another machine. Nothing measures the connections here, so the host never
// names a target: a client that loses its host returns to the title screen. The protocol's calls are still
// answered as the other machines expect.

namespace Kestrum {

void CorvaneGameApp::OnLostConnectionToHostHandler(const String& address, const bool becomeHost,
                                                   const std::uint32_t otherMachines)
{
    if (CorvaneGameApp* const application = GetInstance())
        application->OnLostConnectionToHost(address, becomeHost, otherMachines);
}

void CorvaneGameApp::OnLostConnectionToHost()
{
    std::fprintf(stderr, "Corvane: the connection to the host is lost; back to the front end\n");
    ReturnToTitleScreen(HString("lost_connection_to_host"));
}

void CorvaneGameApp::OnLostConnectionToHost(const String&, bool, std::uint32_t)
{
    // The messages of the old host's game go with it.
    if (m_ownHUD)
        m_ownHUD->ClearMessages();
    OnLostConnectionToHost();
}

void CorvaneGameApp::ClientUpdateQoSConnections()
{
    if (Corvane* const platform = Corvane::GetInstance())
        platform->UpdateQoSConnections();
}

// No target is ever chosen from pings here; a report only arrives from a machine that measures them.
void CorvaneGameApp::ServerReceiveAverageQoSPing(std::int32_t) {}

void CorvaneGameApp::SendHostMigrationTarget(const Net::NetworkGuid guid, const PlatformDependentSessionInfo& info)
{
    m_targetConfirmations.Clear();
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    network->SetHostMigrationTarget(guid);
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientReceiveHostMigrationTarget), &m_networkObject, guid,
                     info, Net::UnassignedNetworkGuid);
}

// The network manager keeps the target's GUID only; its address block comes with the session's records.
void CorvaneGameApp::ClientReceiveHostMigrationTarget(const Net::NetworkGuid guid, const PlatformDependentSessionInfo&)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    network->SetHostMigrationTarget(guid);
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerConfirmHostMigrationTargetReceived), &m_networkObject,
                     guid, Net::UnassignedNetworkGuid);
}

// The confirming machine is the call's sender: the GUID it carries names the target it confirms.
void CorvaneGameApp::ServerConfirmHostMigrationTargetReceived(const Net::NetworkGuid guid)
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || guid != network->GetHostMigrationTargetGUID())
        return;
    m_targetConfirmations.Add(network->GetRPCSender());
}

bool CorvaneGameApp::IsHostMigrationReady() const
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || network->GetConnectionCount() <= 1)
        return false;
    const Net::NetworkGuid target = network->GetHostMigrationTargetGUID();
    return target.IsAssigned() && target != network->GetLocalGUID() &&
           m_targetConfirmations.ContainsAll(network->GetConnections());
}

void CorvaneGameApp::ClientReceiveHostMigrationLevel(const String& adventureName, const std::uint16_t missionIndex)
{
    m_migrationLevel = MissionKey::FromNetworkText(adventureName, missionIndex);
    m_levelConfirmations.Clear();
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerConfirmHostMigrationLevel), &m_networkObject,
                     network->GetLocalGUID(), adventureName, missionIndex, Net::UnassignedNetworkGuid);
}

// Counted for the call's sender, so one machine cannot confirm for another.
void CorvaneGameApp::ServerConfirmHostMigrationLevel(Net::NetworkGuid, const String& adventureName,
                                                     const std::uint16_t missionIndex)
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || !m_migrationLevel.IsSet())
        return;
    if (MissionKey::FromNetworkText(adventureName, missionIndex) == m_migrationLevel)
        m_levelConfirmations.Add(network->GetRPCSender());
}

bool CorvaneGameApp::AllClientsConfirmedMigrationLevel() const
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return network && m_levelConfirmations.ContainsAll(network->GetConnections());
}

// A machine that left neither blocks the tally's wait for leaderboard flushes nor stays the migration
// target.
void CorvaneGameApp::OnPeerDisconnected(const Net::NetworkGuid guid)
{
    m_flushedMachines.Remove(guid);
    m_targetConfirmations.Remove(guid);
    m_levelConfirmations.Remove(guid);
    if (!IsAuthority())
        return;
    CheckLeaderboardFlushes();
    if (m_migrationCommitted)
        return;
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (network && guid == network->GetHostMigrationTargetGUID())
        SendHostMigrationTarget(Net::UnassignedNetworkGuid, PlatformDependentSessionInfo());
    if (m_migrationLevel.IsSet()) {
        const MissionKey level = m_migrationLevel;
        m_migrationLevel = MissionKey();
        m_targetConfirmations.Clear();
        StartMission(level);
    }
}

} // namespace Kestrum
