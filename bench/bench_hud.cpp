// The HUD over its packed movie: a frame of four fed players (the feed and Update) against writing the same
// values through display objects resolved once; resolving a panel's colour clip by its dotted path, each time and
// once, against chained std::unordered_map look-ups; and the fade's member visitor over 300 root clips against a
// loop over a vector of the same clips.
#include "BenchGUIRuntime.h"
#include "RatioReporter.h"

#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreen.h"
#include "game/hud/HUD.h"
#include "game/hud/HUDMovie.h"
#include "platform/flash/MovieLoader.h"
#include "platform/flash/MovieView.h"
#include "tests/platform/flash/MovieTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Kestrum;

// Gives the HUD fixed answers, so that the game state costs next to nothing and doesn't change
// between frames. Only slot 0 is local, which agrees with the panels HUDScene::Open shows.
class QuietGame final : public HUDGameState {
public:
    bool HasGameMode() const override { return true; }
    bool GetNextScoreToBeat(std::int64_t, HUDBestScore&) const override { return false; }
    std::int32_t GetTeamTotal() const override { return 0; }
    std::uint32_t GetStarPlayerCount() const override { return 4; }
    std::uint32_t GetStarCount(std::uint32_t, std::uint32_t) const override { return 0; }
    std::uint32_t GetStarRequirement(std::uint32_t, std::uint32_t) const override { return 0; }
    bool IsInVan() const override { return false; }
    bool IsTutorialMission() const override { return false; }
    bool GetFirstLocalUserName(String& name) const override
    {
        name = String("Bench");
        return true;
    }
    bool IsLocalPlayerSlot(std::uint32_t slot) const override { return slot == 0; }
    bool IsWidescreen() const override { return true; }
};

GUIScreenBase* MakeHUDScreen()
{
    return new GUIScreen();
}

// Writes the movie as text: clips c0 to c299, each with one small shape, and an empty clip named
// tutorial. Open resolves the numbered clips by the same names.
std::string MakeWideMovie()
{
    std::string text = "kmovie 1\nstage 1280 720\n";
    for (int clip = 0; clip < 300; ++clip)
        text += "clip c" + std::to_string(clip) + "\n  shape s width=4 height=4 color=#ffffff\nend\n";
    return text + "clip tutorial\nend\n";
}

// Holds all that the movie benchmarks share: the running HUD, its display objects resolved ahead
// of time, and the wide movie for the fade. The benchmarks write to the same clips, so what one
// leaves behind is there for the next.
struct HUDScene {
    // Follows a fixed order: runtime, screen registration, HUD, game state, one GUI step, and only
    // then the root and the paths below it. Returns false as soon as the runtime, the HUD movie or
    // the wide movie fails, leaving a scene that must not be measured.
    bool Open()
    {
        if (!Bench::OpenGUIRuntime(jobs, content, gui))
            return false;
        gui->RegisterScreen(String("HUD"), &MakeHUDScreen);
        HUD::ResetComboWarmUp(true);
        hud = std::make_unique<HUD>();
        hud->SetGameState(&game);
        gui->Advance(1.0f / 30.0f);
        root = hud->GetRoot();
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            hud->SetPlayerPanelVisible(slot, true, slot == 0);
            const std::string panel = "player" + std::to_string(slot) + ".player";
            Direct& direct = directs[slot];
            direct.barlight = HUDMovie::Path(root, panel + ".health.bars.barlight");
            direct.bardark = HUDMovie::Path(root, panel + ".health.bars.bardark");
            direct.items = HUDMovie::Path(root, panel + ".text.HealthItem_Amount");
            direct.speaker = HUDMovie::Path(root, panel + ".speaker");
            direct.levelBar = HUDMovie::Path(root, panel + ".LevelUpBarMC");
            direct.intro = HUDMovie::Child(root, "intro" + std::to_string(slot));
            direct.lvlup = HUDMovie::Child(root, "lvlup" + std::to_string(slot));
            direct.indicator = HUDMovie::Child(root, "indicator" + std::to_string(slot));
        }
        combo = HUDMovie::Path(root, "combo.control");
        // Slot 3 is resolved last, so its health bar stands for the four panels in this check.
        if (!root.IsObject() || !directs[3].barlight.IsDisplayObject() || !combo.IsDisplayObject())
            return false;

