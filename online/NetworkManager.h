#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/ScopedPtr.h"
#include "core/containers/Vector.h"
#include "core/events/GameEventManager.h"
#include "core/text/String.h"
#include "engine/PCSessionNetwork.h"
#include "online/RPCBinding.h"
#include "online/RPCTable.h"
#include "platform/BuildVersion.h"
#include "platform/net/BitStream.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkIDObject.h"
#include "platform/net/RPC3.h"
#include "world/components/OnlineComponent.h"

#include <cstdint>
#include <tuple>
#include <utility>

namespace Kestrum {

namespace Net {
class NetworkIDManager;
class Peer;
struct Packet;
} // namespace Net

class GameInfo;
class IniFile;
class SessionInterface;
class VOIP;

enum class NetworkMode : std::int32_t {
    Offline = 0,
    Host = 1,
    Client = 2,
};

// Told what became of a reliable send, by its receipt number.
class ReceiptListener {
public:
    virtual ~ReceiptListener() = default;
    virtual void OnReceiptAcknowledged(std::uint32_t receipt) = 0;
    virtual void OnReceiptLost(std::uint32_t receipt) = 0;
};

// The game's one network connection: reads the "Online" settings of "online.ini", owns the peer, the
// network-id manager and the voice plugin, and runs the machine offline, as host or as client. Update drains
// the peer each frame (there is no network thread), keeps the list of connected machines and turns connection
// outcomes into named events. The engine creates the one manager in the second half of its start-up and keeps
// it in the process-wide pointer, which the constructor sets and the destructor clears.
//
// Remote calls travel through the remote-call plugin: Initialize registers every call of the table with its
// settings; CallRPC sends one and the drain hands received ones to their handlers, after the sender rule of
// the call allowed it. Replication messages are handed to the replicated sets only on a client and only from
// the host.
//
// The session (its object registers through AttachSessionObject) and the game information are told when
// this machine starts hosting or as a client, disconnects, fails to connect, gains a client or loses a
// connection; the session's player slots are the host's player-count test. Main thread only.
class NetworkManager final : public PCSessionNetwork {
public:
    static constexpr const char* SettingsSectionName = "Online";
    static constexpr std::uint16_t DefaultPort = 60001;
    static constexpr std::uint32_t BuildNumber = Kestrum::BuildNumber;
    static constexpr std::uint32_t MaxPlayers = 4;
    static constexpr std::uint32_t CongestionBytes = 4096;
    static constexpr std::uint32_t DisconnectBlockMilliseconds = 500;
    static constexpr std::uint32_t MaxSearchNameBytes = 255;
    static constexpr const char* DefaultSearchAddress = "255.255.255.255";
    static constexpr const char* ReceiveFromServerEventName = "Replication::ReceiveFromServer";
    static constexpr const char* ReplicationTickEventName = "Replication::Tick";
    static constexpr const char* GlobalUserChangedEventName = "GlobalUserChangedEvent";
    static constexpr const char* ConnectionAttemptFailedEventName = "ConnectionAttemptFailed";
    static constexpr const char* ServerFullEventName = "ServerFull";
    static constexpr const char* QuickmatchFailedEventName = "QuickmatchConnectionAttemptFailed";
    static constexpr const char* SessionIsFullEventName = "Online.ClientCannotConnectSessionIsFull";

    using AcceptConnectionCallback = bool (*)();
    using QuickmatchAdmissionCallback = bool (*)(std::uint32_t playersJoining);
    using PlayerCountFunction = std::uint32_t (*)();
    using LostConnectionToHostHandler = void (*)(const String& address, bool becomeHost, std::uint32_t otherMachines);
    // Told about a call whose target object does not exist here: the target's network id and the call id.
    using MissingTargetHandler = void (*)(std::uint64_t networkId, std::uint8_t functionId);

    NetworkManager();
    // Shuts the peer down, then clears the process-wide pointer.
    ~NetworkManager() override;

    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    static NetworkManager* GetInstance();

    // Reads the settings, creates the peer and the network-id manager, installs the player-count hook and
    // registers the named events. Runs once; true.
    bool Initialize();
    bool IsInitialized() const { return m_initialized; }
    // "online.ini" through the game paths; false when it cannot be read, has no "Online" section or a
    // negative "RakNetThreadSleepTimer" (the keys after it keep their values).
    bool LoadSettings();
    bool LoadSettings(const IniFile& file);

