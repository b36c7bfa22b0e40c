/*
 * Runs the Steam client against an SQLite database in a temporary folder. A test signs in with
 * Start or StartPolling, makes requests, and receives the answers through RunCallbacks, which the
 * helpers call until the awaited one arrives. Other users are played by rows written straight into
 * the database, or in one test by a forked process signed in as Bob. Since the client is global to
 * the process, each test ends with Shutdown before its folder is deleted.
 */
#include "platform/steam/SteamClient.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Kestrum::Steam {
namespace {

// Account numbers well away from the 5000s that the score tests hand out, so generated rows do not
// collide with Alice or Bob.
const SteamId Alice = MakeUserId(1001);
const SteamId Bob = MakeUserId(1002);

// Owns a fresh folder and deletes it with its contents at the end. It is passed by reference,
// because a copy would delete the folder a second time, possibly while it is still in use.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // A writable array, not a pointer to a literal: mkdtemp replaces the six X characters in
        // place.
        char pattern[] = "/tmp/kestrum-steam-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

ClientSettings Settings(const TemporaryFolder& folder, SteamId user, const char* name, std::vector<SteamId> friends)
{
    ClientSettings settings;
    settings.databasePath = folder.File("platform.db");
    settings.userId = user;
    settings.personaName = name;
    settings.friends = std::move(friends);
    // ReceiveStats compares the reported game id with 0x345678, the low 24 bits of this number, so
    // the two must be changed together.
    settings.appId = 0x12345678;
    // Keeps the test with a locked database short, since the client waits this long for a lock
    // before it gives up.
    settings.busyTimeoutMilliseconds = 20;
    return settings;
}

// Runs the callbacks until the condition holds, for at most five seconds.
template <class Condition>
bool RunCallbacksUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the first RunCallbacks, so one that already holds returns at
    // once without delivering anything.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        RunCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Turns an asynchronous call into a blocking one by running callbacks until its result has been
// copied out. If none arrives in time the test is marked as failed and the value-initialised
// result is returned, so a caller sees zeros. The failure flag passed to the handler is ignored.
template <class T>
T AwaitCallResult(ApiCall call)
{
    T result{};
    bool done = false;
    RegisterCallResult<T>(call, [&](const T& value, bool) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(RunCallbacksUntil([&] { return done; }));
    return result;
}

class SteamClientTest : public testing::Test {
protected:
    // GoogleTest calls this before the fixture's members are destroyed, so the client lets go of
    // the database before the folder disappears. It also runs after tests that have no client
    // left, so Shutdown has to accept that.
    void TearDown() override { Shutdown(); }

    void Start(SteamId user = Alice, std::vector<SteamId> friends = {Bob})
    {
        // ASSERT leaves just this helper. The calling test carries on after a failed start,
        // although it is marked as failed.
        ASSERT_TRUE(Init(Settings(folder, user, user == Alice ? "Alice" : "Bob", std::move(friends))));
    }
    // Alice, looking at the database every pollIntervalMilliseconds.
    void StartPolling(std::int32_t pollIntervalMilliseconds)
    {
        // An interval of 0 is used by tests that expect every RunCallbacks to look at the
        // database.
        ClientSettings settings = Settings(folder, Alice, "Alice", {Bob});
        settings.pollIntervalMilliseconds = pollIntervalMilliseconds;
        ASSERT_TRUE(Init(settings));
    }
    // Writes an invitation from Bob to Alice, as Bob's process would.
    void WriteGameInvitation(const std::string& connect)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.File("platform.db").c_str(), &db), SQLITE_OK);
        // The table must already exist, so a client has to have opened this database before. The
        // text is pasted into the statement as it is and must not contain a single quote. Kind 0
        // without a lobby arrives as GameRichPresenceJoinRequested.
        const std::string sql = "INSERT INTO invitations(recipient, sender, kind, lobby, connect) VALUES(" +
                                std::to_string(Alice) + ", " + std::to_string(Bob) + ", 0, 0, '" + connect + "')";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Drops what the client held in memory, so whatever is read afterwards comes from the
    // database. It signs in as Alice with Bob as friend, whatever the first start used.
    void Restart()
    {
        Shutdown();
        Start();
    }
    LeaderboardHandle Board(const char* name, LeaderboardSortMethod sort = LeaderboardSortMethod::Descending)
    {
        const auto found = AwaitCallResult<LeaderboardFindResult>(
            SteamUserStats()->FindOrCreateLeaderboard(name, sort, LeaderboardDisplayType::Numeric));
        EXPECT_EQ(found.found, 1);
        return found.leaderboard;
    }
    // Writes scores of other users straight into the shared database.
    void AddScores(LeaderboardHandle board, std::uint32_t count, std::uint32_t firstAccount)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.File("platform.db").c_str(), &db), SQLITE_OK);
        // One transaction around the loop spares a separate commit, with its disk write, for each
        // row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // The sort key is the negated score, so ascending order puts the highest score first.
        // These rows therefore suit descending boards, which is what Board creates by default.
        sqlite3_prepare_v2(db, "INSERT INTO leaderboard_entries(board, user, score, sort_key) VALUES(?1, ?2, ?3, -?3)", -1, &insert,
                           nullptr);
        for (std::uint32_t i = 0; i < count; ++i) {
            sqlite3_bind_int64(insert, 1, static_cast<std::int64_t>(board));
            sqlite3_bind_int64(insert, 2, static_cast<std::int64_t>(MakeUserId(firstAccount + i)));
            // Spreads the scores over 0 to 99999 in a repeatable order. 7919 shares no factor with
            // 100000, so they do not repeat within 100000 rows: row 10 gets 79190, and row 20 gets
            // 158380 - 100000 = 58380.
            sqlite3_bind_int64(insert, 3, (i * 7919) % 100000);
            sqlite3_step(insert);
            // A statement has to be reset before new values can be bound for the next row.
            sqlite3_reset(insert);
        }
        // Must come before sqlite3_close, which refuses to close a connection that still has open
        // statements.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::vector<LeaderboardEntry> Download(LeaderboardHandle board, LeaderboardDataRequest request, std::int32_t start,
                                           std::int32_t end)
    {
        // Works in two steps: the call result brings a handle and a count, then the entries are
        // copied out one by one through that handle.
        const auto downloaded = AwaitCallResult<LeaderboardScoresDownloaded>(
            SteamUserStats()->DownloadLeaderboardEntries(board, request, start, end));
        std::vector<LeaderboardEntry> entries(static_cast<std::size_t>(downloaded.count));
        for (std::int32_t i = 0; i < downloaded.count; ++i)
            EXPECT_TRUE(SteamUserStats()->GetDownloadedLeaderboardEntry(downloaded.entries, i, entries[i]));
        return entries;
    }
    bool Upload(LeaderboardHandle board, std::int32_t score)
    {
        // Answers whether the upload was accepted, not whether the score changed: with KeepBest a
        // lower score is accepted too and leaves the old one standing.
        return AwaitCallResult<LeaderboardScoreUploaded>(
                   SteamUserStats()->UploadLeaderboardScore(board, LeaderboardUploadScoreMethod::KeepBest, score))
                   .success != 0;
    }
    void ReceiveStats()
    {
        bool received = false;
        // Registered before the request so the answer cannot be missed, and removed before
        // returning because the handler refers to a local variable.
        const CallbackHandle handle = RegisterCallback<UserStatsReceived>([&](const UserStatsReceived& r) {
            received = r.result == ResultOK && r.gameId == 0x345678;
        });
        ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
        EXPECT_TRUE(RunCallbacksUntil([&] { return received; }));
        UnregisterCallback(handle);
    }

    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder and
    // its own database.
    TemporaryFolder folder;
};

