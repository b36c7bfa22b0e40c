/*
 * Exercises the session's table of sixteen player records through player handles, session ticks
 * and the calls that handle network messages. The fixture connects a session to a fake network,
 * profiles with predictable names and a clock that moves only when a test changes g_now. Requests
 * and sign-outs enter through HandleRecordRequest and HandleSignOut, records from the host through
 * ApplyRecord, and a test switches role by changing network.server and network.guid. Results are
 * read back through handles and lookups, through the outgoing calls gathered in network.sent, and
 * through the join, leave and sign-in hooks noted in g_hooks.
 */
#include "core/events/GameEventManager.h"
#include "engine/PCProfiles.h"
#include "engine/PCSession.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The fake network starts with HostGuid as its own identity, so records naming it count as local
// and those naming ClientGuid as remote, until a test changes network.guid.
constexpr Net::NetworkGuid HostGuid{0x1111};
constexpr Net::NetworkGuid ClientGuid{0x2222};

// The network as the session sees it: a role, an identity and the calls it would send.
class FakeSessionNetwork final : public SessionNetwork {
public:
    // One outgoing call. A record request carries no table index, so index stays -1 there, and a
    // sign-out leaves the record at its defaults.
    struct Sent {
        std::string call;
        std::int32_t index = -1;
        GlobalUserData record;
    };

    bool IsServer() const override { return server; }
    Net::NetworkGuid GetLocalGUID() const override { return guid; }
    std::uint32_t GetConnectionCount() const override { return connections; }
    // Equal to the initial listeningPort, so a session info built from the two needs no port of
    // its own.
    std::uint16_t GetPort() const override { return 60001; }
    bool GetOwnAddress(std::uint32_t& host, std::uint16_t& port) const override
    {
        host = 0x7F000001;
        port = listeningPort;
        return true;
    }
    Net::NetworkGuid GetRPCSender() const override { return sender; }
    bool SendSignOut(std::int32_t index, Net::NetworkGuid) override
    {
        sent.push_back({"SignOut", index, {}});
        return true;
    }
    bool SendRecordRequest(const GlobalUserData& record, Net::NetworkGuid) override
    {
        sent.push_back({"Request", -1, record});
        return true;
    }
    bool SendRecord(std::int32_t index, const GlobalUserData& record, Net::NetworkGuid) override
    {
        sent.push_back({"Record", index, record});
        return true;
    }

    // Public and changeable so that a test can turn the same session from host to client halfway
    // through.
    bool server = true;
    Net::NetworkGuid guid = HostGuid;
    Net::NetworkGuid sender = ClientGuid;
    std::uint32_t connections = 1;
    std::uint16_t listeningPort = 60001;
    std::vector<Sent> sent;
};

// Gives each user values derived from the index, with different local and online names, so a test
// can tell which of the two the session chose: user 0 is "Local0", "Online0" and id 7000.
class NamedProfiles final : public PCProfiles {
public:
    explicit NamedProfiles(SessionInterface* session) : PCProfiles(session) {}
    bool GetUserName(String& name, std::uint32_t user) override
    {
        name = String(("Local" + std::to_string(user)).c_str());
        return true;
    }
    bool GetDisplayName(String& name, std::uint32_t user) override
    {
        name = String(("Online" + std::to_string(user)).c_str());
        return true;
    }
    bool GetUserId(std::uint64_t& id, std::uint32_t user) override
    {
        // Kept apart from the 9000 range of MakeRecord, so an id shows whether it came from the
        // profiles or from a made record.
        id = 7000 + user;
        return true;
    }
};

// SetClock is given a plain function, which can hold no state, so the time in milliseconds lives
// in a global.
double g_now = 0.0;
double TestClock() { return g_now; }

std::vector<std::string> g_hooks;

