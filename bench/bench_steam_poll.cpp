// The platform client's share of a frame, against what the client used to do every frame, same run:
// - a frame's RunCallbacks with the usual poll interval (nothing queued; the database is looked at a few times a
//   second, so most frames only find that the interval has not passed);
// - a RunCallbacks that looks every time (poll interval 0): the kept invitation statement and the file check;
// - the baseline: what every frame cost before, stat() on the database file and a SELECT on the invitations
//   prepared, run and finalised afresh.
// The ratios are CPU time per frame (beside wall time): below 1, the client's frame is cheaper.
#include "bench/RatioReporter.h"
#include "platform/steam/SteamClient.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using namespace Kestrum;

const Steam::SteamId Alice = Steam::MakeUserId(1001);

// A folder of its own for the platform database, removed with the benchmark.
class DatabaseFolder {
public:
    DatabaseFolder()
    {
        char pattern[] = "/tmp/kestrum-bench-steam-XXXXXX";
        if (mkdtemp(pattern))
            m_path = pattern;
    }
    ~DatabaseFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    bool IsValid() const { return !m_path.empty(); }
    std::string GetDatabasePath() const { return m_path + "/steam.sqlite"; }

private:
    std::string m_path;
};

DatabaseFolder& GetFolder()
{
    static DatabaseFolder folder;
    return folder;
}

bool StartClient(std::int32_t pollIntervalMilliseconds)
{
    Steam::ClientSettings settings;
    settings.databasePath = GetFolder().GetDatabasePath();
    settings.userId = Alice;
    settings.personaName = "Alice";
    settings.appId = 0x1234567;
    settings.pollIntervalMilliseconds = pollIntervalMilliseconds;
    return Steam::Init(settings);
}

void RunCallbacksEachFrame(benchmark::State& state, std::int32_t pollIntervalMilliseconds)
{
    if (!StartClient(pollIntervalMilliseconds)) {
        state.SkipWithError("the platform client did not start");
        return;
    }
    for (auto _ : state)
        Steam::RunCallbacks();
    Steam::Shutdown();
}

void FrameAtPollInterval(benchmark::State& state)
{
    RunCallbacksEachFrame(state, Steam::ClientSettings().pollIntervalMilliseconds);
}

void FrameLookingEveryTime(benchmark::State& state)
{
    RunCallbacksEachFrame(state, 0);
}

// What a frame did before: the file check and the invitation query prepared, run and finalised, on a
// connection opened as the client opens its own.
void FramePreparingAndCheckingTheFile(benchmark::State& state)
{
    if (!StartClient(0)) {
        state.SkipWithError("the platform client did not start");
        return;
    }
    Steam::Shutdown();
    const std::string path = GetFolder().GetDatabasePath();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("the database did not open");
        return;
    }
    sqlite3_busy_timeout(db, 2000);
    for (auto _ : state) {
        struct stat status = {};
        benchmark::DoNotOptimize(stat(path.c_str(), &status));
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, sender, kind, lobby, connect FROM invitations WHERE recipient = ?1 ORDER BY id",
                           -1, &query, nullptr);
        sqlite3_bind_int64(query, 1, static_cast<sqlite3_int64>(Alice));
        while (sqlite3_step(query) == SQLITE_ROW) {
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    if (!GetFolder().IsValid()) {
        std::fprintf(stderr, "no folder for the benchmark's database\n");
        return 1;
    }
    benchmark::RegisterBenchmark("SteamPoll/Frame/poll-interval", &FrameAtPollInterval);
    benchmark::RegisterBenchmark("SteamPoll/Frame/looking-every-time", &FrameLookingEveryTime);
    benchmark::RegisterBenchmark("SteamPoll/Frame/prepare-and-stat-baseline", &FramePreparingAndCheckingTheFile);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nThe platform client's frame / the old per-frame prepare and stat (below 1: cheaper):\n");
    reporter.PrintRatio("a frame at the usual poll interval", "SteamPoll/Frame/poll-interval",
                        "SteamPoll/Frame/prepare-and-stat-baseline");
    reporter.PrintRatio("a frame that looks every time (kept statement)", "SteamPoll/Frame/looking-every-time",
                        "SteamPoll/Frame/prepare-and-stat-baseline");
    benchmark::Shutdown();
    return 0;
}