TEST(SteamIds, ValidityFollowsUniverseTypeAndAccount)
{
    EXPECT_TRUE(IsValidSteamId(MakeUserId(1)));
    // The number is 0x0110000100000000 plus the account: universe 1 in the top 8 bits, then the
    // account type, the instance, and the account in the low 32 bits.
    EXPECT_EQ(MakeUserId(1), 76561197960265729ull);
    EXPECT_FALSE(IsValidSteamId(0));
    EXPECT_FALSE(IsValidSteamId(MakeUserId(0)));
    // Clears the top 8 bits, which leaves a proper account without a universe.
    EXPECT_FALSE(IsValidSteamId(MakeUserId(5) & ~(std::uint64_t{0xFF} << 56)));
}

TEST_F(SteamClientTest, NoClientWithoutAUserIdOrAnOpenableDatabase)
{
    std::string error;
    EXPECT_FALSE(Init(Settings(folder, 0, "Nobody", {}), error));
    ClientSettings settings = Settings(folder, Alice, "Alice", {});
    // SQLite can create a missing file but not the folders above it, so opening this path fails.
    settings.databasePath = folder.File("missing/folder/platform.db");
    EXPECT_FALSE(Init(settings, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(IsRunning());
    // With no client running the accessors answer null, and starting a game server is refused as
    // well.
    EXPECT_EQ(SteamUser(), nullptr);
    EXPECT_EQ(SteamUserStats(), nullptr);
    EXPECT_FALSE(GameServerInit(0, 8766, 60001, 27016, 3, "1.0.0.0"));
}

TEST_F(SteamClientTest, PersonaNamesAreCutTo63Bytes)
{
    ClientSettings settings = Settings(folder, Alice, "", {});
    settings.personaName.assign(100, 'x');
    ASSERT_TRUE(Init(settings));
    EXPECT_EQ(SteamFriends()->GetPersonaName(), std::string(63, 'x'));
    EXPECT_EQ(SteamFriends()->GetFriendPersonaName(Alice), std::string(63, 'x'));
}

TEST_F(SteamClientTest, AchievementsAndStatisticsAreConfirmedByTheStoreAndKeptAcrossARestart)
{
    Start();
    bool achieved = true;
    // Values can be set only once the stored ones have been delivered, which ReceiveStats does on
    // the next line.
    EXPECT_FALSE(SteamUserStats()->SetAchievement("ACH_FIRST")) << "before the values arrive";
    ReceiveStats();
    EXPECT_TRUE(SteamUserStats()->GetAchievement("ACH_FIRST", achieved));
    EXPECT_FALSE(achieved);
    std::int32_t kills = -1;
    // An achievement that was never set reads as not achieved with success, whereas a statistic
    // without a value makes the read itself fail.
    EXPECT_FALSE(SteamUserStats()->GetStat("stat_robots_killed", kills));

    std::vector<std::string> confirmed;
    const CallbackHandle handle = RegisterCallback<UserAchievementStored>(
        [&](const UserAchievementStored& stored) { confirmed.push_back(stored.achievement); });
    ASSERT_TRUE(SteamUserStats()->SetAchievement("ACH_FIRST"));
    ASSERT_TRUE(SteamUserStats()->SetStat("stat_robots_killed", 250));
    // Gives a premature confirmation the chance to show up; without this call the empty list would
    // prove nothing.
    RunCallbacks();
    EXPECT_TRUE(confirmed.empty()) << "nothing is confirmed before the store";
    ASSERT_TRUE(SteamUserStats()->StoreStats());
    RunCallbacks();
    EXPECT_EQ(confirmed, std::vector<std::string>{"ACH_FIRST"});
    UnregisterCallback(handle);

    Restart();
    ReceiveStats();
    EXPECT_TRUE(SteamUserStats()->GetAchievement("ACH_FIRST", achieved));
    EXPECT_TRUE(achieved);
    EXPECT_TRUE(SteamUserStats()->GetStat("stat_robots_killed", kills));
    EXPECT_EQ(kills, 250);
}

TEST_F(SteamClientTest, AStoreRefusedByALockedDatabaseKeepsTheValuesToStoreAgain)
{
    Start();
    ReceiveStats();
    ASSERT_TRUE(SteamUserStats()->SetAchievement("ACH_LOCKED"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.File("platform.db").c_str(), &other), SQLITE_OK);
    // An exclusive transaction on a second connection blocks the client's writes. It has to be
    // ended before the second StoreStats, which is expected to succeed with the values kept from
    // the first.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(SteamUserStats()->StoreStats());
    const LeaderboardHandle none = 0;
    // Even this refused upload must deliver a result, with success 0; if it stayed silent, the
    // wait inside would fail the test.
    EXPECT_FALSE(Upload(none, 5));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(SteamUserStats()->StoreStats());
    Restart();
    ReceiveStats();
    bool achieved = false;
    EXPECT_TRUE(SteamUserStats()->GetAchievement("ACH_LOCKED", achieved));
    EXPECT_TRUE(achieved);
}

TEST_F(SteamClientTest, UploadsKeepTheBestScoreAndReportTheirRanks)
{
    Start();
    const LeaderboardHandle board = Board("7");
    EXPECT_EQ(Board("7"), board) << "found, not created again";
    AddScores(board, 3, 5000); // scores 0, 7919, 15838
    EXPECT_TRUE(Upload(board, 10000));
    // The lower score must not replace 10000. Ranking gives 15838, 10000, 7919, 0, which puts
    // Alice at index 1 with rank 2, and four entries in total because a user holds one row.
    EXPECT_TRUE(Upload(board, 50));
    const auto entries = Download(board, LeaderboardDataRequest::Global, 1, 10);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].user, Alice);
    EXPECT_EQ(entries[1].score, 10000);
    EXPECT_EQ(entries[1].globalRank, 2);
    EXPECT_EQ(SteamUserStats()->GetLeaderboardEntryCount(board), 4);
}

