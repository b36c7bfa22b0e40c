/*
 * Runs this machine's part in a network game, as host or as client, on top of one Net::Peer.
 * Initialize makes the peer and the remote calls, StartServer or a connect call picks the mode,
 * and Update then has to run every frame, because packets, kicks and failure events are handled
 * only there. Packet handlers mostly note failures in pending flags, which Update turns into
 * events once the queue is read. The list of connections is shared by nearly everything: on a host
 * it holds the clients, on a client the host at index 0.
 */
#include "online/NetworkManager.h"

#include "core/files/GamePaths.h"
#include "core/math/GlobalRandom.h"
#include "core/memory/MemoryManager.h"
#include "core/settings/IniFile.h"
#include "engine/SessionInterface.h"
#include "online/GameInfo.h"
#include "online/ReplicatedVariableSet.h"
#include "online/VOIP.h"
#include "platform/net/NetworkIDManager.h"
#include "platform/net/Peer.h"
#include "world/components/RPCName.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace Kestrum {

namespace {

// Set by the constructor, so the newest manager is the current one; a destructor clears it only if
// it still points to the manager being destroyed.
NetworkManager* g_networkManager = nullptr;

constexpr std::uint32_t SearchReplyConstant = 13;
constexpr std::uint32_t AttemptSpreadMilliseconds = 500;

// "host|port" (the network manager's form) or "host:port" (the static server address's); a text with no
// delimiter, or with more than one, is all host and takes the default port. False for a bad port.
bool ParseAddress(const String& text, const std::uint16_t defaultPort, String& host, std::uint16_t& port)
{
    // The bar is tried first, so a host may contain colons when a bar marks the port: "a:b|7000"
    // gives host "a:b" and port 7000.
    for (const char delimiter : {'|', ':'}) {
        const std::uint32_t first = text.Find(static_cast<UniChar>(delimiter));
        if (first == String::NotFound)
            continue;
        // Stops the whole search, not just this delimiter: "a:b:c" becomes a host name with the
        // default port.
        if (text.Find(static_cast<UniChar>(delimiter), first + 1) != String::NotFound)
            break;
        host = text.Substring(0, first);
        // The host is already written when the port turns out bad, so the caller must use neither
        // result on false.
        return NetworkManager::ParsePort(text.Substring(first + 1), port);
    }
    host = text;
    port = defaultPort;
    return true;
}

// The context is the callback itself, cast to a pointer and back. It needs no null check, since
// SetAcceptConnectionCallback installs this hook only for a callback that is set.
bool AcceptConnectionTrampoline(void* context)
{
    const auto callback = reinterpret_cast<NetworkManager::AcceptConnectionCallback>(context);
    return callback();
}

bool QuickmatchTrampoline(void* context, std::uint32_t playersJoining)
{
    const auto callback = reinterpret_cast<NetworkManager::QuickmatchAdmissionCallback>(context);
    return callback(playersJoining);
}

// Here the context is the manager, as Initialize passes it, so the peer's question about free
// places ends in AdmitPlayers.
bool PlayerCountTrampoline(void* context, std::uint32_t playersJoining)
{
    return static_cast<const NetworkManager*>(context)->AdmitPlayers(playersJoining);
}

bool SenderCheckTrampoline(void* context, const std::uint8_t functionId, const Net::NetworkGuid sender)
{
    if (static_cast<const NetworkManager*>(context)->IsRPCSenderAllowed(functionId, sender))
        return true;
    // The first refusals are named; a machine that keeps sending them is not allowed to flood the log.
    static std::atomic<std::uint32_t> s_loggedRefusals{0};
    // fetch_add returns the count before this refusal, so exactly the first 64 are logged, counted
    // over the whole process and not per sender or call.
    if (s_loggedRefusals.fetch_add(1) < 64) {
        std::fprintf(stderr, "Kestrum: remote call \"%s\" from %016llx refused: not from a sender it allows\n",
                     GetRPCIdName(functionId), static_cast<unsigned long long>(sender.g));
    }
    return false;
}

void MissingTargetTrampoline(void* context, const std::uint32_t lowWord, const std::uint32_t highWord,
                             const std::uint8_t functionId)
{
    const auto handler = reinterpret_cast<NetworkManager::MissingTargetHandler>(context);
    // The high word must be widened before the shift, since shifting a 32-bit value by 32 is
    // undefined; high 1 and low 2 give 0x100000002.
    if (handler)
        handler((static_cast<std::uint64_t>(highWord) << 32) | lowWord, functionId);
}

// The format must hold exactly one %s and nothing else to fill. The flush makes the line appear at
// once even when the output goes to a pipe or a file.
void Log(const char* format, const std::string& text)
{
    std::printf(format, text.c_str());
    std::fflush(stdout);
}

} // namespace

