#pragma once

#include "platform/BuildVersion.h"
#include "platform/net/BitStream.h"
#include "platform/net/NetTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kestrum::Net {

// One received message: the sender's address and GUID and its bytes, read in place from the transport's
// buffer. Given back to the peer with DeallocatePacket.
struct Packet {
    SystemAddress systemAddress;
    NetworkGuid guid;
    std::uint32_t length = 0;
    std::uint32_t bitSize = 0;
    std::uint8_t* data = nullptr;

    struct Storage;
    Storage* storage = nullptr;
};

// What waits to be sent to one machine.
struct PeerStatistics {
    std::uint64_t bytesInSendBuffer[PriorityCount] = {};
    std::uint64_t bytesInResendBuffer = 0;
    bool isLimitedByCongestionControl = false;
    bool isLimitedByOutgoingBandwidthLimit = false;
};

// The version a machine's handshake carries; a host refuses a client whose version differs. The call table's
// hash keeps builds whose remote calls differ apart.
struct BuildVersion {
    std::uint32_t values[3] = {BuildMajorVersion, BuildMinorVersion, BuildNumber};
    std::uint32_t callTableHash = 0;
    bool operator==(const BuildVersion&) const = default;
};

// The admission hooks a host consults, in this order, for each connection request. Null accepts.
using AcceptConnectionHook = bool (*)(void* context);
using PlayersJoiningHook = bool (*)(void* context, std::uint32_t playersJoining);

enum class StartupResult : std::int32_t {
    Started = 0,
    AlreadyStarted = 1,
    InvalidArguments = 2,
    SocketPortAlreadyInUse = 3,
    SocketFailedToBind = 4,
};

enum class ConnectResult : std::int32_t {
    AttemptStarted = 0,
    InvalidParameter = 1,
    CannotResolveDomainName = 2,
    AlreadyConnectedToEndpoint = 3,
    AttemptAlreadyInProgress = 4,
    NotStarted = 5,
};

// The peer of one process: a host that accepts connections or a client that makes them, over UDP. There is no
// network thread: the transport is serviced inside Receive, on the caller's thread. A connection counts from
// the handshake on (message 16 on the client, 19 on the host): both GUIDs, the build version and the address
// each side sees the other at, which becomes that machine's own address.
//
// Sends name one of eight ordering channels and a reliability; priorities are kept for the statistics only
// (Immediate also flushes at once).
class Peer {
public:
    static constexpr std::uint32_t DefaultMaximumPacketSize = 256 * 1024;

    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Listens on port (0: the system chooses; GetBoundPort tells) for at most maxConnections machines.
    StartupResult Startup(std::uint32_t maxConnections, std::uint16_t port);
    bool IsActive() const;
    std::uint16_t GetBoundPort() const;
    // Tells every connected machine, waits up to blockMilliseconds for the notices to leave, then closes.
    void Shutdown(std::uint32_t blockMilliseconds);

    // Starts connecting: each attempt lasts intervalMilliseconds; after attempts failed ones message 17
    // arrives. The players joining and the quick-match flag travel in the handshake.
    ConnectResult Connect(const char* host, std::uint16_t port, std::uint32_t attempts,
                          std::uint32_t intervalMilliseconds, std::uint32_t playersJoining, bool quickmatch);
    // Closes one connection; with notify the other side gets message 21, else it times out.
    void CloseConnection(NetworkGuid guid, bool notify);

    void SetBuildVersion(const BuildVersion& version) { m_buildVersion = version; }
    const BuildVersion& GetBuildVersion() const { return m_buildVersion; }
    // Time-out of every connection, now and later.
    void SetTimeoutTime(std::uint32_t milliseconds);
    void SetOccasionalPing(bool enabled);
    void SetMaximumIncomingConnections(std::uint16_t count) { m_maximumIncoming = count; }
    std::uint16_t GetMaximumIncomingConnections() const { return m_maximumIncoming; }
    std::uint16_t GetMaximumNumberOfPeers() const { return m_maximumPeers; }
    // Received messages above this size are dropped unread.
    void SetMaximumPacketSize(std::uint32_t bytes);
    std::uint32_t GetMaximumPacketSize() const { return m_maximumPacketSize; }

    void SetAcceptConnectionHook(AcceptConnectionHook hook, void* context);
    void SetQuickmatchHook(PlayersJoiningHook hook, void* context);
    void SetPlayerCountHook(PlayersJoiningHook hook, void* context);

    NetworkGuid GetMyGUID() const { return m_guid; }

    // Sends to the machine with that GUID, or with broadcast to every connected machine but that one. The
    // receipt number (never 0) comes back in message 14 when a reliable send was acknowledged, 15 when its
    // connection closed first. 0 when nothing was sent.
    std::uint32_t Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
                       std::uint8_t orderingChannel, NetworkGuid recipient, bool broadcast);
    std::uint32_t Send(const std::uint8_t* data, std::uint32_t length, PacketPriority priority,
                       PacketReliability reliability, std::uint8_t orderingChannel, NetworkGuid recipient,
                       bool broadcast);

    // Services the transport and hands out the next message; null when none waits. Messages of connected
    // machines that start with an id the layer reserves (MessageId::IsReservedForLayer, after a timestamp
    // too) are dropped and counted: such ids come only from this layer.
    Packet* Receive();
    std::uint32_t GetDroppedReservedMessageCount() const;
    void DeallocatePacket(Packet* packet);

    // This machine's own GUID gives its own address; the unassigned address for unknown GUIDs.
    SystemAddress GetSystemAddressFromGuid(NetworkGuid guid) const;
    NetworkGuid GetGuidFromSystemAddress(const SystemAddress& address) const;
    // The connection in slot index (0 to GetMaximumNumberOfPeers - 1); unassigned for a free slot.
    SystemAddress GetSystemAddressFromIndex(std::uint32_t index) const;
    std::uint32_t GetConnectionCount() const;

    bool GetStatistics(NetworkGuid guid, PeerStatistics& statistics) const;
    // Round-trip times in milliseconds; -1 for an unknown machine.
    std::int32_t GetAveragePing(NetworkGuid guid) const;
    std::int32_t GetLastPing(NetworkGuid guid) const;

    // An unconnected ping; every peer listening at host:port answers with message 28 and its offline
    // response. Opens a socket of its own when the peer is not started.
    bool Ping(const char* host, std::uint16_t port, bool onlyReplyOnAcceptingConnections);
    void SetOfflinePingResponse(const std::uint8_t* data, std::uint32_t length);

    // Drops incoming datagrams with probability loss and delays each outgoing message by minimumExtraPing
    // plus 0 to extraPingVariance milliseconds (order kept).
    void ApplyNetworkSimulator(float loss, std::uint16_t minimumExtraPing, std::uint16_t extraPingVariance);

    struct Implementation;

private:
    std::unique_ptr<Implementation> m_impl;
    NetworkGuid m_guid;
    BuildVersion m_buildVersion;
    std::uint16_t m_maximumIncoming = 0;
    std::uint16_t m_maximumPeers = 0;
    std::uint32_t m_maximumPacketSize = DefaultMaximumPacketSize;
};

} // namespace Kestrum::Net