TEST_F(SteamClientTest, GlobalAroundUserAndFriendsPages)
{
    Start(Alice, {MakeUserId(5010), MakeUserId(5020)});
    const LeaderboardHandle board = Board("around");
    AddScores(board, 1000, 5000);
    ASSERT_TRUE(Upload(board, 50000));

    // Offsets are relative to the user's own row, so -49 to 50 makes 100 rows with Alice at index
    // 49. Her 50000 sits near the middle of 1000 spread scores, which leaves enough rows on both
    // sides, and no generated score ties with it.
    const auto around = Download(board, LeaderboardDataRequest::GlobalAroundUser, -49, 50);
    ASSERT_EQ(around.size(), 100u);
    EXPECT_EQ(around[49].user, Alice);
    for (std::size_t i = 1; i < around.size(); ++i) {
        EXPECT_EQ(around[i].globalRank, around[i - 1].globalRank + 1);
        EXPECT_LE(around[i].score, around[i - 1].score);
    }

    const auto global = Download(board, LeaderboardDataRequest::Global, 1, 100);
    ASSERT_EQ(global.size(), 100u);
    EXPECT_EQ(global.front().globalRank, 1);
    EXPECT_GE(global.front().score, global.back().score);

    // The range 0, 0 does not limit a friends request: both friends and the user come back.
    const auto friends = Download(board, LeaderboardDataRequest::Friends, 0, 0);
    ASSERT_EQ(friends.size(), 3u);
    // Friends 5010 and 5020 hold 79190 and 58380: above Alice's 50000.
    EXPECT_EQ(friends[0].user, MakeUserId(5010));
    EXPECT_EQ(friends[1].user, MakeUserId(5020));
    EXPECT_EQ(friends[2].user, Alice);
    // Entries in the friends list carry their rank on the whole board, not their place among
    // friends.
    EXPECT_EQ(friends[2].globalRank, around[49].globalRank);

    const LeaderboardHandle empty = Board("empty");
    // A user without an entry has no row to centre on, and the answer is an empty page rather than
    // a failed call.
    EXPECT_TRUE(Download(empty, LeaderboardDataRequest::GlobalAroundUser, -49, 50).empty());
    EXPECT_TRUE(Download(empty, LeaderboardDataRequest::Friends, 0, 0).empty());
}