// The decimal port of text: 1 to 65535, digits only.
bool NetworkManager::ParsePort(const String& text, std::uint16_t& port)
{
    // Five digits reach 99999 at most, so the sum below cannot overflow. Leading zeros pass:
    // "00080" is port 80.
    if (text.IsEmpty() || text.GetSize() > 5)
        return false;
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < text.GetSize(); ++i) {
        const char digit = text[i];
        if (digit < '0' || digit > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    // Catches 0 and the five-digit numbers above the range, such as 70000; port keeps its old
    // value on each failure.
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Leaves the peer to Initialize, so most calls made before it do nothing or fail. The voice object
// is made here and lives as long as the manager, which is why the voice calls don't test it for
// null.
NetworkManager::NetworkManager()
    : m_voice(new (MemoryBudgets::Network) VOIP())
{
    m_connections.Reserve(4);
    SetOnlineServices(&m_componentServices);
    if (GameEventManager* const events = GameEventManager::GetInstance())
        m_globalUserChangedEvent = events->RegisterTypedEvent<std::int32_t>(String(GlobalUserChangedEventName));
    g_networkManager = this;
}

// Takes things down from the outside in: the session is unlinked first, then the game info is shut
// down, and voice stops while the peer still exists. The id manager goes after the remote calls,
// which hold a pointer to it.
NetworkManager::~NetworkManager()
{
    if (m_session)
        m_session->SetNetwork(nullptr);
    if (m_gameInfo)
        m_gameInfo->Shutdown();
    if (m_peer) {
        StopVoice();
        // Offline there is nobody to say goodbye to, so the shutdown gets no waiting time.
        m_peer->Shutdown(m_mode == NetworkMode::Offline ? 0 : DisconnectBlockMilliseconds);
        m_peer.Reset();
    }
    m_voice.Reset();
    m_rpc.Reset();
    m_networkIdManager.Reset();
    // Another manager may have put its own services in place since; those must stay.
    if (GetOnlineServices() == &m_componentServices)
        SetOnlineServices(nullptr);
    if (g_networkManager == this)
        g_networkManager = nullptr;
}

NetworkManager* NetworkManager::GetInstance()
{
    return g_networkManager;
}

// Safe to call again, as a second call changes nothing. The settings are read first because the
// peer's timeout and packet size and the call logging come from them. The peer and the id manager
// must exist before InitializeRemoteCalls, which hands both to the remote calls.
bool NetworkManager::Initialize()
{
    if (m_initialized)
        return true;
    m_initialized = true;
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events) {
        m_receiveFromServerEvent =
            events->RegisterTypedEvent<std::uint16_t, Net::BitStream*>(String(ReceiveFromServerEventName));
        m_replicationTickEvent = events->RegisterTypedEvent<float>(String(ReplicationTickEventName));
    }
    // The result is not used: without the settings file the manager goes on with the values it
    // already has.
    LoadSettings();

    m_peer.Reset(new (MemoryBudgets::Network) Net::Peer());
    m_peer->SetTimeoutTime(m_timeout);
    m_peer->SetOccasionalPing(true);
    m_peer->SetMaximumPacketSize(m_maxPacketSize);
    m_localGuid = m_peer->GetMyGUID();
    m_peer->SetPlayerCountHook(&PlayerCountTrampoline, this);
    // A callback set before the peer existed was only stored, so both are set again now to install
    // their hooks.
    SetAcceptConnectionCallback(m_acceptCallback);
    SetQuickmatchAdmissionCallback(m_quickmatchCallback);
    m_networkIdManager.Reset(new (MemoryBudgets::Network) Net::NetworkIDManager());
    InitializeRemoteCalls();
    // A session linked before the id manager existed joins it now.
    if (m_session)
        AttachSessionObject(m_session->GetNetworkObject());

    if (events) {
        m_gameSearchResultEvent = events->RegisterTypedEvent<NetworkSearchResult>(String(GameSearchResultEventName));
        m_connectionAttemptFailedEvent = events->RegisterEvent(String(ConnectionAttemptFailedEventName));
        m_serverFullEvent = events->RegisterEvent(String(ServerFullEventName));
        m_quickmatchFailedEvent = events->RegisterEvent(String(QuickmatchFailedEventName));
    }
    return true;
}

bool NetworkManager::LoadSettings()
{
    const GamePaths* const paths = GamePaths::GetInstance();
    IniFile file;
    return paths && file.Load(paths->GetOnlineIniFilePath(), false, true) && LoadSettings(file);
}

// Fails when the section is missing or the thread sleep timer is negative. In the second case the
// keys read before it stay in force and those after it are not read.
bool NetworkManager::LoadSettings(const IniFile& file)
{
    const IniSection* const section = file.GetSection(String(SettingsSectionName));
    if (!section)
        return false;
    section->GetValue(String("Timeout"), m_timeout);
    section->GetValue(String("Port"), m_port);
    section->GetValue(String("MaxClients"), m_maxClients);
    section->GetValue(String("RakNetThreadSleepTimer"), m_threadSleepTimer);
    if (m_threadSleepTimer < 0)
        return false;
    section->GetValue(String("MaxConnectionAttempts"), m_maxConnectionAttempts);
    section->GetValue(String("MillisecondsBetweenConnectionAttempts"), m_millisecondsBetweenAttempts);
    section->GetValue(String("MaxPositionDifference"), m_maxPositionDifference);
    section->GetValue(String("EnableOutgoingCallLogging"), m_outgoingCallLogging);
    section->GetValue(String("EnableIncomingCallLogging"), m_incomingCallLogging);
    String address;
    // Needs the port read above: address "alpha" with port 7000 is stored as "alpha:7000", the
    // colon form that ParseAddress understands.
    if (section->GetValue(String("StaticServerIPAddress"), address) && !address.IsEmpty()) {
        String port;
        port.Printf(":%u", static_cast<unsigned>(m_port));
        m_staticServerAddress = address + port;
    }
    section->GetValue(String("SearchAddress"), m_searchAddress);
    section->GetValue(String("MaxPacketSize"), m_maxPacketSize);
    return true;
}

// Succeeds at once when this machine hosts already, while a client leaves its game first. The peer
// must exist, so Initialize comes before this. On failure the manager stays offline.
bool NetworkManager::StartServer()
{
    if (!m_peer)
        return false;
    if (m_mode == NetworkMode::Host)
        return true;
    if (m_mode == NetworkMode::Client)
        Disconnect();
    m_hostMigrationTargetGuid = Net::UnassignedNetworkGuid;
    // The peer is started with at least one connection even for a client limit of 0; the true
    // limit is set just below as the number of incoming connections.
    if (m_peer->Startup(m_maxClients > 0 ? m_maxClients : 1, m_port) != Net::StartupResult::Started) {
        std::fprintf(stderr, "Kestrum: cannot host on port %u\n", static_cast<unsigned>(m_port));
        Disconnect();
        return false;
    }
    // Must come before the lines below: GetListeningPort answers 0 unless the mode is Host, and
    // the session may ask for the mode when it is told.
    m_mode = NetworkMode::Host;
    m_peer->SetMaximumIncomingConnections(m_maxClients);
    StartVoice();
    m_localGuid = m_peer->GetMyGUID();
    // The reply carries the player count of this moment and is not refreshed by itself.
    PublishSearchResponse();
    Log("Kestrum: hosting on port %s\n", std::to_string(GetListeningPort()));
    if (m_session)
        m_session->OnHostStarted();
    return true;
}

// The mirror of StartServer: a running client is left as it is, and a host closes its own game
// first. It only opens the peer; the connection to a host is made by ConnectWithAttempts.
bool NetworkManager::StartClient()
{
    if (!m_peer)
        return false;
    if (m_mode == NetworkMode::Client)
        return true;
    if (m_mode == NetworkMode::Host)
        Disconnect();
    m_hostMigrationTargetGuid = Net::UnassignedNetworkGuid;
    // One connection is enough for a client, and port 0 lets the system choose a free local port.
    if (m_peer->Startup(1, 0) != Net::StartupResult::Started) {
        std::fprintf(stderr, "Kestrum: the network client cannot start\n");
        Disconnect();
        return false;
    }
    m_mode = NetworkMode::Client;
    StartVoice();
    m_localGuid = m_peer->GetMyGUID();
    if (m_session)
        m_session->OnClientStarted();
    return true;
}

// Ends the game for both modes and does nothing when offline. The connections are dropped
// together, without OnConnectionLost for each, so the game info is reset and the session told
// once, at the end, when the mode already reads Offline.
void NetworkManager::Disconnect()
{
    if (m_mode == NetworkMode::Offline)
        return;
    StopVoice();
    if (m_peer)
        m_peer->Shutdown(DisconnectBlockMilliseconds);
    // Update compares this count around each packet and stops reading when a handler came through
    // here.
    ++m_disconnectCount;
    m_connections.Clear();
    m_closingMachines.Clear();
    m_mode = NetworkMode::Offline;
    if (m_gameInfo)
        m_gameInfo->Reset();
    if (m_session)
        m_session->OnNetworkStopped();
}

// Puts a client on the list that Update works off, so that messages already queued for it can
// still leave. Only a host can do this, for a machine that is connected and not yet listed.
void NetworkManager::DisconnectMachineLater(const Net::NetworkGuid guid)
{
    if (IsServer() && m_connections.Contains(guid) && !m_closingMachines.Contains(guid))
        m_closingMachines.PushBack(guid);
}

void NetworkManager::Connect(const String& address, const bool quickmatch)
{
    ConnectWithAttempts(address, m_maxConnectionAttempts, quickmatch);
}

// Returns nothing to the caller: every failure sets a pending flag, and the next Update fires the
// matching event. Success here means only that the attempt has begun; the answer arrives later as
// a packet in HandlePacket.
void NetworkManager::ConnectWithAttempts(const String& address, const std::uint32_t attempts, const bool quickmatch)
{
    String host;
    std::uint16_t port = m_port;
    // The address is checked before StartClient, so a mistyped port does not end a game this
    // machine is hosting.
    if (!ParseAddress(address, m_port, host, port)) {
        std::fprintf(stderr, "Kestrum: cannot join \"%s\": the port is not 1 to 65535\n", address.CStr());
        m_connectionFailedPending = true;
        return;
    }
    if (!StartClient()) {
        m_connectionFailedPending = true;
        return;
    }
    // Remembered until the answer comes, so that HandleConnectionFailed can tell a failed
    // quickmatch from a failed ordinary join.
    m_quickmatchConnect = quickmatch;
    // At least one player is always announced, even with no counter set, because the host's
    // AdmitPlayers refuses a count of 0.
    const std::uint32_t waiting = CountPlayersJoining();
    const std::uint32_t playersJoining = waiting > 1 ? waiting : 1;
    // A random share of the spread is added so that machines do not retry in step: a base of 1000
    // and a random 0.5 give 1250 milliseconds.
    const std::uint32_t interval =
        m_millisecondsBetweenAttempts +
        static_cast<std::uint32_t>(AttemptSpreadMilliseconds * GlobalRandom::UniformRandomFloat32());
    const Net::ConnectResult result =
        m_peer->Connect(host.CStr(), port, attempts, interval, playersJoining, quickmatch);
    // An attempt already running or a connection already made is no failure, so those results pass
    // as well.
    if (result != Net::ConnectResult::AttemptStarted &&
        result != Net::ConnectResult::AlreadyConnectedToEndpoint &&
        result != Net::ConnectResult::AttemptAlreadyInProgress) {
        std::fprintf(stderr, "Kestrum: cannot join \"%s\"\n", address.CStr());
        if (quickmatch)
            m_quickmatchFailedPending = true;
        else
            m_connectionFailedPending = true;
        // No packet will answer an attempt that never began, so the mark is taken back here.
        m_quickmatchConnect = false;
        return;
    }
    Log("Kestrum: joining %s\n", std::string(host.CStr()) + "|" + std::to_string(port));
}

void NetworkManager::OpenToNewConnections()
{
    if (m_peer && IsServer())
        m_peer->SetMaximumIncomingConnections(m_maxClients);
}

// Closes the door by making the limit equal to the number of clients now connected: with two
// clients it becomes 2. The limit is a snapshot, and OpenToNewConnections puts the configured one
// back.
void NetworkManager::CloseToNewConnections()
{
    if (m_peer && IsServer())
        m_peer->SetMaximumIncomingConnections(static_cast<std::uint16_t>(m_connections.GetSize()));
}

// Works before and after Initialize, since the callback is stored either way. A null callback
// removes the hook, so the trampoline is never asked to call nothing.
void NetworkManager::SetAcceptConnectionCallback(const AcceptConnectionCallback callback)
{
    m_acceptCallback = callback;
    if (m_peer)
        m_peer->SetAcceptConnectionHook(callback ? &AcceptConnectionTrampoline : nullptr,
                                        reinterpret_cast<void*>(callback));
}

void NetworkManager::SetQuickmatchAdmissionCallback(const QuickmatchAdmissionCallback callback)
{
    m_quickmatchCallback = callback;
    if (m_peer)
        m_peer->SetQuickmatchHook(callback ? &QuickmatchTrampoline : nullptr, reinterpret_cast<void*>(callback));
}

// Decides whether a group fits, for the peer's player count hook. The session decides when there
// is one, unless an occupied slot counter has been set; the counter then takes over.
bool NetworkManager::AdmitPlayers(const std::uint32_t playersJoining) const
{
    // A count outside one to four is refused before the sum, which would wrap for huge counts.
    if (playersJoining < 1 || playersJoining > MaxPlayers)
        return false;
    if (m_session && !m_occupiedSlotCounter)
        return m_session->CanAcceptPlayers(playersJoining);
    // With four places, 2 joining players beside 3 occupied slots make 5 and are refused; beside 2
    // they fit.
    return playersJoining + CountOccupiedPlayerSlots() <= MaxPlayers;
}

std::uint32_t NetworkManager::CountPlayersJoining() const
{
    return m_waitingToJoinCounter ? m_waitingToJoinCounter() : 0;
}

// A counter, when set, wins over the session, and with neither the answer is 0. The cap keeps a
// larger count from reaching the search reply.
std::uint32_t NetworkManager::CountOccupiedPlayerSlots() const
{
    std::uint32_t occupied = m_occupiedSlotCounter ? m_occupiedSlotCounter() : 0;
    if (!m_occupiedSlotCounter && m_session)
        occupied = static_cast<std::uint32_t>(m_session->CountOccupiedPlayerSlots());
    return occupied < MaxPlayers ? occupied : MaxPlayers;
}

// One slow connection marks the whole manager as congested, and the search ends there.
// FindRPCSettings then holds back plain unreliable calls to every recipient until a later Update
// finds the queues short again. The peer must exist, which Update has checked.
void NetworkManager::UpdateCongestion()
{
    m_congested = false;
    for (const Net::NetworkGuid& guid : m_connections) {
        Net::PeerStatistics statistics;
        if (!m_peer->GetStatistics(guid, statistics))
            continue;
        // Adds what was sent but not yet confirmed to what still waits in each of the send
        // buffers.
        std::uint64_t waiting = statistics.bytesInResendBuffer;
        for (const std::uint64_t bytes : statistics.bytesInSendBuffer)
            waiting += bytes;
        if (waiting >= CongestionBytes || statistics.isLimitedByCongestionControl ||
            statistics.isLimitedByOutgoingBandwidthLimit) {
            m_congested = true;
            return;
        }
    }
}

// The order matters: congestion is measured first so that calls made during the frame see a fresh
// answer, replication runs before the receive, and the kicks and failure events come after it.
// Without a peer nothing happens.
void NetworkManager::Update(const float frameSeconds)
{
    if (!m_peer)
        return;
    UpdateCongestion();
    GameEventManager* const events = GameEventManager::GetInstance();
    if (IsServer() && !m_connections.IsEmpty() && events)
        events->TriggerEvent(m_replicationTickEvent, frameSeconds);

    // Kicked machines leave once the receive below has sent what was queued for them before this frame.
    Vector<Net::NetworkGuid, MemoryBudgets::Network> closing;
    // Swapping empties the member list, so a machine kicked by a handler during this frame waits
    // for the next Update.
    closing.Swap(m_closingMachines);

    while (Net::Packet* const packet = m_peer->Receive()) {
        const std::uint32_t disconnects = m_disconnectCount;
        HandlePacket(*packet);
        // The packet's bytes stay until every listener has read them; after a handler disconnected, the rest
        // of the queue waits for the next frame.
        m_peer->DeallocatePacket(packet);
        if (m_disconnectCount != disconnects)
            break;
    }
    m_voice->Update();
    // The peer reports no loss for a connection this machine closes: the manager notes it itself.
    for (const Net::NetworkGuid& guid : closing) {
        // The machine may have left by itself, or a handler may have disconnected everything,
        // while the packets were read.
        if (!m_connections.Contains(guid))
            continue;
        m_peer->CloseConnection(guid, true);
        OnConnectionLost(guid);
    }

    // Each flag is cleared before its event fires, so a listener that starts a new attempt which
    // fails at once sets it anew and is not lost.
    if (m_serverFullPending) {
        m_serverFullPending = false;
        FireEvent(m_serverFullEvent);
        if (m_session)
            m_session->OnConnectionFailed();
    }
    if (m_connectionFailedPending) {
        m_connectionFailedPending = false;
        FireEvent(m_connectionAttemptFailedEvent);
        if (m_session)
            m_session->OnConnectionFailed();
    }
    if (m_quickmatchFailedPending) {
        m_quickmatchFailedPending = false;
        FireEvent(m_quickmatchFailedEvent);
        // A failed quickmatch ends with this machine hosting its own game. If a listener of the
        // event has already started hosting, that game is kept.
        if (!IsServer()) {
            Disconnect();
            StartServer();
        }
    }
}

void NetworkManager::FireEvent(const std::int32_t id)
{
    if (GameEventManager* const events = GameEventManager::GetInstance())
        events->TriggerEvent(id);
}

ReplicatedVariables* NetworkManager::ComponentServices::CreateReplicatedVariables(const std::uint32_t flags,
                                                                                const std::uint16_t id)
{
    // The set asks for the process's manager when it sends, so one that outlives the manager stays safe.
    auto* const set = new (MemoryBudgets::Network)
        ReplicatedVariableSet(flags, id, &ReplicatedVariableSet::NotifyComponent);
    // Only a set of a manager that is not the current one is tied to it; the others look the
    // manager up when they send.
    if (&m_network != NetworkManager::GetInstance())
        set->SetNetworkManager(&m_network);
    return set;
}

// The peer and the id manager must exist already. Names are set up before anything is registered,
// and the sender check is in place before any call can arrive.
void NetworkManager::InitializeRemoteCalls()
{
    InitializeRPCNames();
    m_rpc.Reset(new (MemoryBudgets::Network) Net::RPC3());
    m_rpc->OnAttach(m_peer.Get());
    m_rpc->SetNetworkIDManager(m_networkIdManager.Get());
    m_rpc->SetIdToNameFunction(&GetRPCIdName);
    m_rpc->SetOutgoingCallLogging(m_outgoingCallLogging);
    m_rpc->SetIncomingCallLogging(m_incomingCallLogging);
    m_rpc->SetSenderCheck(&SenderCheckTrampoline, this);
    SetMissingTargetHandler(m_missingTargetHandler);
    RegisterEngineRPCs(*this);
    RegisterPlatformRPCs(*this);
    RegisterGameRPCs(*this);
    // Puts the hash of the call table into the build version that this machine shows to others. A
    // machine with another table can then be refused before any call is read with the wrong id.
    Net::BuildVersion version = m_peer->GetBuildVersion();
    version.callTableHash = GetRPCTableHash();
    m_peer->SetBuildVersion(version);
}

// Gives the session's object the same fixed id on every machine, so that a call sent by one finds
// the session of the other. The object's parent must be a SessionInterface, as the cast does not
// check it.
void NetworkManager::AttachSessionObject(Net::NetworkIDObject& object)
{
    object.SetNetworkIDManager(m_networkIdManager.Get());
    object.SetNetworkID(SessionInterface::NetworkId);
    m_session = static_cast<SessionInterface*>(object.GetParent());
    // A session can be attached more than once, from Initialize among others, so each call is
    // bound only if it is not bound yet.
    if (!IsRPCBound(RPCNames::SessionInterface_RPC_InternalGlobalUserSignOut))
        BindRPC<RPCNames::SessionInterface_RPC_InternalGlobalUserSignOut>(
            &SessionInterface::RPC_InternalGlobalUserSignOut);
    if (!IsRPCBound(RPCNames::SessionInterface_RPC_InternalGlobalUserDataClientToServer))
        BindRPC<RPCNames::SessionInterface_RPC_InternalGlobalUserDataClientToServer>(
            &SessionInterface::RPC_InternalGlobalUserDataClientToServer);
    if (!IsRPCBound(RPCNames::SessionInterface_RPC_InternalGlobalUserDataServerToClient))
        BindRPC<RPCNames::SessionInterface_RPC_InternalGlobalUserDataServerToClient>(
            &SessionInterface::RPC_InternalGlobalUserDataServerToClient);
}

void NetworkManager::DetachSessionObject(Net::NetworkIDObject& object)
{
    // A newer session may have been attached in the meantime and must keep its link.
    if (m_session == static_cast<SessionInterface*>(object.GetParent()))
        m_session = nullptr;
    object.SetNetworkIDManager(nullptr);
}

// Sends through the session's network object, as the two record calls below do, so without a
// session all three return false. An unassigned recipient means everyone connected.
bool NetworkManager::SendSignOut(const std::int32_t index, const Net::NetworkGuid recipient)
{
    return m_session && CallRPC(GetRPCName(RPCNames::SessionInterface_RPC_InternalGlobalUserSignOut),
                                &m_session->GetNetworkObject(), index, recipient);
}

bool NetworkManager::SendRecordRequest(const GlobalUserData& record, const Net::NetworkGuid recipient)
{
    return m_session && CallRPC(GetRPCName(RPCNames::SessionInterface_RPC_InternalGlobalUserDataClientToServer),
                                &m_session->GetNetworkObject(), record, recipient);
}

bool NetworkManager::SendRecord(const std::int32_t index, const GlobalUserData& record,
                                const Net::NetworkGuid recipient)
{
    return m_session && CallRPC(GetRPCName(RPCNames::SessionInterface_RPC_InternalGlobalUserDataServerToClient),
                                &m_session->GetNetworkObject(), index, record, recipient);
}

// Leaves both results untouched when it returns false, which happens offline or while the own
// address is unknown.
bool NetworkManager::GetOwnAddress(std::uint32_t& host, std::uint16_t& listeningPort) const
{
    if (!m_peer || m_mode == NetworkMode::Offline)
        return false;
    const Net::SystemAddress own = GetRecipientAddress(m_localGuid);
    if (!own.IsAssigned())
        return false;
    host = own.host;
    // A host gives the port it listens on; a client has none and gives the port of its own
    // address.
    listeningPort = m_mode == NetworkMode::Host ? GetListeningPort() : own.port;
    return true;
}

// The hook is installed for a null handler too, which is why the trampoline tests the handler
// before calling it.
void NetworkManager::SetMissingTargetHandler(const MissingTargetHandler handler)
{
    m_missingTargetHandler = handler;
    if (m_rpc)
        m_rpc->SetMissingTargetHook(&MissingTargetTrampoline, reinterpret_cast<void*>(handler));
}

// The first registration of a call stands: later ones with the same id are ignored, even with
// other options. A name without text is not registered.
void NetworkManager::RegisterRPC(const RPCName& name, const RPCSendOptions& options, const RPCSender sender)
{
    if (name.GetName().IsEmpty())
        return;
    RegisteredCall& call = m_calls[name.GetId()];
    if (call.registered)
        return;
    call.registered = true;
    call.options = options;
    call.sender = sender;
}

// Tells whether a call may be sent now and with which options. False can mean a call not
// registered, no target or no remote calls, but also a busy line.
bool NetworkManager::FindRPCSettings(const RPCName& name, const Net::NetworkIDObject* const target,
                                     RPCSendOptions& out) const
{
    const RegisteredCall& call = m_calls[name.GetId()];
    if (!m_rpc || target == nullptr || !call.registered)
        return false;
    out = call.options;
    // Under congestion only calls of the plain Unreliable kind are dropped; out is filled in even
    // then.
    return !(m_congested && call.options.reliability == Net::Unreliable);
}

// Sets up the shared remote call object for one call: options, recipient and target. These
// settings stay until the next BeginCall, so the call itself has to follow directly.
bool NetworkManager::BeginCall(const RPCName& name, const Net::NetworkIDObject* const target,
                               const Net::NetworkGuid recipient)
{
    RPCSendOptions options;
    if (!FindRPCSettings(name, target, options))
        return false;
    m_rpc->SetSendParams(options.priority, options.reliability, options.orderingChannel);
    // An unassigned GUID turns the call into a broadcast.
    m_rpc->SetRecipientAddress(GetRecipientAddress(recipient), !recipient.IsAssigned());
    m_rpc->SetRecipientObject(target->GetNetworkID());
    return true;
}

// Names the sender of the last call received, so it is of use only inside the handler of that
// call.
Net::NetworkGuid NetworkManager::GetRPCSender() const
{
    return m_rpc ? m_rpc->GetLastSenderGuid() : Net::UnassignedNetworkGuid;
}

// Returns null when the call being handled comes from the host, and otherwise the reason for
// refusing it. A host refuses all of them, as nobody stands above it.
const char* NetworkManager::GetHostCallRefusal() const
{
    if (IsServer())
        return "this machine is the host";
    if (m_connections.GetSize() == 0 || !(GetRPCSender() == m_connections[0]))
        return "not sent by the host";
    return nullptr;
}

// Having no network at all counts as being the host, so such a call is refused too.
const char* NetworkManager::GetHostCallRefusal(const NetworkManager* const network)
{
    return network ? network->GetHostCallRefusal() : "this machine is the host";
}

Net::SystemAddress NetworkManager::GetRPCSenderAddress() const
{
    return m_rpc ? m_rpc->GetLastSenderAddress() : Net::UnassignedSystemAddress;
}

String NetworkManager::ReportRPCError(const Net::Packet& packet)
{
    // Byte 1 is the error and byte 2, when present, the id of the call, so three bytes give a text
    // of the form "error: call" and two give the error alone.
    if (packet.data == nullptr || packet.length < 2)
        return String();
    const char* const name = Net::GetRPCErrorName(packet.data[1]);
    std::string text = name ? name : "unknown";
    if (packet.length > 2) {
        text += ": ";
        text += GetRPCIdName(packet.data[2]);
    }
    return String(text.c_str());
}

std::uint32_t NetworkManager::GetDroppedReservedMessageCount() const
{
    return m_peer ? m_peer->GetDroppedReservedMessageCount() : 0;
}

bool NetworkManager::IsFromHost(const Net::NetworkGuid sender) const
{
    // A client's one connection is its host.
    return m_mode == NetworkMode::Client && sender.IsAssigned() && !m_connections.IsEmpty() &&
           m_connections[0] == sender;
}

// Asked before a received call runs. The call must be registered and the sender connected; then
// the kind of sender named at registration decides. A call meant to come from the host is refused
// on the host itself, because IsFromHost holds only for a client.
bool NetworkManager::IsRPCSenderAllowed(const std::uint8_t id, const Net::NetworkGuid sender) const
{
    const RegisteredCall& call = m_calls[id];
    if (!call.registered || !sender.IsAssigned() || !m_connections.Contains(sender))
        return false;
    switch (call.sender) {
    case RPCSender::Host:
        return IsFromHost(sender);
    case RPCSender::Client:
        return m_mode == NetworkMode::Host;
    case RPCSender::Any:
        return true;
    }
    // Reached only by a value outside the enumeration, which is refused.
    return false;
}

// Offers each packet to the remote calls first and handles the rest by its leading id byte.
// Packets too short for their fields are dropped without effect. The packet stays the caller's:
// Update frees it after this returns.
void NetworkManager::HandlePacket(Net::Packet& packet)
{
    if (m_rpc && m_rpc->OnReceive(packet))
        return;
    // Reads the packet's own bytes without a copy, so the stream must not outlive this call.
    Net::BitStream stream(packet.data, packet.length, false);
    std::uint8_t id = 0;
    if (!stream.Read(id))
        return;
    // A timestamped message carries its time first and its real id after it, so id is read a
    // second time.
    if (id == Net::MessageId::Timestamp) {
        std::uint32_t timestamp = 0;
        if (!stream.Read(timestamp) || !stream.Read(id))
            return;
        m_lastTimestamp = timestamp;
    }
    switch (id) {
    case Net::MessageId::SendReceiptAcked:
    case Net::MessageId::SendReceiptLoss:
        HandleReceipt(stream, id == Net::MessageId::SendReceiptAcked);
        break;
    case Net::MessageId::ConnectionRequestAccepted:
        // A repeated notice must not list the host twice; the first entry is what IsFromHost and
        // the voice start rely on.
        if (!m_connections.Contains(packet.guid))
            m_connections.PushBack(packet.guid);
        m_quickmatchConnect = false;
        Log("Kestrum: connected to the host at %s\n", packet.systemAddress.ToString());
        std::printf("Kestrum: call table %08x agrees with the host's\n", m_peer->GetBuildVersion().callTableHash);
        std::fflush(stdout);
        break;
    case Net::MessageId::ConnectionAttemptFailed:
        HandleConnectionFailed(stream);
        break;
    case Net::MessageId::AlreadyConnected:
        m_quickmatchConnect = false;
        break;
    case Net::MessageId::NewIncomingConnection:
        if (!m_connections.Contains(packet.guid))
            m_connections.PushBack(packet.guid);
        Log("Kestrum: a client connected from %s\n", packet.systemAddress.ToString());
        std::printf("Kestrum: call table %08x agrees with the client's\n", m_peer->GetBuildVersion().callTableHash);
        std::fflush(stdout);
        // The newcomer is already in the list here, so calls sent to it by the session or the game
        // info can reach it.
        if (m_session)
            m_session->BroadcastPlayers(packet.guid);
        if (m_gameInfo)
            m_gameInfo->OnClientConnected(packet.guid);
        break;
    case Net::MessageId::NoFreeIncomingConnections:
        if (GameEventManager* const events = GameEventManager::GetInstance())
            events->TriggerEvent(events->FindEvent(String(SessionIsFullEventName)));
        m_quickmatchConnect = false;
        break;
    // A farewell and a silent loss differ only in the log line; both are cleaned up in the same
    // way.
    case Net::MessageId::DisconnectionNotification:
    case Net::MessageId::ConnectionLost:
        Log(id == Net::MessageId::DisconnectionNotification ? "Kestrum: %s left\n" : "Kestrum: lost %s\n",
            packet.systemAddress.ToString());
        OnConnectionLost(packet.guid);
        break;
    case Net::MessageId::UnconnectedPong: {
        std::uint32_t pongTime = 0;
        // The pong's time has to be read to reach the search reply behind it, though its value is
        // not used.
        if (stream.Read(pongTime))
            HandleSearchResponse(stream, packet);
        break;
    }
    case Net::MessageId::ServerFull:
        m_serverFullPending = true;
        m_quickmatchConnect = false;
        break;
    case Net::MessageId::QuickmatchRefused:
        m_quickmatchFailedPending = true;
        m_quickmatchConnect = false;
        break;
    case Net::MessageId::Replication: {
        // Replicated state flows from host to client only, so such a packet from anyone else, or
        // one arriving at a host, is counted and dropped.
        if (!IsFromHost(packet.guid)) {
            ++m_refusedReplications;
            break;
        }
        std::uint16_t setId = 0;
        if (!stream.Read(setId))
            break;
        // The dispatch moves the read position, so the start of the body is kept and restored for
        // the listeners of the event. They get a pointer to a local stream and must not keep it.
        const std::uint32_t body = stream.GetReadOffset();
        ReplicatedVariableSet::DispatchReceived(*this, setId, stream);
        stream.SetReadOffset(body);
        if (GameEventManager* const events = GameEventManager::GetInstance())
            events->TriggerEvent(m_receiveFromServerEvent, setId, &stream);
        break;
    }
    default:
        break;
    }
}

void NetworkManager::HandleConnectionFailed(Net::BitStream& stream)
{
    if (m_quickmatchConnect)
        m_quickmatchFailedPending = true;
    else
        m_connectionFailedPending = true;
    m_quickmatchConnect = false;
    std::uint8_t reason = 0;
    Net::BuildVersion hostVersion;
    // The reads run from left to right and stop at the first that fails, so the version is printed
    // only when it arrived whole; any other reason gets the plain message below.
    if (stream.Read(reason) && reason == static_cast<std::uint8_t>(Net::ConnectionFailure::BuildMismatch) &&
        stream.Read(hostVersion.values[0]) && stream.Read(hostVersion.values[1]) &&
        stream.Read(hostVersion.values[2]) && stream.Read(hostVersion.callTableHash)) {
        const Net::BuildVersion& own = m_peer->GetBuildVersion();
        std::fprintf(stderr,
                     "Kestrum: the host runs build %u.%u.%u (call table %08x) and this is build %u.%u.%u (call "
                     "table %08x): refused\n",
                     hostVersion.values[0], hostVersion.values[1], hostVersion.values[2], hostVersion.callTableHash,
                     own.values[0], own.values[1], own.values[2], own.callTableHash);
    } else {
        std::fprintf(stderr, "Kestrum: the connection attempt failed\n");
    }
}

void NetworkManager::HandleReceipt(Net::BitStream& stream, const bool acknowledged)
{
    std::uint32_t receipt = 0;
    ReceiptListener* listener = nullptr;
    // A receipt nobody listens for is normal and ignored. The listener stays in the table after
    // its answer, so its owner has to remove it before it dies.
    if (!stream.Read(receipt) || !m_receiptListeners.GetValue(receipt, listener) || listener == nullptr)
        return;
    if (acknowledged)
        listener->OnReceiptAcknowledged(receipt);
    else
        listener->OnReceiptLost(receipt);
}

// Reads what PublishSearchResponse of another machine wrote, in the same order: three header
// words, the values, then the name. A change to one side must be made in the other too.
void NetworkManager::HandleSearchResponse(Net::BitStream& stream, const Net::Packet& packet)
{
    std::uint32_t header[3] = {};
    for (std::uint32_t& value : header) {
        if (!stream.Read(value))
            return;
    }
    // A reply of another layout or another build is skipped silently, so such games do not show up
    // in the search.
    if (header[0] != 0 || header[1] != 1 || header[2] != BuildNumber)
        return;
    NetworkSearchResult result;
    for (std::uint32_t& value : result.values) {
        if (!stream.Read(value))
            return;
    }
    std::string name;
    if (!stream.ReadString(name, MaxSearchNameBytes))
        return;
    result.host = String(packet.systemAddress.ToString(false).c_str());
    result.port = packet.systemAddress.port;
    result.name = String(name.data(), static_cast<std::uint32_t>(name.size()));
    if (GameEventManager* const events = GameEventManager::GetInstance())
        events->TriggerEvent(m_gameSearchResultEvent, result);
}

// Serves both the peer's notices and the kicks in Update. A machine no longer in the list is
// ignored, so a loss reported twice is handled once.
void NetworkManager::OnConnectionLost(const Net::NetworkGuid guid)
{
    const auto found = m_connections.Find(guid);
    if (found == m_connections.End())
        return;
    // The machine leaves the list before anyone is told, so nothing called below still counts it
    // as connected.
    m_connections.Erase(found);
    m_voice->OnClosedConnection(guid);
    if (m_gameInfo)
        m_gameInfo->OnConnectionLost(guid);
    if (m_session)
        m_session->RemovePlayersOfMachine(guid);
    // For a client the lost machine was its host, so the question of who hosts next comes up; a
    // host merely carries on.
    if (!IsServer())
        ChooseNextHost(guid);
}

void NetworkManager::BeginHostMigration()
{
    if (IsServer())
        ChooseNextHost(m_localGuid);
}

void NetworkManager::ChooseNextHost(Net::NetworkGuid)
{
    // Until the session's player records exist here, every record counts as free: one machine (the
    // unassigned GUID) and nobody signed in, so this machine hosts at its own address.
    const std::uint32_t machines = 1;
    const String address = GetOwnAddressText();
    const bool becomeHost = true;
    if (m_lostHostHandler)
        m_lostHostHandler(address, becomeHost, machines - 1);
    m_hostMigrationTargetGuid = Net::UnassignedNetworkGuid;
}

String NetworkManager::GetOwnAddressText() const
{
    return String(GetRecipientAddress(m_localGuid).ToString().c_str());
}

// Returns 0 without sending when there is no peer, the priority is out of range or the channel is
// negative. The channel test has to come before the cast, which would turn -1 into 255. An
// unassigned recipient sends to all.
std::uint32_t NetworkManager::Send(const Net::BitStream& stream, const Net::NetworkGuid recipient,
                                   const std::int32_t priority, const std::int32_t reliability,
                                   const std::int8_t orderingChannel)
{
    if (!m_peer || priority < Net::ImmediatePriority || priority > Net::LowPriority || orderingChannel < 0)
        return 0;
    return m_peer->Send(stream, static_cast<Net::PacketPriority>(priority),
                        static_cast<Net::PacketReliability>(reliability), static_cast<std::uint8_t>(orderingChannel),
                        recipient, !recipient.IsAssigned());
}

Net::SystemAddress NetworkManager::GetRecipientAddress(const Net::NetworkGuid guid) const
{
    return m_peer ? m_peer->GetSystemAddressFromGuid(guid) : Net::UnassignedSystemAddress;
}

// Gives -1 when there is no peer or the GUID is unassigned, so callers must not take the result
// for a time unchecked.
std::int32_t NetworkManager::GetPing(const Net::NetworkGuid guid) const
{
    return m_peer && guid.IsAssigned() ? m_peer->GetLastPing(guid) : -1;
}

std::int32_t NetworkManager::GetAveragePing(const Net::NetworkGuid guid) const
{
    return m_peer && guid.IsAssigned() ? m_peer->GetAveragePing(guid) : -1;
}

std::int32_t NetworkManager::GetAveragePing(const Net::SystemAddress& address) const
{
    return m_peer ? GetAveragePing(m_peer->GetGuidFromSystemAddress(address)) : -1;
}

std::int32_t NetworkManager::GetLastPing(const Net::SystemAddress& address) const
{
    return m_peer ? GetPing(m_peer->GetGuidFromSystemAddress(address)) : -1;
}

void NetworkManager::SetSimulatedPacketLoss(const float loss)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!m_peer || !(loss >= 0.0f && loss <= 1.0f))
        return;
    m_simulatedLoss = loss;
    ApplySimulator();
}

