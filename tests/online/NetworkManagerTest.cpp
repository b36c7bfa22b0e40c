/*
 * Tests the network manager from its settings and admission rule up to real joins over loopback.
 * The handlers given to the managers are plain functions that write to globals, and the
 * TwoManagers fixture clears these before each test. It runs a host and a client on one thread:
 * nothing arrives unless both are updated, so the tests send or join first and then pump frames
 * until the expected effect shows. The TwoProcesses tests fork a child, whose exit code tells how
 * its join ended.
 */
#include "core/events/GameEventManager.h"
#include "core/settings/IniFile.h"
#include "engine/PCSession.h"
#include "online/NetworkManager.h"
#include "online/VOIP.h"
#include "platform/net/Peer.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// The first three are answers the managers ask for through their callbacks; a test sets them to
// steer a join. The lists record what the handlers were told.
std::uint32_t g_occupiedSlots = 0;
std::uint32_t g_waitingToJoin = 0;
bool g_quickmatchAdmits = true;
std::vector<std::string> g_events;
std::vector<NetworkSearchResult> g_searchResults;
std::vector<std::uint16_t> g_replicatedSets;
std::vector<std::string> g_lostHost;
// When set, the replication handler disconnects this manager from inside that manager's own
// Update.
NetworkManager* g_disconnectOnReplication = nullptr;

std::uint32_t OccupiedSlots() { return g_occupiedSlots; }
std::uint32_t WaitingToJoin() { return g_waitingToJoin; }
bool QuickmatchAdmits(std::uint32_t) { return g_quickmatchAdmits; }
void OnConnectionAttemptFailed() { g_events.push_back("ConnectionAttemptFailed"); }
void OnServerFull() { g_events.push_back("ServerFull"); }
void OnQuickmatchFailed() { g_events.push_back("QuickmatchConnectionAttemptFailed"); }
void OnSessionFull() { g_events.push_back("Online.ClientCannotConnectSessionIsFull"); }
void OnTick(float) { g_events.push_back("Replication::Tick"); }
void OnSearchResult(NetworkSearchResult result) { g_searchResults.push_back(result); }
void OnReplication(std::uint16_t set, Net::BitStream* stream)
{
    // Stores set plus payload, so one number proves that both were read: set 10 with value 5 gives
    // 15. A message without a full 32-bit payload is not recorded.
    std::uint32_t value = 0;
    if (stream->Read(value))
        g_replicatedSets.push_back(static_cast<std::uint16_t>(set + value));
    if (g_disconnectOnReplication)
        g_disconnectOnReplication->Disconnect();
}
void OnLostHost(const String& address, bool becomeHost, std::uint32_t others)
{
    // Gives one text to compare, such as the address followed by " host 0": become the host, with
    // no others.
    g_lostHost.push_back(std::string(address.CStr()) + (becomeHost ? " host " : " join ") + std::to_string(others));
}

// Parses the text as an ini file in memory, so no file is needed, and returns what LoadSettings
// reports.
bool LoadSettingsText(NetworkManager& network, const std::string& text)
{
    IniFile file;
    file.ParseText(String(text.c_str()), String("online.ini"), false);
    return network.LoadSettings(file);
}

TEST(NetworkManagerSettings, TheOnlineSectionIsReadInItsOrder)
{
    struct Case {
        const char* text;
        bool loaded;
        std::uint32_t timeout;
        std::uint16_t port;
        std::uint32_t attempts;
        const char* staticAddress;
    };
    // The second case shows the defaults, and that the port is added to the address. The third
    // fails partway: Timeout=100 is kept, but the attempts stay at 3, not 9. Without an [Online]
    // section the load fails and the defaults stand.
    const Case cases[] = {
        {"[Online]\nTimeout=5000\nPort=61000\nMaxClients=3\nMaxConnectionAttempts=5\n"
         "StaticServerIPAddress=10.0.0.1\n",
         true, 5000, 61000, 5, "10.0.0.1:61000"},
        {"[Online]\nStaticServerIPAddress=192.168.1.2\n", true, 3000, 60001, 3, "192.168.1.2:60001"},
        {"[Online]\nTimeout=100\nRakNetThreadSleepTimer=-1\nMaxConnectionAttempts=9\n", false, 100, 60001, 3, ""},
        {"[Other]\nTimeout=100\n", false, 3000, 60001, 3, ""},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so that unread keys show their defaults and not values of
        // the case before.
        NetworkManager network;
        EXPECT_EQ(LoadSettingsText(network, c.text), c.loaded) << c.text;
        EXPECT_EQ(network.GetTimeout(), c.timeout) << c.text;
        EXPECT_EQ(network.GetPort(), c.port) << c.text;
        EXPECT_EQ(network.GetMaxConnectionAttempts(), c.attempts) << c.text;
        EXPECT_STREQ(network.GetStaticServerAddress().CStr(), c.staticAddress) << c.text;
    }
}