TEST_F(SteamClientTest, ARemovedDatabaseRaisesShutdownOnce)
{
    StartPolling(0);
    int shutdowns = 0;
    const CallbackHandle handle = RegisterCallback<SteamShutdown>([&](const SteamShutdown&) { ++shutdowns; });
    RunCallbacks();
    EXPECT_EQ(shutdowns, 0);
    // On Linux a deleted file stays usable for whoever has it open, so the client has to notice
    // that the path is gone; its queries alone would go on working.
    std::filesystem::remove(folder.File("platform.db"));
    RunCallbacks();
    // The second call finds the file still missing and must not raise the event again.
    RunCallbacks();
    EXPECT_EQ(shutdowns, 1);
    UnregisterCallback(handle);
}

TEST_F(SteamClientTest, AFailingDatabaseRaisesIPCFailureOnce)
{
    StartPolling(0);
    int failures = 0;
    const CallbackHandle handle = RegisterCallback<IPCFailure>([&](const IPCFailure&) { ++failures; });
    RunCallbacks();
    EXPECT_EQ(failures, 0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.File("platform.db").c_str(), &other), SQLITE_OK);
    // The file stays in place but the lookup for invitations now fails, which separates this event
    // from the shutdown raised for a missing file.
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE invitations", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    RunCallbacks();
    RunCallbacks();
    EXPECT_EQ(failures, 1);
    UnregisterCallback(handle);
}