void NetworkManager::SetSimulatedPing(const std::uint16_t minimum, const std::uint16_t maximum)
{
    // A reversed range is refused here because ApplySimulator subtracts the two as unsigned
    // numbers.
    if (!m_peer || maximum < minimum)
        return;
    m_simulatedMinPing = minimum;
    m_simulatedMaxPing = maximum;
    ApplySimulator();
}

// The peer wants a base delay and an extra part, not two limits: a range of 50 to 80 is passed as
// 50 and 30. Both callers have checked the peer.
void NetworkManager::ApplySimulator()
{
    m_peer->ApplyNetworkSimulator(m_simulatedLoss, m_simulatedMinPing,
                                  static_cast<std::uint16_t>(m_simulatedMaxPing - m_simulatedMinPing));
}

float NetworkManager::GetVoiceLevel(const std::uint32_t sessionPlayer) const
{
    return m_voice->GetVoiceLevel(sessionPlayer);
}

void NetworkManager::StartVoice()
{
    m_voice->Start(m_connections.IsEmpty() ? Net::UnassignedNetworkGuid : m_connections[0]);
}

void NetworkManager::StopVoice()
{
    m_voice->Stop();
}

// Only sends the question; each answer comes back as a pong through HandlePacket and ends in one
// search result event.
void NetworkManager::SearchLAN()
{
    if (m_peer && m_port != 0)
        m_peer->Ping(m_searchAddress.CStr(), m_port, false);
}

