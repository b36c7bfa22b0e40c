/*
 * Keeps the level, difficulty and loaded-client set in step between a host and its clients. On the
 * host, the setters store a value and send it through the network manager; on a client, the
 * matching receive handlers write the same fields and raise events for the game. Load reports
 * travel the other way, from ReportLevelLoaded on a client to ServerFinishedLoadingLevel on the
 * host. Nothing is sent until Initialize has attached a network manager; without one the object
 * counts as the authority and its setters only store.
 */
#include "online/GameInfo.h"

#include "core/events/GameEventManager.h"
#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/SessionInterface.h"
#include "online/NetworkManager.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// Level names travel as their text; longer ones are no level of ours.
constexpr std::size_t MaxLevelNameBytes = 255;

// The null test has to come first, since strlen needs a real string. A name of 255 bytes passes
// and one of 256 is refused.
bool IsAcceptableLevelName(const char* name)
{
    return name != nullptr && std::strlen(name) <= MaxLevelNameBytes;
}

} // namespace

GameInfo::GameInfo()
{
    m_object.SetNetworkID(NetworkId);
    m_object.SetParent(this);
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        m_clientLoadedLevelEvent =
            events->RegisterTypedEvent<std::uint64_t>(String(ClientLoadedLevelEventName));
        m_joinedGameEvent = events->RegisterEvent(String(JoinedGameEventName));
    }
}

GameInfo::~GameInfo()
{
    // Detaches first, so the network manager doesn't keep a pointer to an object that is being
    // destroyed.
    Shutdown();
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        if (m_clientLoadedLevelEvent >= 0)
            events->UnregisterEvent(m_clientLoadedLevelEvent);
        if (m_joinedGameEvent >= 0)
            events->UnregisterEvent(m_joinedGameEvent);
    }
}

void GameInfo::Initialize()
{
    if (NetworkManager* const network = NetworkManager::GetInstance())
        Initialize(*network);
}

void GameInfo::Initialize(NetworkManager& network)
{
    // Attaching again, perhaps to another manager, first lets go of the old one; on a first call
    // this does nothing.
    Shutdown();
    m_network = &network;
    m_object.SetNetworkIDManager(network.GetNetworkIDManager());
    m_object.SetNetworkID(NetworkId);
    network.SetGameInfo(this);
    // The six calls are bound together, so testing one answers for all and a repeated Initialize
    // on the same manager binds nothing twice. A new call belongs inside this block.
    if (!network.IsRPCBound(RPCNames::GameInfo_ClientReceiveBuildVersion)) {
        network.BindRPC<RPCNames::GameInfo_ClientReceiveBuildVersion>(&GameInfo::ClientReceiveBuildVersion);
        network.BindRPC<RPCNames::GameInfo_ClientReceiveLevelNameAndMissionIndex>(
            &GameInfo::ClientReceiveLevelNameAndMissionIndex);
        network.BindRPC<RPCNames::GameInfo_ClientReceivePreviousLevelNameAndMissionIndex>(
            &GameInfo::ClientReceivePreviousLevelNameAndMissionIndex);
        network.BindRPC<RPCNames::GameInfo_ClientReceiveDifficultyLevel>(&GameInfo::ClientReceiveDifficultyLevel);
        network.BindRPC<RPCNames::GameInfo_ServerFinishedLoadingLevel>(&GameInfo::ServerFinishedLoadingLevel);
        network.BindRPC<RPCNames::GameInfo_ClientKicked>(&GameInfo::ClientKicked);
    }
}

void GameInfo::Shutdown()
{
    if (!m_network)
        return;
    // Clears the manager's pointer only while it still names this object, so a GameInfo that has
    // since taken its place stays registered.
    if (m_network->GetGameInfo() == this)
        m_network->SetGameInfo(nullptr);
    m_object.SetNetworkIDManager(nullptr);
    m_network = nullptr;
}

bool GameInfo::IsAuthority() const
{
    // With no network the local machine decides, so a true result doesn't mean that calls can be
    // sent; senders test m_network as well.
    return !m_network || m_network->IsServer();
}

void GameInfo::TriggerNamedEvent(const char* const name) const
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    // The event is looked up by name at each call, and one that isn't registered is passed over
    // silently.
    const std::int32_t id = events->FindEvent(String(name));
    if (id >= 0)
        events->TriggerEvent(id);
}

void GameInfo::Tick()
{
    if (!m_kicked)
        return;
    // Cleared before the event goes out, so a kick that arrives while listeners run stays pending
    // for the next tick.
    m_kicked = false;
    TriggerNamedEvent(KickedEventName);
}

