/*
 * Runs two complete machines in one process, each with a network manager, a session, profiles and
 * game information, and checks that the host's decisions about players, levels, kicks and build
 * versions show up alike on both. SetUp wires these parts together and connects them, and
 * UpdateUntil then drives every part round by round until a condition holds. Sessions read a
 * shared fake clock that moves 1.5 s per round, and event callbacks count kicks and joins in
 * globals that SetUp clears. A separate wire test covers the encoding of a single player record
 * without a network.
 */
#include "core/events/GameEventManager.h"
#include "engine/PCProfiles.h"
#include "engine/PCSession.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "online/RPCArguments.h"
#include "platform/net/RPC3.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

// Milliseconds: a round of UpdateUntil adds 1500 for its 1.5 s.
double g_sessionClock = 0.0;
double SessionTestClock() { return g_sessionClock; }

// Names and ids of their own for each machine's four users.
class MachineProfiles final : public PCProfiles {
public:
    // The machine name goes into the names and picks the id range, so a record that ends up on the
    // wrong machine or under the wrong user can be recognised.
    MachineProfiles(SessionInterface* session, std::string machine) : PCProfiles(session), m_machine(std::move(machine)) {}
    bool GetUserName(String& name, std::uint32_t user) override
    {
        name = String((m_machine + "-local-" + std::to_string(user)).c_str());
        return true;
    }
    bool GetDisplayName(String& name, std::uint32_t user) override
    {
        name = String((m_machine + "-" + std::to_string(user)).c_str());
        return true;
    }
    bool GetUserId(std::uint64_t& id, std::uint32_t user) override
    {
        // Host users get 100 to 103 and client users 200 to 203, so no id occurs twice in a merged
        // table.
        id = (m_machine == "host" ? 100 : 200) + user;
        return true;
    }

private:
    std::string m_machine;
};

// Two free records count as equal whatever is left in their other fields, since only a record in
// use has meaningful contents. Otherwise the compared fields must match one by one.
bool SameRecord(const GlobalUserData& a, const GlobalUserData& b)
{
    if (!a.IsInUse() && !b.IsInUse())
        return true;
    return a.playerSlot == b.playerSlot && std::strcmp(a.localName, b.localName) == 0 &&
           std::strcmp(a.onlineName, b.onlineName) == 0 && a.localUser == b.localUser &&
           a.machineGuid == b.machineGuid && a.flags == b.flags &&
           std::memcmp(a.sessionInfo.hostAddress, b.sessionInfo.hostAddress, sizeof(a.sessionInfo.hostAddress)) == 0 &&
           a.sessionInfo.hostAddressValid == b.sessionInfo.hostAddressValid && a.platformUserId == b.platformUserId &&
           a.level == b.level;
}

// Writes a filled record and a free one, checks their exact size in bits and reads both back.
TEST(SessionPlayerWire, ARecordRoundTripsAtItsWidthAndAFreeOneIsOneZeroBit)
{
    GlobalUserData record;
    record.playerSlot = 2;
    // A name of 80 letters is cut to 63, which leaves room for the terminating zero in its 64
    // bytes.
    GlobalUserData::CopyName(record.localName, std::string(80, 'L').c_str());
    GlobalUserData::CopyName(record.onlineName, "Online");
    record.localUser = 1;
    record.machineGuid = Net::NetworkGuid{0x0102030405060708};
    record.flags = 0x81;
    record.sessionInfo.Set(0x7F000001, 41000, 60001);
    record.platformUserId.value = 76561198000000001ull;
    record.level = 12;
    EXPECT_EQ(std::strlen(record.localName), 63u) << "names are cut at 63 bytes";

    Net::BitStream stream;
    WriteRPCArgument(stream, record);
    // One in-use bit, then the fixed field widths in bytes: they add up to 225, so the record
    // takes 1801 bits. Names fill their 64 bytes however short they are; "Online" costs as much as
    // the long one.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u + 8u * (4 + 64 + 64 + 4 + 8 + 4 + 65 + 8 + 4));
    GlobalUserData read;
    ASSERT_TRUE(ReadRPCArgument(stream, read));
    EXPECT_TRUE(SameRecord(record, read));

    Net::BitStream free;
    WriteRPCArgument(free, GlobalUserData());
    EXPECT_EQ(free.GetNumberOfBitsUsed(), 1u);
    // Starts as a copy of the filled record, so the checks below show that reading a free record
    // resets old contents and does not just leave them.
    GlobalUserData reset = record;
    ASSERT_TRUE(ReadRPCArgument(free, reset));
    EXPECT_FALSE(reset.IsInUse());
    // Local users are numbered 0 to 3, so 4 stands for no user, as -1 does for no slot.
    EXPECT_EQ(reset.localUser, 4);
    EXPECT_EQ(reset.playerSlot, -1);
    EXPECT_EQ(reset.localName[0], '\0');
}