TEST(NetworkManagerAdmission, PlayerCountsOutsideOneToFourAreRefusedBeforeTheSum)
{
    struct Case {
        std::uint32_t joining;
        std::uint32_t occupied;
        bool admitted;
    };
    // There are four slots, so 1 + 3 fits and 2 + 3 does not. The last two pairs both wrap to 0 in
    // 32 bits and would pass a check of the sum alone, which is why the joining count is checked
    // first.
    const Case cases[] = {
        {1, 0, true}, {4, 0, true}, {1, 3, true}, {2, 3, false}, {1, 4, false},
        {0, 0, false}, {5, 0, false}, {0xFFFFFFFF, 1, false}, {0xFFFFFFFE, 2, false},
    };
    NetworkManager network;
    network.SetOccupiedPlayerSlotCounter(&OccupiedSlots);
    for (const Case& c : cases) {
        g_occupiedSlots = c.occupied;
        EXPECT_EQ(network.AdmitPlayers(c.joining), c.admitted) << c.joining << " + " << c.occupied;
    }
    // The counter is global, so it is put back for other tests.
    g_occupiedSlots = 0;
}

TEST(VoicePlugin, IsInertAndItsRingIsBounded)
{
    VOIP voice;
    EXPECT_FALSE(voice.Start(Net::NetworkGuid{5}));
    EXPECT_FALSE(voice.IsStarted());
    EXPECT_EQ(voice.GetVoiceLevel(0), 0.0f);
    EXPECT_EQ(voice.GetVoiceLevel(16), 0.0f);
    // Closing and stopping must be accepted although the voice never started.
    voice.OnClosedConnection(Net::NetworkGuid{5});
    voice.Stop();

    VoicePacket packet;
    packet.bytes[0] = 1;
    // Room for three packets, two of them filled from packet at once. Pushing 2 gives 1, 1, 2;
    // pushing 3 drops a 1 and gives 1, 2, 3; pushing 4 leaves 2, 3, 4.
    VoicePacketRing ring(3, 2, &packet);
    EXPECT_EQ(ring.GetCount(), 2u);
    for (std::uint8_t i = 2; i <= 4; ++i) {
        packet.bytes[0] = i;
        ring.Push(packet);
    }
    EXPECT_EQ(ring.GetCount(), 3u);
    std::vector<int> popped;
    while (ring.Pop(packet))
        popped.push_back(packet.bytes[0]);
    EXPECT_EQ(popped, (std::vector<int>{2, 3, 4})) << "the oldest are dropped";
}

