/*
 * Runs the Steam session and profile code against the fixture's client, with other users played by
 * rows written straight into its database. The session follows the network manager: once a server
 * starts or the network disconnects, later ticks open or close the game server and lobby. Joins go
 * the other way, from an invitation or a search through the session into the network's client
 * mode. Results arrive through Steam callbacks, so tests advance by frames or wait for a condition
 * before they check.
 */
#include "engine/GameApp.h"
#include "online/NetworkManager.h"
#include "online/SteamProfiles.h"
#include "online/SteamSession.h"
#include "tests/online/SteamTestSupport.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Alice is the account the client is signed in with, and Bob and Carol are on her friends list.
// The numbers have to match the accounts the fixture's client knows.
const Steam::SteamId Alice = Steam::MakeUserId(1001);
const Steam::SteamId Bob = Steam::MakeUserId(2001);
const Steam::SteamId Carol = Steam::MakeUserId(2002);

// An address passes bare or after a single key and equals sign, with its port set off by a bar or
// a colon. Ports 0 and 65536 lie just outside the accepted range, and a second port, a second
// equals sign, a space, a slash or a percent sign refuses the whole text instead of being trimmed
// away.
TEST(SteamSession, JoinTextsYieldAddressesOnly)
{
    const struct {
        const char* connect;
        const char* address; // null: refused
    } cases[] = {
        {"-Join=127.0.0.1|60001", "127.0.0.1|60001"},
        {"-Join=game-host.example:5", "game-host.example:5"},
        {"127.0.0.1", "127.0.0.1"},
        {"+connect=10.0.0.2", "10.0.0.2"},
        {"-Join=", nullptr},
        {"", nullptr},
        {"-Join=../../save/slot", nullptr},
        {"-Join=%s%s%n", nullptr},
        {"-Join=1.2.3.4|0", nullptr},
        {"-Join=1.2.3.4|65536", nullptr},
        {"-Join=1.2.3.4|80|81", nullptr},
        {"-Join=1.2.3.4 -Level=x", nullptr},
        {"a=b=c", nullptr},
    };
    for (const auto& entry : cases) {
        String address("unchanged");
        const bool parsed = SteamSession::ExtractJoinAddress(String(entry.connect), address);
        EXPECT_EQ(parsed, entry.address != nullptr) << entry.connect;
        // The output is compared only on success; what a refusal leaves in it is not fixed here.
        if (entry.address) {
            EXPECT_EQ(std::string(address.CStr()), entry.address) << entry.connect;
        }
    }
}

// Operations are stored as integers so that the vectors compare and print simply. A missing or
// repeated callback shows in the length of the list.
struct PrivacyReport {
    void Report(SessionOperation operation, bool success)
    {
        operations.push_back(static_cast<std::int32_t>(operation));
        successes += success;
    }
    std::vector<std::int32_t> operations;
    int successes = 0;
};

// Privacy 0 and 1 both become public. Values outside 0 to 3 leave nothing pending, yet the
// callback still reports success.
TEST(SteamSession, PrivacyMapsOntoLobbyTypes)
{
    const struct {
        std::int32_t privacy;
        bool pending;
        Steam::LobbyType type;
    } cases[] = {
        {0, true, Steam::LobbyType::Public},      {1, true, Steam::LobbyType::Public},
        {2, true, Steam::LobbyType::FriendsOnly}, {3, true, Steam::LobbyType::Private},
        {4, false, Steam::LobbyType::Public},     {-1, false, Steam::LobbyType::Public},
    };
    for (const auto& entry : cases) {
        // A fresh session for each case keeps an earlier pending type from leaking into the next.
        // It has no network and is never ticked, so a chosen type stays pending, and the report is
        // filled before SetSessionPrivacy returns.
        SteamSession session(nullptr, SteamGameServerSettings());
        PrivacyReport report;
        session.SetSessionPrivacy(0, 0, entry.privacy, SessionCallback::FromMember<&PrivacyReport::Report>(&report));
        EXPECT_EQ(session.IsLobbyTypePending(), entry.pending) << entry.privacy;
        EXPECT_EQ(session.GetLobbyType(), entry.type) << entry.privacy;
        EXPECT_EQ(report.operations, std::vector<std::int32_t>{SteamSession::PrivacyOperation});
        EXPECT_EQ(report.successes, 1);
    }
}