// Globals, because the event callbacks are plain functions that cannot capture the fixture.
int g_sessionKicks = 0;
int g_sessionJoins = 0;

// A host and a client in this process on 127.0.0.1 and a system-chosen port, each with its session and
// game information on its own network manager, driven through the real calls.
// The named events exist before the members that register theirs and go after them.
struct ScopedEventManager {
    ScopedEventManager() { GameEventManager::Create(); }
    ~ScopedEventManager() { GameEventManager::Destroy(); }
};

class SessionsOnline : public testing::Test {
protected:
    // Keep this the first member: members are built in declaration order and destroyed in reverse,
    // so the managers and game information below never outlive it.
    ScopedEventManager eventManager;
    void SetUp() override
    {
        GameEventManager& events = *GameEventManager::GetInstance();
        g_sessionKicks = 0;
        g_sessionJoins = 0;
        g_sessionClock = 100000.0;
        // The test registers the kick event itself. The join event is just looked up further down,
        // after both managers have been initialised.
        ASSERT_GE(events.RegisterEvent(String(GameInfo::KickedEventName)), 0);
        // The unary plus turns the lambda into a plain function pointer, which is why it may not
        // capture anything.
        ASSERT_TRUE(events.AddFunctionCallback(events.FindEvent(String(GameInfo::KickedEventName)), +[] { ++g_sessionKicks; }));
        for (NetworkManager* network : {&host, &client}) {
            ASSERT_TRUE(network->Initialize());
            network->SetPort(0);
        }
        ASSERT_TRUE(events.AddFunctionCallback(events.FindEvent(String(GameInfo::JoinedGameEventName)), +[] { ++g_sessionJoins; }));
        // Game information, sessions and profiles are all in place before the host starts and the
        // client connects, so the very first messages of the connection find their receivers.
        hostInfo.Initialize(host);
        clientInfo.Initialize(client);
        for (PCSession* session : {&hostSession, &clientSession}) {
            session->SetClock(&SessionTestClock);
            session->CreateSession(SessionSettings(), SessionCallback());
        }
        hostSession.SetProfiles(&hostProfiles);
        clientSession.SetProfiles(&clientProfiles);
        ASSERT_TRUE(host.StartServer());
        client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        ASSERT_TRUE(UpdateUntil([&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; }));
    }

    void TearDown() override
    {
        // Disconnecting comes first, while sessions and game information are still attached,
        // because it also clears session records. Only then are they shut down or cut loose from
        // the managers.
        client.Disconnect();
        host.Disconnect();
        hostInfo.Shutdown();
        clientInfo.Shutdown();
        hostSession.SetNetwork(nullptr);
        clientSession.SetNetwork(nullptr);
    }