        // The wide movie is served from memory, so it needs no content file.
        auto opener = std::make_shared<Movie::Test::MemoryOpener>();
        opener->Add("wide.gfx", MakeWideMovie());
        loader.SetFileOpener(opener);
        const std::shared_ptr<Movie::MovieDef> def = loader.CreateMovie("wide.gfx");
        if (!def)
            return false;
        wide = def->CreateInstance();
        wide->GetVariable(&wideRoot, "_root");
        for (int clip = 0; clip < 300; ++clip)
            wideChildren.push_back(HUDMovie::Child(wideRoot, "c" + std::to_string(clip)));
        // Done once here, which keeps it out of the timed fade.
        HUD::InitAlphaExceptionLists();
        // Checks c299, the last clip resolved. The vector can't be empty at this point, as the
        // loop added 300 entries.
        return wideChildren.back().IsDisplayObject();
    }

    // The clips of one player slot, resolved once by Open so that the baseline writes to them
    // without any path look-up.
    struct Direct {
        FlashValue barlight, bardark, items, speaker, levelBar, intro, lvlup, indicator;
    };

    // Members are destroyed from the bottom up: the wide movie before its loader, and the HUD
    // before the GUI, content and job managers. The game state comes first because the HUD holds
    // its address and must not outlive it.
    QuietGame game;
    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<ContentLoadManager> content;
    std::unique_ptr<GUIManagerD3D9> gui;
    std::unique_ptr<HUD> hud;
    FlashValue root;
    Direct directs[4];
    FlashValue combo;
    Movie::MovieLoader loader;
    std::unique_ptr<Movie::MovieView> wide;
    FlashValue wideRoot;
    std::vector<FlashValue> wideChildren;
};

HUDScene& Scene()
{
    return Bench::GetOpenedScene<HUDScene>("bench_hud: the HUD movie did not load (build the content first)");
}

// Health moves every frame, as in a fight: every bar is written.
float HealthAt(std::uint64_t frame, std::uint32_t slot)
{
    // Runs through seven values from 0.3 to 0.9 and starts over; slot 2 in frame 6 gets 8 % 7 = 1,
    // so 0.4. Neighbouring slots differ within a frame.
    return 0.3f + 0.1f * static_cast<float>((frame + slot) % 7);
}

// One iteration is a complete HUD frame: the values are fed between BeginFeed and EndFeed, and
// Update follows. Only the health and the nut total change from frame to frame; the other values
// stay constant.
void BM_HUDFrameFourPlayers(benchmark::State& state)
{
    HUDScene& scene = Scene();
    HUD& hud = *scene.hud;
    // Made once outside the loop, so building the string is not part of the frame's time.
    const String name("Player");
    std::uint64_t frame = 0;
    for (auto _ : state) {
        hud.BeginFeed();
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            hud.SetPlayerHealth(slot, HealthAt(frame, slot));
            hud.UpdateHealthItemCount(slot, 2);
            hud.UpdateSpeakerIcon(slot, 0.0f);
            hud.UpdatePlayerNameAndLevel(slot, name, 3);
            hud.UpdateLevelUpBar(slot, 40);
            hud.HideReviveMarker(slot, false);
            hud.HideLowHealth(slot, false);
            hud.UpdateIndicatorPositions(slot, 0.2f + 0.1f * static_cast<float>(slot), 0.5f);
        }
        hud.SetNutTotal(static_cast<std::int32_t>(frame % 1000));
        hud.UpdateComboMeter(0.5f);
        hud.EndFeed();
        hud.Update(1.0f / 60.0f);
        ++frame;
    }
}
BENCHMARK(BM_HUDFrameFourPlayers)->Unit(benchmark::kMicrosecond);

