// The tally over its packed movie while it counts: four players, the mission counter draining into the four nut
// counters while the four kill counters and four kill graphs roll (thirteen counters, the digit ones at nine places).
// (1) One tally update in that state against an empty frame: the update of a tally whose counters have all arrived. (2)
// The same update against one GUI manager frame of the tally screen (the movie advanced and nothing else).
#include "BenchGUIRuntime.h"
#include "RatioReporter.h"

#include "core/memory/MemoryManager.h"
#include "game/hud/TallyScreen.h"
#include "game/ui/GUIEvents.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace Kestrum;

// Four players with nine-digit nuts and kills, offline, no leaderboard.
class BenchTallyHost final : public TallyScreenHost {
public:
    void GetRankedPlayers(PlayerList& out) override
    {
        out.Clear();
        for (std::int32_t slot = 0; slot < 4; ++slot) {
            TallyPlayer player;
            player.name = String("Player");
            player.slot = slot;
            player.robotsKilled = 99999999u - static_cast<std::uint32_t>(slot) * 1111111u;
            player.nutsCollected = 98765432u - static_cast<std::uint32_t>(slot) * 1234567u;
            player.isLocal = true;
            out.PushBack(player);
        }
    }
    std::int32_t GetTeamTotal() override { return 99999999; }
    HString GetTallyHeadline() override { return HString("tally_congratulations"); }
    std::uint32_t GetStarPlayerCount() override { return 4; }
    std::int32_t GetLeaderboardIdForCurrentGame() override { return -1; }
    std::uint32_t GetLocalSessionPlayer() override { return 0; }
    std::uint64_t GetPlatformUserId(std::uint32_t) override { return 0; }
    bool IsInVan() override { return false; }
    bool IsPlayingLevel() override { return true; }
    std::int32_t GetNetworkMode() override { return 0; }
    void PauseWithoutMenu() override { }
    void StartTallyMusic() override { }
    void StopTallyMusic() override { }
    void SetPlayerJoinState(std::uint32_t) override { }
    void SetEndGameRequest(std::int32_t, std::int32_t) override { }
    void FinishTally() override { }
    void ShowMoreToCome(std::uint32_t) override { }
    void SendServerLeaderboardFlushComplete() override { }
    void CheckLeaderboardFlushes() override { }
};

constexpr float CountingStep = 1e-5f;

struct TallyScene {
    bool Open()
    {
        if (!Bench::OpenGUIRuntime(jobs, content, gui))
            return false;
        RegisterGUIScreensAndEvents(String("Splasher"));
        return true;
    }

    // A new tally in phase 3 with every counter rolling; the kill counters past their delay. False when the movie did
    // not load.
    bool StartCounting()
    {
        if (tally) {
            tally->Finish();
            gui->Advance(1.0f / 30.0f);
        }
        tally = std::make_unique<TallyScreen>(host);
        tally->SetClock([this] { return now; });
        tally->Initialize();
        tally->Begin();
        gui->Advance(1.0f / 30.0f);
        tally->Advance();
        now += 4000.0;
        tally->Update(CountingStep);
        // The mission counter fills while the kill counters wait out their delay, then they start.
        tally->Advance();
        tally->Update(0.3f);
        tally->Update(0.21f);
        tally->Advance();
        return tally->GetPhase() == TallyScreen::PhaseNutShares;
    }

    BenchTallyHost host;
    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<ContentLoadManager> content;
    std::unique_ptr<GUIManagerD3D9> gui;
    std::unique_ptr<TallyScreen> tally;
    double now = 1000.0;
};

TallyScene& Scene()
{
    return Bench::GetOpenedScene<TallyScene>("bench_tally: the TallyScreen movie did not load (build the content "
                                             "first)");
}

// A kill graph spans at most 100 frames and moves one a step: a fresh tally takes over, outside the timing, before the
// graphs arrive.
constexpr int StepsPerTally = 16;

void BM_TallyCountingUpdate(benchmark::State& state)
{
    TallyScene& scene = Scene();
    if (!scene.StartCounting()) {
        state.SkipWithError("the tally did not reach its counting phase");
        return;
    }
    int steps = 0;
    for (auto _ : state) {
        if (++steps == StepsPerTally) {
            state.PauseTiming();
            scene.StartCounting();
            steps = 0;
            state.ResumeTiming();
        }
        scene.tally->Update(CountingStep);
    }
}
BENCHMARK(BM_TallyCountingUpdate);

// The same update once every counter has arrived: nothing rolls, nothing is written.
void BM_TallyIdleUpdate(benchmark::State& state)
{
    TallyScene& scene = Scene();
    if (!scene.StartCounting()) {
        state.SkipWithError("the tally did not reach its counting phase");
        return;
    }
    for (int frame = 0; frame < 120; ++frame)
        scene.tally->Update(1.0f / 30.0f);
    for (auto _ : state)
        scene.tally->Update(CountingStep);
}
BENCHMARK(BM_TallyIdleUpdate);

// A GUI manager frame of the tally screen.
void BM_TallyScreenFrame(benchmark::State& state)
{
    TallyScene& scene = Scene();
    if (!scene.StartCounting()) {
        state.SkipWithError("the tally did not reach its counting phase");
        return;
    }
    for (auto _ : state)
        scene.gui->Advance(1.0f / 30.0f);
}
BENCHMARK(BM_TallyScreenFrame);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter))
        return 1;
    std::printf("Ratios (tally / baseline):\n");
    reporter.PrintRatio("a counting tally update (13 counters) vs an empty tally update", "BM_TallyCountingUpdate",
        "BM_TallyIdleUpdate");
    reporter.PrintRatio(
        "a counting tally update vs a GUI frame of the tally screen", "BM_TallyCountingUpdate", "BM_TallyScreenFrame");
    if (const auto time = reporter.TimeOf("BM_TallyCountingUpdate"))
        std::printf("  counting update: %.4f ms\n", *time / 1e6);
    benchmark::Shutdown();
    return 0;
}