// Turns each hook into a line of text in g_hooks, so tests can check who joined or left and how
// often. The hooks that return a value answer true through Note.
class HookedSession final : public PCSession {
public:
    bool OnLocalPlayerJoined(std::int32_t user) override { return Note("joined local " + std::to_string(user)); }
    bool OnRemotePlayerJoined(PlatformUserId id) override { return Note("joined remote " + std::to_string(id.value)); }
    bool OnLocalPlayerLeft(std::int32_t user) override { return Note("left local " + std::to_string(user)); }
    bool OnRemotePlayerLeft(PlatformUserId id) override { return Note("left remote " + std::to_string(id.value)); }
    void OnUserLostOnlineSignIn() override { Note("lost online"); }

private:
    static bool Note(const std::string& text)
    {
        g_hooks.push_back(text);
        return true;
    }
};

// Builds a record as a machine would send it. Slot -1 means no slot and 4 asks for a free one,
// while 0 to 3 name a slot. Both names are the same, so a lookup by name matches whichever it
// compares. The platform id depends on the user alone: user 1 gives 9001 on every machine.
GlobalUserData MakeRecord(Net::NetworkGuid machine, std::int32_t user, std::int32_t slot, const char* name = "Remote")
{
    GlobalUserData record;
    record.machineGuid = machine;
    record.localUser = user;
    record.playerSlot = slot;
    GlobalUserData::CopyName(record.localName, name);
    GlobalUserData::CopyName(record.onlineName, name);
    record.platformUserId.value = 9000 + static_cast<std::uint64_t>(user);
    return record;
}

// The named events exist before the members that register theirs and go after them.
struct ScopedEventManager {
    ScopedEventManager() { GameEventManager::Create(); }
    ~ScopedEventManager() { GameEventManager::Destroy(); }
};

class SessionPlayers : public testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse, so this has to stay above the
    // session.
    ScopedEventManager eventManager;
    void SetUp() override
    {
        // These globals outlive a single test, so both start afresh here.
        g_now = 10000.0;
        g_hooks.clear();
        // Network, profiles and clock are handed over by address before CreateSession, so the
        // session has all three from its creation on.
        session.SetNetwork(&network);
        session.SetProfiles(&profiles);
        session.SetClock(&TestClock);
        session.CreateSession(SessionSettings(), SessionCallback());
    }
    void TearDown() override
    {
        // Takes the network away before the members are destroyed, so the session goes down
        // without one.
        session.SetNetwork(nullptr);
    }

    FakeSessionNetwork network;
    HookedSession session;
    // Needs the session's address, so it is declared after the session.
    NamedProfiles profiles{&session};
};