    // Modes. Each start leaves the other mode first; false (and offline) when the peer cannot start.
    bool StartServer() override;
    bool StartClient();
    void Disconnect() override;
    // On the host: closes the connection to that machine at the next Update, after what was sent to it
    // has left.
    void DisconnectMachineLater(Net::NetworkGuid guid);
    // Joins "host|port", "host:port" or "host" (the configured port). A text whose port is outside 1 to
    // 65535, or a client that cannot start, fails the join with "ConnectionAttemptFailed".
    void Connect(const String& address) override { Connect(address, false); }
    void Connect(const String& address, bool quickmatch);
    void ConnectWithAttempts(const String& address, std::uint32_t attempts, bool quickmatch);
    NetworkMode GetNetworkMode() const { return m_mode; }
    bool IsServer() const override { return m_mode != NetworkMode::Client; }
    bool HasPeer() const { return m_peer.Get() != nullptr; }

    const Vector<Net::NetworkGuid, MemoryBudgets::Network>& GetConnections() const { return m_connections; }
    std::uint32_t GetConnectionCount() const override { return m_connections.GetSize(); }
    void OpenToNewConnections();
    void CloseToNewConnections();

    // The host's admission hooks, consulted in this order for each joining machine: accept (refusal 17),
    // quick match when the join is one (130), player count (129).
    void SetAcceptConnectionCallback(AcceptConnectionCallback callback);
    void SetQuickmatchAdmissionCallback(QuickmatchAdmissionCallback callback);
    // The player-count hook: one to four players joining, and with the occupied player slots at most four.
    bool AdmitPlayers(std::uint32_t playersJoining) const;
    // Until the session keeps its player records here: where the occupied slots and the local users waiting
    // to join are counted (none by default).
    void SetOccupiedPlayerSlotCounter(PlayerCountFunction counter) { m_occupiedSlotCounter = counter; }
    void SetLocalUsersWaitingToJoinCounter(PlayerCountFunction counter) { m_waitingToJoinCounter = counter; }
    // The game's answer to a lost host (the address to join or host at).
    void SetLostConnectionToHostHandler(LostConnectionToHostHandler handler) { m_lostHostHandler = handler; }

    // Per frame: the congestion test, the replication tick, the drain of received messages and the events of
    // the connection outcomes.
    void Update(float frameSeconds);

    // To the machine with that GUID, or every connected machine for the unassigned GUID; the receipt number,
    // 0 when nothing was sent.
    std::uint32_t Send(const Net::BitStream& stream, Net::NetworkGuid recipient, std::int32_t priority,
                       std::int32_t reliability, std::int8_t orderingChannel);
    Net::SystemAddress GetRecipientAddress(Net::NetworkGuid guid) const;
    Net::NetworkGuid GetLocalGUID() const override { return m_localGuid; }
    bool GetOwnAddress(std::uint32_t& host, std::uint16_t& listeningPort) const override;
    // Round-trip times in milliseconds; -1 without a peer or for the unassigned GUID.
    std::int32_t GetPing(Net::NetworkGuid guid) const;
    std::int32_t GetAveragePing(Net::NetworkGuid guid) const;
    std::int32_t GetAveragePing(const Net::SystemAddress& address) const;
    std::int32_t GetLastPing(const Net::SystemAddress& address) const;
    std::uint32_t GetLastTimestamp() const { return m_lastTimestamp; }

    // The peer's network simulator: loss in [0, 1]; extra ping from minimum to maximum milliseconds.
    // Values out of range change nothing.
    void SetSimulatedPacketLoss(float loss);
    void SetSimulatedPing(std::uint16_t minimum, std::uint16_t maximum);
    void SetSimulatedLatencyRange(std::uint16_t minimum, std::uint16_t maximum) { SetSimulatedPing(minimum, maximum); }
    float GetSimulatedPacketLoss() const { return m_simulatedLoss; }
    std::uint16_t GetSimulatedLatencyMinimum() const { return m_simulatedMinPing; }
    std::uint16_t GetSimulatedLatencyMaximum() const { return m_simulatedMaxPing; }

    float GetVoiceLevel(std::uint32_t sessionPlayer) const override;
    void StartVoice();
    void StopVoice();