void GameInfo::Reset()
{
    // A pending kick and the version mismatch text are left alone, so both outlast a reset.
    m_levelName = HString();
    m_previousLevelName = HString();
    m_missionIndex = NoMission;
    m_previousMissionIndex = NoMission;
    m_loadedMachines.Clear();
    m_difficulty = 0;
}

void GameInfo::OnClientConnected(const Net::NetworkGuid machine)
{
    if (!m_network || !IsAuthority())
        return;
    m_network->CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveDifficultyLevel), &m_object,
                       static_cast<std::uint32_t>(m_difficulty), machine);
    // Skipped while no level is set. The mission index crosses as unsigned 16 bits: NoMission, -1,
    // is sent as 65535 and the receiver's cast turns it back into -1.
    if (!m_levelName.IsEmpty())
        m_network->CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveLevelNameAndMissionIndex), &m_object,
                           m_levelName.CStr(), static_cast<std::uint16_t>(m_missionIndex), machine);
    // Only the machine that connected needs the level before this one; the others have it.
    m_network->CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceivePreviousLevelNameAndMissionIndex), &m_object,
                       m_previousLevelName.CStr(), static_cast<std::uint16_t>(m_previousMissionIndex), machine);
    m_network->CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveBuildVersion), &m_object, BuildVersion[0],
                       BuildVersion[1], BuildVersion[2], machine);
    if (GameApp* const application = GameApp::GetInstance())
        application->OnClientConnected(machine.g);
}

void GameInfo::OnConnectionLost(const Net::NetworkGuid machine)
{
    // The application hears of the loss before the machine leaves the loaded set, so
    // HasMachineLoadedLevel still answers for it during this call.
    if (GameApp* const application = GameApp::GetInstance())
        application->OnPeerDisconnected(machine.g);
    const auto found = m_loadedMachines.Find(machine);
    if (found != m_loadedMachines.End())
        m_loadedMachines.Erase(found);
}

void GameInfo::SetLevel(const HString name, const std::int16_t missionIndex)
{
    // The old pair must be saved before it is overwritten: from level A, mission 2, SetLevel(B, 0)
    // leaves A and 2 as the previous pair.
    m_previousLevelName = m_levelName;
    m_previousMissionIndex = m_missionIndex;
    m_levelName = name;
    m_missionIndex = missionIndex;
    m_loadedMachines.Clear();
    if (!m_network || !IsAuthority())
        return;
    m_network->CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveLevelNameAndMissionIndex), &m_object,
                       m_levelName.CStr(), static_cast<std::uint16_t>(m_missionIndex), Net::UnassignedNetworkGuid);
    // Clients don't shift their own current pair when a new level arrives, so the previous one has
    // to be sent too.
    m_network->CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceivePreviousLevelNameAndMissionIndex), &m_object,
                       m_previousLevelName.CStr(), static_cast<std::uint16_t>(m_previousMissionIndex),
                       Net::UnassignedNetworkGuid);
}

void GameInfo::ReportLevelLoaded(const HString name, std::int16_t)
{
    // Only a client reports, and only for the level the host last announced; finishing a load the
    // host has already moved on from sends nothing.
    if (!m_network || IsAuthority() || name.IsEmpty() || !(name == m_levelName))
        return;
    m_network->CallRPC(GetRPCName(RPCNames::GameInfo_ServerFinishedLoadingLevel), &m_object, m_levelName.CStr(),
                       static_cast<std::uint16_t>(m_missionIndex), Net::UnassignedNetworkGuid);
}

void GameInfo::SetDifficulty(const std::int32_t difficulty)
{
    m_difficulty = difficulty;
    // The client's receive handler also comes through here, and the authority test keeps it from
    // sending the value out again.
    if (m_network && IsAuthority())
        m_network->CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveDifficultyLevel), &m_object,
                           static_cast<std::uint32_t>(difficulty), Net::UnassignedNetworkGuid);
}

void GameInfo::Kick(const Net::NetworkGuid machine)
{
    if (!m_network || !IsAuthority() || !machine.IsAssigned() || !m_network->GetConnections().Contains(machine))
        return;
    // The call is queued before the deferred disconnect, so that the client can learn it was
    // kicked before the connection closes.
    m_network->CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &m_object, machine);
    m_network->DisconnectMachineLater(machine);
}

bool GameInfo::HaveAllClientsLoadedLevel() const
{
    if (!m_network)
        return true;
    // Walks the current connections instead of comparing counts, so a host with no clients gets
    // true.
    for (const Net::NetworkGuid& machine : m_network->GetConnections()) {
        if (!m_loadedMachines.Contains(machine))
            return false;
    }
    return true;
}