// Fixes the answers of a handle that names nobody: local user 4, slot -1, zero ids and empty
// names. Indices 16, 17 and -1 lie outside the table, while 0 and 15 are its two ends, in range
// but free, and have to answer the same.
TEST(SessionPlayerHandleTest, HandlesOutsideTheTableOrOnFreeRecordsAnswerNone)
{
    // A bare session without the fixture: nothing has been created and no network, profiles or
    // clock are set, yet each query has to answer.
    SessionInterface session;
    for (const std::int32_t index : {16, 17, -1, 0, 15}) {
        SCOPED_TRACE(index);
        const SessionPlayerHandle player(index, &session);
        EXPECT_FALSE(player.IsValid());
        EXPECT_FALSE(player.IsLocal());
        EXPECT_FALSE(player.IsLocalUser(0));
        EXPECT_EQ(player.GetLocalUserIndex(), 4);
        EXPECT_EQ(player.GetLocalUserIndexIfLocal(), 4);
        EXPECT_EQ(player.GetPlayerSlot(), -1);
        EXPECT_FALSE(player.HasPlayerSlot());
        EXPECT_EQ(player.GetLevel(), 0);
        EXPECT_FALSE(player.GetFlag());
        EXPECT_EQ(player.GetPlatformUserId().value, 0u);
        EXPECT_FALSE(player.GetMachineGUID().IsAssigned());
        EXPECT_TRUE(player.GetName().IsEmpty());
        EXPECT_FALSE(player.GetSessionInfo().IsValid());
        EXPECT_FALSE(player.GetSystemAddress().IsAssigned());
        // Starts from a value no free record has, so a GetRecord that cleared or filled its output
        // before failing would show.
        GlobalUserData out;
        out.level = 77;
        EXPECT_FALSE(player.GetRecord(out));
        EXPECT_EQ(out.level, 77) << "the output is untouched";
        EXPECT_EQ(player.GetVoiceLevel(), 0.0f);
    }
    // The two values just outside player slots 0 to 3.
    EXPECT_FALSE(session.GetPlayerInSlot(-1).IsValid());
    EXPECT_FALSE(session.GetPlayerInSlot(4).IsValid());
    EXPECT_EQ(session.GetState(), SessionState::None);
    EXPECT_EQ(session.CountOccupiedPlayerSlots(), 0);

    // Walking from Begin to End visits the sixteen records.
    std::int32_t visited = 0;
    // A default handle serves as the end mark: the step past index 15 compares equal to it, even
    // though it was given no session. The records are all free here, so the count of 16 shows that
    // the walk does not skip free ones.
    for (SessionPlayerHandle player(0, &session); !(player == SessionPlayerHandle()); ++player)
        ++visited;
    EXPECT_EQ(visited, 16);
    std::vector<std::int32_t> users;
    for (LocalUserIndex user = LocalUserIndex::First(); !(user == LocalUserIndex::End()); ++user)
        users.push_back(user.value);
    EXPECT_EQ(users, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(IsSignedIn(LocalUserIndex()));
}

// Finding an event by name has to give the same event the session stored, so code that knows just
// the name reaches the same listeners.
TEST_F(SessionPlayers, TheSessionRegistersItsTwoEvents)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    EXPECT_EQ(events.FindEvent(String("SigninStateChangedEvent")), session.GetSigninChangedEvent());
    EXPECT_EQ(events.FindEvent(String("GuideGestureEvent")), session.GetGuideGestureEvent());
    EXPECT_TRUE(events.IsEventRegistered(session.GetGuideGestureEvent()));
}

// Lookups compare stored values without asking whether a record is in use. Searching for an empty
// name or id 0 therefore lands on the first free record, and callers have to check IsValid rather
// than the index.
TEST_F(SessionPlayers, LookupsFindTheFirstMatchingHandleAndFreeRecordsCountAsNone)
{
    // Ann asks for any free slot and gets index 0 with slot 0; Bob wants no slot and gets index 1.
    // Cid is written straight to index 5, which leaves 2 to 4 free.
    ASSERT_TRUE(session.HandleRecordRequest(MakeRecord(ClientGuid, 1, 4, "Ann"), ClientGuid));
    ASSERT_TRUE(session.HandleRecordRequest(MakeRecord(HostGuid, 0, -1, "Bob"), HostGuid));
    ASSERT_TRUE(session.ApplyRecord(5, MakeRecord(ClientGuid, 2, -1, "Cid")));

    struct Case {
        const char* name;
        std::int32_t index;
    };
    // The empty name matches the free record at index 2, whereas a name found nowhere gives 16,
    // one past the table.
    for (const Case& test : {Case{"Ann", 0}, Case{"Bob", 1}, Case{"Cid", 5}, Case{"", 2}, Case{"Nobody", 16}}) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(session.FindPlayerByName(String(test.name)).GetIndex(), test.index);
    }
    EXPECT_EQ(session.FindPlayerByPlatformUserId(9001).GetIndex(), 0);
    EXPECT_EQ(session.FindPlayerByPlatformUserId(0).GetIndex(), 2) << "the first free record";
    EXPECT_FALSE(session.FindPlayerByPlatformUserId(0).IsValid());
    // Bob's record carries this machine's guid, so he is local user 0. Ann is user 1 on another
    // machine and does not count.
    EXPECT_EQ(session.FindPlayerByLocalUser(0).GetIndex(), 1);
    EXPECT_EQ(session.FindPlayerByLocalUser(1).GetIndex(), 16) << "user 1 of another machine is not local";
    // 4 is the value for no local user, not a fifth user.
    EXPECT_FALSE(session.FindPlayerByLocalUser(4).IsValid());

    const SessionPlayerHandle ann = session.GetPlayerInSlot(0);
    EXPECT_EQ(ann.GetIndex(), 0);
    EXPECT_FALSE(ann.IsLocal());
    EXPECT_EQ(ann.GetLocalUserIndex(), 1) << "a remote player's own index";
    EXPECT_EQ(ann.GetLocalUserIndexIfLocal(), 4);
    // Ann alone holds a slot; Bob and Cid are in the table with slot -1.
    EXPECT_EQ(session.CountOccupiedPlayerSlots(), 1);

    // A handle kept across a reset answers the none values without being rebuilt.
    ASSERT_TRUE(session.HandleSignOut(0, ClientGuid));
    EXPECT_FALSE(ann.IsValid());
    EXPECT_EQ(ann.GetPlayerSlot(), -1);
    EXPECT_EQ(ann.GetLocalUserIndex(), 4);
    EXPECT_TRUE(ann.GetName().IsEmpty());
    EXPECT_EQ(session.CountOccupiedPlayerSlots(), 0);
}

