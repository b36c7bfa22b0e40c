#pragma once

#include <cstdint>
#include <string>

namespace Kestrum::Net {

// A machine's identity for one start of its peer: 64 random bits; all ones is the unassigned GUID, which as
// a recipient means every connected machine.
struct NetworkGuid {
    static constexpr std::uint64_t UnassignedValue = ~std::uint64_t(0);

    std::uint64_t g = UnassignedValue;

    bool IsAssigned() const { return g != UnassignedValue; }
    bool operator==(const NetworkGuid&) const = default;
};

constexpr NetworkGuid UnassignedNetworkGuid{};

// An IPv4 address and port. The host is kept as its four bytes a.b.c.d in one value, a in the top byte.
struct SystemAddress {
    static constexpr std::uint32_t UnassignedHost = 0xFFFFFFFFu;
    static constexpr std::uint16_t UnassignedPort = 0xFFFF;

    std::uint32_t host = UnassignedHost;
    std::uint16_t port = UnassignedPort;

    bool IsAssigned() const { return !(host == UnassignedHost && port == UnassignedPort); }
    bool operator==(const SystemAddress&) const = default;

    // "a.b.c.d|port", or "a.b.c.d" without the port.
    std::string ToString(bool withPort = true, char delimiter = '|') const;
    // Reads "a.b.c.d", "a.b.c.d|port" or "a.b.c.d:port"; false (nothing changed) on anything else, a port of
    // 0 included.
    bool FromString(const char* text);
};

constexpr SystemAddress UnassignedSystemAddress{};

enum PacketPriority : std::int32_t {
    ImmediatePriority = 0,
    HighPriority = 1,
    MediumPriority = 2,
    LowPriority = 3,
    PriorityCount = 4,
};

enum PacketReliability : std::int32_t {
    Unreliable = 0,
    UnreliableSequenced = 1,
    Reliable = 2,
    ReliableOrdered = 3,
};

// Ordering channels a sender can name; each keeps its own order.
constexpr std::uint8_t OrderingChannelCount = 8;

// The first byte of a received packet.
namespace MessageId {
constexpr std::uint8_t ConnectedPing = 0;
constexpr std::uint8_t UnconnectedPing = 1;
constexpr std::uint8_t UnconnectedPingOpenConnections = 2;
constexpr std::uint8_t SendReceiptAcked = 14;
constexpr std::uint8_t SendReceiptLoss = 15;
constexpr std::uint8_t ConnectionRequestAccepted = 16;
constexpr std::uint8_t ConnectionAttemptFailed = 17;
constexpr std::uint8_t AlreadyConnected = 18;
constexpr std::uint8_t NewIncomingConnection = 19;
constexpr std::uint8_t NoFreeIncomingConnections = 20;
constexpr std::uint8_t DisconnectionNotification = 21;
constexpr std::uint8_t ConnectionLost = 22;
constexpr std::uint8_t Timestamp = 27;
constexpr std::uint8_t UnconnectedPong = 28;
constexpr std::uint8_t RemoteCall = 78;
constexpr std::uint8_t ServerFull = 129;
constexpr std::uint8_t QuickmatchRefused = 130;
constexpr std::uint8_t Replication = 131;

// The ids the layer itself hands out: connection outcomes, receipts, pings and pongs, refusals (all below the
// timestamp marker, then 28, 129 and 130). A connected machine's message never starts with one, behind a
// timestamp or not: the peer drops those.
constexpr bool IsReservedForLayer(const std::uint8_t id)
{
    return id < Timestamp || id == UnconnectedPong || id == ServerFull || id == QuickmatchRefused;
}
} // namespace MessageId

// Why a connection attempt failed, the byte after message 17.
enum class ConnectionFailure : std::uint8_t {
    NoAnswer = 0,
    RefusedByHost = 1,
    BuildMismatch = 2,
};

} // namespace Kestrum::Net