// A host and a client manager in this process, on 127.0.0.1 and a system-chosen port.
class TwoManagers : public testing::Test {
protected:
    // The order matters: the event manager comes first, then both managers are initialized, and
    // only then are callbacks hooked to events that the managers hold or that FindEvent must
    // already know.
    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        g_events.clear();
        g_searchResults.clear();
        g_replicatedSets.clear();
        g_lostHost.clear();
        g_occupiedSlots = 0;
        g_waitingToJoin = 0;
        g_quickmatchAdmits = true;
        g_disconnectOnReplication = nullptr;
        for (NetworkManager* network : {&host, &client}) {
            ASSERT_TRUE(network->Initialize());
            // The search address keeps LAN searches on loopback, and the short pause between
            // attempts keeps failing joins brief.
            LoadSettingsText(*network, "[Online]\nMaxClients=3\nMillisecondsBetweenConnectionAttempts=100\n"
                                       "SearchAddress=127.0.0.1\n");
            // The system chooses the port, so tests running side by side do not collide.
            // GetListeningPort gives the real one once the server runs.
            network->SetPort(0);
            network->SetOccupiedPlayerSlotCounter(&OccupiedSlots);
            network->SetLocalUsersWaitingToJoinCounter(&WaitingToJoin);
            network->SetLostConnectionToHostHandler(&OnLostHost);
        }
        GameEventManager& events = *GameEventManager::GetInstance();
        // The events are looked up on the host only. Both managers share the process-wide event
        // manager, so what the client raises lands in the same list.
        ASSERT_TRUE(events.AddFunctionCallback(host.GetConnectionAttemptFailedEvent(), &OnConnectionAttemptFailed));
        ASSERT_TRUE(events.AddFunctionCallback(host.GetServerFullEvent(), &OnServerFull));
        ASSERT_TRUE(events.AddFunctionCallback(host.GetQuickmatchConnectionAttemptFailedEvent(), &OnQuickmatchFailed));
        // The game application registers this one.
        ASSERT_TRUE(events.AddFunctionCallback(events.RegisterEvent(String(NetworkManager::SessionIsFullEventName)),
                                               &OnSessionFull));
        ASSERT_TRUE(events.AddFunctionCallback(events.FindEvent(String(NetworkManager::ReplicationTickEventName)),
                                               &OnTick));
        ASSERT_TRUE(events.AddFunctionCallback(host.GetGameSearchResultEvent(), &OnSearchResult));
        ASSERT_TRUE(events.AddFunctionCallback(
            events.FindEvent(String(NetworkManager::ReceiveFromServerEventName)), &OnReplication));
    }

    // The managers are members and are destroyed after this, when the event manager is already
    // gone, so both go offline while it still exists.
    void TearDown() override
    {
        client.Disconnect();
        host.Disconnect();
        GameEventManager::Destroy();
    }

    // One frame for both sides. The short sleep gives packets time to cross before the next frame.
    void UpdateBoth()
    {
        host.Update(0.016f);
        client.Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The condition runs the frames itself, since neither side makes progress without Update.
    // Returns false if the bounded wait runs out.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return WaitUntil([&] {
            UpdateBoth();
            return done();
        });
    }

    bool HasEvent(const std::string& name) const
    {
        return std::find(g_events.begin(), g_events.end(), name) != g_events.end();
    }

    // Valid only after the host's server has started, as the port is not known before.
    std::string HostAddress() const { return "127.0.0.1|" + std::to_string(host.GetListeningPort()); }

    // Only begins the join. The outcome shows in later frames, so callers pump with UpdateUntil.
    void Join(bool quickmatch = false)
    {
        client.Connect(String(HostAddress().c_str()), quickmatch);
    }

    void ConnectClient()
    {
        ASSERT_TRUE(host.StartServer());
        Join();
        // The two sides learn of the connection in different frames, so both counts are awaited.
        ASSERT_TRUE(UpdateUntil([&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; }));
    }

    NetworkManager host;
    NetworkManager client;
};

TEST_F(TwoManagers, AClientJoinsAndTheHostSeesItLeave)
{
    ASSERT_TRUE(host.StartServer());
    EXPECT_TRUE(host.StartServer()) << "hosting already";
    EXPECT_NE(host.GetListeningPort(), 0);
    // Frames with no client attached must not raise the replication tick.
    for (int i = 0; i < 3; ++i)
        UpdateBoth();
    EXPECT_FALSE(HasEvent("Replication::Tick")) << "a host without connections";

    Join();
    ASSERT_TRUE(UpdateUntil([&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; }));
    EXPECT_EQ(client.GetNetworkMode(), NetworkMode::Client);
    EXPECT_FALSE(client.IsServer());
    EXPECT_EQ(client.GetConnections()[0], host.GetLocalGUID());
    EXPECT_EQ(host.GetConnections()[0], client.GetLocalGUID());
    EXPECT_EQ(client.GetRecipientAddress(client.GetLocalGUID()).ToString(false), "127.0.0.1");
    EXPECT_GE(client.GetPing(host.GetLocalGUID()), 0);
    // An unknown peer has a ping of -1, so 0 remains a real value.
    EXPECT_EQ(client.GetPing(Net::UnassignedNetworkGuid), -1);
    EXPECT_TRUE(g_events.empty() || !HasEvent("ConnectionAttemptFailed"));
    // Cleared so that exactly one frame is counted. If the client ticked as well, the count would
    // be 2.
    g_events.clear();
    UpdateBoth();
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "Replication::Tick"), 1) << "only the host ticks";

    client.Disconnect();
    ASSERT_TRUE(UpdateUntil([&] { return host.GetConnectionCount() == 0; }));
    // Losing its last client does not end the hosting.
    EXPECT_EQ(host.GetNetworkMode(), NetworkMode::Host);
}

TEST_F(TwoManagers, AClientThatLosesItsHostIsToldToHostAtItsOwnAddress)
{
    ConnectClient();
    // Read while the connection still stands, to compare with the address the lost-host handler
    // reports later.
    const std::string clientAddress = client.GetRecipientAddress(client.GetLocalGUID()).ToString();
    host.Disconnect();
    ASSERT_TRUE(UpdateUntil([&] { return !g_lostHost.empty(); }));
    EXPECT_EQ(g_lostHost, std::vector<std::string>{clientAddress + " host 0"});
    EXPECT_EQ(client.GetConnectionCount(), 0u);
}