    // Each round: both machines drain their messages and tick their sessions 1.5 s of game time apart.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return WaitUntil([&] {
            // Time passes by rounds and not by the real clock, so session work that waits for up
            // to 1.5 s is due again in the next round.
            g_sessionClock += 1500.0;
            host.Update(0.016f);
            client.Update(0.016f);
            hostSession.Tick();
            clientSession.Tick();
            hostInfo.Tick();
            clientInfo.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    }

    // Counts over the whole table, including records of users who have no player slot.
    std::int32_t CountInUse(const SessionInterface& session) const
    {
        std::int32_t count = 0;
        for (std::int32_t index = 0; index < SessionInterface::PlayerCount; ++index)
            count += session.GetPlayerRecord(index).IsInUse() ? 1 : 0;
        return count;
    }

    // Compares records index by index and then the slot table, since equal records could still be
    // assigned to different slots. Two empty tables also agree, so callers pair this with a count.
    bool TablesAgree() const
    {
        for (std::int32_t index = 0; index < SessionInterface::PlayerCount; ++index) {
            if (!SameRecord(hostSession.GetPlayerRecord(index), clientSession.GetPlayerRecord(index)))
                return false;
        }
        for (std::int32_t slot = 0; slot < SessionInterface::PlayerSlotCount; ++slot) {
            if (hostSession.GetPlayerSlotIndex(slot) != clientSession.GetPlayerSlotIndex(slot))
                return false;
        }
        return true;
    }

    NetworkManager host;
    NetworkManager client;
    PCSession hostSession{&host};
    PCSession clientSession{&client};
    MachineProfiles hostProfiles{&hostSession, "host"};
    MachineProfiles clientProfiles{&clientSession, "client"};
    GameInfo hostInfo;
    GameInfo clientInfo;
};

TEST_F(SessionsOnline, BothMachinesHoldTheSameRecordsThroughJoinsLeavesAndSignOuts)
{
    // Four users on each of the two machines make eight records, and both tables must hold them at
    // the same indexes.
    ASSERT_TRUE(UpdateUntil([&] { return CountInUse(hostSession) == 8 && TablesAgree(); }));
    EXPECT_EQ(clientSession.FindPlayerByLocalUser(2).GetName(), String("client-2"));
    // Id 203 is the client's user 3, looked up on the host, so the record must have travelled with
    // the right machine.
    EXPECT_EQ(hostSession.FindPlayerByPlatformUserId(203).GetMachineGUID(), client.GetLocalGUID());
    const SessionPlayerHandle clientUser = clientSession.FindPlayerByLocalUser(0);
    EXPECT_EQ(clientUser.GetSystemAddress().port, client.GetPeer()->GetBoundPort())
        << "a port other than the configured one travels in the address block";

    // Six users ask to play: four slots are given, two wait.
    for (std::int32_t user = 0; user < 3; ++user) {
        EXPECT_TRUE(hostSession.JoinGame(user));
        clientSession.JoinGame(user);
    }
    ASSERT_TRUE(UpdateUntil([&] { return hostSession.CountOccupiedPlayerSlots() == 4 && TablesAgree(); }));
    std::int32_t waiting = 0;
    // Each machine is asked about its own users. Six requests less four slots leave two waiting,
    // whichever users they are.
    for (std::int32_t user = 0; user < 3; ++user)
        waiting += (hostSession.IsLocalUserWaitingToJoin(user) ? 1 : 0) + (clientSession.IsLocalUserWaitingToJoin(user) ? 1 : 0);
    EXPECT_EQ(waiting, 2);
    EXPECT_FALSE(host.AdmitPlayers(1)) << "the full game is the player-count test";

    // A client's user leaves the game; a waiting user takes the slot everywhere.
    const std::int32_t playingClientUser = clientSession.IsLocalUserPlaying(0) ? 0 : 1;
    ASSERT_TRUE(clientSession.IsLocalUserPlaying(playingClientUser));
    clientSession.LeaveGame(playingClientUser);
    // The count was already 4 before the user left, so the first condition is needed to tell the
    // new state from the old one.
    ASSERT_TRUE(UpdateUntil([&] {
        return !clientSession.IsLocalUserPlaying(playingClientUser) && hostSession.CountOccupiedPlayerSlots() == 4 &&
               TablesAgree();
    }));

    // A sign-out on the client shows only after the host's answer.
    const std::int32_t index = clientSession.FindPlayerByLocalUser(3).GetIndex();
    clientSession.SetUserOnlineState(3, SessionInterface::NotSignedIn);
    // The qualified call runs the base class tick without virtual dispatch. No manager is updated
    // between it and the check below, so the host cannot have answered and the record must still
    // be there.
    clientSession.SessionInterface::Tick();
    EXPECT_TRUE(SessionPlayerHandle(index, &clientSession).IsValid());
    // The sessions are not ticked in this loop, so the record disappears on both sides through the
    // handling of messages alone.
    ASSERT_TRUE(WaitUntil([&] {
        host.Update(0.016f);
        client.Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !SessionPlayerHandle(index, &hostSession).IsValid() && !SessionPlayerHandle(index, &clientSession).IsValid();
    }));
}