void BM_HUDFrameDirectWrites(benchmark::State& state)
{
    HUDScene& scene = Scene();
    const FlashValue digits = HUDMovie::Path(scene.root, "nuts.digits");
    FlashValue places[9];
    std::uint32_t place = 1;
    // The digit clips are named after their place value: d1, d10, up to d100000000. After the
    // ninth step place is 1000000000, which still fits in 32 bits.
    for (FlashValue& clip : places) {
        clip = HUDMovie::Child(digits, "d" + std::to_string(place));
        place *= 10;
    }
    std::uint64_t frame = 0;
    for (auto _ : state) {
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            const HUDScene::Direct& direct = scene.directs[slot];
            // Computed once per slot and used for both the light and the dark bar. It comes from
            // the same HealthAt values as in the HUD's frame.
            const std::uint32_t bar = HUDMovie::GetBarFrame(HealthAt(frame, slot));
            HUDMovie::StopAt(direct.barlight, bar);
            HUDMovie::StopAt(direct.bardark, bar);
            // The fractions fed to UpdateIndicatorPositions, turned into stage units of 1280 by
            // 720: slot 3 lands at 0.5 * 1280 = 640, and the height is 0.5 * 720 = 360.
            const double x = (0.2 + 0.1 * slot) * 1280.0;
            HUDMovie::SetPosition(direct.intro, x, 360.0);
            HUDMovie::SetPosition(direct.lvlup, x, 360.0);
            HUDMovie::SetPosition(direct.indicator, x, 360.0);
        }
        const std::uint32_t total = static_cast<std::uint32_t>(frame % 1000);
        // The setup loop left place at 1000000000, so it has to start again at one for each frame.
        place = 1;
        for (const FlashValue& clip : places) {
            // Picks out one decimal digit. A total of 437 gives 7, 3 and 4 for the first three
            // clips and 0 for the other six, which are written as well.
            HUDMovie::StopAt(clip, HUD::GetDigitFrame((total / place) % 10));
            place *= 10;
        }
        HUDMovie::StopAt(scene.combo, 51u);
        ++frame;
    }
}
BENCHMARK(BM_HUDFrameDirectWrites)->Unit(benchmark::kMicrosecond);

// The names between the dots must match the steps array in BM_ResolveChainedUnorderedMap, which
// builds its tree from them.
constexpr const char* ColourPath = "player2.player.health.bars.barlight.color";

// Walks the full path from the root at each of the 10,000 look-ups, keeping nothing between them.
void BM_ResolvePathCold(benchmark::State& state)
{
    HUDScene& scene = Scene();
    for (auto _ : state) {
        for (int lookup = 0; lookup < 10000; ++lookup)
            benchmark::DoNotOptimize(HUDMovie::Path(scene.root, ColourPath));
    }
}
BENCHMARK(BM_ResolvePathCold)->Unit(benchmark::kMillisecond);

// Resolves the path once per iteration and then copies the held value 10,000 times, so the time is
// almost wholly that of copying a FlashValue.
void BM_ResolvePathCached(benchmark::State& state)
{
    HUDScene& scene = Scene();
    for (auto _ : state) {
        const FlashValue colour = HUDMovie::Path(scene.root, ColourPath);
        for (int lookup = 0; lookup < 10000; ++lookup) {
            FlashValue held = colour;
            benchmark::DoNotOptimize(held);
        }
    }
}
BENCHMARK(BM_ResolvePathCached)->Unit(benchmark::kMillisecond);

// Children are plain pointers; the benchmark's nodes vector owns the nodes.
struct MapNode {
    std::unordered_map<std::string, MapNode*> children;
};