TEST_F(TwoManagers, RefusedJoinsRaiseTheirEvents)
{
    struct Case {
        std::uint32_t occupied;
        std::uint32_t waiting;
        bool quickmatch;
        bool quickmatchAdmits;
        const char* event;
    };
    // 3 + 2 exceeds the four slots, while 1 + 0xFFFFFFFF wraps to 0 and must be refused all the
    // same. The quick match is turned down by the callback although every slot is free. 3 + 1
    // fills the last slot and is let in.
    const Case cases[] = {
        {4, 0, false, true, "ServerFull"},
        {3, 2, false, true, "ServerFull"},
        {1, 0xFFFFFFFF, false, true, "ServerFull"},
        {0, 0, true, false, "QuickmatchConnectionAttemptFailed"},
        {3, 1, false, true, nullptr},
    };
    ASSERT_TRUE(host.StartServer());
    host.SetQuickmatchAdmissionCallback(&QuickmatchAdmits);
    for (const Case& c : cases) {
        g_events.clear();
        g_occupiedSlots = c.occupied;
        g_waitingToJoin = c.waiting;
        g_quickmatchAdmits = c.quickmatchAdmits;
        Join(c.quickmatch);
        // A null event marks the case that must connect.
        if (c.event == nullptr) {
            ASSERT_TRUE(UpdateUntil([&] { return client.GetConnectionCount() == 1; }));
            EXPECT_FALSE(HasEvent("ServerFull"));
        } else {
            ASSERT_TRUE(UpdateUntil([&] { return HasEvent(c.event); })) << c.event;
            EXPECT_EQ(client.GetConnectionCount(), 0u);
        }
        // The client now hosts a game of its own, which the Disconnect below ends before the next
        // case.
        if (c.quickmatch) {
            EXPECT_EQ(client.GetNetworkMode(), NetworkMode::Host) << "a failed quick match hosts";
            EXPECT_NE(client.GetListeningPort(), 0);
        }
        client.Disconnect();
        // The host must have seen the client go, or the old connection would count in the next
        // case.
        ASSERT_TRUE(UpdateUntil([&] { return host.GetConnectionCount() == 0; }));
    }
}

TEST_F(TwoManagers, AHostWithoutRoomAnswersSessionIsFull)
{
    ASSERT_TRUE(host.StartServer());
    // No slots are occupied, so the refusal comes from the closing alone. It is reported as a full
    // session, not as "ServerFull".
    host.CloseToNewConnections();
    Join();
    ASSERT_TRUE(UpdateUntil([&] { return HasEvent("Online.ClientCannotConnectSessionIsFull"); }));
}

TEST_F(TwoManagers, BadAddressesAndSilentHostsFailTheJoin)
{
    // Port 0, a port above 65535, a port that is no number and an empty port.
    for (const char* address : {"127.0.0.1|0", "127.0.0.1|70000", "127.0.0.1:port", "127.0.0.1|"}) {
        g_events.clear();
        client.Connect(String(address));
        EXPECT_NE(client.GetNetworkMode(), NetworkMode::Client) << address << ": no attempt is made";
        UpdateBoth();
        // Comparing the whole list also proves that the failure is raised once and that nothing
        // else is.
        EXPECT_EQ(g_events, std::vector<std::string>{"ConnectionAttemptFailed"}) << address;
    }
    // A port nobody listens on: the attempts run out.
    Net::Peer silent;
    // Binding a system-chosen port and closing it again yields a port number on which nothing
    // answers.
    ASSERT_EQ(silent.Startup(1, 0), Net::StartupResult::Started);
    const std::string deadAddress = "127.0.0.1:" + std::to_string(silent.GetBoundPort());
    silent.Shutdown(0);
    g_events.clear();
    // A single attempt keeps the wait short.
    client.ConnectWithAttempts(String(deadAddress.c_str()), 1, false);
    EXPECT_EQ(client.GetNetworkMode(), NetworkMode::Client);
    ASSERT_TRUE(UpdateUntil([&] { return HasEvent("ConnectionAttemptFailed"); }));
    // Unlike a bad address, a join that ran out of attempts leaves the manager in client mode
    // without a connection.
    EXPECT_EQ(client.GetNetworkMode(), NetworkMode::Client);
    EXPECT_EQ(client.GetConnectionCount(), 0u);
}

