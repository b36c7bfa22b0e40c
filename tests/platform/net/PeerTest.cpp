#include "platform/net/Peer.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Net {
namespace {

using TestSupport::WaitUntil;

struct Received {
    std::vector<std::uint8_t> bytes;
    NetworkGuid guid;
    SystemAddress address;
    std::uint8_t Id() const { return bytes.empty() ? 0 : bytes[0]; }
};

// Takes every waiting message into received.
void Drain(Peer& peer, std::vector<Received>& received)
{
    while (Packet* packet = peer.Receive()) {
        received.push_back(Received{std::vector<std::uint8_t>(packet->data, packet->data + packet->length),
                                    packet->guid, packet->systemAddress});
        peer.DeallocatePacket(packet);
    }
}

bool Has(const std::vector<Received>& received, std::uint8_t id)
{
    for (const Received& message : received) {
        if (message.Id() == id)
            return true;
    }
    return false;
}

const Received* Find(const std::vector<Received>& received, std::uint8_t id)
{
    for (const Received& message : received) {
        if (message.Id() == id)
            return &message;
    }
    return nullptr;
}

void Rest()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A host on a system-chosen port and a client, both on this thread.
class TwoPeers : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.Startup(4, 0), StartupResult::Started);
        host.SetMaximumIncomingConnections(4);
        ASSERT_NE(host.GetBoundPort(), 0);
        ASSERT_EQ(client.Startup(1, 0), StartupResult::Started);
    }

    void PumpBoth()
    {
        Drain(host, hostReceived);
        Drain(client, clientReceived);
        Rest();
    }

    bool WaitFor(std::vector<Received>& received, std::uint8_t id)
    {
        return WaitUntil([&] {
            PumpBoth();
            return Has(received, id);
        });
    }

    void StartConnect(std::uint32_t playersJoining = 1, bool quickmatch = false)
    {
        ASSERT_EQ(client.Connect("127.0.0.1", host.GetBoundPort(), 3, 1000, playersJoining, quickmatch),
                  ConnectResult::AttemptStarted);
    }

    void ConnectClient()
    {
        StartConnect();
        ASSERT_TRUE(WaitFor(clientReceived, MessageId::ConnectionRequestAccepted));
        ASSERT_TRUE(WaitFor(hostReceived, MessageId::NewIncomingConnection));
    }

    // Pumps both peers for a while (for checks that something does not arrive).
    void PumpFor(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
            PumpBoth();
    }

    Peer host;
    Peer client;
    std::vector<Received> hostReceived;
    std::vector<Received> clientReceived;
};

TEST_F(TwoPeers, AConnectionCarriesBothGuidsAndTheAddressEachSideSees)
{
    ConnectClient();
    const Received& accepted = *Find(clientReceived, MessageId::ConnectionRequestAccepted);
    const Received& incoming = *Find(hostReceived, MessageId::NewIncomingConnection);
    EXPECT_EQ(accepted.guid, host.GetMyGUID());
    EXPECT_EQ(incoming.guid, client.GetMyGUID());
    EXPECT_EQ(accepted.address.ToString(), "127.0.0.1|" + std::to_string(host.GetBoundPort()));
    EXPECT_EQ(incoming.address.ToString(), "127.0.0.1|" + std::to_string(client.GetBoundPort()));
    // Each side's own address is where the other sees it, never 0.0.0.0.
    EXPECT_EQ(client.GetSystemAddressFromGuid(client.GetMyGUID()), incoming.address);
    EXPECT_EQ(host.GetSystemAddressFromGuid(host.GetMyGUID()), accepted.address);
    EXPECT_EQ(host.GetGuidFromSystemAddress(incoming.address), client.GetMyGUID());
    EXPECT_EQ(host.GetConnectionCount(), 1u);
    EXPECT_GE(client.GetAveragePing(host.GetMyGUID()), 0);
    EXPECT_EQ(client.GetLastPing(NetworkGuid{12345}), -1);
    EXPECT_EQ(client.Connect("127.0.0.1", host.GetBoundPort(), 3, 1000, 1, false),
              ConnectResult::AlreadyConnectedToEndpoint);
}