// A client sends three calls it has no right to make. The host must keep its table unchanged and
// still serve a proper request that follows.
TEST_F(SessionsOnline, ForgedRecordsFromAClientAreRefused)
{
    ASSERT_TRUE(UpdateUntil([&] { return CountInUse(hostSession) == 8 && TablesAgree(); }));
    const Net::RPC3& plugin = *host.GetRPCPlugin();
    const std::uint32_t refusedBefore = plugin.GetRefusedCallCount();

    // A request for one of the host's users, a record sent as if from the host, and a sign-out of the
    // host's record.
    GlobalUserData forged = hostSession.GetPlayerRecord(hostSession.FindPlayerByLocalUser(0).GetIndex());
    forged.playerSlot = 4;
    GlobalUserData::CopyName(forged.onlineName, "Mallory");
    // True here means that the call went out. Whether the host accepts it is checked only after
    // the later join has come through.
    EXPECT_TRUE(client.SendRecordRequest(forged, Net::UnassignedNetworkGuid));
    EXPECT_TRUE(client.SendRecord(15, forged, Net::UnassignedNetworkGuid));
    EXPECT_TRUE(client.SendSignOut(hostSession.FindPlayerByLocalUser(1).GetIndex(), Net::UnassignedNetworkGuid));
    // A legitimate change after them shows they have all been handled.
    ASSERT_TRUE(clientSession.JoinGame(0));
    // Exactly one slot is taken, by the client's own user; an accepted forgery for the host's user
    // would have added to it.
    ASSERT_TRUE(UpdateUntil([&] { return hostSession.CountOccupiedPlayerSlots() == 1 && TablesAgree(); }));

    // Only the host-only call is turned down by the RPC layer and counted. The request and the
    // sign-out pass that layer and are rejected without being counted, which the unchanged records
    // below show.
    EXPECT_EQ(plugin.GetRefusedCallCount(), refusedBefore + 1) << "the host-only record call";
    EXPECT_TRUE(hostSession.HasPlayerForLocalUser(1));
    EXPECT_FALSE(hostSession.IsLocalUserPlaying(0));
    EXPECT_FALSE(hostSession.GetPlayerRecord(15).IsInUse());
    EXPECT_FALSE(hostSession.FindPlayerByName(String("Mallory")).IsValid());
    EXPECT_TRUE(clientSession.IsLocalUserPlaying(0));
}

