/*
 * Checks board names, request ranges, score uploads and page reads of the Steam leaderboard
 * manager. The plain tests need no client, while the fixture tests run against a Steam client
 * whose boards live in an SQLite database that they also lock or fill directly. An upload or
 * request only queues or starts work, so the manager has to be ticked until it is no longer busy,
 * and a page can be read out after that. Idle does not mean success: an upload that was given up
 * also leaves the queue.
 */
#include "core/memory/MemoryManager.h"
#include "online/SteamLeaderboardManager.h"
#include "tests/online/SteamTestSupport.h"

#include <sqlite3.h>

#include <list>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

const HString ScoreColumn("Score");

// The cases stand on both sides of each change of difficulty: adventure 6 reads as normal, 7 and
// 12 as hard, 13 and 18 as insane. A token that names no adventure comes back unchanged.
TEST(LeaderboardInfo, DisplayNamesFollowTheAdventureRule)
{
    // Without a localisation table every key reads as itself.
    const struct {
        const char* token;
        const char* name;
    } cases[] = {
        {"leaderboard_adventure18_mission5_threefourplayer",
         "Adventure18_mission5-difficulty_insane-leaderboard_player_count_threefour"},
        {"leaderboard_adventure13_mission1_oneplayer",
         "Adventure13_mission1-difficulty_insane-leaderboard_player_count_one"},
        {"leaderboard_adventure12_mission2_twoplayer",
         "Adventure12_mission2-difficulty_hard-leaderboard_player_count_two"},
        {"leaderboard_adventure7_mission3_oneplayer", "Adventure7_mission3-difficulty_hard-leaderboard_player_count_one"},
        {"leaderboard_adventure6_mission3_oneplayer",
         "Adventure6_mission3-difficulty_normal-leaderboard_player_count_one"},
        {"leaderboard_total_kills", "leaderboard_total_kills"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(std::string(LeaderboardInfo::MakeDisplayName(String(entry.token)).CStr()), entry.name) << entry.token;
}

TEST(SteamLeaderboardManager, RangesOfTheRequestKinds)
{
    // Both ends are inclusive. Around the user, offset 0 is the user, so 100 rows run from -49 to
    // 50 and 11 rows from -5 to 5; an even count puts the extra row below the user. Ranks start at
    // 1, so the global range 0 to 100 still yields 100 rows. An unknown kind such as 7 gets 0 to
    // 0.
    const struct {
        std::int32_t kind, count, start, end;
    } cases[] = {
        {LeaderboardManager::FriendsRequest, 100, 0, 0},
        {LeaderboardManager::GlobalRequest, 100, 0, 100},
        {LeaderboardManager::AroundUserRequest, 100, -49, 50},
        {LeaderboardManager::AroundUserRequest, 11, -5, 5},
        {7, 100, 0, 0},
    };
    for (const auto& entry : cases) {
        // Starting from -1 proves that the kinds expecting 0 really write both outputs.
        std::int32_t start = -1;
        std::int32_t end = -1;
        SteamLeaderboardManager::GetDownloadRange(entry.kind, 0, entry.count, start, end);
        EXPECT_EQ(start, entry.start) << entry.kind << " " << entry.count;
        EXPECT_EQ(end, entry.end) << entry.kind << " " << entry.count;
    }
}

TEST(SteamLeaderboardManager, WithoutAClientNothingIsQueuedOrRequested)
{
    // Board 7 is described and the row holds a score, so the missing client is the one reason left
    // for the refusals. Names still resolve, because they come from the added descriptions.
    SteamLeaderboardManager manager;
    auto* const info = new (MemoryBudgets::TBD) LeaderboardInfo(String("leaderboard_total"), 7);
    info->AddColumn(ScoreColumn, LeaderboardInfo::ScoreColumnKind);
    manager.AddLeaderboardInfo(info);
    LeaderboardEntry row;
    row.SetValue(ScoreColumn, LeaderboardValue(1, 500));
    EXPECT_FALSE(manager.UploadScore(7, 0, row));
    EXPECT_EQ(manager.RequestScores(0, 7, 0, LeaderboardManager::GlobalRequest, 0), LeaderboardManager::RequestFailed);
    std::int32_t first = 0, last = 0, total = 0;
    EXPECT_EQ(manager.ReadScores(LeaderboardManager::RowCallback(), first, last, total), LeaderboardManager::ReadFailed);
    EXPECT_FALSE(manager.IsBusy());
    EXPECT_EQ(manager.GetLeaderboardName(7), String("leaderboard_total"));
    EXPECT_EQ(manager.GetLeaderboardName(8), String("<INVALID LEADERBOARD>"));
}

class SteamLeaderboardManagerTest : public SteamClientFixture {
protected:
    void SetUp() override
    {
        SteamClientFixture::SetUp();
        // Both boards share one display name and differ only by id. The platform names its boards
        // by that id, which is why the SQL below looks for the name '8'.
        for (const std::int32_t id : {7, 8}) {
            auto* const info = new (MemoryBudgets::TBD) LeaderboardInfo(String("leaderboard_total"), id);
            info->AddColumn(HString("Rank"), 0);
            info->AddColumn(ScoreColumn, LeaderboardInfo::ScoreColumnKind);
            manager.AddLeaderboardInfo(info);
        }
    }

    // The list keeps references to earlier rows valid when more are added, so several queued
    // uploads can each have a row that lives as long as the fixture.
    LeaderboardEntry& ScoreRow(std::int64_t score)
    {
        scoreRows.emplace_back();
        scoreRows.back().SetValue(ScoreColumn, LeaderboardValue(1, static_cast<std::uint64_t>(score)));
        return scoreRows.back();
    }
    bool TickUntilIdle()
    {
        return RunUntil([&] { manager.Tick(); }, [&] { return !manager.IsBusy(); });
    }
    struct ReadRow {
        std::int32_t rank;
        std::string tag;
        std::int32_t score;
        std::uint64_t id;
    };
    // Copies each row into plain values. GamerTag and PlatformID are not among the columns added
    // in SetUp, yet every row must carry them.
    struct Collector {
        void Collect(const LeaderboardEntry& entry)
        {
            LeaderboardValue rank, tag, score, platformId;
            EXPECT_TRUE(entry.GetValue(HString("Rank"), rank));
            EXPECT_TRUE(entry.GetValue(HString("GamerTag"), tag));
            EXPECT_TRUE(entry.GetValue(ScoreColumn, score));
            EXPECT_TRUE(entry.GetValue(HString("PlatformID"), platformId));
            rows.push_back({rank.GetInt32(), tag.ToString().CStr(), score.GetInt32(), platformId.GetUInt64()});
        }
        std::vector<ReadRow> rows;
    };
    // Runs one whole request. The second RequestScores comes before any tick, so the first is
    // still under way and the answer must be busy. The collector is a local, so its rows are
    // complete only because ReadScores calls back before it returns.
    std::vector<ReadRow> Read(std::int32_t id, std::int32_t kind, std::int32_t& first, std::int32_t& last,
                          std::int32_t& total)
    {
        Collector collector;
        EXPECT_EQ(manager.RequestScores(0, id, 0, kind, 0), LeaderboardManager::RequestStarted);
        EXPECT_EQ(manager.RequestScores(0, id, 0, kind, 0), LeaderboardManager::RequestBusy);
        EXPECT_TRUE(TickUntilIdle());
        EXPECT_EQ(manager.ReadScores(LeaderboardManager::RowCallback::FromMember<&Collector::Collect>(&collector), first,
                                     last, total),
                  LeaderboardManager::ReadDone);
        return collector.rows;
    }

    SteamLeaderboardManager manager;
    std::list<LeaderboardEntry> scoreRows;
};

TEST_F(SteamLeaderboardManagerTest, UploadsToOneBoardRunOneAfterTheOtherAndKeepTheBest)
{
    EXPECT_TRUE(manager.UploadScore(7, 1, ScoreRow(300)));
    EXPECT_TRUE(manager.UploadScore(7, 2, ScoreRow(200)));
    EXPECT_EQ(manager.GetQueuedUploadCount(), 2u);
    EXPECT_TRUE(manager.IsBusy());
    // A size is recorded only when it changes, so the result does not depend on how many ticks an
    // upload takes. Recording comes before the idle check, or the final 0 would be missed. The
    // sequence 2, 1, 0 shows that a running upload still counts as queued.
    std::vector<std::uint32_t> queueSizes;
    ASSERT_TRUE(RunUntil([&] { manager.Tick(); },
                         [&] {
                             if (queueSizes.empty() || queueSizes.back() != manager.GetQueuedUploadCount())
                                 queueSizes.push_back(manager.GetQueuedUploadCount());
                             return !manager.IsBusy();
                         }));
    EXPECT_EQ(queueSizes, (std::vector<std::uint32_t>{2, 1, 0}));

    // One unknown board makes the call return false. A score of 100 cannot beat the 300 already
    // there, so the row read below is the same whether or not board 7 took it.
    Vector<std::int32_t> ids;
    ids.PushBack(7);
    ids.PushBack(9);
    EXPECT_FALSE(manager.UploadScores(ids, 0, ScoreRow(100))) << "board 9 has no description";
    LeaderboardEntry noScore;
    EXPECT_FALSE(manager.UploadScore(8, 0, noScore));
    ASSERT_TRUE(TickUntilIdle());

    std::int32_t first = 0, last = 0, total = 0;
    // Local users 1 and 2 both upload as the one platform user, so the board holds a single row,
    // with the better score.
    const auto rows = Read(7, LeaderboardManager::GlobalRequest, first, last, total);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].score, 300);
    EXPECT_EQ(rows[0].tag, "Alice");
    EXPECT_EQ(rows[0].id, Steam::MakeUserId(1001));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(manager.ReadScores(LeaderboardManager::RowCallback(), first, last, total), LeaderboardManager::ReadFailed)
        << "a page is read once";
}