TEST_F(TwoPeers, EachChannelKeepsItsOrderAndEveryReliableMessageArrives)
{
    ConnectClient();
    constexpr int Count = 200;
    for (int i = 0; i < Count; ++i) {
        for (const std::uint8_t channel : {std::uint8_t(0), std::uint8_t(6)}) {
            BitStream stream;
            stream.Write(std::uint8_t(200));
            stream.Write(channel);
            stream.Write(static_cast<std::uint32_t>(i));
            ASSERT_NE(client.Send(stream, HighPriority, ReliableOrdered, channel, host.GetMyGUID(), false), 0u);
        }
        BitStream unordered;
        unordered.Write(std::uint8_t(201));
        unordered.Write(static_cast<std::uint32_t>(i));
        client.Send(unordered, MediumPriority, Reliable, 2, host.GetMyGUID(), false);
    }
    const auto countOf = [&](std::uint8_t id) {
        std::size_t count = 0;
        for (const Received& message : hostReceived)
            count += message.Id() == id ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] {
        PumpBoth();
        return countOf(200) == 2 * Count && countOf(201) == Count;
    }));
    std::uint32_t next[7] = {};
    for (const Received& message : hostReceived) {
        if (message.Id() != 200)
            continue;
        BitStream stream(message.bytes.data(), message.bytes.size(), false);
        std::uint8_t id = 0, channel = 0;
        std::uint32_t sequence = 0;
        ASSERT_TRUE(stream.Read(id) && stream.Read(channel) && stream.Read(sequence));
        EXPECT_EQ(sequence, next[channel]++) << "channel " << int(channel);
        EXPECT_EQ(message.guid, client.GetMyGUID());
    }
}

TEST_F(TwoPeers, ReliableSendsComeBackAsReceiptsAndABroadcastReachesEveryone)
{
    ConnectClient();
    const std::uint8_t payload[] = {150, 1, 2, 3};
    const std::uint32_t receipt =
        host.Send(payload, sizeof(payload), ImmediatePriority, Reliable, 0, UnassignedNetworkGuid, true);
    ASSERT_NE(receipt, 0u);
    ASSERT_TRUE(WaitFor(hostReceived, MessageId::SendReceiptAcked));
    const Received& acked = *Find(hostReceived, MessageId::SendReceiptAcked);
    BitStream stream(acked.bytes.data(), acked.bytes.size(), false);
    std::uint8_t id = 0;
    std::uint32_t number = 0;
    ASSERT_TRUE(stream.Read(id) && stream.Read(number));
    EXPECT_EQ(number, receipt);
    EXPECT_EQ(acked.guid, client.GetMyGUID());
    ASSERT_TRUE(WaitFor(clientReceived, 150));
    EXPECT_EQ(Find(clientReceived, 150)->bytes, std::vector<std::uint8_t>(payload, payload + 4));
    EXPECT_EQ(host.Send(payload, sizeof(payload), LowPriority, Reliable, 0, NetworkGuid{42}, false), 0u)
        << "no such machine";
    EXPECT_EQ(host.Send(payload, sizeof(payload), LowPriority, Reliable, OrderingChannelCount, client.GetMyGUID(),
                        false),
              0u)
        << "channels end at 7";
}

TEST_F(TwoPeers, FullLossDropsEverythingUntilItIsLifted)
{
    ConnectClient();
    host.ApplyNetworkSimulator(1.0f, 0, 0);
    for (const PacketReliability reliability : {Unreliable, UnreliableSequenced, Reliable, ReliableOrdered}) {
        const std::uint8_t payload[] = {160, static_cast<std::uint8_t>(reliability)};
        client.Send(payload, sizeof(payload), HighPriority, reliability, 1, host.GetMyGUID(), false);
    }
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(Has(hostReceived, 160));

    host.ApplyNetworkSimulator(0.0f, 0, 0);
    ASSERT_TRUE(WaitUntil([&] {
        PumpBoth();
        std::size_t reliableCount = 0;
        for (const Received& message : hostReceived)
            reliableCount += (message.Id() == 160 && message.bytes[1] >= Reliable) ? 1 : 0;
        return reliableCount == 2;
    })) << "the reliable ones are sent again";
}

// The 32-bit millisecond clock runs from the epoch: half the time it reads above 2^31, where a release time of 0
// must not count as one in the future.
class TwoPeersOnTheClock : public TwoPeers, public testing::WithParamInterface<enet_uint32> {};