TEST_F(TwoManagers, ReplicationStreamsTimestampsAndShortHeaders)
{
    ConnectClient();
    // The bytes are sent raw, so a test can build headers that are cut short. A receipt of 0 would
    // mean that the message was not accepted for sending.
    const auto send = [&](NetworkManager& from, NetworkManager& to, const std::vector<std::uint8_t>& bytes) {
        Net::BitStream stream;
        stream.WriteBytes(bytes.data(), bytes.size());
        EXPECT_NE(from.Send(stream, to.GetLocalGUID(), Net::HighPriority, Net::ReliableOrdered, 0), 0u);
    };
    // Replication runs from the host to its clients only.
    send(client, host, {131, 30, 0, 1, 0, 0, 0});
    // A timestamp with nothing behind it, then one that is itself cut off. Neither may change the
    // last timestamp.
    send(host, client, {27, 1, 2, 3, 4});
    send(host, client, {27, 1, 2});
    // Low bytes come first: the timestamp is 0x12345678, then follow set 10 and value 5, recorded
    // as 15. The next message has no timestamp and gives 20 + 1 = 21.
    send(host, client, {27, 0x78, 0x56, 0x34, 0x12, 131, 10, 0, 5, 0, 0, 0});
    send(host, client, {131, 20, 0, 1, 0, 0, 0});
    ASSERT_TRUE(UpdateUntil([&] { return g_replicatedSets.size() == 2 && host.GetRefusedReplicationCount() == 1; }));
    EXPECT_EQ(g_replicatedSets, (std::vector<std::uint16_t>{15, 21}));
    EXPECT_EQ(client.GetLastTimestamp(), 0x12345678u) << "the short headers were ignored";
}

TEST_F(TwoManagers, APacketWhoseHandlingDisconnectsEndsTheDrain)
{
    ConnectClient();
    for (std::uint8_t i = 0; i < 3; ++i) {
        Net::BitStream stream;
        stream.Write(std::uint8_t(131));
        stream.Write(std::uint16_t(1));
        stream.Write(std::uint32_t(i));
        // No client is named; the one connected client receives all three messages.
        host.Send(stream, Net::UnassignedNetworkGuid, Net::HighPriority, Net::ReliableOrdered, 0);
    }
    // No frame has run since the sends, so the hook is in place before the first message is
    // handled.
    g_disconnectOnReplication = &client;
    ASSERT_TRUE(UpdateUntil([&] { return !g_replicatedSets.empty(); }));
    // The messages behind the first must not be handled once the handler has closed the
    // connection.
    EXPECT_EQ(g_replicatedSets.size(), 1u);
    EXPECT_EQ(client.GetNetworkMode(), NetworkMode::Offline);
    g_disconnectOnReplication = nullptr;
}

// Keeps the receipt numbers and not just a count, so a test can tell which send was answered.
class CountingListener : public ReceiptListener {
public:
    void OnReceiptAcknowledged(std::uint32_t receipt) override { acknowledged.push_back(receipt); }
    void OnReceiptLost(std::uint32_t receipt) override { lost.push_back(receipt); }
    std::vector<std::uint32_t> acknowledged;
    std::vector<std::uint32_t> lost;
};

TEST_F(TwoManagers, ReceiptsReachTheirListenersAndBacklogsCongest)
{
    ConnectClient();
    CountingListener listener;
    Net::BitStream stream;
    stream.Write(std::uint8_t(200));
    const std::uint32_t receipt =
        client.Send(stream, host.GetLocalGUID(), Net::ImmediatePriority, Net::Reliable, 0);
    // The number is known only once Send returns. No frame runs in between, so the listener is in
    // place before the acknowledgement is handled.
    client.AddReceiptListener(receipt, &listener);
    ASSERT_TRUE(UpdateUntil([&] { return !listener.acknowledged.empty(); }));
    EXPECT_EQ(listener.acknowledged, std::vector<std::uint32_t>{receipt});
    // An acknowledged receipt stays registered until it is removed, and a second removal reports
    // false. The listener is a local, so it must not stay behind.
    EXPECT_TRUE(client.RemoveReceiptListener(receipt));
    EXPECT_FALSE(client.RemoveReceiptListener(receipt));

    // A loss of 1.5 and a maximum of 20 below the minimum of 50 are both refused, so the values
    // stay at 0.
    client.SetSimulatedPacketLoss(1.5f);
    client.SetSimulatedPing(50, 20);
    EXPECT_EQ(client.GetSimulatedPacketLoss(), 0.0f);
    EXPECT_EQ(client.GetSimulatedLatencyMaximum(), 0);
    // With two seconds of delay the 5000 bytes sent below cannot be delivered within the one frame
    // that follows, so the backlog is still there when congestion is checked.
    client.SetSimulatedPing(2000, 2000);
    EXPECT_FALSE(client.IsCongested());
    std::vector<std::uint8_t> bulk(5000, 7);
    Net::BitStream large;
    large.WriteBytes(bulk.data(), bulk.size());
    client.Send(large, host.GetLocalGUID(), Net::LowPriority, Net::ReliableOrdered, 0);
    client.Update(0.016f);
    EXPECT_TRUE(client.IsCongested());
}