// A frame's callbacks look at the database only once a poll interval: the first call after the start looks at
// once, the calls within the interval leave a new invitation where it is.
TEST_F(SteamClientTest, CallbacksLookForInvitationsOncePerPollInterval)
{
    std::vector<std::string> joins;
    // Registered before any client exists and kept through two shutdowns, so the test also depends
    // on registrations outliving Shutdown.
    const CallbackHandle handle = RegisterCallback<GameRichPresenceJoinRequested>(
        [&](const GameRichPresenceJoinRequested& request) { joins.push_back(request.connect); });
    // Starting and stopping once creates the tables that the direct insert below needs.
    Start();
    Shutdown();
    WriteGameInvitation("-Join=127.0.0.1|1");
    // One hour, far longer than the test runs, so a second look cannot happen by chance.
    StartPolling(3600 * 1000);
    RunCallbacks();
    EXPECT_EQ(joins, std::vector<std::string>{"-Join=127.0.0.1|1"}) << "the first call looks";
    WriteGameInvitation("-Join=127.0.0.1|2");
    for (int frame = 0; frame < 10; ++frame)
        RunCallbacks();
    EXPECT_EQ(joins.size(), 1u) << "frames within the interval do not look";
    Shutdown();

    // With the usual interval a new invitation arrives a moment later, once.
    Start();
    // The second invitation was left waiting in the database and is picked up by the new client.
    EXPECT_TRUE(RunCallbacksUntil([&] { return joins.size() == 2; }));
    RunCallbacks();
    WriteGameInvitation("-Join=127.0.0.1|3");
    EXPECT_TRUE(RunCallbacksUntil([&] { return joins.size() == 3; }));
    // The full list shows that each invitation came once and in the order written, across the
    // restarts.
    EXPECT_EQ(joins, (std::vector<std::string>{"-Join=127.0.0.1|1", "-Join=127.0.0.1|2", "-Join=127.0.0.1|3"}));
    UnregisterCallback(handle);
}

// A second process signed in as Bob: hosts a lobby, invites Alice to it and to the game, and stays until told.
void RunBob(const TemporaryFolder& folder, int ready, int release)
{
    if (!Init(Settings(folder, Bob, "Bob", {Alice})))
        _exit(2);
    SteamId lobby = 0;
    RegisterCallResult<LobbyCreated>(SteamMatchmaking()->CreateLobby(LobbyType::FriendsOnly, 4),
                                     [&](const LobbyCreated& created, bool) { lobby = created.lobby; });
    if (!RunCallbacksUntil([&] { return lobby != 0; }))
        _exit(3);
    SteamMatchmaking()->SetLobbyData(lobby, "name", "Bob's lobby");
    SteamMatchmaking()->SetLobbyGameServer(lobby, 0x7F000001, 60001, 0);
    SteamMatchmaking()->InviteUserToLobby(lobby, Alice);
    SteamFriends()->InviteUserToGame(Alice, "-Join=127.0.0.1|60001");
    char byte = 1;
    // The byte is sent after the lobby and both invitations exist, so Alice finds them when she
    // starts. The read then blocks and keeps Bob online until she lets him go.
    if (write(ready, &byte, 1) != 1 || read(release, &byte, 1) != 1)
        _exit(4);
    Shutdown();
    _exit(0);
}