TEST_P(TwoPeersOnTheClock, ExtraLatencyKeepsTheOrder)
{
    const enet_uint32 saved = enet_time_get();
    enet_time_set(GetParam());
    struct RestoreClock {
        enet_uint32 saved;
        enet_uint32 from;
        ~RestoreClock() { enet_time_set(saved + (enet_time_get() - from)); }
    } restore{saved, GetParam()};
    ConnectClient();
    client.ApplyNetworkSimulator(0.0f, 5, 30);
    for (std::uint8_t i = 0; i < 20; ++i) {
        const std::uint8_t payload[] = {170, i};
        client.Send(payload, sizeof(payload), HighPriority, ReliableOrdered, 4, host.GetMyGUID(), false);
    }
    PeerStatistics statistics;
    ASSERT_TRUE(client.GetStatistics(host.GetMyGUID(), statistics));
    EXPECT_EQ(statistics.bytesInSendBuffer[HighPriority], 40u) << "held back by the simulator";
    ASSERT_TRUE(WaitUntil([&] {
        PumpBoth();
        return std::count_if(hostReceived.begin(), hostReceived.end(), [](const Received& m) { return m.Id() == 170; }) ==
               20;
    }));
    std::uint8_t expected = 0;
    for (const Received& message : hostReceived) {
        if (message.Id() == 170) {
            EXPECT_EQ(message.bytes[1], expected++);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ClockStarts, TwoPeersOnTheClock, testing::Values(1000u, 0x80001000u));

TEST_F(TwoPeers, TheAdmissionHooksRefuseInTheirOrder)
{
    struct Hooks {
        bool accept = true;
        bool quickmatch = true;
        bool playerCount = true;
        std::vector<std::string> calls;
    };
    struct Case {
        bool accept, quickmatch, playerCount, quickmatchFlag;
        std::uint8_t answer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, false, false, true, MessageId::ConnectionAttemptFailed, {"accept"}},
        {true, false, false, true, MessageId::QuickmatchRefused, {"accept", "quickmatch 2"}},
        {true, false, false, false, MessageId::ServerFull, {"accept", "players 2"}},
        {true, true, false, true, MessageId::ServerFull, {"accept", "quickmatch 2", "players 2"}},
        {true, true, true, true, MessageId::ConnectionRequestAccepted, {"accept", "quickmatch 2", "players 2"}},
    };
    for (const Case& c : cases) {
        Peer caseHost;
        Peer caseClient;
        ASSERT_EQ(caseHost.Startup(4, 0), StartupResult::Started);
        caseHost.SetMaximumIncomingConnections(4);
        ASSERT_EQ(caseClient.Startup(1, 0), StartupResult::Started);
        Hooks hooks{c.accept, c.quickmatch, c.playerCount, {}};
        caseHost.SetAcceptConnectionHook(
            [](void* context) {
                auto& h = *static_cast<Hooks*>(context);
                h.calls.push_back("accept");
                return h.accept;
            },
            &hooks);
        caseHost.SetQuickmatchHook(
            [](void* context, std::uint32_t joining) {
                auto& h = *static_cast<Hooks*>(context);
                h.calls.push_back("quickmatch " + std::to_string(joining));
                return h.quickmatch;
            },
            &hooks);
        caseHost.SetPlayerCountHook(
            [](void* context, std::uint32_t joining) {
                auto& h = *static_cast<Hooks*>(context);
                h.calls.push_back("players " + std::to_string(joining));
                return h.playerCount;
            },
            &hooks);
        ASSERT_EQ(caseClient.Connect("127.0.0.1", caseHost.GetBoundPort(), 3, 1000, 2, c.quickmatchFlag),
                  ConnectResult::AttemptStarted);
        std::vector<Received> hostMessages, clientMessages;
        ASSERT_TRUE(WaitUntil([&] {
            Drain(caseHost, hostMessages);
            Drain(caseClient, clientMessages);
            Rest();
            return !clientMessages.empty();
        }));
        EXPECT_EQ(clientMessages.front().Id(), c.answer) << int(c.answer);
        EXPECT_EQ(hooks.calls, c.calls) << int(c.answer);
        EXPECT_EQ(Has(hostMessages, MessageId::NewIncomingConnection),
                  c.answer == MessageId::ConnectionRequestAccepted);
    }
}

TEST_F(TwoPeers, ADifferentBuildIsRefusedAndToldWhy)
{
    BuildVersion other;
    other.values[2] = 90537;
    client.SetBuildVersion(other);
    StartConnect();
    ASSERT_TRUE(WaitFor(clientReceived, MessageId::ConnectionAttemptFailed));
    const Received& failed = *Find(clientReceived, MessageId::ConnectionAttemptFailed);
    BitStream stream(failed.bytes.data(), failed.bytes.size(), false);
    std::uint8_t id = 0, reason = 0;
    std::uint32_t version[4] = {};
    ASSERT_TRUE(stream.Read(id) && stream.Read(reason) && stream.Read(version[0]) && stream.Read(version[1]) &&
                stream.Read(version[2]) && stream.Read(version[3]));
    EXPECT_EQ(reason, static_cast<std::uint8_t>(ConnectionFailure::BuildMismatch));
    EXPECT_EQ(version[2], 90538u);
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(Has(hostReceived, MessageId::NewIncomingConnection));
    EXPECT_EQ(client.GetConnectionCount(), 0u);
}

TEST_F(TwoPeers, AnotherCallTableIsRefusedLikeAnotherBuild)
{
    BuildVersion hashed;
    hashed.callTableHash = 0x1234;
    host.SetBuildVersion(hashed);
    hashed.callTableHash = 0x1235;
    client.SetBuildVersion(hashed);
    StartConnect();
    ASSERT_TRUE(WaitFor(clientReceived, MessageId::ConnectionAttemptFailed));
    const Received& failed = *Find(clientReceived, MessageId::ConnectionAttemptFailed);
    BitStream stream(failed.bytes.data(), failed.bytes.size(), false);
    std::uint8_t id = 0, reason = 0;
    std::uint32_t version[4] = {};
    ASSERT_TRUE(stream.Read(id) && stream.Read(reason) && stream.Read(version[0]) && stream.Read(version[1]) &&
                stream.Read(version[2]) && stream.Read(version[3]));
    EXPECT_EQ(reason, static_cast<std::uint8_t>(ConnectionFailure::BuildMismatch));
    EXPECT_EQ(version[3], 0x1234u) << "the host's call table";
    EXPECT_EQ(client.GetConnectionCount(), 0u);
}

TEST_F(TwoPeers, AHostWithoutFreeIncomingConnectionsAnswers20)
{
    host.SetMaximumIncomingConnections(0);
    StartConnect();
    ASSERT_TRUE(WaitFor(clientReceived, MessageId::NoFreeIncomingConnections));
}

TEST_F(TwoPeers, ALeavingClientIsSeenAndATimedOutOneIsLost)
{
    ConnectClient();
    client.Shutdown(500);
    ASSERT_TRUE(WaitFor(hostReceived, MessageId::DisconnectionNotification));
    EXPECT_EQ(Find(hostReceived, MessageId::DisconnectionNotification)->guid,
              Find(hostReceived, MessageId::NewIncomingConnection)->guid);
    EXPECT_EQ(host.GetConnectionCount(), 0u);

    ASSERT_EQ(client.Startup(1, 0), StartupResult::Started);
    hostReceived.clear();
    clientReceived.clear();
    ConnectClient();
    host.SetTimeoutTime(300);
    client.CloseConnection(host.GetMyGUID(), false);
    EXPECT_EQ(client.GetConnectionCount(), 0u);
    // The client dropped the connection without a word; the host gives up on it after its time-out.
    ASSERT_TRUE(WaitFor(hostReceived, MessageId::ConnectionLost));
}

TEST(Peer, ConnectingWhereNobodyListensFailsAfterItsAttempts)
{
    Peer silent;
    ASSERT_EQ(silent.Startup(1, 0), StartupResult::Started);
    const std::uint16_t deadPort = silent.GetBoundPort();
    silent.Shutdown(0);

    Peer client;
    ASSERT_EQ(client.Startup(1, 0), StartupResult::Started);
    EXPECT_EQ(client.Connect("127.0.0.1", 0, 2, 100, 1, false), ConnectResult::InvalidParameter);
    EXPECT_EQ(client.Connect("no such host.invalid", 5, 2, 100, 1, false), ConnectResult::CannotResolveDomainName);
    ASSERT_EQ(client.Connect("127.0.0.1", deadPort, 2, 100, 1, false), ConnectResult::AttemptStarted);
    std::vector<Received> received;
    ASSERT_TRUE(WaitUntil([&] {
        Drain(client, received);
        Rest();
        return !received.empty();
    }));
    ASSERT_EQ(received.front().Id(), MessageId::ConnectionAttemptFailed);
    EXPECT_EQ(received.front().bytes[1], static_cast<std::uint8_t>(ConnectionFailure::NoAnswer));
}

TEST_F(TwoPeers, APingIsAnsweredWithTheOfflineResponse)
{
    const std::uint8_t response[] = {0, 1, 2, 3, 4};
    host.SetOfflinePingResponse(response, sizeof(response));
    Peer searcher;
    ASSERT_FALSE(searcher.IsActive());
    ASSERT_TRUE(searcher.Ping("127.0.0.1", host.GetBoundPort(), false));
    EXPECT_FALSE(searcher.IsActive()) << "the search socket is no started peer";
    std::vector<Received> received;
    ASSERT_TRUE(WaitUntil([&] {
        Drain(host, hostReceived);
        Drain(searcher, received);
        Rest();
        return !received.empty();
    }));
    const Received& pong = received.front();
    ASSERT_EQ(pong.Id(), MessageId::UnconnectedPong);
    ASSERT_EQ(pong.bytes.size(), 1u + 4u + sizeof(response));
    EXPECT_EQ(std::vector<std::uint8_t>(pong.bytes.begin() + 5, pong.bytes.end()),
              std::vector<std::uint8_t>(response, response + sizeof(response)));
    EXPECT_EQ(pong.guid, host.GetMyGUID());
    EXPECT_EQ(pong.address.port, host.GetBoundPort());
    EXPECT_TRUE(hostReceived.empty());
}

TEST_F(TwoPeers, MessagesAboveTheSizeCapAreDroppedUnread)
{
    ConnectClient();
    host.SetMaximumPacketSize(1024);
    std::vector<std::uint8_t> large(2048, 180), small(16, 181);
    client.Send(large.data(), static_cast<std::uint32_t>(large.size()), HighPriority, ReliableOrdered, 0,
                host.GetMyGUID(), false);
    client.Send(small.data(), static_cast<std::uint32_t>(small.size()), HighPriority, ReliableOrdered, 0,
                host.GetMyGUID(), false);
    ASSERT_TRUE(WaitFor(hostReceived, 181));
    EXPECT_FALSE(Has(hostReceived, 180));
}

} // namespace
} // namespace Kestrum::Net