class SteamSessionTest : public SteamClientFixture {
protected:
    void SetUp() override
    {
        SteamClientFixture::SetUp();
        ASSERT_TRUE(network.Initialize());
        // Port 0 lets the system choose a free port, so tests must ask GetListeningPort for the
        // real one.
        network.SetPort(0);
        session.Initialize();
    }
    // The session shuts down first, while the network and the client it works with still exist.
    void TearDown() override
    {
        session.Shutdown();
        network.Disconnect();
        SteamClientFixture::TearDown();
    }
    // Callbacks run after the tick, so a call made in one tick is answered at the end of that
    // frame at the earliest, and the next tick can act on it. That is why several steps need
    // several frames.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            session.Tick();
            Steam::RunCallbacks();
        }
    }
    // Bob, in this process's name so that he counts as online, with a lobby of his own.
    Steam::SteamId AddBobsLobby()
    {
        ExecuteOnDatabase("INSERT INTO users(user, persona, pid) VALUES(" + std::to_string(Bob) + ", 'Bob', " +
                          std::to_string(getpid()) +
                          ");INSERT INTO lobbies(id, app, owner, type, max_members) VALUES(77, " +
                          std::to_string(AppId) + ", " + std::to_string(Bob) +
                          ", 2, 4);INSERT INTO lobby_members(lobby, user, pid) VALUES(77, " + std::to_string(Bob) +
                          ", " + std::to_string(getpid()) + ");");
        // The table stores 77, but the client takes a full 64-bit Steam id: the universe from bit
        // 56, the account type from bit 52, the instance from bit 32 and the row's id in the low
        // 32 bits.
        return (std::uint64_t{1} << 56) | (std::uint64_t{8} << 52) | (std::uint64_t{0x20000} << 32) | 77;
    }
    // The tests use kind 0 for an invitation with a connect text and kind 1 for one that names a
    // lobby.
    void Invite(int kind, Steam::SteamId lobby, const std::string& connect)
    {
        ExecuteOnDatabase("INSERT INTO invitations(recipient, sender, kind, lobby, connect) VALUES(" +
                          std::to_string(Alice) + ", " + std::to_string(Bob) + ", " + std::to_string(kind) + ", " +
                          std::to_string(lobby) + ", '" + connect + "');");
    }

    // The lobbies another user's client would list.
    std::uint32_t AwaitLobbyCount()
    {
        std::uint32_t count = 0;
        bool done = false;
        // The lambda writes to locals by reference, so the function waits for the result before
        // returning. The session is not ticked meanwhile, so the wait itself does not advance it.
        Steam::RegisterCallResult<Steam::LobbyMatchList>(Steam::SteamMatchmaking()->RequestLobbyList(),
                                                         [&](const Steam::LobbyMatchList& list, bool) {
                                                             count = list.count;
                                                             done = true;
                                                         });
        EXPECT_TRUE(RunUntil([] {}, [&] { return done; }));
        return count;
    }

    // The session is built with a pointer to the network, so the network is declared first and
    // destroyed last.
    NetworkManager network;
    SteamGameServerSettings settings;
    SteamSession session{&network, settings};
};

TEST_F(SteamSessionTest, HostingOpensANamedLobbyWithTheGameServerAndStoppingLeavesIt)
{
    // There is no lobby yet, so the type is held and used when hosting creates one.
    session.SetSessionPrivacy(0, 0, 2, SessionCallback());
    ASSERT_TRUE(network.StartServer());
    Frames(3);
    ASSERT_TRUE(session.IsGameServerStarted());
    const Steam::SteamId lobby = session.GetLobbyId();
    ASSERT_TRUE(Steam::IsValidSteamId(lobby));
    EXPECT_FALSE(session.IsServerInfoPending());
    Steam::Matchmaking& matchmaking = *Steam::SteamMatchmaking();
    EXPECT_EQ(matchmaking.GetLobbyData(lobby, "name"), "Alice's lobby");
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    Steam::SteamId server = 0;
    ASSERT_TRUE(matchmaking.GetLobbyGameServer(lobby, ip, port, server));
    // The lobby must publish the port actually bound, not the 0 that was requested.
    EXPECT_EQ(port, network.GetListeningPort());
    EXPECT_EQ(server, Steam::SteamGameServer()->GetSteamID());
    // Created friends-only, as asked before hosting.
    EXPECT_EQ(AwaitLobbyCount(), 1u);
    // With a lobby open, the new type reaches it within one frame, and the listed count falls from
    // 1 to 0.
    session.SetSessionPrivacy(0, 0, 3, SessionCallback());
    Frames(1);
    EXPECT_EQ(AwaitLobbyCount(), 0u) << "private lobbies are not listed";

    // Only the network is told to stop; the session notices in its next tick, leaves the lobby and
    // shuts the game server down.
    network.Disconnect();
    Frames(1);
    EXPECT_FALSE(session.IsGameServerStarted());
    EXPECT_EQ(Steam::SteamGameServer(), nullptr);
    EXPECT_EQ(session.GetLobbyId(), 0u);
    EXPECT_EQ(matchmaking.GetLobbyOwner(lobby), 0u) << "the lobby went with its last member";
}