    void SetHostMigrationTarget(Net::NetworkGuid guid) { m_hostMigrationTargetGuid = guid; }
    Net::NetworkGuid GetHostMigrationTargetGUID() const { return m_hostMigrationTargetGuid; }
    void BeginHostMigration();
    // Names the machine that hosts next after leavingHost and tells the game.
    void ChooseNextHost(Net::NetworkGuid leavingHost);

    // Pings every machine at the search address on the port; answers arrive as "GameSearchResult".
    void SearchLAN();
    void SearchForGames() override { SearchLAN(); }
    // The reply a host gives a search: 0, 1, 90538, the occupied slots, 13, the difficulty and the name of
    // local user 0.
    void PublishSearchResponse();
    void SetSearchName(const String& name) { m_searchName = name; }
    void SetDifficulty(std::uint32_t difficulty) { m_difficulty = difficulty; }

    std::int32_t GetGameSearchResultEvent() const override { return m_gameSearchResultEvent; }
    std::int32_t GetConnectionAttemptFailedEvent() const { return m_connectionAttemptFailedEvent; }
    std::int32_t GetServerFullEvent() const { return m_serverFullEvent; }
    std::int32_t GetQuickmatchConnectionAttemptFailedEvent() const { return m_quickmatchFailedEvent; }

    // An existing listener for the number stays.
    void AddReceiptListener(std::uint32_t receipt, ReceiptListener* listener);
    bool RemoveReceiptListener(std::uint32_t receipt);

    std::uint16_t GetPort() const override { return m_port; }
    // The command line's "Port" overrides the setting; 0 lets the system choose a host's port.
    void SetPort(std::uint16_t port) { m_port = port; }
    // The port a host listens on (the chosen one for port 0); 0 when not hosting.
    std::uint16_t GetListeningPort() const;
    std::uint16_t GetMaxClients() const { return m_maxClients; }
    // The decimal port of text: 1 to 65535, digits only.
    static bool ParsePort(const String& text, std::uint16_t& port);
    // Overrides "MaxClients" of "online.ini" for the next StartServer.
    void SetMaxClients(const std::uint16_t count) { m_maxClients = count; }
    std::uint32_t GetTimeout() const { return m_timeout; }
    std::uint32_t GetMaxConnectionAttempts() const { return m_maxConnectionAttempts; }
    std::uint32_t GetMillisecondsBetweenAttempts() const { return m_millisecondsBetweenAttempts; }
    float GetMaxPositionDifference() const { return m_maxPositionDifference; }
    const String& GetStaticServerAddress() const { return m_staticServerAddress; }
    const String& GetSearchAddress() const { return m_searchAddress; }
    std::uint32_t GetMaxPacketSize() const { return m_maxPacketSize; }
    bool IsCongested() const { return m_congested; }

    Net::Peer* GetPeer() { return m_peer.Get(); }
    Net::NetworkIDManager* GetNetworkIDManager() { return m_networkIdManager.Get(); }
    Net::RPC3* GetRPCPlugin() { return m_rpc.Get(); }