// A machine that writes the peer's own ids (connection outcomes, receipts, a LAN search reply, the refusals) into
// its messages, with a timestamp before them or not, changes nothing on the other side: the connections stay, no
// outcome event fires, no receipt listener and no search hears of them, and neither side leaves its mode. The
// peers count what they dropped.
TEST_F(TwoManagers, ForgedLayerMessagesChangeNothingOnEitherSide)
{
    ConnectClient();
    g_events.clear();
    // A number far beyond the receipts of this test's own sends.
    constexpr std::uint32_t Receipt = 0x7FFF0007;
    CountingListener listener;
    // Registered on both sides, so a forged receipt that got through would reach it.
    for (NetworkManager* network : {&host, &client})
        network->AddReceiptListener(Receipt, &listener);
    std::vector<Net::BitStream> forged(16);
    const std::uint8_t ids[] = {14, 15, 16, 17, 18, 19, 20, 21, 22, 129, 130};
    std::size_t count = 0;
    for (const std::uint8_t id : ids) {
        forged[count].Write(id);
        // Each id is followed by the listener's receipt number, so a message taken for a real
        // outcome would be noticed.
        forged[count++].Write(Receipt);
    }
    for (const std::uint8_t id : {std::uint8_t(22), std::uint8_t(129), std::uint8_t(17)}) {
        forged[count].Write(Net::MessageId::Timestamp);
        forged[count].Write(std::uint32_t(0x01020304));
        forged[count++].Write(id);
    }
    Net::BitStream& reply = forged[count++];
    reply.Write(Net::MessageId::UnconnectedPong);
    // Carries the right build number, so it is not the build check that turns this reply away.
    for (const std::uint32_t value : {0u, 0u, 1u, NetworkManager::BuildNumber, 2u, 13u, 1u})
        reply.Write(value);
    reply.WriteString(std::string("Forged"));
    // Fifteen messages are left: 11 plain ids, 3 behind a timestamp and the search reply.
    forged.resize(count);

    // Behind them on the same channel: a replication message each way, which the host refuses and the client
    // takes.
    const std::uint32_t refused = host.GetRefusedReplicationCount();
    for (NetworkManager* from : {&client, &host}) {
        NetworkManager& to = from == &client ? host : client;
        for (const Net::BitStream& message : forged)
            ASSERT_NE(from->Send(message, to.GetLocalGUID(), Net::HighPriority, Net::ReliableOrdered, 0), 0u);
        Net::BitStream marker;
        marker.Write(Net::MessageId::Replication);
        marker.Write(std::uint16_t(500));
        marker.Write(std::uint32_t(1));
        ASSERT_NE(from->Send(marker, to.GetLocalGUID(), Net::HighPriority, Net::ReliableOrdered, 0), 0u);
    }
    // The marker travels last on the ordered channel, so once it shows on both sides every forged
    // message before it has been handled. Without that, the checks for absence could pass just by
    // being early. The client records its marker as 500 + 1 = 501.
    ASSERT_TRUE(UpdateUntil([&] {
        return host.GetRefusedReplicationCount() == refused + 1 &&
               std::find(g_replicatedSets.begin(), g_replicatedSets.end(), 501) != g_replicatedSets.end();
    }));
    // A few more frames, for events raised later than the message that caused them.
    for (int frame = 0; frame < 3; ++frame)
        UpdateBoth();

    EXPECT_EQ(host.GetDroppedReservedMessageCount(), forged.size());
    EXPECT_EQ(client.GetDroppedReservedMessageCount(), forged.size());
    EXPECT_EQ(host.GetNetworkMode(), NetworkMode::Host);
    EXPECT_EQ(client.GetNetworkMode(), NetworkMode::Client);
    ASSERT_EQ(host.GetConnectionCount(), 1u);
    ASSERT_EQ(client.GetConnectionCount(), 1u);
    EXPECT_EQ(host.GetConnections()[0], client.GetLocalGUID());
    EXPECT_EQ(client.GetConnections()[0], host.GetLocalGUID());
    for (const char* const event : {"ConnectionAttemptFailed", "ServerFull", "QuickmatchConnectionAttemptFailed",
                                    "Online.ClientCannotConnectSessionIsFull"})
        EXPECT_FALSE(HasEvent(event)) << event;
    EXPECT_TRUE(listener.acknowledged.empty());
    EXPECT_TRUE(listener.lost.empty());
    EXPECT_TRUE(g_searchResults.empty());
    EXPECT_TRUE(g_lostHost.empty());
    // The timestamp in front of a dropped message is not taken either.
    EXPECT_EQ(client.GetLastTimestamp(), 0u);
}