TEST_F(SteamClientTest, AnotherProcesssLobbyIsFoundAndItsInvitationsArrive)
{
    int toAlice[2];
    int toBob[2];
    // Both pipes must exist before the fork, so that parent and child inherit the same ends.
    ASSERT_EQ(pipe(toAlice), 0);
    ASSERT_EQ(pipe(toBob), 0);
    // The fork comes before Start because an open SQLite connection must not be carried into a
    // child process.
    const pid_t bob = fork();
    ASSERT_GE(bob, 0);
    if (bob == 0)
        RunBob(folder, toAlice[1], toBob[0]);
    char byte = 0;
    ASSERT_EQ(read(toAlice[0], &byte, 1), 1);

    std::vector<std::string> joins;
    SteamId invitedTo = 0;
    const CallbackHandle joinHandle = RegisterCallback<GameRichPresenceJoinRequested>(
        [&](const GameRichPresenceJoinRequested& request) { joins.push_back(request.connect); });
    const CallbackHandle lobbyHandle = RegisterCallback<GameLobbyJoinRequested>(
        [&](const GameLobbyJoinRequested& request) { invitedTo = request.lobby; });
    // Both handlers are registered by now, so invitations delivered during the first RunCallbacks
    // are not lost.
    Start(Alice, {Bob});
    EXPECT_EQ(SteamFriends()->GetFriendPersonaState(Bob), PersonaState::Online);
    EXPECT_EQ(SteamFriends()->GetFriendPersonaName(Bob), "Bob");
    const auto list = AwaitCallResult<LobbyMatchList>(SteamMatchmaking()->RequestLobbyList());
    ASSERT_EQ(list.count, 1u);
    const SteamId lobby = SteamMatchmaking()->GetLobbyByIndex(0);
    EXPECT_EQ(SteamMatchmaking()->GetLobbyOwner(lobby), Bob);
    EXPECT_EQ(SteamMatchmaking()->GetLobbyData(lobby, "name"), "Bob's lobby");
    EXPECT_TRUE(RunCallbacksUntil([&] { return !joins.empty() && invitedTo != 0; }));
    EXPECT_EQ(joins, std::vector<std::string>{"-Join=127.0.0.1|60001"});
    EXPECT_EQ(invitedTo, lobby);
    RunCallbacks();
    EXPECT_EQ(joins.size(), 1u) << "an invitation arrives once";
    UnregisterCallback(joinHandle);
    UnregisterCallback(lobbyHandle);

    const auto entered = AwaitCallResult<LobbyEnter>(SteamMatchmaking()->JoinLobby(lobby));
    // Response 1 is Steam's code for a successful entry.
    EXPECT_EQ(entered.response, 1u);
    EXPECT_EQ(SteamMatchmaking()->GetNumLobbyMembers(lobby), 2);
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    SteamId server = 0;
    EXPECT_TRUE(SteamMatchmaking()->GetLobbyGameServer(lobby, ip, port, server));
    EXPECT_EQ(port, 60001);
    EXPECT_FALSE(SteamMatchmaking()->SetLobbyData(lobby, "name", "taken")) << "only the owner writes";

    // Any byte releases Bob, whose Shutdown then gives up the lobby and his online state.
    ASSERT_EQ(write(toBob[1], &byte, 1), 1);
    int status = 0;
    // Waiting for the exit guarantees that Bob's Shutdown has finished before the new owner and
    // his offline state are checked. A status of 0 also rules out the failure codes of RunBob.
    ASSERT_EQ(waitpid(bob, &status, 0), bob);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(SteamMatchmaking()->GetLobbyOwner(lobby), Alice) << "the lobby passes to the member left";
    EXPECT_EQ(SteamFriends()->GetFriendPersonaState(Bob), PersonaState::Offline);
    for (int fd : {toAlice[0], toAlice[1], toBob[0], toBob[1]})
        close(fd);
}

} // namespace
} // namespace Kestrum::Steam