bool GameInfo::HasPlayerLoadedLevel(const SessionPlayerHandle& player) const
{
    return player.IsValid() && player.HasPlayerSlot() && m_loadedMachines.Contains(player.GetMachineGUID());
}

void GameInfo::ClientReceiveBuildVersion(const std::uint32_t a, const std::uint32_t b, const std::uint32_t c)
{
    // All three numbers must match exactly: a host at 0.1.90537 is refused by a client at
    // 0.1.90538.
    if (a != BuildVersion[0] || b != BuildVersion[1] || c != BuildVersion[2]) {
        m_versionMismatch.Printf("Client/Server Build Version Mismatch\n\nServer: %u.%u.%u\nClient: %u.%u.%u\n", a, b,
                                 c, BuildVersion[0], BuildVersion[1], BuildVersion[2]);
        std::fprintf(stderr, "Kestrum: %s", m_versionMismatch.CStr());
        // The join stops here: this client does not play with a host of another build.
        if (m_network)
            m_network->Disconnect();
        // Leaves before the joined event and the session's confirmation, and keeps the mismatch
        // text for GetVersionMismatchText.
        return;
    }
    m_versionMismatch.Clear();
    if (GameEventManager* const events = GameEventManager::GetInstance(); events && m_joinedGameEvent >= 0)
        events->TriggerEvent(m_joinedGameEvent);
    if (SessionInterface* const session = m_network ? m_network->GetSession() : nullptr)
        session->OnHostVersionConfirmed();
}

void GameInfo::ClientReceiveLevelNameAndMissionIndex(const char* const name, const std::uint16_t missionIndex)
{
    if (!IsAcceptableLevelName(name))
        return;
    // The levels this machine knows have their names in the table from start-up on: the host's name is looked
    // up, never added, so no peer fills the table.
    m_levelName = HString::Find(name);
    m_missionIndex = static_cast<std::int16_t>(missionIndex);
    // An unknown level leaves the name empty and raises no event, and ReportLevelLoaded then has
    // no name to match, so this client reports nothing.
    if (m_levelName.IsEmpty()) {
        std::fprintf(stderr, "Kestrum: the host's level \"%s\" is not known here\n", name);
        return;
    }
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t id = events ? events->FindEvent(String(ReceivedLevelNameEventName)) : -1;
    if (id >= 0)
        events->TriggerEvent(id, m_levelName, static_cast<std::int32_t>(m_missionIndex));
}

void GameInfo::ClientReceivePreviousLevelNameAndMissionIndex(const char* const name, const std::uint16_t missionIndex)
{
    if (!IsAcceptableLevelName(name))
        return;
    m_previousLevelName = HString::Find(name);
    m_previousMissionIndex = static_cast<std::int16_t>(missionIndex);
}

void GameInfo::ClientReceiveDifficultyLevel(const std::uint32_t difficulty)
{
    SetDifficulty(static_cast<std::int32_t>(difficulty));
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t id = events ? events->FindEvent(String(ReceivedDifficultyEventName)) : -1;
    if (id >= 0)
        events->TriggerEvent(id, static_cast<std::int32_t>(difficulty));
}

void GameInfo::ServerFinishedLoadingLevel(const char* const name, std::uint16_t)
{
    // Compares with the host's current level, so a late report for the level before it is dropped
    // after SetLevel.
    if (!m_network || !IsAuthority() || !name || m_levelName.IsEmpty() || std::strcmp(name, m_levelName.CStr()) != 0)
        return;
    // The call carries no machine id; the reporter is whoever sent the packet being handled.
    const Net::NetworkGuid sender = m_network->GetRPCSender();
    if (!sender.IsAssigned())
        return;
    // A repeated report adds no second entry, which keeps the loaded count one per machine, but
    // the event below is still triggered each time.
    if (!m_loadedMachines.Contains(sender)) {
        m_loadedMachines.PushBack(sender);
        std::printf("Kestrum: machine %016llx loaded \"%s\"\n", static_cast<unsigned long long>(sender.g), name);
        std::fflush(stdout);
    }
    if (GameEventManager* const events = GameEventManager::GetInstance(); events && m_clientLoadedLevelEvent >= 0)
        events->TriggerEvent(m_clientLoadedLevelEvent, sender.g);
}

void GameInfo::ClientKicked()
{
    // Only marks the kick, as this runs inside packet handling; Tick raises the event later,
    // outside it.
    m_kicked = true;
}

} // namespace Kestrum