TEST_F(TwoManagers, ALanSearchFindsAHostByItsReply)
{
    host.SetSearchName(String("Corvane host"));
    host.SetDifficulty(2);
    g_occupiedSlots = 1;
    ASSERT_TRUE(host.StartServer());
    // The search goes to the client's own port setting, so that must be the port the host really
    // got.
    client.SetPort(host.GetListeningPort());
    PCSession session(&client);
    session.Initialize();
    session.FindSessions(SessionCallback());
    // Waits for both paths of a result: the event handler above and the session's own list.
    ASSERT_TRUE(UpdateUntil([&] { return !g_searchResults.empty() && session.GetFoundGameCount() == 1; }));
    const NetworkSearchResult& found = g_searchResults.front();
    EXPECT_STREQ(found.host.CStr(), "127.0.0.1");
    EXPECT_EQ(found.port, host.GetListeningPort());
    EXPECT_STREQ(found.name.CStr(), "Corvane host");
    // The first value is the number of occupied slots and the third the difficulty, both set at
    // the start of the test.
    EXPECT_EQ(found.values[0], 1u);
    EXPECT_EQ(found.values[1], 13u);
    EXPECT_EQ(found.values[2], 2u);
    // The session works on the client, which outlives it, so it is shut down before it goes out of
    // scope.
    session.Shutdown();
}