// Packs the reply that searching machines receive. Player count, difficulty and name are taken as
// they are now, so it has to be called again when one of them changes.
void NetworkManager::PublishSearchResponse()
{
    if (!m_peer)
        return;
    m_scratchStream.Reset();
    m_scratchStream.Write(std::uint32_t(0));
    m_scratchStream.Write(std::uint32_t(1));
    m_scratchStream.Write(BuildNumber);
    m_scratchStream.Write(CountOccupiedPlayerSlots());
    m_scratchStream.Write(SearchReplyConstant);
    m_scratchStream.Write(m_difficulty);
    // Cut to the limit that HandleSearchResponse uses for reading, since a longer name would make
    // the reader drop the whole reply.
    const std::uint32_t nameSize = m_searchName.GetSize() < MaxSearchNameBytes ? m_searchName.GetSize()
                                                                              : MaxSearchNameBytes;
    m_scratchStream.WriteString(m_searchName.CStr(), nameSize);
    m_peer->SetOfflinePingResponse(m_scratchStream.GetData(), m_scratchStream.GetNumberOfBytesUsed());
}

void NetworkManager::AddReceiptListener(const std::uint32_t receipt, ReceiptListener* const listener)
{
    m_receiptListeners.Insert(receipt, listener);
}

bool NetworkManager::RemoveReceiptListener(const std::uint32_t receipt)
{
    return m_receiptListeners.Erase(receipt);
}

// Asks the peer for the port really bound, which can differ from the configured one when that is
// 0.
std::uint16_t NetworkManager::GetListeningPort() const
{
    return m_peer && m_mode == NetworkMode::Host ? m_peer->GetBoundPort() : 0;
}

} // namespace Kestrum