// Follows sign-in states from the tick to the registered event and on to the player records, then
// lowers one user's state to see the loss reported a single time.
TEST_F(SessionPlayers, SignInsAddUsersApartAndALostOnlineSignInIsReportedOnce)
{
    std::vector<std::tuple<std::uint32_t, std::int32_t, std::int32_t>> changes;
    // The callback has to be a plain function, so the lambda captures nothing and reaches the
    // local vector through this static pointer. The initializer runs just once per process; the
    // assignment below it keeps the pointer right when the test is repeated.
    static auto* s_changes = &changes;
    s_changes = &changes;
    GameEventManager& events = *GameEventManager::GetInstance();
    ASSERT_TRUE(events.AddFunctionCallback(
        session.GetSigninChangedEvent(),
        +[](std::uint32_t user, std::int32_t from, std::int32_t to) { s_changes->emplace_back(user, from, to); }));

    // Every PC user goes 1 -> 3 on the first tick; one user is added per 1,500 ms.
    session.Tick();
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0], std::make_tuple(0u, 1, 3));
    EXPECT_TRUE(session.HasPlayerForLocalUser(0));
    EXPECT_FALSE(session.HasPlayerForLocalUser(1));
    // User 0 was added at 10,000, so at 11,499 it is still too early for user 1. One more
    // millisecond makes exactly 1,500, which is enough.
    g_now += 1499.0;
    session.Tick();
    EXPECT_FALSE(session.HasPlayerForLocalUser(1));
    g_now += 1.0;
    session.Tick();
    EXPECT_TRUE(session.HasPlayerForLocalUser(1));

    const SessionPlayerHandle first = session.FindPlayerByLocalUser(0);
    GlobalUserData record;
    ASSERT_TRUE(first.GetRecord(record));
    EXPECT_STREQ(record.localName, "Local0");
    EXPECT_STREQ(record.onlineName, "Online0");
    EXPECT_EQ(record.platformUserId.value, 7000u);
    // Signing in puts the user in the table without giving a player slot; that takes JoinGame.
    EXPECT_EQ(record.playerSlot, -1);
    EXPECT_EQ(first.GetName(), String("Online0")) << "connected: the online name";
    EXPECT_TRUE(record.sessionInfo.IsValid());
    EXPECT_EQ(record.sessionInfo.GetIPAddress(), 0x7F000001u);
    // Byte 4 is zero because no port was stored, so the address below gets its 60001 from the
    // network's configured port.
    EXPECT_EQ(record.sessionInfo.hostAddress[4], 0) << "listening on the configured port";
    EXPECT_EQ(first.GetSystemAddress().port, 60001);

    // No hook fires in the base tick for 3 -> 2 here; a derived tick keeps writing 3, so drive the base.
    changes.clear();
    // Runs once before any state is altered, so the list checked below holds nothing but the
    // change of user 2.
    session.SessionInterface::Tick();
    // Lowers user 2 from 3 to 2. The qualified Tick calls bypass the derived tick, which would
    // write 3 again before the change was noticed.
    session.SetUserOnlineState(2, SessionInterface::SignedInLocally);
    session.SessionInterface::Tick();
    EXPECT_EQ(changes, (std::vector<std::tuple<std::uint32_t, std::int32_t, std::int32_t>>{{2, 3, 2}}));
    EXPECT_EQ(std::count(g_hooks.begin(), g_hooks.end(), "lost online"), 1);
    // The state is still 2 and has been reported already, so another tick adds no second call.
    session.SessionInterface::Tick();
    EXPECT_EQ(std::count(g_hooks.begin(), g_hooks.end(), "lost online"), 1);
}