TEST_F(TwoManagers, SearchRepliesOfOtherProgramsAreIgnored)
{
    // Each reply has one fault. The third value is the build, right here but 90537 in otherBuild;
    // this one fails by its name of 256 characters, and cut ends before the last value and the
    // name.
    Net::BitStream longName;
    for (const std::uint32_t value : {0u, 1u, 90538u, 0u, 13u, 0u})
        longName.Write(value);
    longName.WriteString(std::string(256, 'n'));
    Net::BitStream otherBuild;
    for (const std::uint32_t value : {0u, 1u, 90537u, 0u, 13u, 0u})
        otherBuild.Write(value);
    otherBuild.WriteString(std::string("x"));
    Net::BitStream cut;
    for (const std::uint32_t value : {0u, 1u, 90538u, 0u, 13u})
        cut.Write(value);
    const Net::BitStream empty;
    const Net::BitStream* const replies[] = {&empty, &otherBuild, &cut, &longName};
    for (const Net::BitStream* reply : replies) {
        Net::Peer other;
        ASSERT_EQ(other.Startup(1, 0), Net::StartupResult::Started);
        // A bare peer, not a manager, plays the other program and answers the search with these
        // bytes.
        other.SetOfflinePingResponse(reply->GetData(), reply->GetNumberOfBytesUsed());
        client.SetPort(other.GetBoundPort());
        client.SearchLAN();
        // The reply has arrived once the other peer has answered and the client has drained it.
        for (int i = 0; i < 50; ++i) {
            // An absence cannot be waited for, so a fixed number of frames gives the reply time to
            // arrive. The peer must be polled as well.
            other.Receive();
            UpdateBoth();
        }
        EXPECT_TRUE(g_searchResults.empty()) << reply->GetNumberOfBytesUsed();
    }
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// Runs a client manager in a child process: it joins the address, reports how the join ended in its exit
// code (0 connected, 1 refused, 2 no answer in time) and leaves.
pid_t StartClientProcess(const std::string& address, std::uint32_t buildNumber)
{
    // Buffered output would be copied into the child and could appear twice.
    std::fflush(stdout);
    const pid_t child = fork();
    // The parent gets the child's id, or -1 if the fork failed, which callers must check.
    if (child != 0)
        return child;
    int code = 2;
    // Replaces whatever event manager the child inherited, so no callback of the parent's tests
    // runs here.
    GameEventManager::Destroy();
    GameEventManager::Create();
    {
        NetworkManager client;
        client.Initialize();
        // The callbacks are plain function pointers, so the lambdas cannot capture; statics are
        // visible to them without it.
        static bool refused = false;
        static bool told = false;
        GameEventManager& events = *GameEventManager::GetInstance();
        events.AddFunctionCallback(client.GetConnectionAttemptFailedEvent(), +[] { refused = true; });
        events.AddFunctionCallback(events.FindEvent(String(NetworkManager::ReceiveFromServerEventName)),
                                   +[](std::uint16_t set, Net::BitStream*) { told = told || set == 77; });
        Net::BuildVersion version = client.GetPeer()->GetBuildVersion();
        // Must be set before Connect, as the host judges the join by it. The caller passes the
        // real build number to be let in, or another one to be refused.
        version.values[2] = buildNumber;
        client.GetPeer()->SetBuildVersion(version);
        client.Connect(String(address.c_str()));
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::BoundedWait;
        while (std::chrono::steady_clock::now() < deadline) {
            client.Update(0.016f);
            // Connected: it stays until the host's stream arrives.
            if (client.GetConnectionCount() == 1 && told) {
                code = 0;
                break;
            }
            if (refused) {
                code = 1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Leaves in an orderly way and ends the manager's life before _exit, which runs no
        // destructors.
        client.Disconnect();
    }
    // Skips the exit handlers and static destructors, which belong to the test program in the
    // parent.
    _exit(code);
}

int WaitForExit(pid_t child)
{
    int status = 0;
    // Five seconds longer than the child's own limit, so a child that gives up can still report
    // code 2 before it is killed.
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::BoundedWait + std::chrono::seconds(5);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Collects the killed child so that it does not stay behind as a zombie.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal gives -1, which is none of its own exit codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TwoProcesses, AClientJoinsOverLoopbackAndTheHostSeesItLeave)
{
    NetworkManager host;
    ASSERT_TRUE(host.Initialize());
    host.SetPort(0);
    ASSERT_TRUE(host.StartServer());
    const std::string address = "127.0.0.1|" + std::to_string(host.GetListeningPort());
    const pid_t child = StartClientProcess(address, NetworkManager::BuildNumber);
    ASSERT_GT(child, 0);
    bool joined = false;
    const bool left = WaitUntil([&] {
        host.Update(0.016f);
        // Sends once, at the first connection. The child stays until set 77 arrives, so the host
        // cannot miss the short visit.
        if (!joined && host.GetConnectionCount() == 1) {
            joined = true;
            Net::BitStream stream;
            stream.Write(Net::MessageId::Replication);
            stream.Write(std::uint16_t(77));
            EXPECT_NE(host.Send(stream, Net::UnassignedNetworkGuid, Net::HighPriority, Net::ReliableOrdered, 0), 0u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The count is 0 before the join too, so joined is needed to tell leaving from not having
        // come yet.
        return joined && host.GetConnectionCount() == 0;
    });
    EXPECT_EQ(WaitForExit(child), 0);
    EXPECT_TRUE(joined);
    EXPECT_TRUE(left);
}

TEST(TwoProcesses, AClientOfAnotherBuildIsRefused)
{
    NetworkManager host;
    ASSERT_TRUE(host.Initialize());
    host.SetPort(0);
    ASSERT_TRUE(host.StartServer());
    const std::string address = "127.0.0.1:" + std::to_string(host.GetListeningPort());
    const pid_t child = StartClientProcess(address, NetworkManager::BuildNumber + 1);
    ASSERT_GT(child, 0);
    int code = -2;
    ASSERT_TRUE(WaitUntil([&] {
        host.Update(0.016f);
        // Checked in every frame, so a client that was counted even briefly before its refusal
        // would fail the test.
        EXPECT_EQ(host.GetConnectionCount(), 0u);
        int status = 0;
        // The child is collected inside the loop because the host must keep updating to answer it;
        // WaitForExit would stop the updates.
        if (waitpid(child, &status, WNOHANG) == child) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }));
    EXPECT_EQ(code, 1) << "the client is told it was refused";
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

TEST(TwoProcesses, AClientThatCannotStartFailsTheJoinAloud)
{
    std::fflush(stdout);
    // A child process is used because the descriptor limit set below applies to the whole process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        GameEventManager::Destroy();
        GameEventManager::Create();
        int code = 3;
        {
            NetworkManager client;
            client.Initialize();
            static int failures = 0;
            GameEventManager::GetInstance()->AddFunctionCallback(client.GetConnectionAttemptFailedEvent(),
                                                                 +[] { ++failures; });
            // No descriptor is left for the client's socket.
            const int lowestFree = dup(0);
            close(lowestFree);
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(lowestFree);
            setrlimit(RLIMIT_NOFILE, &limit);
            client.Connect(String("127.0.0.1|5000"));
            // Read straight after Connect, before a frame runs: the failed start must show at
            // once.
            const bool offline = client.GetNetworkMode() == NetworkMode::Offline;
            client.Update(0.016f);
            // A silent failure, a repeated one or a mode other than offline all give 1.
            code = offline && failures == 1 ? 0 : 1;
        }
        _exit(code);
    }
    EXPECT_EQ(WaitForExit(child), 0) << "\"ConnectionAttemptFailed\" once, and still offline";
}

} // namespace
} // namespace Kestrum::Test
