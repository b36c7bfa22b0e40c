/*
 * Runs a message layer over ENet: it opens connections, checks both sides with a handshake of its
 * own, and turns transport events into packets for the owner. Receive drives it, servicing the
 * transport when no packet is waiting, and the events then change the connections and fill the
 * incoming queue. A connection is owned by the list and also reached through its ENet peer's data
 * pointer, so the two must change together. Datagrams outside any connection, pings and pongs, are
 * caught before ENet parses them. Startup comes before Connect and Send, while Ping can open a
 * socket by itself.
 */
#include "platform/net/Peer.h"

#include <enet/enet.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <vector>

namespace Kestrum::Net {

namespace {

// Transport channels: the eight ordering channels, then the handshake's, then the one for unordered sends.
constexpr std::uint8_t SystemChannel = OrderingChannelCount;
constexpr std::uint8_t UnorderedChannel = OrderingChannelCount + 1;
// Used for the host and for outgoing connections alike, since ENet refuses a send on a channel the
// connection was not opened with.
constexpr std::size_t ChannelCount = OrderingChannelCount + 2;

// Handshake messages on the system channel.
constexpr std::uint8_t HandshakeRequest = 0xF0;
constexpr std::uint8_t HandshakeAccepted = 0xF1;
constexpr std::uint8_t HandshakeRefused = 0xF2;

// The value a disconnection carries: a notice (message 21 on the other side) or the end of a refusal.
constexpr enet_uint32 NotificationMarker = 1;
constexpr enet_uint32 RefusalMarker = 2;

// Unconnected datagrams start with these bytes, which no transport datagram starts with.
constexpr std::uint8_t OfflineMagic[8] = {0xFF, 0xFF, 0x00, 0xFE, 'K', 'N', 'E', 'T'};
// Magic, message id, 32-bit time and 64-bit guid: 8 + 1 + 4 + 8 = 21 bytes. Whatever follows in a
// pong is the response data.
constexpr std::size_t OfflineHeaderSize = sizeof(OfflineMagic) + 1 + 4 + 8;

// In host byte order, as SystemAddress holds it; stands in when the socket is bound to every
// interface.
constexpr std::uint32_t LoopbackHost = 0x7F000001u;

// ENet's set-up is per process, while several Peer objects may exist.
std::once_flag s_enetInitialized;

// ENet keeps the host in network byte order but the port in host order, so the host alone is
// swapped.
SystemAddress ToSystemAddress(const ENetAddress& address)
{
    return SystemAddress{ntohl(address.host), address.port};
}

// Tries the text as a numeric address before looking it up as a name, a lookup that can block the
// caller. Null or empty text fails. The port is left for the caller to set.
bool ResolveHost(const char* text, ENetAddress& address)
{
    if (text == nullptr || *text == '\0')
        return false;
    if (enet_address_set_host_ip(&address, text) == 0)
        return true;
    return enet_address_set_host(&address, text) == 0;
}

// Joins two 32-bit draws into one 64-bit value and draws again if that happens to be the
// unassigned guid.
NetworkGuid MakeRandomGuid()
{
    std::random_device device;
    NetworkGuid guid;
    do {
        guid.g = (static_cast<std::uint64_t>(device()) << 32) | device();
    } while (!guid.IsAssigned());
    return guid;
}

// The order written here, the values and then the call table hash, must match ReadVersion, since
// nothing in the stream marks the fields.
void WriteVersion(BitStream& stream, const BuildVersion& version)
{
    for (const std::uint32_t value : version.values)
        stream.Write(value);
    stream.Write(version.callTableHash);
}

bool ReadVersion(BitStream& stream, BuildVersion& version)
{
    // Filled apart from the result, so a stream that ends early leaves the caller's version as it
    // was.
    BuildVersion read;
    for (std::uint32_t& value : read.values) {
        if (!stream.Read(value))
            return false;
    }
    if (!stream.Read(read.callTableHash))
        return false;
    version = read;
    return true;
}

} // namespace

// What a packet's data pointer points into: bytes for messages made in this layer, transportPacket
// for received ones, which are passed on without a copy. It must live as long as the packet.
struct Packet::Storage {
    std::vector<std::uint8_t> bytes;
    ENetPacket* transportPacket = nullptr;
};

namespace {

// One remote machine, from the first transport contact to the end. It starts neither established
// nor refused, and the handshake sets one of the two; guid means something only once established
// is set.
struct Connection {
    ENetPeer* peer = nullptr;
    NetworkGuid guid;
    SystemAddress address;
    // Made by Connect on this side. Such a connection may retry and takes handshake answers; one
    // from outside takes the request.
    bool outgoing = false;
    bool established = false;
    // The handshake has failed and its outcome is already dealt with, so the later disconnect
    // event reports nothing more and further handshake messages are not acted on.
    bool refused = false;
    // This side asked for the end, so Send passes the connection over and its disconnect event
    // queues no message.
    bool closing = false;
    // Includes the attempt now running, so a retry needs a value above 1.
    std::uint32_t attemptsLeft = 0;
    std::uint32_t interval = 0;
    std::uint32_t playersJoining = 0;
    bool quickmatch = false;
    // Kept in ENet's own form so that a retry need not resolve the host again.
    ENetAddress target{};
    enet_uint32 since = 0;
    // Latest release time given to a delayed send on this connection; later sends are never
    // released before it, which keeps their order.
    enet_uint32 lastRelease = 0;
    // The clock is 32-bit milliseconds and wraps: before the first delayed send, 0 is no release time.
    bool released = false;
    // The time-out without the service margin, so that ApplyTimeout can add a fresh margin later
    // without piling it on the old one.
    std::uint32_t baseTimeout = 0;
};

// A send held back by the simulated ping. The packet has not been given to ENet yet, so this entry
// owns it until it is sent or destroyed.
struct DelayedSend {
    enet_uint32 release = 0;
    ENetPeer* peer = nullptr;
    // ENet reuses its peer slots, so the pointer alone does not show that the connection is still
    // the same; this id does.
    enet_uint32 connectId = 0;
    std::uint8_t channel = 0;
    PacketPriority priority = MediumPriority;
    ENetPacket* packet = nullptr;
};

} // namespace

// The state behind Peer. It keeps a reference to its owner for the guid, the build version and the
// limits, and it is the place where ENet's callbacks come back in.
struct Peer::Implementation {
    // Tracks a reliable send until the transport frees it: acknowledged, or its connection went first.
    struct Receipt {
        Implementation* owner = nullptr;
        std::uint32_t number = 0;
        ENetPeer* target = nullptr;
        enet_uint32 connectId = 0;
        // Copied rather than looked up later, since the connection may be gone by the time the
        // transport frees the packet.
        NetworkGuid guid;
        SystemAddress address;
    };

    explicit Implementation(Peer& owner) : peer(owner) {}