// The platform keeps 32-bit scores: a larger score is kept as the largest, never wrapped to a small or negative one.
TEST_F(SteamLeaderboardManagerTest, AScoreBeyond32BitsIsKeptAsTheLargest)
{
    // The low 32 bits of this score are all zero, so plain truncation would store 0.
    EXPECT_TRUE(manager.UploadScore(7, 1, ScoreRow(std::int64_t{1} << 32)));
    ASSERT_TRUE(TickUntilIdle());
    std::int32_t first = 0, last = 0, total = 0;
    const auto rows = Read(7, LeaderboardManager::GlobalRequest, first, last, total);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].score, INT32_MAX);
}

TEST_F(SteamLeaderboardManagerTest, ARefusedUploadIsTriedAgainAFewTimesThenReported)
{
    EXPECT_TRUE(manager.UploadScore(7, 0, ScoreRow(300)));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &other), SQLITE_OK);
    // An exclusive transaction on a second connection blocks the client's writes. It is held until
    // the manager is idle, so every attempt fails.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(TickUntilIdle());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(manager.GetFailedUploadCount(), 1u);
    EXPECT_EQ(manager.GetQueuedUploadCount(), 0u);

    // A refusal that clears before the last attempt still uploads.
    EXPECT_TRUE(manager.UploadScore(7, 0, ScoreRow(250)));
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // One tick and one round of callbacks pass under the lock before it is released, leaving later
    // attempts to succeed.
    manager.Tick();
    Steam::RunCallbacks();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(TickUntilIdle());
    EXPECT_EQ(manager.GetFailedUploadCount(), 1u);
    std::int32_t first = 0, last = 0, total = 0;
    const auto rows = Read(7, LeaderboardManager::GlobalRequest, first, last, total);
    ASSERT_EQ(rows.size(), 1u);
    // The board keeps the best score, so 250 can only show if the 300 from the failed upload never
    // arrived.
    EXPECT_EQ(rows[0].score, 250);
}