void BM_ResolveChainedUnorderedMap(benchmark::State& state)
{
    // The same six steps, each node with a few siblings as the movie's clips have.
    std::vector<std::unique_ptr<MapNode>> nodes;
    // Each node is allocated separately, so the pointers in the tree stay valid while the vector
    // grows.
    const auto make = [&nodes]() {
        nodes.push_back(std::make_unique<MapNode>());
        return nodes.back().get();
    };
    MapNode* const root = make();
    MapNode* at = root;
    const char* const steps[] = {"player2", "player", "health", "bars", "barlight", "color"};
    // Each of the six levels gets six siblings and the node on the path, seven in all, so the tree
    // has 1 + 6 * 7 = 43 nodes. The path goes on from the last node made.
    for (const char* const step : steps) {
        for (int sibling = 0; sibling < 6; ++sibling)
            at->children["sibling" + std::to_string(sibling)] = make();
        MapNode* const next = make();
        at->children[step] = next;
        at = next;
    }
    const std::string path(ColourPath);
    for (auto _ : state) {
        for (int lookup = 0; lookup < 10000; ++lookup) {
            const MapNode* node = root;
            std::size_t start = 0;
            // Splits the path anew for each look-up: the first dot is at 7, so "player2" is
            // searched and the next name starts at 8. The last name has no dot after it and ends
            // the loop, while an unknown name turns node null. The substring made for each step is
            // part of the measured cost.
            while (node && start <= path.size()) {
                const std::size_t dot = path.find('.', start);
                const std::size_t end = dot == std::string::npos ? path.size() : dot;
                const auto found = node->children.find(path.substr(start, end - start));
                node = found == node->children.end() ? nullptr : found->second;
                if (dot == std::string::npos)
                    break;
                start = dot + 1;
            }
            benchmark::DoNotOptimize(node);
        }
    }
}
BENCHMARK(BM_ResolveChainedUnorderedMap)->Unit(benchmark::kMillisecond);

void BM_FadeVisitor300Members(benchmark::State& state)
{
    HUDScene& scene = Scene();
    double alpha = 0.0;
    for (auto _ : state) {
        // Built anew in each iteration because it takes the alpha when constructed.
        const ObjVisitorSetAlphaNoAlpha visitor(alpha, false, false);
        scene.wideRoot.VisitMembers(
            [&visitor](const std::string& name, const Movie::Value& value) { visitor.Visit(name, value); });
        // Alpha climbs from 0 to 100 in steps of one and starts again, so successive passes write
        // different values. BM_FadeVectorOfChildren uses the same sequence.
        alpha = alpha >= 100.0 ? 0.0 : alpha + 1.0;
    }
}
BENCHMARK(BM_FadeVisitor300Members)->Unit(benchmark::kMicrosecond);

// Writes straight to the clips c0 to c299 that Open resolved, with no member names and no visitor
// involved. The tutorial clip is not in the vector.
void BM_FadeVectorOfChildren(benchmark::State& state)
{
    HUDScene& scene = Scene();
    double alpha = 0.0;
    for (auto _ : state) {
        for (const FlashValue& child : scene.wideChildren)
            HUDMovie::SetAlpha(child, alpha);
        alpha = alpha >= 100.0 ? 0.0 : alpha + 1.0;
    }
}
BENCHMARK(BM_FadeVectorOfChildren)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratios (HUD / baseline):\n");
    reporter.PrintRatio("a HUD frame of 4 fed players vs the same writes through resolved objects",
                        "BM_HUDFrameFourPlayers", "BM_HUDFrameDirectWrites");
    // The time is in nanoseconds although the benchmark displays microseconds: 150000 would print
    // as 0.1500 ms.
    if (const auto time = reporter.TimeOf("BM_HUDFrameFourPlayers"))
        std::printf("  HUD frame: %.4f ms (goal: under 0.2 ms)\n", *time / 1e6);
    reporter.PrintRatio("10,000 path resolutions, cold, vs chained unordered_map", "BM_ResolvePathCold",
                        "BM_ResolveChainedUnorderedMap");
    // The cold and the cached run are divided by the same baseline, so the two ratios can be
    // compared directly.
    reporter.PrintRatio("10,000 path resolutions, cached, vs chained unordered_map", "BM_ResolvePathCached",
                        "BM_ResolveChainedUnorderedMap");
    reporter.PrintRatio("the fade visitor over 300 root members vs a loop over a vector of them",
                        "BM_FadeVisitor300Members", "BM_FadeVectorOfChildren");
    benchmark::Shutdown();
    return 0;
}