// Follows the four player slots from full to free and back: remote users take them all, the host's
// user has to wait, and the slot given up by one remote user goes to the one waiting.
TEST_F(SessionPlayers, JoiningFillsTheFreeSlotsAndAFullGameLeavesTheRequestWaiting)
{
    // Slot 4 asks for any free slot, so users 0 to 3 receive slots 0 to 3 in the order they ask,
    // and table index and slot happen to agree.
    for (std::int32_t user = 0; user < 4; ++user)
        ASSERT_TRUE(session.HandleRecordRequest(MakeRecord(ClientGuid, user, 4), ClientGuid));
    EXPECT_EQ(session.CountOccupiedPlayerSlots(), 4);
    EXPECT_FALSE(session.CanAcceptPlayers(1));
    for (std::int32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(session.GetPlayerInSlot(slot).GetIndex(), slot);

    // The host's own user asks while the game is full: it keeps no slot and wants to play.
    session.Tick();
    ASSERT_TRUE(session.HasPlayerForLocalUser(0));
    // False says that no slot was given now, but the wish is kept, as the waiting flag below
    // shows.
    EXPECT_FALSE(session.JoinGame(0));
    EXPECT_FALSE(session.IsLocalUserPlaying(0));
    EXPECT_TRUE(session.IsLocalUserWaitingToJoin(0));

    // A repeated request for a known user reuses its index and keeps its slot.
    ASSERT_TRUE(session.HandleRecordRequest(MakeRecord(ClientGuid, 2, 4), ClientGuid));
    EXPECT_EQ(session.GetPlayerInSlot(2).GetIndex(), 2);
    // A slot frees: the next tick's sync joins the waiting user into it.
    ASSERT_TRUE(session.HandleRecordRequest(MakeRecord(ClientGuid, 2, -1), ClientGuid));
    // Asking with slot -1 gives up slot 2 while the user stays known to the session.
    EXPECT_EQ(session.CountOccupiedPlayerSlots(), 3);
    // The clock has not moved since the last tick, so a waiting user's join does not depend on the
    // 1,500 ms between added users.
    session.Tick();
    EXPECT_TRUE(session.IsLocalUserPlaying(0));
    EXPECT_EQ(session.FindPlayerByLocalUser(0).GetPlayerSlot(), 2);
    EXPECT_TRUE(session.IsLocalPlayerUser(0));
    EXPECT_NE(std::find(g_hooks.begin(), g_hooks.end(), "joined local 0"), g_hooks.end());
    // Platform id 9002 is remote user 2, whose request with slot -1 counted as leaving the game.
    EXPECT_NE(std::find(g_hooks.begin(), g_hooks.end(), "left remote 9002"), g_hooks.end());

    session.LeaveGame(0);
    EXPECT_FALSE(session.IsLocalUserPlaying(0));
    // Slot 2 is empty again after the local user left, and -1 stands for nobody.
    EXPECT_EQ(session.GetPlayerSlotIndex(2), -1);
}

// Checks the limits at each entry point: what a client may ask for, who may sign a record out, and
// which indices and slots a record from the host may carry. After the refusals the table is read
// again to see that it has not changed.
TEST_F(SessionPlayers, ForgedOrOutOfRangeRequestsAreRefusedAndAFullTableTakesNoMore)
{
    struct Case {
        const char* what;
        GlobalUserData request;
        Net::NetworkGuid sender;
    };
    GlobalUserData slotFive = MakeRecord(ClientGuid, 0, 5);
    GlobalUserData slotMinusTwo = MakeRecord(ClientGuid, 0, -2);
    // The range cases each go one step too far: users 4 and -1 lie beside 0 to 3, slot 5 is above
    // the 4 that asks for a free slot, and slot -2 is below the -1 that means none.
    const Case cases[] = {
        {"another machine's record", MakeRecord(HostGuid, 0, 4), ClientGuid},
        {"local user 4", MakeRecord(ClientGuid, 4, -1), ClientGuid},
        {"local user -1", MakeRecord(ClientGuid, -1, -1), ClientGuid},
        {"slot 5", slotFive, ClientGuid},
        {"slot -2", slotMinusTwo, ClientGuid},
        {"a free record", GlobalUserData(), ClientGuid},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_FALSE(session.HandleRecordRequest(test.request, test.sender));
    }
    // Id 0 finds the first free record, so index 0 proves that none of the refused requests was
    // stored there.
    EXPECT_EQ(session.FindPlayerByPlatformUserId(0).GetIndex(), 0);
    EXPECT_TRUE(network.sent.empty());

    // A client is never the writer.
    network.server = false;
    // The same kind of request is accepted on a host; just the role differs here.
    EXPECT_FALSE(session.HandleRecordRequest(MakeRecord(ClientGuid, 0, -1), ClientGuid));
    network.server = true;

    // Sixteen machines fill the table; a seventeenth request is refused.
    for (std::uint64_t machine = 1; machine <= 16; ++machine)
        ASSERT_TRUE(session.HandleRecordRequest(MakeRecord(Net::NetworkGuid{machine}, 0, -1), Net::NetworkGuid{machine}));
    // Machine 17's request is valid in itself. The others asked for no slot, so it is the sixteen
    // records that ran out and not the four player slots; machine n sits at index n - 1.
    EXPECT_FALSE(session.HandleRecordRequest(MakeRecord(Net::NetworkGuid{17}, 0, -1), Net::NetworkGuid{17}));

    // Sign-outs: only for 0-15 and only the record's own machine.
    EXPECT_FALSE(session.HandleSignOut(16, Net::NetworkGuid{1}));
    EXPECT_FALSE(session.HandleSignOut(-1, Net::NetworkGuid{1}));
    EXPECT_FALSE(session.HandleSignOut(3, Net::NetworkGuid{1})) << "index 3 belongs to machine 4";
    EXPECT_TRUE(session.HandleSignOut(3, Net::NetworkGuid{4}));
    EXPECT_FALSE(SessionPlayerHandle(3, &session).IsValid());

    // Records from the host: indices and slots out of range change nothing.
    network.server = false;
    // The indices just outside 0 to 15 are refused first, then two bad slots at a valid index.
    // Slot 4 is fine in a request but not here, since a finished record names a real slot or none.
    EXPECT_FALSE(session.ApplyRecord(16, MakeRecord(HostGuid, 0, -1)));
    EXPECT_FALSE(session.ApplyRecord(-1, MakeRecord(HostGuid, 0, -1)));
    EXPECT_FALSE(session.ApplyRecord(0, MakeRecord(HostGuid, 0, 4)));
    EXPECT_FALSE(session.ApplyRecord(0, MakeRecord(HostGuid, 0, -5)));
    // Machine 1 is still at index 0, so none of the four calls overwrote it.
    EXPECT_EQ(SessionPlayerHandle(0, &session).GetMachineGUID().g, 1u);
}

// A client that loses its host forgets every other machine's users (a third machine's came through the host)
// and keeps its own; it tells nobody. The host forgets only the machine that left, and tells the others.
TEST_F(SessionPlayers, ALostHostTakesEveryOtherMachinesRecordsFromTheClient)
{
    constexpr Net::NetworkGuid ThirdGuid{0x3333};
    // Both values have to change: server selects the client's rule for removal, and guid decides
    // which record is its own.
    network.server = false;
    network.guid = ClientGuid;
    ASSERT_TRUE(session.ApplyRecord(0, MakeRecord(HostGuid, 0, 0, "Host")));
    ASSERT_TRUE(session.ApplyRecord(1, MakeRecord(ClientGuid, 0, 1, "Own")));
    ASSERT_TRUE(session.ApplyRecord(2, MakeRecord(ThirdGuid, 0, 2, "Third")));
    // Drops whatever was sent while the table was filled, so the check below sees just the calls
    // made by the removal.
    network.sent.clear();
    session.RemovePlayersOfMachine(HostGuid);
    EXPECT_FALSE(SessionPlayerHandle(0, &session).IsValid());
    EXPECT_FALSE(SessionPlayerHandle(2, &session).IsValid());
    EXPECT_EQ(SessionPlayerHandle(1, &session).GetMachineGUID(), ClientGuid);
    EXPECT_EQ(session.CountOccupiedPlayerSlots(), 1);
    for (const FakeSessionNetwork::Sent& sent : network.sent)
        EXPECT_NE(sent.call, "Record") << sent.index;

    // The same session goes on as host. Index 1 still holds ClientGuid's record, which now belongs
    // to another machine and has to survive the removal of ThirdGuid.
    network.server = true;
    network.guid = HostGuid;
    ASSERT_TRUE(session.ApplyRecord(0, MakeRecord(HostGuid, 0, 0, "Host")));
    ASSERT_TRUE(session.ApplyRecord(2, MakeRecord(ThirdGuid, 0, 2, "Third")));
    network.sent.clear();
    session.RemovePlayersOfMachine(ThirdGuid);
    EXPECT_TRUE(SessionPlayerHandle(0, &session).IsValid());
    EXPECT_TRUE(SessionPlayerHandle(1, &session).IsValid());
    EXPECT_FALSE(SessionPlayerHandle(2, &session).IsValid());
    ASSERT_FALSE(network.sent.empty());
    // The first message after the removal is the record at index 2, the one just freed.
    EXPECT_EQ(network.sent[0].call, "Record");
    EXPECT_EQ(network.sent[0].index, 2);
}

// An info holds the address in bytes 0 to 3 and the port behind it. A port equal to the configured
// one is left as zero, and the reader supplies it when asking for the address.
TEST(PlatformDependentSessionInfoTest, TheListeningPortTravelsOnlyWhenItDiffers)
{
    PlatformDependentSessionInfo info;
    EXPECT_FALSE(info.IsValid());
    // Without an address the port passed in is not enough to make an assigned one.
    EXPECT_FALSE(info.GetSystemAddress(60001).IsAssigned());
    info.Set(0xC0A80105, 60001, 60001);
    EXPECT_EQ(info.hostAddress[0], 192);
    EXPECT_EQ(info.hostAddress[3], 5);
    EXPECT_EQ(info.hostAddress[4], 0);
    EXPECT_EQ(info.GetSystemAddress(60001).port, 60001);
    info.Set(0x7F000001, 41234, 60001);
    // The stored port 41234 wins over the 60001 passed in.
    EXPECT_EQ(info.GetSystemAddress(60001).port, 41234);
    EXPECT_EQ(info.GetSystemAddress(60001).host, 0x7F000001u);
    // Address and port end at byte 5, so the rest of the array has to stay zero.
    for (std::uint32_t i = 6; i < PlatformDependentSessionInfo::AddressBytes; ++i)
        EXPECT_EQ(info.hostAddress[i], 0);
}

} // namespace
} // namespace Kestrum::Test