// Follows a level change to the client and its loaded report back, then checks what remains on the
// host once the client has gone.
TEST_F(SessionsOnline, ALostClientsRecordsGoEverywhereAndTheLevelWaitsForLoadedClients)
{
    ASSERT_TRUE(UpdateUntil([&] { return CountInUse(hostSession) == 8 && g_sessionJoins == 1; }));
    EXPECT_TRUE(clientInfo.GetVersionMismatchText().IsEmpty());

    hostInfo.SetDifficulty(2);
    // Two levels are set with no update between them. The client must still end with Docks as the
    // current level and Van as the previous one.
    hostInfo.SetLevel(HString("Van"), -1);
    hostInfo.SetLevel(HString("Docks"), 3);
    // False at once: the connected client has not reported the new level yet.
    EXPECT_FALSE(hostInfo.HaveAllClientsLoadedLevel());
    ASSERT_TRUE(UpdateUntil([&] { return clientInfo.GetLevelName() == HString("Docks"); }));
    EXPECT_EQ(clientInfo.GetMissionIndex(), 3);
    EXPECT_EQ(clientInfo.GetPreviousLevelName(), HString("Van"));
    EXPECT_EQ(clientInfo.GetPreviousMissionIndex(), -1);
    EXPECT_EQ(clientInfo.GetDifficulty(), 2);

    // A report for a level other than the current one must not count. After both reports the
    // client is counted as one loaded machine.
    clientInfo.ReportLevelLoaded(HString("Elsewhere"), 0);
    clientInfo.ReportLevelLoaded(HString("Docks"), 3);
    ASSERT_TRUE(UpdateUntil([&] { return hostInfo.HaveAllClientsLoadedLevel(); }));
    EXPECT_EQ(hostInfo.GetLoadedMachineCount(), 1u);
    // Loading is recorded per machine, so the user needs a slot before the host can be asked about
    // a player.
    clientSession.JoinGame(0);
    ASSERT_TRUE(UpdateUntil([&] { return hostSession.CountOccupiedPlayerSlots() == 1; }));
    EXPECT_TRUE(hostInfo.HasPlayerLoadedLevel(hostSession.GetPlayerInSlot(0)));

    // The client goes: its records go on the host, and the loaded set with them.
    client.Disconnect();
    EXPECT_EQ(CountInUse(clientSession), 0) << "disconnecting clears the records locally";
    ASSERT_TRUE(UpdateUntil([&] { return host.GetConnectionCount() == 0; }));
    // The host's own four users stay; the client's four records and its slot are gone.
    EXPECT_EQ(CountInUse(hostSession), 4);
    EXPECT_EQ(hostSession.CountOccupiedPlayerSlots(), 0);
    EXPECT_EQ(hostInfo.GetLoadedMachineCount(), 0u);
    // With no clients left there is nobody to wait for, so the answer is true, which keeps a host
    // from waiting on a machine that has gone.
    EXPECT_TRUE(hostInfo.HaveAllClientsLoadedLevel());
}

TEST_F(SessionsOnline, AKickSurfacesOnceAndDisconnectsTheClient)
{
    // Waits for the join to be complete, so the kick reaches a client that is fully in the game.
    ASSERT_TRUE(UpdateUntil([&] { return g_sessionJoins == 1; }));
    hostInfo.Kick(client.GetLocalGUID());
    ASSERT_TRUE(UpdateUntil([&] { return g_sessionKicks == 1 && host.GetConnectionCount() == 0; }))
        << g_sessionKicks << " kicks, " << host.GetConnectionCount() << " connections";
    // The result is ignored on purpose. The extra rounds give a repeated kick event the chance to
    // be counted before the final check.
    UpdateUntil([&] { return client.GetConnectionCount() == 0; });
    EXPECT_EQ(g_sessionKicks, 1);
}

// The client first joins normally and then receives a different build number, as if from its host.
// It must go offline by itself and keep a text naming both versions.
TEST_F(SessionsOnline, AHostOfAnotherBuildStopsTheJoin)
{
    ASSERT_TRUE(UpdateUntil([&] { return g_sessionJoins == 1; }));
    struct FakeHostObject {
        Net::NetworkIDObject object;
    } other;
    // Any object with this network id can address the client's GameInfo, since the remote call
    // finds its target by id. That allows made-up version numbers without touching hostInfo.
    other.object.SetNetworkID(GameInfo::NetworkId);
    // The three numbers are the parts of the version, shown in the text as 0.1.90001.
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveBuildVersion), &other.object, 0u, 1u, 90001u,
                             Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return client.GetNetworkMode() == NetworkMode::Offline; }));
    // Still the one from the genuine join; the mismatch must not raise another.
    EXPECT_EQ(g_sessionJoins, 1);
    const std::string text = clientInfo.GetVersionMismatchText().CStr();
    EXPECT_NE(text.find("Client/Server Build Version Mismatch"), std::string::npos);
    EXPECT_NE(text.find("Server: 0.1.90001"), std::string::npos);
    // This is the build number of the code under test, so the expected text has to change whenever
    // that number does.
    EXPECT_NE(text.find("Client: 0.1.90538"), std::string::npos);
}

} // namespace
} // namespace Kestrum::Test