    Peer& peer;
    ENetHost* host = nullptr;
    // The host was opened by Ping just to carry offline messages: the peer does not count as
    // active, turns connections away and leaves pings unanswered.
    bool unconnectedOnly = false;
    // Set while ENet destroys the host, which frees its queued packets; their receipts are then
    // deleted without queueing messages.
    bool shuttingDown = false;
    std::vector<std::unique_ptr<Connection>> connections;
    // Oldest first. The queue owns its packets until Receive hands them to the caller.
    std::deque<Packet*> incoming;
    std::vector<DelayedSend> delayed;
    std::vector<std::uint8_t> offlineResponse;
    std::uint32_t timeout = 10000;
    // This machine's address as a remote side reported it in the handshake; unassigned until then.
    SystemAddress ownAddress;
    std::uint16_t boundPort = 0;
    // Steps over 0 when it wraps, because Send returns 0 for a send that did not happen.
    std::uint32_t nextReceipt = 1;
    AcceptConnectionHook acceptHook = nullptr;
    void* acceptContext = nullptr;
    PlayersJoiningHook quickmatchHook = nullptr;
    void* quickmatchContext = nullptr;
    PlayersJoiningHook playerCountHook = nullptr;
    void* playerCountContext = nullptr;
    float simulatedLoss = 0.0f;
    std::uint16_t simulatedMinimumPing = 0;
    std::uint16_t simulatedPingVariance = 0;
    std::uint32_t randomState = 1;
    enet_uint32 lastService = 0;
    std::uint32_t serviceGap = 0;
    std::uint32_t droppedReserved = 0;

    // ENet's intercept callback is given the host but no context pointer, so Service leaves the
    // instance here for it. One per thread, so peers serviced on different threads do not mix.
    static thread_local Implementation* s_servicing;

    // A linear congruential step that uses bits 16 to 30, giving a value from 0 up to but not
    // including 1. State 1 becomes 2745024, whose upper part is 41, so the result is 41 / 32768,
    // about 0.00125.
    float NextRandom()
    {
        randomState = randomState * 214013u + 2531011u;
        return static_cast<float>((randomState >> 16) & 0x7FFF) / 32768.0f;
    }

    // Finds established connections alone, so one still in its handshake yields null. One that is
    // closing is still found until its disconnect event removes it.
    Connection* FindConnection(const NetworkGuid guid) const
    {
        for (const auto& connection : connections) {
            if (connection->established && connection->guid == guid)
                return connection.get();
        }
        return nullptr;
    }

    // Frees the connection, so the pointer must not be used afterwards. The back pointer is
    // cleared only if it still names this connection, as the slot may have passed to another.
    void RemoveConnection(Connection* connection)
    {
        if (connection->peer != nullptr && connection->peer->data == connection)
            connection->peer->data = nullptr;
        std::erase_if(connections, [connection](const auto& held) { return held.get() == connection; });
    }

    void Queue(const std::uint8_t* bytes, std::size_t size, NetworkGuid guid, const SystemAddress& address)
    {
        Packet* const packet = new Packet();
        packet->storage = new Packet::Storage();
        packet->storage->bytes.assign(bytes, bytes + size);
        // Taken after the copy, since filling the vector is what allocates the memory.
        packet->data = packet->storage->bytes.data();
        packet->length = static_cast<std::uint32_t>(size);
        packet->bitSize = packet->length * 8;
        packet->guid = guid;
        packet->systemAddress = address;
        incoming.push_back(packet);
    }

    void QueueId(std::uint8_t id, const Connection& connection)
    {
        Queue(&id, 1, connection.guid, connection.address);
    }

    // Builds the failure message the owner reads: id, one byte of reason, then a version, which is
    // the other side's when it sent one and a default one when nobody answered.
    void QueueConnectionFailed(const Connection& connection, ConnectionFailure reason, const BuildVersion& version)
    {
        BitStream stream;
        stream.Write(MessageId::ConnectionAttemptFailed);
        stream.Write(static_cast<std::uint8_t>(reason));
        WriteVersion(stream, version);
        Queue(stream.GetData(), stream.GetNumberOfBytesUsed(), connection.guid, connection.address);
    }

