// The platform services' two per-frame and per-page costs against their plain baselines, same run:
// - achievement polling (CollectEarned) over 4 sets of 64 achievements for 4 users, none earned, against a loop
//   over a flat array of the same 1024 flags;
// - a page of 100 leaderboard rows around a user among 100,000 in the platform database, against copying and
//   sorting every row in memory and taking the 100 around the user.
// Each ratio is the service's time divided by the baseline's (below 1: the service is faster).
#include "bench/RatioReporter.h"
#include "core/memory/MemoryManager.h"
#include "online/AchievementManager.h"
#include "platform/steam/SteamClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

namespace {

using namespace Kestrum;

// Times a poll of achievement sets against a loop over the same flags, and a leaderboard page read
// through the service against sorting all rows in memory. A temporary database is prepared first:
// the service creates the board and the signed-in user's entry, and the other rows are inserted
// directly with SQLite. The in-memory baseline rebuilds the same users and scores from the same
// formula. Service requests complete through callbacks, so each is followed by a call that runs
// them.
constexpr std::uint32_t SetCount = 4;
constexpr std::uint32_t UserCount = 4;
constexpr std::uint32_t RowCount = 100000;

bool g_flags[SetCount][BaseAchievementSet::MaxAchievements][UserCount] = {};

class FlagAchievement final : public BaseAchievement {
public:
    FlagAchievement(const bool (&earned)[UserCount])
        : BaseAchievement(HString("Bench"), String("ACH_BENCH"))
        , m_earned(earned)
    {
    }
    bool IsEarned(std::uint32_t user) override { return m_earned[user]; }

private:
    // Refers to a row of g_flags without copying it, so the row must outlive the achievement.
    const bool (&m_earned)[UserCount];
};

class FlagSet final : public BaseAchievementSet {
public:
    BaseAchievement* CreateAchievement(const IniSection&) override { return nullptr; }
};

void CollectEarned(benchmark::State& state)
{
    std::vector<FlagSet> sets(SetCount);
    for (std::uint32_t set = 0; set < SetCount; ++set)
        for (std::uint32_t i = 0; i < BaseAchievementSet::MaxAchievements; ++i)
            sets[set].AddAchievement(new (MemoryBudgets::Game) FlagAchievement(g_flags[set][i]));
    AchievementAwards awards;
    for (auto _ : state) {
        for (FlagSet& set : sets)
            set.CollectEarned(awards);
        benchmark::DoNotOptimize(awards.GetSize());
    }
}

void FlatFlagLoop(benchmark::State& state)
{
    // Walks the three dimensions as one run: set 1, achievement 2, user 3 is at 1 x 256 + 2 x 4 +
    // 3 = 267.
    const bool* const flags = &g_flags[0][0][0];
    std::uint32_t earned = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < SetCount * BaseAchievementSet::MaxAchievements * UserCount; ++i) {
            // Forces each flag to be read on its own; without it the compiler could fold or
            // vectorise the loop.
            benchmark::DoNotOptimize(flags[i]);
            earned += flags[i];
        }
        benchmark::DoNotOptimize(earned);
    }
}

std::string g_databasePath;
Steam::LeaderboardHandle g_board = 0;
const Steam::SteamId g_user = Steam::MakeUserId(1);

// The product wraps at 32 bits and the remainder keeps scores within 0 to 999,999. Row 1 gives
// 435,761; row 2 wraps to 1,013,904,226 and gives 904,226. A row gives the same score each time,
// so the baseline can recreate the table's data.
std::int32_t ScoreOf(std::uint32_t row) { return static_cast<std::int32_t>((row * 2654435761u) % 1000000u); }