TEST_F(SteamSessionTest, WithoutAClientTheHostRunsWithoutGameServerOrLobby)
{
    // The client goes away before hosting starts. The network must still become host, since Steam
    // is optional for it.
    Steam::Shutdown();
    ASSERT_TRUE(network.StartServer());
    Frames(3);
    EXPECT_FALSE(session.IsGameServerStarted());
    EXPECT_EQ(session.GetLobbyId(), 0u);
    EXPECT_EQ(network.GetNetworkMode(), NetworkMode::Host);
    session.SetSessionPrivacy(0, 0, 2, SessionCallback());
    EXPECT_TRUE(session.IsLobbyTypePending());
    Frames(1);
    EXPECT_TRUE(session.IsLobbyTypePending()) << "kept for the next lobby";
}

TEST_F(SteamSessionTest, AJoinRequestWaitsForInputThenJoinsOnce)
{
    // The first text is refused for its slashes and must not block or replace the second, which
    // stays pending until the session is ready for join requests.
    Invite(0, 0, "-Join=../etc/passwd");
    Invite(0, 0, "-Join=127.0.0.1|9");
    Frames(3);
    EXPECT_EQ(std::string(session.GetPendingJoin().CStr()), "127.0.0.1|9");
    EXPECT_EQ(network.GetNetworkMode(), NetworkMode::Offline);
    session.SetReadyForJoinRequests(true);
    Frames(1);
    EXPECT_TRUE(session.GetPendingJoin().IsEmpty());
    EXPECT_EQ(network.GetNetworkMode(), NetworkMode::Client);
    // Had the request not been cleared by the join, these two frames would connect again.
    network.Disconnect();
    Frames(2);
    EXPECT_EQ(network.GetNetworkMode(), NetworkMode::Offline) << "joined once";
}

// At namespace scope, so the confirmer's lambda can reach it without a capture. It outlives a
// single test run and is therefore cleared at the start of the test.
std::vector<std::string> g_confirmedInvitations;

// With the application's confirmation set, an invitation only asks: nothing is joined until the user says yes.
TEST_F(SteamSessionTest, AnInvitationGoesToTheConfirmationInsteadOfJoining)
{
    g_confirmedInvitations.clear();
    session.SetInvitationConfirmer([](const String& address) { g_confirmedInvitations.push_back(address.CStr()); });
    // Ready for joins, so that the confirmer alone is what holds this one back.
    session.SetReadyForJoinRequests(true);
    Invite(0, 0, "-Join=127.0.0.1|9");
    Frames(3);
    EXPECT_EQ(g_confirmedInvitations, std::vector<std::string>{"127.0.0.1|9"});
    EXPECT_EQ(network.GetNetworkMode(), NetworkMode::Offline);
    session.SetInvitationConfirmer(nullptr);
}

// A quick-match query takes another user's listed lobby that publishes its game server and joins its address.
TEST_F(SteamSessionTest, AQuickMatchQueryJoinsTheGameServerOfAnotherUsersLobby)
{
    AddBobsLobby();
    // Bob's lobby row names no game server by itself, so one is added here. The address is a
    // number in host order: 127 * 2^24 + 1 = 2130706433, which is 127.0.0.1.
    ExecuteOnDatabase("UPDATE lobbies SET server_ip = 2130706433, server_port = "
                      "9 WHERE id = 77;");
    EXPECT_TRUE(session.StartSessionSearch(0, SessionCallback()));
    ASSERT_TRUE(RunUntil([&] { session.Tick(); }, [&] { return network.GetNetworkMode() == NetworkMode::Client; }));
    EXPECT_EQ(std::string(SteamSession::FormatGameServerAddress(2130706433u, 9).CStr()), "127.0.0.1|9");
}

TEST_F(SteamSessionTest, ALobbyInvitationEntersTheLobby)
{
    const Steam::SteamId lobby = AddBobsLobby();
    Invite(1, lobby, "");
    Frames(3);
    EXPECT_EQ(session.GetLobbyId(), lobby);
    // Bob and Alice: she has really entered, not just noted the lobby's id.
    EXPECT_EQ(Steam::SteamMatchmaking()->GetNumLobbyMembers(lobby), 2);
    // A member who does not own the lobby changes no privacy.
    session.SetSessionPrivacy(0, 0, 3, SessionCallback());
    EXPECT_FALSE(session.IsLobbyTypePending());
}