TEST_F(SteamLeaderboardManagerTest, FriendsGlobalAndAroundUserPages)
{
    // This upload also creates board 8 on the platform. The inserts below select the board by name
    // and would add nothing without it.
    EXPECT_TRUE(manager.UploadScore(8, 0, ScoreRow(1000)));
    ASSERT_TRUE(TickUntilIdle());
    std::int32_t first = -1, last = -1, total = -1;
    // Board 7 has no scores: the read succeeds with no rows and must overwrite the -1 values with
    // 0.
    EXPECT_TRUE(Read(7, LeaderboardManager::FriendsRequest, first, last, total).empty());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);

    // 300 other users on board 8 scoring 0, 10, ... 2990, one of them a friend with a long name.
    std::string sql = "BEGIN;";
    // The sort key is the negated score, so ascending keys put the highest score first. User 100
    // ties with Alice at 1000 and has to rank behind her.
    for (int i = 0; i < 300; ++i)
        sql += "INSERT INTO leaderboard_entries(board, user, score, sort_key) SELECT id, " +
               std::to_string(Steam::MakeUserId(5000 + i)) + ", " + std::to_string(i * 10) + ", " +
               std::to_string(-i * 10) + " FROM leaderboards WHERE name = '8';";
    sql += "INSERT INTO users(user, persona, pid) VALUES(" + std::to_string(Steam::MakeUserId(2001)) + ", '" +
           std::string(80, 'n') + "', 0);";
    sql += "INSERT INTO leaderboard_entries(board, user, score, sort_key) SELECT id, " +
           std::to_string(Steam::MakeUserId(2001)) + ", 5000, -5000 FROM leaderboards WHERE name = '8';COMMIT;";
    ExecuteOnDatabase(sql);

    const auto around = Read(8, LeaderboardManager::AroundUserRequest, first, last, total);
    // Alice's 1000 is rank 1 + 1 (the friend) + 199 (1010 to 2990) = 201.
    ASSERT_EQ(around.size(), 100u);
    // The page covers ranks 152 to 251 with Alice at index 49, while first and last give the
    // bounds of the whole board: 300 users, the friend and Alice make 302.
    EXPECT_EQ(around.front().rank, 201 - 49);
    EXPECT_EQ(around[49].rank, 201);
    EXPECT_EQ(around[49].tag, "Alice");
    EXPECT_EQ(around.back().rank, 251);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 302);
    EXPECT_EQ(total, 302);

    const auto global = Read(8, LeaderboardManager::GlobalRequest, first, last, total);
    ASSERT_EQ(global.size(), 100u);
    EXPECT_EQ(global[0].rank, 1);
    EXPECT_EQ(global[0].score, 5000);
    EXPECT_EQ(global[0].tag, std::string(63, 'n')) << "names are cut to 63 bytes";

    const auto friends = Read(8, LeaderboardManager::FriendsRequest, first, last, total);
    ASSERT_EQ(friends.size(), 2u);
    // For friends, the bounds are the ranks of the first and last friend row: the friend at 1 and
    // Alice at 201.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 201);
}

} // namespace
} // namespace Kestrum::Test