    void SendSystem(ENetPeer* target, const BitStream& stream)
    {
        ENetPacket* const packet =
            enet_packet_create(stream.GetData(), stream.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
        // ENet takes over the packet only when the send succeeds; after a failure it still belongs
        // to this side and must be destroyed here.
        if (packet != nullptr && enet_peer_send(target, SystemChannel, packet) < 0)
            enet_packet_destroy(packet);
    }

    // The time the attempts left may take, at most ten minutes.
    static std::uint32_t AttemptTime(const Connection& connection)
    {
        // Multiplied in 64 bits, since two large settings can pass 32 bits. Five attempts of 1000
        // ms give 5000; twelve of 60000 give 720000, which is cut to 600000.
        const std::uint64_t total = static_cast<std::uint64_t>(connection.attemptsLeft) * connection.interval;
        return total < 600000 ? static_cast<std::uint32_t>(total) : 600000;
    }

    // The transport is serviced only when the owner asks (once a frame), so every time-out also allows for
    // a few of the recent gaps between services: slow frames do not end connections that are alive.
    std::uint32_t ServiceMargin() const
    {
        // Eight gaps: frames of 16 ms add 128 ms, while a stall of 10 seconds would add 80000 and
        // is held at 60000.
        const std::uint64_t margin = static_cast<std::uint64_t>(serviceGap) * 8;
        return margin < 60000 ? static_cast<std::uint32_t>(margin) : 60000;
    }

    void ApplyTimeout(Connection& connection, std::uint32_t milliseconds)
    {
        connection.baseTimeout = milliseconds;
        const std::uint32_t total = milliseconds + ServiceMargin();
        // Minimum and maximum are equal, so ENet gives up after this time however many resends it
        // has made; the 0 keeps its default resend limit.
        enet_peer_timeout(connection.peer, 0, total, total);
    }

    // Follows the longest recent gap between services: a longer one counts at once, and the value
    // then fades by an eighth per service. After a 100 ms gap, a 16 ms frame leaves 88, so the
    // margin goes from 800 to 704.
    void NoteServiceGap()
    {
        const enet_uint32 now = enet_time_get();
        // The first service of a host has no earlier one to measure from; DestroyHost sets the
        // time back to 0 for the next host.
        if (lastService != 0) {
            const std::uint32_t gap = now - lastService;
            const std::uint32_t decayed = serviceGap - serviceGap / 8;
            const std::uint32_t previousMargin = ServiceMargin();
            serviceGap = gap > decayed ? gap : decayed;
            const std::uint32_t margin = ServiceMargin();
            // Time-outs are set again only when the margin has moved by more than about an eighth,
            // which spares the pass over the connections in steady frames.
            if (margin > previousMargin + previousMargin / 8 || margin + margin / 8 < previousMargin) {
                for (const auto& connection : connections) {
                    if (connection->peer != nullptr)
                        ApplyTimeout(*connection, connection->baseTimeout);
                }
            }
        }
        lastService = now;
    }

    // Outgoing connections and unfinished handshakes take up no incoming place.
    std::uint32_t EstablishedIncomingCount() const
    {
        std::uint32_t count = 0;
        for (const auto& connection : connections)
            count += (connection->established && !connection->outgoing) ? 1 : 0;
        return count;
    }

    // Prefers what a remote side has seen, then the bound address, with loopback when the socket
    // is bound to every interface. Without a host or a report the result is unassigned.
    SystemAddress OwnAddress() const
    {
        if (ownAddress.IsAssigned())
            return ownAddress;
        if (host == nullptr)
            return UnassignedSystemAddress;
        const std::uint32_t bound = ntohl(host->address.host);
        return SystemAddress{bound == 0 ? LoopbackHost : bound, boundPort};
    }

    // A report with an empty host or port, or with the unassigned host, is passed over, so an
    // earlier good one stays.
    void NoteOwnAddress(std::uint32_t seenHost, std::uint16_t seenPort)
    {
        if (seenHost != 0 && seenHost != SystemAddress::UnassignedHost && seenPort != 0)
            ownAddress = SystemAddress{seenHost, seenPort};
    }

    // The fields go out in the order HandleHandshakeRequest reads them. The last two are the
    // address this side reaches the other at, which is how the other side learns its own.
    void SendHandshakeRequest(Connection& connection)
    {
        BitStream stream;
        stream.Write(HandshakeRequest);
        WriteVersion(stream, peer.m_buildVersion);
        stream.Write(peer.m_guid.g);
        stream.Write(connection.playersJoining);
        stream.Write(static_cast<std::uint8_t>(connection.quickmatch ? 1 : 0));
        stream.Write(connection.address.host);
        stream.Write(connection.address.port);
        SendSystem(connection.peer, stream);
    }

    void Refuse(Connection& connection, std::uint8_t id, ConnectionFailure reason)
    {
        BitStream stream;
        stream.Write(HandshakeRefused);
        stream.Write(id);
        stream.Write(static_cast<std::uint8_t>(reason));
        WriteVersion(stream, peer.m_buildVersion);
        SendSystem(connection.peer, stream);
        connection.refused = true;
        // Waits for the queued refusal to go out before the connection ends; an immediate
        // disconnect would throw the message away.
        enet_peer_disconnect_later(connection.peer, RefusalMarker);
    }

    // Decides whether a remote machine gets in. Build, duplicate guid, own guid and free places
    // are checked first, and the hooks run last, so they are asked only about requests that could
    // otherwise be accepted. The first failing check names the refusal.
    void HandleHandshakeRequest(Connection& connection, BitStream& stream)
    {
        BuildVersion version;
        std::uint64_t guid = 0;
        std::uint32_t playersJoining = 0;
        std::uint8_t quickmatch = 0;
        std::uint32_t seenHost = 0;
        std::uint16_t seenPort = 0;
        if (connection.outgoing || connection.established || connection.refused || !ReadVersion(stream, version) ||
            !stream.Read(guid) || !stream.Read(playersJoining) || !stream.Read(quickmatch) ||
            !stream.Read(seenHost) || !stream.Read(seenPort) || guid == NetworkGuid::UnassignedValue) {
            // A request on a connection that is already up ends it: the owner hears of the loss as of any other,
            // or it would keep the machine for good.
            if (connection.established && !connection.closing)
                QueueId(MessageId::ConnectionLost, connection);
            // A malformed or misplaced request gets no answer. ENet raises no local event for an
            // immediate disconnect, so the connection is removed here, and it must not be touched
            // after that.
            connection.refused = true;
            enet_peer_disconnect_now(connection.peer, RefusalMarker);
            RemoveConnection(&connection);
            return;
        }
        if (!(version == peer.m_buildVersion))
            return Refuse(connection, MessageId::ConnectionAttemptFailed, ConnectionFailure::BuildMismatch);
        // The guid is already connected. From another address it is refused; from the same address
        // the request replaces the old transport peer, and no second NewIncomingConnection is
        // queued.
        if (Connection* const existing = FindConnection(NetworkGuid{guid})) {
            if (!(existing->address == connection.address))
                return Refuse(connection, MessageId::AlreadyConnected, ConnectionFailure::RefusedByHost);
            // The same machine tries again after its side gave up on an attempt this side accepted: the
            // connection goes on over the new transport peer.
            ENetPeer* const newer = connection.peer;
            // This frees connection, which is why its transport peer was saved first.
            RemoveConnection(&connection);
            enet_peer_reset(existing->peer);
            existing->peer = newer;
            newer->data = existing;
            ApplyTimeout(*existing, timeout);
            SendHandshakeAccepted(*existing);
            return;
        }
        // Its own guid means the peer has reached itself.
        if (guid == peer.m_guid.g)
            return Refuse(connection, MessageId::AlreadyConnected, ConnectionFailure::RefusedByHost);
        // Checked when the handshake completes, so transport connections still waiting for theirs
        // do not use up places.
        if (EstablishedIncomingCount() >= peer.m_maximumIncoming)
            return Refuse(connection, MessageId::NoFreeIncomingConnections, ConnectionFailure::RefusedByHost);
        if (acceptHook != nullptr && !acceptHook(acceptContext))
            return Refuse(connection, MessageId::ConnectionAttemptFailed, ConnectionFailure::RefusedByHost);
        // Asked only for requests marked as quickmatch; the player count hook below is asked for
        // the others as well.
        if (quickmatch != 0 && quickmatchHook != nullptr && !quickmatchHook(quickmatchContext, playersJoining))
            return Refuse(connection, MessageId::QuickmatchRefused, ConnectionFailure::RefusedByHost);
        if (playerCountHook != nullptr && !playerCountHook(playerCountContext, playersJoining))
            return Refuse(connection, MessageId::ServerFull, ConnectionFailure::RefusedByHost);

        // From here FindConnection and Send see the connection. The owner gets
        // NewIncomingConnection last, so it can answer at once.
        connection.guid = NetworkGuid{guid};
        connection.established = true;
        NoteOwnAddress(seenHost, seenPort);
        ApplyTimeout(connection, timeout);
        SendHandshakeAccepted(connection);
        QueueId(MessageId::NewIncomingConnection, connection);
    }

    // Carries this side's version and guid and the address the other side was seen at, in the
    // order HandleHandshakeAccepted reads them. It is also sent again when a known machine comes
    // back over a new transport peer.
    void SendHandshakeAccepted(const Connection& connection)
    {
        BitStream reply;
        reply.Write(HandshakeAccepted);
        WriteVersion(reply, peer.m_buildVersion);
        reply.Write(peer.m_guid.g);
        reply.Write(connection.address.host);
        reply.Write(connection.address.port);
        SendSystem(connection.peer, reply);
    }

    // Completes an outgoing attempt. An answer that is malformed, or that comes after the attempt
    // was settled, changes nothing.
    void HandleHandshakeAccepted(Connection& connection, BitStream& stream)
    {
        BuildVersion version;
        std::uint64_t guid = 0;
        std::uint32_t seenHost = 0;
        std::uint16_t seenPort = 0;
        if (!connection.outgoing || connection.established || connection.refused || !ReadVersion(stream, version) ||
            !stream.Read(guid) || !stream.Read(seenHost) || !stream.Read(seenPort) ||
            guid == NetworkGuid::UnassignedValue) {
            return;
        }
        // The connecting side compares builds too. The other side's version goes into the failure
        // message, so the owner can tell which build it met.
        if (!(version == peer.m_buildVersion)) {
            connection.refused = true;
            QueueConnectionFailed(connection, ConnectionFailure::BuildMismatch, version);
            enet_peer_disconnect(connection.peer, RefusalMarker);
            return;
        }
        connection.guid = NetworkGuid{guid};
        connection.established = true;
        NoteOwnAddress(seenHost, seenPort);
        // Replaces the long limit that covered the connection attempts with the normal time-out.
        ApplyTimeout(connection, timeout);
        QueueId(MessageId::ConnectionRequestAccepted, connection);
    }

    void HandleHandshakeRefused(Connection& connection, BitStream& stream)
    {
        std::uint8_t id = 0;
        std::uint8_t reason = 0;
        BuildVersion version;
        if (!connection.outgoing || connection.established || connection.refused || !stream.Read(id) ||
            !stream.Read(reason) || !ReadVersion(stream, version)) {
            return;
        }
        // Set before the disconnect that follows a refusal, so HandleDisconnect neither retries
        // nor reports a second failure.
        connection.refused = true;
        if (id == MessageId::ConnectionAttemptFailed) {
            const bool buildMismatch = reason == static_cast<std::uint8_t>(ConnectionFailure::BuildMismatch);
            // Any reason other than a build mismatch is reported as refused by the host, so an
            // unknown byte never reaches the owner.
            QueueConnectionFailed(connection, buildMismatch ? ConnectionFailure::BuildMismatch
                                                            : ConnectionFailure::RefusedByHost, version);
        } else {
            QueueId(id, connection);
        }
    }

    // The request handler may free the connection, so nothing here uses it after the switch. Empty
    // messages and unknown ids are passed over.
    void HandleSystemMessage(Connection& connection, const ENetPacket& packet)
    {
        BitStream stream(packet.data, packet.dataLength, false);
        std::uint8_t id = 0;
        if (!stream.Read(id))
            return;
        switch (id) {
        case HandshakeRequest:
            HandleHandshakeRequest(connection, stream);
            break;
        case HandshakeAccepted:
            HandleHandshakeAccepted(connection, stream);
            break;
        case HandshakeRefused:
            HandleHandshakeRefused(connection, stream);
            break;
        default:
            break;
        }
    }

    void HandleConnect(ENetPeer* target)
    {
        // Unreliable messages go out as sent: the transport's own throttle would drop them whenever a slow
        // frame stretched its round-trip times.
        enet_peer_throttle_configure(target, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
        // Data is already set for peers that Connect or a retry opened, so this one is outgoing,
        // and the connecting side speaks first.
        if (auto* const connection = static_cast<Connection*>(target->data)) {
            connection->address = ToSystemAddress(target->address);
            SendHandshakeRequest(*connection);
            return;
        }
        if (unconnectedOnly) {
            enet_peer_reset(target);
            return;
        }
        // A machine from outside: the owner hears nothing until its request is accepted, and
        // CloseStaleHandshakes ends the connection if none comes.
        auto connection = std::make_unique<Connection>();
        connection->peer = target;
        connection->address = ToSystemAddress(target->address);
        connection->since = enet_time_get();
        target->data = connection.get();
        ApplyTimeout(*connection, timeout);
        connections.push_back(std::move(connection));
    }

    // Owns the transport packet from here on: each path either destroys it or hands it to a queued
    // Packet.
    void HandleReceive(ENetPeer* target, std::uint8_t channel, ENetPacket* transportPacket)
    {
        auto* const connection = static_cast<Connection*>(target->data);
        if (connection != nullptr && channel == SystemChannel) {
            HandleSystemMessage(*connection, *transportPacket);
            enet_packet_destroy(transportPacket);
            return;
        }
        // Messages that arrive before the handshake is done, empty ones and ones over the size
        // limit are dropped. The length check also lets StartsWithReservedId read the first byte.
        if (connection == nullptr || !connection->established || transportPacket->dataLength == 0 ||
            transportPacket->dataLength > peer.m_maximumPacketSize) {
            enet_packet_destroy(transportPacket);
            return;
        }
        // The layer makes messages with these ids itself, so one that comes from a remote side is
        // counted and dropped before the owner could take it for such a message.
        if (StartsWithReservedId(transportPacket->data, transportPacket->dataLength)) {
            ++droppedReserved;
            enet_packet_destroy(transportPacket);
            return;
        }
        Packet* const packet = new Packet();
        packet->storage = new Packet::Storage();
        // The received bytes are not copied; DeallocatePacket destroys the transport packet when
        // the owner is done.
        packet->storage->transportPacket = transportPacket;
        packet->data = transportPacket->data;
        packet->length = static_cast<std::uint32_t>(transportPacket->dataLength);
        packet->bitSize = packet->length * 8;
        packet->guid = connection->guid;
        packet->systemAddress = connection->address;
        incoming.push_back(packet);
    }

    static bool StartsWithReservedId(const std::uint8_t* data, std::size_t size)
    {
        // A timestamped message has its real id after one id byte and a 4-byte time, at index 5.
        // One of 5 bytes or fewer has no such id and is judged by its first byte.
        constexpr std::size_t TimestampHeader = 1 + 4;
        const bool stamped = data[0] == MessageId::Timestamp && size > TimestampHeader;
        const std::uint8_t id = stamped ? data[TimestampHeader] : data[0];
        return MessageId::IsReservedForLayer(id);
    }

    // Ends a connection or moves an attempt on. An established one reports a notice or a loss
    // unless this side closed it; an unanswered outgoing one retries or reports failure; an
    // incoming one without a finished handshake goes quietly.
    void HandleDisconnect(ENetPeer* target, enet_uint32 data)
    {
        auto* const connection = static_cast<Connection*>(target->data);
        if (connection == nullptr)
            return;
        // The slot goes back to ENet and may serve another connection, which must not find this
        // one there.
        target->data = nullptr;
        if (connection->established) {
            if (!connection->closing)
                QueueId(data == NotificationMarker ? MessageId::DisconnectionNotification : MessageId::ConnectionLost,
                        *connection);
        } else if (connection->outgoing && !connection->refused) {
            // Three attempts allow two retries. The same Connection moves to the new transport
            // peer, and its limit now covers the attempts still left.
            if (connection->attemptsLeft > 1) {
                ENetPeer* const retry = enet_host_connect(host, &connection->target, ChannelCount, 0);
                if (retry != nullptr) {
                    --connection->attemptsLeft;
                    connection->peer = retry;
                    retry->data = connection;
                    ApplyTimeout(*connection, AttemptTime(*connection));
                    return;
                }
            }
            QueueConnectionFailed(*connection, ConnectionFailure::NoAnswer, BuildVersion{});
        }
        connection->peer = nullptr;
        RemoveConnection(connection);
    }

    void HandleEvent(const ENetEvent& event)
    {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            HandleConnect(event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            HandleReceive(event.peer, event.channelID, event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            HandleDisconnect(event.peer, event.data);
            break;
        default:
            break;
        }
    }

    void HandleOffline(const std::uint8_t* data, std::size_t size, const ENetAddress& from)
    {
        // A shorter datagram is dropped without an answer; past this check the time and guid are
        // fully there to read.
        if (size < OfflineHeaderSize)
            return;
        const std::uint8_t id = data[sizeof(OfflineMagic)];
        BitStream stream(data + sizeof(OfflineMagic) + 1, size - sizeof(OfflineMagic) - 1, false);
        std::uint32_t time = 0;
        std::uint64_t guid = 0;
        stream.Read(time);
        stream.Read(guid);
        if (id == MessageId::UnconnectedPing || id == MessageId::UnconnectedPingOpenConnections) {
            if (unconnectedOnly || host == nullptr)
                return;
            // This kind of ping asks for hosts with a free place, so a full one stays silent.
            if (id == MessageId::UnconnectedPingOpenConnections &&
                EstablishedIncomingCount() >= peer.m_maximumIncoming)
                return;
            BitStream reply;
            reply.WriteBytes(OfflineMagic, sizeof(OfflineMagic));
            reply.Write(MessageId::UnconnectedPong);
            // The sender's own time goes back unchanged, so the sender can work out the round trip
            // without the clocks agreeing.
            reply.Write(time);
            reply.Write(peer.m_guid.g);
            reply.WriteBytes(offlineResponse.data(), offlineResponse.size());
            ENetBuffer buffer;
            buffer.data = const_cast<std::uint8_t*>(reply.GetData());
            buffer.dataLength = reply.GetNumberOfBytesUsed();
            enet_socket_send(host->socket, &from, &buffer, 1);
        } else if (id == MessageId::UnconnectedPong) {
            BitStream message;
            message.Write(MessageId::UnconnectedPong);
            message.Write(time);
            // The owner gets the id, the echoed time and the response data; the sender's guid is
            // left out of the bytes because the packet carries it.
            message.WriteBytes(data + OfflineHeaderSize, size - OfflineHeaderSize);
            Queue(message.GetData(), message.GetNumberOfBytesUsed(), NetworkGuid{guid}, ToSystemAddress(from));
        }
    }

    // ENet calls this for each datagram before parsing it: 1 means it was dealt with here, 0 lets
    // ENet go on.
    static int ENET_CALLBACK Intercept(ENetHost* servicedHost, ENetEvent*)
    {
        Implementation* const self = s_servicing;
        if (self == nullptr || self->host != servicedHost)
            return 0;
        // Comes before the check of the first bytes, so simulated loss takes transport and offline
        // datagrams alike, and incoming ones only.
        if (self->simulatedLoss > 0.0f && self->NextRandom() < self->simulatedLoss)
            return 1;
        const std::size_t size = servicedHost->receivedDataLength;
        const std::uint8_t* const data = servicedHost->receivedData;
        if (size < sizeof(OfflineMagic) || std::memcmp(data, OfflineMagic, sizeof(OfflineMagic)) != 0)
            return 0;
        self->HandleOffline(data, size, servicedHost->receivedAddress);
        return 1;
    }

    // ENet calls this when it frees a reliable packet, whether acknowledged or discarded, and the
    // receipt becomes a message that tells the owner which. The receipt is deleted on every path.
    static void ENET_CALLBACK OnPacketFreed(ENetPacket* packet)
    {
        auto* const receipt = static_cast<Receipt*>(packet->userData);
        packet->userData = nullptr;
        if (receipt == nullptr)
            return;
        Implementation* const owner = receipt->owner;
        if (owner != nullptr && !owner->shuttingDown) {
            // Delivered means the packet went out and its connection is still the one it was sent
            // on; a slot that was reset or reused fails the id or state test.
            const bool delivered = receipt->target->connectID == receipt->connectId &&
                                   receipt->target->state != ENET_PEER_STATE_DISCONNECTED &&
                                   receipt->target->state != ENET_PEER_STATE_ZOMBIE &&
                                   (packet->flags & ENET_PACKET_FLAG_SENT) != 0;
            BitStream message;
            message.Write(delivered ? MessageId::SendReceiptAcked : MessageId::SendReceiptLoss);
            message.Write(receipt->number);
            owner->Queue(message.GetData(), message.GetNumberOfBytesUsed(), receipt->guid, receipt->address);
        }
        delete receipt;
    }

    // Hands over the held sends that are due, or every one when all is set. Those not yet due are
    // moved to the front of the list in their old order.
    void ReleaseDelayed(bool all)
    {
        if (delayed.empty())
            return;
        const enet_uint32 now = enet_time_get();
        std::size_t kept = 0;
        for (DelayedSend& send : delayed) {
            // The signed difference survives the clock's wrap: release 5 with now 10 ms earlier,
            // at 4294967291, gives 10, so the send still waits.
            if (!all && static_cast<std::int32_t>(send.release - now) > 0) {
                delayed[kept++] = send;
                continue;
            }
            // A send whose connection has ended, or whose slot now serves another, is destroyed;
            // for a reliable one that queues a loss receipt.
            if (send.peer->connectID != send.connectId || send.peer->state != ENET_PEER_STATE_CONNECTED ||
                enet_peer_send(send.peer, send.channel, send.packet) < 0)
                enet_packet_destroy(send.packet);
        }
        delayed.resize(kept);
    }

    void DropDelayed()
    {
        for (DelayedSend& send : delayed)
            enet_packet_destroy(send.packet);
        delayed.clear();
    }

    // Ends incoming connections that never finished the handshake. They are gathered first,
    // because removing one changes the list being walked.
    void CloseStaleHandshakes()
    {
        const enet_uint32 now = enet_time_get();
        std::vector<Connection*> stale;
        for (const auto& connection : connections) {
            // The unsigned difference stays right when the clock wraps between the two times.
            if (!connection->outgoing && !connection->established && !connection->refused &&
                now - connection->since > timeout + ServiceMargin())
                stale.push_back(connection.get());
        }
        for (Connection* connection : stale) {
            enet_peer_reset(connection->peer);
            RemoveConnection(connection);
        }
    }

    void Service()
    {
        if (host == nullptr)
            return;
        NoteServiceGap();
        ReleaseDelayed(false);
        // Put back afterwards, so a service that runs inside another one on the same thread leaves
        // the outer one's pointer in place.
        Implementation* const previous = s_servicing;
        s_servicing = this;
        ENetEvent event;
        // The zero wait takes the events already there and does not block the frame.
        while (host != nullptr && enet_host_service(host, &event, 0) > 0)
            HandleEvent(event);
        s_servicing = previous;
        if (host != nullptr) {
            CloseStaleHandshakes();
            // Sends what the handlers queued, such as handshake answers, now rather than at the
            // next service.
            enet_host_flush(host);
        }
    }

    // Opens the socket for a full peer or for Ping alone; the two zeros leave both bandwidth
    // directions unlimited.
    bool CreateHost(const ENetAddress& address, std::uint32_t peerCount)
    {
        host = enet_host_create(&address, peerCount, ChannelCount, 0, 0);
        if (host == nullptr)
            return false;
        host->intercept = &Intercept;
        // Needed before the socket may send a ping to a broadcast address.
        enet_socket_set_option(host->socket, ENET_SOCKOPT_BROADCAST, 1);
        ENetAddress bound{};
        // With port 0 the system picks one, so the real port is asked of the socket.
        boundPort = enet_socket_get_address(host->socket, &bound) == 0 ? bound.port : address.port;
        return true;
    }

    void DestroyHost()
    {
        // Comes before the host goes, because the receipts of these packets look at ENet peers
        // that the host owns.
        DropDelayed();
        if (host != nullptr) {
            shuttingDown = true;
            enet_host_destroy(host);
            shuttingDown = false;
        }
        host = nullptr;
        unconnectedOnly = false;
        // The connections point into the destroyed host, so they go with it, and no messages are
        // queued for them.
        connections.clear();
        ownAddress = UnassignedSystemAddress;
        boundPort = 0;
        lastService = 0;
        serviceGap = 0;
    }
};

thread_local Peer::Implementation* Peer::Implementation::s_servicing = nullptr;

Peer::Peer()
    : m_impl(std::make_unique<Implementation>(*this))
    , m_guid(MakeRandomGuid())
{
    std::call_once(s_enetInitialized, [] { enet_initialize(); });
    // Seeds the simulator from the low 32 bits of the guid, so peers do not share one run of
    // losses and delays.
    m_impl->randomState = static_cast<std::uint32_t>(m_guid.g);
}

Peer::~Peer()
{
    Shutdown(0);
    // Shutdown returns early without a host and then leaves the queue alone, so what remains is
    // freed here.
    while (Packet* packet = m_impl->incoming.empty() ? nullptr : m_impl->incoming.front()) {
        m_impl->incoming.pop_front();
        DeallocatePacket(packet);
    }
}

StartupResult Peer::Startup(const std::uint32_t maxConnections, const std::uint16_t port)
{
    if (IsActive())
        return StartupResult::AlreadyStarted;
    // ENet numbers its peers in 12 bits, so more than 4095 is refused; that also keeps the cast to
    // 16 bits below exact.
    if (maxConnections == 0 || maxConnections > ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return StartupResult::InvalidArguments;
    // Clears away a host that Ping may have opened, which does not count as active.
    m_impl->DestroyHost();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (!m_impl->CreateHost(address, maxConnections))
        return port != 0 ? StartupResult::SocketPortAlreadyInUse : StartupResult::SocketFailedToBind;
    // A new guid per start, so remote machines do not take the restarted peer for the earlier one.
    m_guid = MakeRandomGuid();
    m_maximumPeers = static_cast<std::uint16_t>(maxConnections);
    return StartupResult::Started;
}

bool Peer::IsActive() const
{
    return m_impl->host != nullptr && !m_impl->unconnectedOnly;
}

std::uint16_t Peer::GetBoundPort() const
{
    return m_impl->host != nullptr ? m_impl->boundPort : 0;
}

// Ends the peer: tells every connection, waits at most the given time for the transport to finish,
// then destroys the host and any packets not yet received. A wait of 0 skips the loop.
void Peer::Shutdown(const std::uint32_t blockMilliseconds)
{
    Implementation& impl = *m_impl;
    if (impl.host == nullptr)
        return;
    impl.ReleaseDelayed(true);
    bool waiting = false;
    for (const auto& connection : impl.connections) {
        if (connection->peer == nullptr)
            continue;
        connection->closing = true;
        enet_peer_disconnect(connection->peer, NotificationMarker);
        waiting = true;
    }
    // The notices leave at once, even when there is no time to wait for their acknowledgements.
    enet_host_flush(impl.host);
    const enet_uint32 deadline = enet_time_get() + blockMilliseconds;
    ENetEvent event;
    while (waiting && static_cast<std::int32_t>(deadline - enet_time_get()) > 0) {
        const int serviced = enet_host_service(impl.host, &event, 5);
        if (serviced < 0)
            break;
        // Messages that still arrive are destroyed unread, since nobody will call Receive for
        // them.
        if (serviced > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        if (serviced > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT)
            event.peer->data = nullptr;
        // Worked out anew from the slots after each step, so the wait ends as soon as every one is
        // disconnected.
        waiting = false;
        for (std::size_t i = 0; i < impl.host->peerCount; ++i)
            waiting = waiting || impl.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
    }
    impl.DestroyHost();
    m_maximumPeers = 0;
    // Runs after the disconnects, since packets they discard can still queue loss receipts.
    while (!impl.incoming.empty()) {
        DeallocatePacket(impl.incoming.front());
        impl.incoming.pop_front();
    }
}

// Begins an attempt and returns at once; the outcome comes later through Receive as an accepted,
// refused or failed message. The host name is resolved here, though, and that may block.
ConnectResult Peer::Connect(const char* const host, const std::uint16_t port, const std::uint32_t attempts,
                            const std::uint32_t intervalMilliseconds, const std::uint32_t playersJoining,
                            const bool quickmatch)
{
    Implementation& impl = *m_impl;
    if (!IsActive())
        return ConnectResult::NotStarted;
    if (port == 0)
        return ConnectResult::InvalidParameter;
    ENetAddress address{};
    if (!ResolveHost(host, address))
        return ConnectResult::CannotResolveDomainName;
    address.port = port;
    const SystemAddress target = ToSystemAddress(address);
    // Compared by address, as the other side's guid is not known before the handshake.
    for (const auto& connection : impl.connections) {
        if (connection->address == target)
            return connection->established ? ConnectResult::AlreadyConnectedToEndpoint
                                           : ConnectResult::AttemptAlreadyInProgress;
    }
    ENetPeer* const transportPeer = enet_host_connect(impl.host, &address, ChannelCount, 0);
    if (transportPeer == nullptr)
        return ConnectResult::InvalidParameter;
    auto connection = std::make_unique<Connection>();
    connection->peer = transportPeer;
    connection->outgoing = true;
    connection->address = target;
    connection->target = address;
    // Raised to at least 1, as is the interval, so that the time for all attempts is not 0, which
    // ENet would take as a request for its defaults.
    connection->attemptsLeft = attempts > 0 ? attempts : 1;
    connection->interval = intervalMilliseconds > 0 ? intervalMilliseconds : 1;
    connection->playersJoining = playersJoining;
    connection->quickmatch = quickmatch;
    connection->since = enet_time_get();
    // This pointer is how HandleConnect tells an attempt of this side from a machine connecting
    // from outside.
    transportPeer->data = connection.get();
    // The transport sends the request again within the time of all attempts; a new attempt follows only when
    // it gives up sooner.
    impl.ApplyTimeout(*connection, Implementation::AttemptTime(*connection));
    impl.connections.push_back(std::move(connection));
    enet_host_flush(impl.host);
    return ConnectResult::AttemptStarted;
}

// With notify the connection stays in the list, marked as closing, until the transport confirms
// the end. Without it the connection vanishes at once, and the other side finds out by its own
// time-out. The local owner gets no message either way.
void Peer::CloseConnection(const NetworkGuid guid, const bool notify)
{
    Connection* const connection = m_impl->FindConnection(guid);
    if (connection == nullptr)
        return;
    connection->closing = true;
    if (notify) {
        enet_peer_disconnect(connection->peer, NotificationMarker);
        return;
    }
    enet_peer_reset(connection->peer);
    m_impl->RemoveConnection(connection);
}

void Peer::SetTimeoutTime(const std::uint32_t milliseconds)
{
    m_impl->timeout = milliseconds;
    // Attempts still running keep the limit worked out from their tries and take the new value
    // once they are established.
    for (const auto& connection : m_impl->connections) {
        if (connection->established)
            m_impl->ApplyTimeout(*connection, milliseconds);
    }
}

void Peer::SetOccasionalPing(const bool enabled)
{
    // The transport pings every connection while it is quiet; this only sets how often.
    for (const auto& connection : m_impl->connections)
        enet_peer_ping_interval(connection->peer, enabled ? 500 : 2000);
}

void Peer::SetMaximumPacketSize(const std::uint32_t bytes)
{
    // The transport still assembles larger messages (refusing a fragment would stall a reliable channel);
    // they are dropped as they arrive.
    m_maximumPacketSize = bytes;
}

// The context is handed back to the hook as given and must stay valid while the hook is set. A
// null hook accepts.
void Peer::SetAcceptConnectionHook(const AcceptConnectionHook hook, void* const context)
{
    m_impl->acceptHook = hook;
    m_impl->acceptContext = context;
}

void Peer::SetQuickmatchHook(const PlayersJoiningHook hook, void* const context)
{
    m_impl->quickmatchHook = hook;
    m_impl->quickmatchContext = context;
}

void Peer::SetPlayerCountHook(const PlayersJoiningHook hook, void* const context)
{
    m_impl->playerCountHook = hook;
    m_impl->playerCountContext = context;
}

std::uint32_t Peer::Send(const BitStream& stream, const PacketPriority priority, const PacketReliability reliability,
                         const std::uint8_t orderingChannel, const NetworkGuid recipient, const bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, orderingChannel, recipient,
                broadcast);
}

// Sends to one guid or, with broadcast, to every established connection except that guid. Returns
// a receipt number, or 0 when the arguments are invalid or nobody matches.
std::uint32_t Peer::Send(const std::uint8_t* const data, const std::uint32_t length, const PacketPriority priority,
                         const PacketReliability reliability, const std::uint8_t orderingChannel,
                         const NetworkGuid recipient, const bool broadcast)
{
    Implementation& impl = *m_impl;
    if (!IsActive() || data == nullptr || length == 0 || orderingChannel >= OrderingChannelCount ||
        reliability < Unreliable || reliability > ReliableOrdered)
        return 0;
    std::vector<Connection*> targets;
    for (const auto& connection : impl.connections) {
        if (connection->established && !connection->closing &&
            (broadcast ? !(connection->guid == recipient) : connection->guid == recipient))
            targets.push_back(connection.get());
    }
    if (targets.empty())
        return 0;

    const bool reliable = reliability == Reliable || reliability == ReliableOrdered;
    enet_uint32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    // Leaves ENet free to deliver in any order. The sequenced kind goes without this flag, and
    // ENet then drops a message that arrives after a newer one.
    if (reliability == Unreliable)
        flags |= ENET_PACKET_FLAG_UNSEQUENCED;
    // Sends without an ordering demand get their own channel, so a lost reliable one does not hold
    // up the ordering channels.
    const std::uint8_t channel =
        (reliability == Unreliable || reliability == Reliable) ? UnorderedChannel : orderingChannel;
    // One number for the whole call, so a reliable broadcast can bring several receipt messages
    // with the same number, told apart by their guid.
    const std::uint32_t receipt = impl.nextReceipt++;
    if (impl.nextReceipt == 0)
        impl.nextReceipt = 1;

    const bool delay = impl.simulatedMinimumPing > 0 || impl.simulatedPingVariance > 0;
    const enet_uint32 now = enet_time_get();
    for (Connection* target : targets) {
        ENetPacket* const packet = enet_packet_create(data, length, flags);
        if (packet == nullptr)
            continue;
        if (reliable) {
            // From here the packet owns the record, and OnPacketFreed deletes it however the
            // packet ends.
            auto* const record = new Implementation::Receipt{&impl, receipt, target->peer, target->peer->connectID,
                                                             target->guid, target->address};
            packet->userData = record;
            packet->freeCallback = &Implementation::OnPacketFreed;
        }
        if (delay) {
            // The factor is below 1, so a variance of 20 gives 0 to 20 ms.
            const std::uint32_t variance =
                impl.simulatedPingVariance > 0
                    ? static_cast<std::uint32_t>(impl.NextRandom() * (impl.simulatedPingVariance + 1))
                    : 0;
            enet_uint32 release = now + impl.simulatedMinimumPing + variance;
            // A random delay could let a later send pass an earlier one: if the last is due at 150
            // and this one at 130, it is moved to 150.
            if (target->released && static_cast<std::int32_t>(target->lastRelease - release) > 0)
                release = target->lastRelease;
            target->lastRelease = release;
            target->released = true;
            impl.delayed.push_back(
                DelayedSend{release, target->peer, target->peer->connectID, channel, priority, packet});
            continue;
        }
        // Destroying the refused packet runs its callback, so a reliable send reports its loss.
        if (enet_peer_send(target->peer, channel, packet) < 0)
            enet_packet_destroy(packet);
    }
    // Other priorities wait for the next service or flush to leave.
    if (priority == ImmediatePriority)
        enet_host_flush(impl.host);
    return receipt;
}

// Gives out queued packets before it services the transport again, so call it until it returns
// null to take everything in. The caller owns the packet and returns it through DeallocatePacket.
Packet* Peer::Receive()
{
    if (m_impl->incoming.empty())
        m_impl->Service();
    if (m_impl->incoming.empty())
        return nullptr;
    Packet* const packet = m_impl->incoming.front();
    m_impl->incoming.pop_front();
    return packet;
}

std::uint32_t Peer::GetDroppedReservedMessageCount() const
{
    return m_impl->droppedReserved;
}

// Frees the packet with whichever memory its data points into, so that pointer ends here too. Null
// is accepted.
void Peer::DeallocatePacket(Packet* const packet)
{
    if (packet == nullptr)
        return;
    if (packet->storage != nullptr) {
        if (packet->storage->transportPacket != nullptr)
            enet_packet_destroy(packet->storage->transportPacket);
        delete packet->storage;
    }
    delete packet;
}

SystemAddress Peer::GetSystemAddressFromGuid(const NetworkGuid guid) const
{
    if (guid == m_guid)
        return m_impl->OwnAddress();
    const Connection* const connection = m_impl->FindConnection(guid);
    return connection != nullptr ? connection->address : UnassignedSystemAddress;
}

NetworkGuid Peer::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    if (address == m_impl->OwnAddress())
        return m_guid;
    for (const auto& connection : m_impl->connections) {
        if (connection->established && connection->address == address)
            return connection->guid;
    }
    return UnassignedNetworkGuid;
}

// The index is ENet's slot, not a place in the connection list, so unassigned results can lie
// between valid ones.
SystemAddress Peer::GetSystemAddressFromIndex(const std::uint32_t index) const
{
    const ENetHost* const host = m_impl->host;
    if (host == nullptr || index >= host->peerCount)
        return UnassignedSystemAddress;
    const auto* const connection = static_cast<const Connection*>(host->peers[index].data);
    return connection != nullptr && connection->established ? connection->address : UnassignedSystemAddress;
}

std::uint32_t Peer::GetConnectionCount() const
{
    std::uint32_t count = 0;
    for (const auto& connection : m_impl->connections)
        count += connection->established ? 1 : 0;
    return count;
}

// Adds up what waits in ENet and in the simulator for one connection. Statistics is written only
// on success.
bool Peer::GetStatistics(const NetworkGuid guid, PeerStatistics& statistics) const
{
    const Connection* const connection = m_impl->FindConnection(guid);
    if (connection == nullptr)
        return false;
    PeerStatistics result;
    ENetPeer* const transportPeer = connection->peer;
    for (ENetListIterator it = enet_list_begin(&transportPeer->outgoingCommands);
         it != enet_list_end(&transportPeer->outgoingCommands); it = enet_list_next(it)) {
        // The list node is the first member of ENet's command, so its address is also the
        // command's.
        const auto* const command = reinterpret_cast<const ENetOutgoingCommand*>(it);
        // ENet keeps no priority with its commands, so their bytes are counted as medium;
        // held-back sends below still know their own.
        if (command->packet != nullptr)
            result.bytesInSendBuffer[MediumPriority] += command->fragmentLength;
    }
    for (const DelayedSend& send : m_impl->delayed) {
        if (send.peer == transportPeer)
            result.bytesInSendBuffer[send.priority] += send.packet->dataLength;
    }
    result.bytesInResendBuffer = transportPeer->reliableDataInTransit;
    // The reliable bytes on their way have filled ENet's window, so further ones wait for
    // acknowledgements.
    result.isLimitedByCongestionControl = transportPeer->reliableDataInTransit >= transportPeer->windowSize;
    result.isLimitedByOutgoingBandwidthLimit = false;
    statistics = result;
    return true;
}

// In milliseconds, ENet's smoothed round trip; -1 when the guid is not connected.
std::int32_t Peer::GetAveragePing(const NetworkGuid guid) const
{
    const Connection* const connection = m_impl->FindConnection(guid);
    return connection != nullptr ? static_cast<std::int32_t>(connection->peer->roundTripTime) : -1;
}

std::int32_t Peer::GetLastPing(const NetworkGuid guid) const
{
    const Connection* const connection = m_impl->FindConnection(guid);
    return connection != nullptr ? static_cast<std::int32_t>(connection->peer->lastRoundTripTime) : -1;
}

// Sends one datagram outside any connection. True means the socket took it, not that anyone
// answered; a pong arrives later through Receive.
bool Peer::Ping(const char* const host, const std::uint16_t port, const bool onlyReplyOnAcceptingConnections)
{
    Implementation& impl = *m_impl;
    ENetAddress target{};
    if (port == 0 || !ResolveHost(host, target))
        return false;
    target.port = port;
    // Without a running peer, a small host on a port of the system's choice is opened and stays
    // open for the answer until Startup or Shutdown replaces or closes it.
    if (impl.host == nullptr) {
        ENetAddress any{};
        any.host = ENET_HOST_ANY;
        any.port = 0;
        if (!impl.CreateHost(any, 1))
            return false;
        impl.unconnectedOnly = true;
    }
    BitStream ping;
    ping.WriteBytes(OfflineMagic, sizeof(OfflineMagic));
    ping.Write(onlyReplyOnAcceptingConnections ? MessageId::UnconnectedPingOpenConnections
                                               : MessageId::UnconnectedPing);
    ping.Write(static_cast<std::uint32_t>(enet_time_get()));
    ping.Write(m_guid.g);
    ENetBuffer buffer;
    buffer.data = const_cast<std::uint8_t*>(ping.GetData());
    buffer.dataLength = ping.GetNumberOfBytesUsed();
    return enet_socket_send(impl.host->socket, &target, &buffer, 1) >= 0;
}

// Keeps a copy that is added to each pong; null clears it.
void Peer::SetOfflinePingResponse(const std::uint8_t* const data, const std::uint32_t length)
{
    if (data == nullptr)
        m_impl->offlineResponse.clear();
    else
        m_impl->offlineResponse.assign(data, data + length);
}

// Loss is a fraction from 0 to 1 applied to incoming datagrams, while the extra ping holds back
// outgoing sends. Handshake messages bypass the delay, and zeros switch it all off.
void Peer::ApplyNetworkSimulator(const float loss, const std::uint16_t minimumExtraPing,
                                 const std::uint16_t extraPingVariance)
{
    m_impl->simulatedLoss = loss;
    m_impl->simulatedMinimumPing = minimumExtraPing;
    m_impl->simulatedPingVariance = extraPingVariance;
}

} // namespace Kestrum::Net