class SteamProfilesTest : public SteamClientFixture {
protected:
    SteamProfiles profiles;
};

TEST_F(SteamProfilesTest, EveryLocalUserIsThePlatformUser)
{
    // The local user index makes no difference: all four map to the signed-in account.
    for (std::uint32_t user = 0; user < 4; ++user) {
        EXPECT_EQ(profiles.GetSignInState(user), SessionInterface::SignedInOnline);
        String name;
        EXPECT_TRUE(profiles.GetUserName(name, user));
        EXPECT_EQ(name, String("Alice"));
        std::uint64_t id = 0;
        EXPECT_TRUE(profiles.GetUserId(id, user));
        EXPECT_EQ(id, Alice);
    }
    EXPECT_TRUE(profiles.ShowInviteOverlay(0));
    EXPECT_TRUE(profiles.ShowPlayerProfile(0, Bob));

    // Without the client the getters still return true but fall back: the id 5 set beforehand must
    // be overwritten with 0, and the name is no longer Alice's. Overlays and invitations are
    // refused, and the friends list is empty.
    Steam::Shutdown();
    String name;
    std::uint64_t id = 5;
    EXPECT_EQ(profiles.GetSignInState(0), SessionInterface::SignedInLocally);
    EXPECT_TRUE(profiles.GetUserId(id, 0));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(profiles.GetUserName(name, 0));
    EXPECT_NE(name, String("Alice"));
    EXPECT_FALSE(profiles.ShowInviteOverlay(0));
    EXPECT_FALSE(profiles.ShowPlayerProfile(0, Bob));
    EXPECT_FALSE(profiles.InvitePlayer(0, Bob));
    Vector<FriendRecord> friends;
    profiles.GetFriends(Vector<std::uint32_t>(), false, friends);
    EXPECT_TRUE(friends.IsEmpty());
}

TEST_F(SteamProfilesTest, FriendsListsLeaveOutOfflineFriendsWhenAsked)
{
    // A user counts as online when the row holds a live process id, so Bob gets this process's id
    // and Carol gets 0.
    ExecuteOnDatabase("INSERT INTO users(user, persona, pid) VALUES(" + std::to_string(Bob) + ", 'Bob', " +
                      std::to_string(getpid()) + "), (" + std::to_string(Carol) + ", 'Carol', 0);");
    Vector<FriendRecord> friends;
    profiles.GetFriends(Vector<std::uint32_t>(), false, friends);
    ASSERT_EQ(friends.GetSize(), 2u);
    EXPECT_EQ(friends[0].playerId, Bob);
    EXPECT_EQ(friends[0].name, String("Bob"));
    EXPECT_TRUE(friends[0].isOnline);
    EXPECT_EQ(friends[1].name, String("Carol"));
    EXPECT_FALSE(friends[1].isOnline);
    // The same vector is passed again, so a size of 1 also shows that the call replaces the old
    // content instead of appending to it.
    profiles.GetFriends(Vector<std::uint32_t>(), true, friends);
    ASSERT_EQ(friends.GetSize(), 1u);
    EXPECT_EQ(friends[0].playerId, Bob);
}

TEST_F(SteamProfilesTest, AnInvitationCarriesThisMachinesAddress)
{
    // Each refusal has its own cause: first no network is running, then the server is up but the
    // recipient is not a friend.
    EXPECT_FALSE(profiles.InvitePlayer(0, Bob)) << "no network";
    NetworkManager network;
    ASSERT_TRUE(network.Initialize());
    network.SetPort(0);
    ASSERT_TRUE(network.StartServer());
    EXPECT_FALSE(profiles.InvitePlayer(0, Steam::MakeUserId(9999))) << "not a friend";
    ASSERT_TRUE(profiles.InvitePlayer(0, Bob));
    String expected;
    expected.Printf("-Join=127.0.0.1|%u", static_cast<unsigned>(network.GetListeningPort()));
    // A second connection reads the invitation as the client stored it, so the text is checked in
    // the form the recipient would get.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT recipient, connect FROM invitations", -1, &query, nullptr);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_EQ(static_cast<std::uint64_t>(sqlite3_column_int64(query, 0)), Bob);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, 1))), expected.CStr());
    sqlite3_finalize(query);
    sqlite3_close(db);
    network.Disconnect();
}

} // namespace
} // namespace Kestrum::Test
