// The leaderboard menu over its packed movie: a page turn of the overall board (the request, the read of ten rows
// from a manager that answers at once, their order and the ten row clips written) against writing the same ten
// rows into the clips alone.
#include "BenchGUIRuntime.h"
#include "RatioReporter.h"

#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/jobs/JobManager.h"
#include "core/memory/MemoryManager.h"
#include "core/threads/Thread.h"
#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreenModal.h"
#include "game/hud/LeaderboardMenu.h"
#include "game/services/LeaderboardMenuHost.h"
#include "online/LeaderboardManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace Kestrum;

// At ten rows a page this makes 100 pages. ReadScores stops at this rank and also reports it as
// the last rank and the total.
constexpr std::int32_t BoardSize = 1000;

// A board of 1,000 scores whose pages of ranks are there as soon as they are asked for.
class InstantBoard final : public LeaderboardManager {
public:
    InstantBoard()
    {
        auto* const info = new (MemoryBudgets::TBD) LeaderboardInfo(String("board"), 1);
        // ReadScores stores each score under this same column name, so the two have to stay alike.
        info->AddColumn(HString("Nuts"), LeaderboardInfo::ScoreColumnKind);
        AddLeaderboardInfo(info);
    }
    // Nothing is fetched here: the range is noted and ReadScores makes the rows from it. A second
    // request before a read replaces the first.
    std::int32_t RequestScores(std::uint32_t, std::int32_t, std::int32_t start, std::int32_t,
                               std::int32_t count) override
    {
        m_start = start;
        m_count = count;
        m_pending = true;
        return RequestStarted;
    }
    std::int32_t ReadScores(const RowCallback& callback, std::int32_t& firstRank, std::int32_t& lastRank,
                            std::int32_t& total) override
    {
        // A request can be read once. Reading again, or without a request, fails and leaves the
        // three output values untouched.
        if (!m_pending)
            return ReadFailed;
        m_pending = false;
        // Static, so these names are made on the first read and later page turns do not pay for
        // them.
        static const HString rank("Rank");
        static const HString tag("GamerTag");
        static const HString nuts("Nuts");
        static const HString id("PlatformID");
        // Ranks count from 1. A start of 11 with a count of 10 gives rows 11 to 20, while a start
        // of 996 gives only the five rows up to 1000.
        for (std::int32_t row = m_start; row < m_start + m_count && row <= BoardSize; ++row) {
            LeaderboardEntry entry;
            char name[24];
            std::snprintf(name, sizeof(name), "Player%04d", static_cast<int>(row));
            entry.SetValue(rank, LeaderboardValue(0, static_cast<std::uint32_t>(row)));
            entry.SetValue(tag, LeaderboardValue(String(name)));
            // Scores fall as ranks grow, 99999 for rank 1 and 99990 for rank 10, so the rows
            // already come in the order of their scores.
            entry.SetValue(nuts, LeaderboardValue(0, static_cast<std::uint32_t>(100000 - row)));
            // The ids begin at 1001, so no row carries the 0 that QuietHost returns as the local
            // user's id.
            entry.SetValue(id, LeaderboardValue(2, 1000u + static_cast<std::uint64_t>(row)));
            callback(entry);
        }
        // These describe the whole board and not the page just read, so they are the same for each
        // request.
        firstRank = 1;
        lastRank = BoardSize;
        total = BoardSize;
        return ReadDone;
    }
    bool UploadScores(const Vector<std::int32_t>&, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool UploadScore(std::int32_t, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool IsBusy() override { return false; }

private:
    std::int32_t m_start = 1;
    std::int32_t m_count = 0;
    bool m_pending = false;
};

// Fixed answers for the menu's questions. Next and previous hand back the id they were given,
// which keeps the menu on one board, and the local user counts as signed in under the name
// InstantBoard gives to rank 5.
class QuietHost final : public LeaderboardMenuHost {
public:
    std::int32_t GetFirstLeaderboardId() override { return 1; }
    std::int32_t GetLeaderboardIdForDifficulty(std::int32_t) override { return 1; }
    std::int32_t GetNextLeaderboardId(std::int32_t id, std::int32_t) override { return id; }
    std::int32_t GetPreviousLeaderboardId(std::int32_t id, std::int32_t) override { return id; }
    std::int32_t GetNextAdventureLeaderboardId(std::int32_t id, std::int32_t) override { return id; }
    std::int32_t GetPreviousAdventureLeaderboardId(std::int32_t id, std::int32_t) override { return id; }
    bool IsLocalUserSignedIn(std::uint32_t) override { return true; }
    String GetLocalUserName(std::uint32_t) override { return String("Player0005"); }
    std::uint64_t GetPlatformUserId(std::uint32_t) override { return 0; }
    bool ShowPlayerCard(std::uint32_t, std::uint64_t) override { return false; }
    void RequestSignIn(std::uint32_t) override {}
};

GUIScreenBase* MakeLeaderboardScreen()
{
    return new (MemoryBudgets::UI) GUIScreenModal();
}

struct LeaderboardScene {
    // Opens the menu and brings in its first page, then checks what the benchmarks rely on: ten
    // rows read and the clip that holds them found. False means the scene cannot be measured.
    bool Open()
    {
        if (!Bench::OpenGUIRuntime(jobs, content, gui))
            return false;
        gui->RegisterScreen(String(LeaderboardMenu::GetMovieName()), &MakeLeaderboardScreen);
        // The board is installed before the menu is made, so the first page is already requested
        // from it. The manager keeps a pointer to a member, so the scene has to stay where it is.
        LeaderboardManager::SetInstance(&board);
        menu = std::make_unique<LeaderboardMenu>(host);
        menu->Open(0, 1, 1);
        menu->ShowScreen(0);
        // One update is enough to bring the rows in, since the board has its answer ready as soon
        // as it is asked.
        menu->Update(1.0f / 60.0f);
        gui->Advance(1.0f / 30.0f);
        const GUIScreen* const screen = gui->FindGUIScreen(String(LeaderboardMenu::GetMovieName()));
        if (!screen || menu->GetRows().GetSize() != 10)
            return false;
        stats = screen->GetFlash().GetVariable(String("LeaderboardMain.Stats"));
        return stats.IsObject();
    }

    // Members are destroyed in reverse order: the clip value and the menu go before the GUI, and
    // the host and the board go last, after the menu that uses them.
    InstantBoard board;
    QuietHost host;
    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<ContentLoadManager> content;
    std::unique_ptr<GUIManagerD3D9> gui;
    std::unique_ptr<LeaderboardMenu> menu;
    FlashValue stats;
};

// Both benchmarks call this ahead of their loops, so loading the movie is not timed.
LeaderboardScene& Scene()
{
    return Bench::GetOpenedScene<LeaderboardScene>(
        "bench_leaderboard_menu: the LeaderboardMain movie did not load (build the content first)");
}

// Forward to ranks 11-20 and back to 1-10, one page turn an iteration.
void BM_LeaderboardPageTurn(benchmark::State& state)
{
    LeaderboardMenu& menu = *Scene().menu;
    bool forward = true;
    for (auto _ : state) {
        if (forward)
            menu.NextPage(0);
        else
            menu.PreviousPage(0);
        // The turn above makes the request; this update reads the answer and writes the rows, so
        // the pair is one whole page turn.
        menu.Update(1.0f / 60.0f);
        forward = !forward;
    }
    // Checked once after the loop, where it costs no measured time; it tells whether the last turn
    // arrived complete.
    if (menu.GetRows().GetSize() != 10 || menu.GetRequestState() != LeaderboardMenu::Ready)
        state.SkipWithError("the page turn did not bring ten rows");
}
BENCHMARK(BM_LeaderboardPageTurn);

// The ten row clips found by name and written as a page turn writes them: shown, their look, rank, name and score.
void BM_LeaderboardWriteTenRows(benchmark::State& state)
{
    const FlashValue& stats = Scene().stats;
    std::int32_t first = 1;
    for (auto _ : state) {
        for (std::int32_t slot = 0; slot < 10; ++slot) {
            char clipName[32];
            // The clips are numbered from 0, so slot 9 is LeaderboardData9. They are looked up
            // again on each pass, which makes the search part of the baseline.
            std::snprintf(clipName, sizeof(clipName), "LeaderboardData%d", static_cast<int>(slot));
            FlashValue clip;
            stats.GetMember(clipName, &clip);
            clip.SetMember("_visible", FlashValue::MakeBool(true));
            clip.GotoAndStop(slot == 0 ? "Selected" : "Default");
            char rank[16];
            char name[24];
            char score[16];
            // The texts match the board's own rows: with first at 11, slot 3 writes rank 14,
            // Player0014 and 99986.
            std::snprintf(rank, sizeof(rank), "%d", static_cast<int>(first + slot));
            std::snprintf(name, sizeof(name), "Player%04d", static_cast<int>(first + slot));
            std::snprintf(score, sizeof(score), "%d", static_cast<int>(100000 - first - slot));
            FlashValue field;
            clip.GetMember("Rank", &field);
            field.SetText(rank);
            // The clip's field is spelled Gamertag, while the board's entries use GamerTag.
            clip.GetMember("Gamertag", &field);
            field.SetText(name);
            clip.GetMember("Nuts", &field);
            field.SetText(score);
        }
        // Switching between ranks 1-10 and 11-20 makes each text differ from the one written in
        // the pass before.
        first = first == 1 ? 11 : 1;
    }
}
BENCHMARK(BM_LeaderboardWriteTenRows);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter))
        return 1;
    std::printf("Ratios (leaderboard menu / baseline):\n");
    reporter.PrintRatio("a page turn (request, read, 10 rows written) vs writing the 10 rows alone",
                        "BM_LeaderboardPageTurn", "BM_LeaderboardWriteTenRows");
    // The reporter's time is in nanoseconds: 250,000 ns prints as 0.2500 ms.
    if (const auto time = reporter.TimeOf("BM_LeaderboardPageTurn"))
        std::printf("  page turn: %.4f ms\n", *time / 1e6);
    benchmark::Shutdown();
    return 0;
}