// 100,000 rows; the signed-in user scores in the middle.
bool PrepareBoard()
{
    g_databasePath = (std::filesystem::temp_directory_path() /
                      ("kestrum-bench-steam-" + std::to_string(getpid()) + ".sqlite")).string();
    Steam::ClientSettings settings;
    settings.databasePath = g_databasePath;
    settings.userId = g_user;
    settings.personaName = "Bench";
    if (!Steam::Init(settings))
        return false;
    bool found = false;
    Steam::RegisterCallResult<Steam::LeaderboardFindResult>(
        Steam::SteamUserStats()->FindOrCreateLeaderboard("bench", Steam::LeaderboardSortMethod::Descending,
                                                         Steam::LeaderboardDisplayType::Numeric),
        [&](const Steam::LeaderboardFindResult& result, bool) {
            g_board = result.leaderboard;
            found = true;
        });
    // The callback writes to a local of this function by reference, so it has to run here, before
    // that local goes out of scope.
    Steam::RunCallbacks();
    if (!found)
        return false;
    sqlite3* db = nullptr;
    sqlite3_open(g_databasePath.c_str(), &db);
    // One transaction for all the inserts; otherwise SQLite would commit each row on its own,
    // which is far slower.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // The sort key is the negated score, so ascending key order is descending score.
    sqlite3_prepare_v2(db, "INSERT INTO leaderboard_entries(board, user, score, sort_key) VALUES(?1, ?2, ?3, -?3)", -1, &insert, nullptr);
    // Rows 1 to 99,999 become users 2 to 100,000. User 1 is the signed-in one, whose entry is
    // uploaded below and completes the 100,000.
    for (std::uint32_t row = 1; row < RowCount; ++row) {
        sqlite3_bind_int64(insert, 1, static_cast<std::int64_t>(g_board));
        sqlite3_bind_int64(insert, 2, static_cast<std::int64_t>(Steam::MakeUserId(row + 1)));
        sqlite3_bind_int64(insert, 3, ScoreOf(row));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Steam::RegisterCallResult<Steam::LeaderboardScoreUploaded>(
        Steam::SteamUserStats()->UploadLeaderboardScore(g_board, Steam::LeaderboardUploadScoreMethod::KeepBest, 500000),
        [](const Steam::LeaderboardScoreUploaded&, bool) {});
    Steam::RunCallbacks();
    return true;
}

void AroundUserPage(benchmark::State& state)
{
    Steam::UserStats& stats = *Steam::SteamUserStats();
    std::int32_t rows = 0;
    for (auto _ : state) {
        Steam::LeaderboardScoresDownloaded downloaded;
        // The range counts from the user's own row: 49 before, the row itself and 50 after make
        // 100.
        Steam::RegisterCallResult<Steam::LeaderboardScoresDownloaded>(
            stats.DownloadLeaderboardEntries(g_board, Steam::LeaderboardDataRequest::GlobalAroundUser, -49, 50),
            [&](const Steam::LeaderboardScoresDownloaded& result, bool) { downloaded = result; });
        Steam::RunCallbacks();
        Steam::LeaderboardEntry entry;
        for (std::int32_t i = 0; i < downloaded.count; ++i)
            stats.GetDownloadedLeaderboardEntry(downloaded.entries, i, entry);
        rows = downloaded.count;
        benchmark::DoNotOptimize(entry);
    }
    // A page cut short would make the comparison uneven, so it is reported as an error. The count
    // checked is the last iteration's.
    if (rows != 100)
        state.SkipWithError("the page does not hold 100 rows");
}

void SortEveryRow(benchmark::State& state)
{
    std::vector<std::pair<std::int32_t, Steam::SteamId>> all;
    all.emplace_back(500000, g_user);
    for (std::uint32_t row = 1; row < RowCount; ++row)
        all.emplace_back(ScoreOf(row), Steam::MakeUserId(row + 1));
    std::vector<Steam::LeaderboardEntry> page;
    for (auto _ : state) {
        // Copied inside the timed loop, because sorting the original would leave later iterations
        // an already sorted list.
        std::vector<std::pair<std::int32_t, Steam::SteamId>> rows = all;
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            // Higher scores come first; equal scores are ordered by the lower id, so the result
            // does not depend on the sort being stable.
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        const auto user = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.second == g_user; });
        const std::ptrdiff_t rank = user - rows.begin();
        // Rank is a zero-based index: at 50,000 the page runs from 49,951 to 50,050, 100 rows.
        // Near either end the clamps shorten it.
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, rank - 49);
        const std::ptrdiff_t last = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(rows.size()) - 1, rank + 50);
        page.clear();
        for (std::ptrdiff_t i = first; i <= last; ++i)
            page.push_back({rows[i].second, static_cast<std::int32_t>(i + 1), rows[i].first, 0, 0});
        benchmark::DoNotOptimize(page.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!PrepareBoard()) {
        std::fprintf(stderr, "the benchmark's database could not be made\n");
        return 1;
    }
    benchmark::RegisterBenchmark("CollectEarned/4x64x4", &CollectEarned);
    benchmark::RegisterBenchmark("FlatFlags/4x64x4", &FlatFlagLoop);
    benchmark::RegisterBenchmark("AroundUserPage/100000", &AroundUserPage);
    benchmark::RegisterBenchmark("SortEveryRow/100000", &SortEveryRow);
    Kestrum::Bench::RatioReporter reporter;
    const bool ran = Kestrum::Bench::RunBenchmarks(argc, argv, reporter);
    // Shut down before the database files are deleted, including SQLite's write-ahead log and
    // shared-memory files; removing one that does not exist is no error. The result is checked
    // only afterwards, so a failed run also cleans up.
    Steam::Shutdown();
    std::filesystem::remove(g_databasePath);
    std::filesystem::remove(g_databasePath + "-wal");
    std::filesystem::remove(g_databasePath + "-shm");
    if (!ran)
        return 1;
    std::printf("\nPlatform services / baseline, same run:\n");
    reporter.PrintRatio("achievement polling, 4 sets x 64 x 4 users vs flat flags", "CollectEarned/4x64x4",
                        "FlatFlags/4x64x4");
    reporter.PrintRatio("100 rows around the user among 100,000 vs sorting every row", "AroundUserPage/100000",
                        "SortEveryRow/100000");
    benchmark::Shutdown();
    return 0;
}