namespace Kestrum::Net {
namespace {

TEST_F(TwoPeers, AClientShutDownWithoutWaitingStillSaysGoodbye)
{
    ConnectClient();
    host.SetTimeoutTime(60000);
    client.Shutdown(0);
    ASSERT_TRUE(WaitFor(hostReceived, MessageId::DisconnectionNotification)) << "not left to time out";
}

} // namespace
} // namespace Kestrum::Net

namespace Kestrum::Net {
namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> bytes;
    for (const int value : values)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

// The connection outcomes, receipts, pongs and refusals come from the layer alone: a connected machine's message
// that starts with one of their ids, with a timestamp before it or not, is dropped and counted. Ids of the
// program's own messages pass, and so do cut timestamps, which the reader drops.
TEST_F(TwoPeers, AConnectedMachineCannotSendTheLayersOwnIds)
{
    ConnectClient();
    hostReceived.clear();
    std::vector<std::vector<std::uint8_t>> forged;
    for (int id = 0; id < MessageId::Timestamp; ++id)
        forged.push_back(Bytes({id, 1, 2, 3, 4}));
    for (const int id : {MessageId::UnconnectedPong, MessageId::ServerFull, MessageId::QuickmatchRefused})
        forged.push_back(Bytes({id, 0, 0, 0, 0, 0, 0, 0, 1}));
    for (const int id : {MessageId::SendReceiptAcked, MessageId::NewIncomingConnection, MessageId::ConnectionLost,
                         MessageId::UnconnectedPong, MessageId::ServerFull})
        forged.push_back(Bytes({MessageId::Timestamp, 1, 2, 3, 4, id, 9}));
    const std::vector<std::vector<std::uint8_t>> passed = {
        Bytes({MessageId::Timestamp, 1, 2, 3, 4, 150}), Bytes({MessageId::RemoteCall, 0}),
        Bytes({MessageId::Replication, 0, 0}),          Bytes({MessageId::Timestamp}),
        Bytes({MessageId::Timestamp, 1, 2, 3, 4}),      Bytes({150, 7}),
    };
    using Messages = std::vector<std::vector<std::uint8_t>>;
    for (const Messages* list : std::initializer_list<const Messages*>{&forged, &passed}) {
        for (const std::vector<std::uint8_t>& message : *list)
            ASSERT_NE(client.Send(message.data(), static_cast<std::uint32_t>(message.size()), HighPriority,
                                  ReliableOrdered, 0, host.GetMyGUID(), false),
                      0u);
    }
    // The last message passes behind all the others on the same ordered channel.
    ASSERT_TRUE(WaitUntil([&] {
        PumpBoth();
        return !hostReceived.empty() && hostReceived.back().bytes == passed.back();
    }));
    std::vector<std::vector<std::uint8_t>> arrived;
    for (const Received& message : hostReceived)
        arrived.push_back(message.bytes);
    EXPECT_EQ(arrived, passed);
    EXPECT_EQ(host.GetDroppedReservedMessageCount(), forged.size());
    EXPECT_EQ(host.GetConnectionCount(), 1u) << "the connection stays";
    EXPECT_EQ(client.GetDroppedReservedMessageCount(), 0u);
}

// A machine that speaks the transport directly and sends handshake requests of its own making.
class RawClient {
public:
    explicit RawClient(const std::uint16_t port)
    {
        m_host = enet_host_create(nullptr, 1, ChannelCount, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        m_peer = m_host ? enet_host_connect(m_host, &address, ChannelCount, 0) : nullptr;
    }
    ~RawClient()
    {
        if (m_host)
            enet_host_destroy(m_host);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Service()
    {
        ENetEvent event;
        while (m_host && enet_host_service(m_host, &event, 0) > 0) {
            connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
            disconnected = disconnected || event.type == ENET_EVENT_TYPE_DISCONNECT;
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    }

    // The request a client's peer sends on the handshake channel: its version, its GUID, one player joining,
    // no quick match and the address it sees the host at.
    void SendHandshakeRequest(const BuildVersion& version, const std::uint64_t guid, const std::uint16_t hostPort)
    {
        BitStream stream;
        stream.Write(std::uint8_t(0xF0));
        for (const std::uint32_t value : version.values)
            stream.Write(value);
        stream.Write(version.callTableHash);
        stream.Write(guid);
        stream.Write(std::uint32_t(1));
        stream.Write(std::uint8_t(0));
        stream.Write(std::uint32_t(0x7F000001));
        stream.Write(hostPort);
        ENetPacket* const packet =
            enet_packet_create(stream.GetData(), stream.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
        enet_peer_send(m_peer, HandshakeChannel, packet);
        enet_host_flush(m_host);
    }

    bool connected = false;
    bool disconnected = false;

private:
    static constexpr std::size_t ChannelCount = OrderingChannelCount + 2;
    static constexpr std::uint8_t HandshakeChannel = OrderingChannelCount;
    ENetHost* m_host = nullptr;
    ENetPeer* m_peer = nullptr;
};

// A handshake request on a connection that is already up ends the connection, and the owner hears of it as of
// any lost connection: otherwise the machine, and what the owner keeps for it, would stay for good.
TEST_F(TwoPeers, ASecondHandshakeOnAConnectionEndsItAsALoss)
{
    RawClient raw(host.GetBoundPort());
    const auto pumpAll = [&] {
        raw.Service();
        PumpBoth();
    };
    ASSERT_TRUE(WaitUntil([&] {
        pumpAll();
        return raw.connected;
    }));
    const NetworkGuid first{0x1111};
    raw.SendHandshakeRequest(host.GetBuildVersion(), first.g, host.GetBoundPort());
    ASSERT_TRUE(WaitUntil([&] {
        pumpAll();
        return Has(hostReceived, MessageId::NewIncomingConnection);
    }));
    EXPECT_EQ(Find(hostReceived, MessageId::NewIncomingConnection)->guid, first);
    EXPECT_EQ(host.GetConnectionCount(), 1u);

    raw.SendHandshakeRequest(host.GetBuildVersion(), 0x2222, host.GetBoundPort());
    ASSERT_TRUE(WaitUntil([&] {
        pumpAll();
        return Has(hostReceived, MessageId::ConnectionLost);
    }));
    EXPECT_EQ(Find(hostReceived, MessageId::ConnectionLost)->guid, first);
    EXPECT_EQ(host.GetConnectionCount(), 0u);
    EXPECT_FALSE(host.GetSystemAddressFromGuid(first).IsAssigned());
    ASSERT_TRUE(WaitUntil([&] {
        pumpAll();
        return raw.disconnected;
    }));
    std::size_t greetings = 0;
    for (const Received& message : hostReceived)
        greetings += message.Id() == MessageId::NewIncomingConnection ? 1 : 0;
    EXPECT_EQ(greetings, 1u) << "the second GUID is not let in";
}

} // namespace
} // namespace Kestrum::Net