    // Remote calls.
    // Stores the call's settings and sender rule under its name; the first registration of a name stands.
    // A call registered without a handler is bound later with BindRPC.
    void RegisterRPC(const RPCName& name, const RPCSendOptions& options, RPCSender sender);
    // Registers and binds in one step.
    template <typename Class, typename Result, typename... Parameters>
    void RegisterRPC(const RPCName& name, Result (Class::*handler)(Parameters...), const RPCSendOptions& options,
                     RPCSender sender)
    {
        RegisterRPC(name, options, sender);
        BindHandler(name.GetId(), handler);
    }
    // Binds the handler of a call of the table; its parameters must be the call's argument types. False when
    // the call is not registered or already bound.
    template <RPCNames::Id Id, typename Class, typename Result, typename... Parameters>
    bool BindRPC(Result (Class::*handler)(Parameters...))
    {
        static_assert(RPCParametersMatch<typename RPCSignature<Id>::Arguments, Parameters...>::value,
                      "the handler's parameters differ from the call's arguments");
        return IsRPCRegistered(static_cast<std::uint8_t>(Id)) && BindHandler(static_cast<std::uint8_t>(Id), handler);
    }
    bool IsRPCRegistered(std::uint8_t id) const { return m_calls[id].registered; }
    bool IsRPCBound(std::uint8_t id) const { return m_rpc && m_rpc->IsBound(id); }
    // False without the plugin, without a target or for an unregistered name (out unchanged); false also for
    // an unreliable call while the connection is congested.
    bool FindRPCSettings(const RPCName& name, const Net::NetworkIDObject* target, RPCSendOptions& out) const;
    // Sends the call to the object with the target's network id on the recipient, or on every connected
    // machine for the unassigned GUID: CallRPC(name, target, arguments..., recipient). True when sent.
    template <typename... ArgumentsAndRecipient>
    bool CallRPC(const RPCName& name, const Net::NetworkIDObject* target,
                 const ArgumentsAndRecipient&... argumentsAndRecipient)
    {
        constexpr std::size_t argumentCount = sizeof...(ArgumentsAndRecipient) - 1;
        const auto all = std::forward_as_tuple(argumentsAndRecipient...);
        const Net::NetworkGuid recipient = std::get<argumentCount>(all);
        if (!BeginCall(name, target, recipient))
            return false;
        m_callArguments.Reset();
        WriteCallArguments(all, std::make_index_sequence<argumentCount>());
        return m_rpc->SendCallOrSignal(name.GetId(), static_cast<std::uint8_t>(argumentCount), m_callArguments,
                                       true);
    }
    // Inside a handler: the machine that sent the call.
    Net::NetworkGuid GetRPCSender() const override;
    // Inside a handler of a call only the host may send to its clients: null when this machine is a client and the
    // call came from its host, else why it is refused ("this machine is the host" or "not sent by the host").
    const char* GetHostCallRefusal() const;
    // The same for an optional manager: without one this machine decides (offline), so the call is refused.
    static const char* GetHostCallRefusal(const NetworkManager* network);

    // The session's link: its object joins the id manager at id 19 and its three calls are bound to it.
    void AttachSessionObject(Net::NetworkIDObject& object) override;
    void DetachSessionObject(Net::NetworkIDObject& object) override;
    SessionInterface* GetSession() const { return m_session; }
    bool SendSignOut(std::int32_t index, Net::NetworkGuid recipient) override;
    bool SendRecordRequest(const GlobalUserData& record, Net::NetworkGuid recipient) override;
    bool SendRecord(std::int32_t index, const GlobalUserData& record, Net::NetworkGuid recipient) override;
    // The game information told of connections; null detaches.
    void SetGameInfo(GameInfo* gameInfo) { m_gameInfo = gameInfo; }
    GameInfo* GetGameInfo() const { return m_gameInfo; }
    Net::SystemAddress GetRPCSenderAddress() const;
    void SetMissingTargetHandler(MissingTargetHandler handler);
    // The text of an error report: the error's name and, with a third byte, ": " and the call's name.
    static String ReportRPCError(const Net::Packet& packet);
    // Whether a call with that id from that machine may run here (its sender rule).
    bool IsRPCSenderAllowed(std::uint8_t id, Net::NetworkGuid sender) const;
    // Replication messages dropped because they did not come from the host to a client.
    std::uint32_t GetRefusedReplicationCount() const { return m_refusedReplications; }
    // Messages of connected machines that the peer dropped because they began with an id of its own (a
    // connection outcome, a receipt, a pong, a refusal): only the peer hands those to the drain.
    std::uint32_t GetDroppedReservedMessageCount() const;

private:
    // What online components ask of this manager.
    class ComponentServices final : public OnlineServices {
    public:
        explicit ComponentServices(NetworkManager& network) : m_network(network) {}
        bool IsServer() const override { return m_network.IsServer(); }
        Net::NetworkIDManager* GetNetworkIDManager() override { return m_network.GetNetworkIDManager(); }
        ReplicatedVariables* CreateReplicatedVariables(std::uint32_t flags, std::uint16_t id) override;

    private:
        NetworkManager& m_network;
    };

    struct RegisteredCall {
        bool registered = false;
        RPCSendOptions options;
        RPCSender sender = RPCSender::Any;
    };

    template <typename Class, typename Result, typename... Parameters>
    bool BindHandler(std::uint8_t id, Result (Class::*handler)(Parameters...))
    {
        using Binding = RPCMemberBinding<Class, Result, Parameters...>;
        const Binding binding{handler};
        return m_rpc && m_rpc->Bind(id, true, &Binding::Invoke, &binding, sizeof(binding), Net::NetworkTypeTag<Class>());
    }
    bool BeginCall(const RPCName& name, const Net::NetworkIDObject* target, Net::NetworkGuid recipient);
    template <typename Tuple, std::size_t... Index>
    void WriteCallArguments(const Tuple& all, std::index_sequence<Index...>)
    {
        (WriteRPCArgument(m_callArguments, std::get<Index>(all)), ...);
    }
    void InitializeRemoteCalls();
    bool IsFromHost(Net::NetworkGuid sender) const;

    void HandlePacket(Net::Packet& packet);
    void HandleConnectionFailed(Net::BitStream& stream);
    void HandleSearchResponse(Net::BitStream& stream, const Net::Packet& packet);
    void HandleReceipt(Net::BitStream& stream, bool acknowledged);
    void OnConnectionLost(Net::NetworkGuid guid);
    void UpdateCongestion();
    void ApplySimulator();
    void RegisterEvents();
    void FireEvent(std::int32_t id);
    std::uint32_t CountPlayersJoining() const;
    std::uint32_t CountOccupiedPlayerSlots() const;
    String GetOwnAddressText() const;

    std::int32_t m_receiveFromServerEvent = -1;
    std::int32_t m_replicationTickEvent = -1;
    std::int32_t m_globalUserChangedEvent = -1;
    ScopedPtr<Net::Peer> m_peer;
    ScopedPtr<Net::NetworkIDManager> m_networkIdManager;
    ScopedPtr<VOIP> m_voice;
    ScopedPtr<Net::RPC3> m_rpc;
    ComponentServices m_componentServices{*this};
    RegisteredCall m_calls[Net::RPC3::FunctionCount];
    Net::BitStream m_callArguments;
    MissingTargetHandler m_missingTargetHandler = nullptr;
    std::uint32_t m_refusedReplications = 0;
    NetworkMode m_mode = NetworkMode::Offline;
    std::uint16_t m_port = DefaultPort;
    std::uint16_t m_maxClients = 1;
    float m_maxPositionDifference = 1.0f;
    std::int32_t m_threadSleepTimer = 0;
    std::uint32_t m_disconnectCount = 0;
    std::uint32_t m_lastTimestamp = 0;
    std::uint32_t m_timeout = 3000;
    std::uint32_t m_maxConnectionAttempts = 3;
    std::uint32_t m_millisecondsBetweenAttempts = 1000;
    bool m_congested = false;
    Vector<Net::NetworkGuid, MemoryBudgets::Network> m_connections;
    Net::BitStream m_scratchStream;
    float m_simulatedLoss = 0.0f;
    std::uint16_t m_simulatedMinPing = 0;
    std::uint16_t m_simulatedMaxPing = 0;
    bool m_outgoingCallLogging = false;
    bool m_incomingCallLogging = false;
    bool m_initialized = false;
    std::int32_t m_gameSearchResultEvent = -1;
    std::int32_t m_connectionAttemptFailedEvent = -1;
    std::int32_t m_serverFullEvent = -1;
    std::int32_t m_quickmatchFailedEvent = -1;
    Net::NetworkGuid m_localGuid;
    Net::NetworkGuid m_hostMigrationTargetGuid;
    String m_staticServerAddress;
    String m_searchAddress{DefaultSearchAddress};
    std::uint32_t m_maxPacketSize = 256 * 1024;
    bool m_connectionFailedPending = false;
    bool m_serverFullPending = false;
    bool m_quickmatchFailedPending = false;
    bool m_quickmatchConnect = false;
    HashTable<std::uint32_t, ReceiptListener*, MemoryBudgets::Network> m_receiptListeners{16};
    AcceptConnectionCallback m_acceptCallback = nullptr;
    QuickmatchAdmissionCallback m_quickmatchCallback = nullptr;
    PlayerCountFunction m_occupiedSlotCounter = nullptr;
    PlayerCountFunction m_waitingToJoinCounter = nullptr;
    LostConnectionToHostHandler m_lostHostHandler = nullptr;
    String m_searchName;
    std::uint32_t m_difficulty = 0;
    SessionInterface* m_session = nullptr;
    GameInfo* m_gameInfo = nullptr;
    Vector<Net::NetworkGuid, MemoryBudgets::Network> m_closingMachines;
};

} // namespace Kestrum

KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::Net::BitStream*, 103);
