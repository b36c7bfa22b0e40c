// The world map over its packed movie. (1) A full redisplay: every write of the world view of one path (its six
// adventures and the visibility of all eighteen), the vehicle, difficulty and legend, the path to the selection,
// then the mission view with its five nodes, over the three paths in turn, against the same writes through display
// objects resolved beforehand. (2) A frame with one navigation step and its redisplay against an idle map frame.
#include "BenchGUIRuntime.h"
#include "RatioReporter.h"

#include "core/memory/MemoryManager.h"
#include "game/hud/HUDMovie.h"
#include "game/ui/GUIScreen_MetaMap.h"
#include "tests/game/ui/MetaMapDisplayTestAccess.h"
#include "tests/game/ui/MetaMapFakeWorld.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

// Times a world map redisplay against the bare display writes behind it, and a frame that moves
// the selection against an idle one. MetaMapScene opens the GUI runtime, fills a fake world and
// pushes the map screen; the benchmarks share that scene through Scene(), so one leaves its view,
// difficulty and selection to the next. The baseline resolves its display objects from the scene's
// root before timing starts and then writes fixed texts through them. The names here are indexed
// by difficulty, 0 to 2, and serve as world data, as parts of display paths and as frame labels.
const char* const DifficultyNames[] = {"normal", "hard", "insane"};

GUIScreenBase* MakeMetaMapScreen()
{
    return new (MemoryBudgets::UI) GUIScreen_MetaMap();
}

// Eighteen adventures of five missions, six a path; the driver halfway through the normal path.
struct MetaMapScene {
    bool Open()
    {
        if (!Bench::OpenGUIRuntime(jobs, content, gui))
            return false;
        std::vector<std::pair<std::string, std::string>> adventures;
        // (n - 1) / 6 gives the path: 1 to 6 are normal, 7 to 12 hard and 13 to 18 insane. The
        // last adventure of a path, n = 6, 12 or 18, is given 40 and the others 0.
        for (int n = 1; n <= 18; ++n)
            adventures.emplace_back("Adventure" + std::to_string(n),
                                    Test::MetaMapAdventureText(5, DifficultyNames[(n - 1) / 6], n % 6 == 0 ? 40 : 0));
        if (!world.SetAdventures(adventures))
            return false;
        PlayerProfile& driver = world.Profile(0);
        // The driver's 20 stars are fewer than the 40 of a path's sixth adventure, so that one
        // stays locked; the baseline writes "locked" and "40" for it at k == 5.
        driver.SetCareerNumStars(20);
        driver.SetShowTutorialInMetaMap(false);
        for (int n = 1; n <= 3; ++n) {
            const std::string name = "Adventure" + std::to_string(n);
            driver.MarkAdventureSeen(HString(name.c_str()));
            Test::FakeMetaMapWorld::Complete(driver, name.c_str(), static_cast<std::uint16_t>(n), 3);
        }
        // The fake world has to be in place before the screen is made and pushed, so that the
        // screen does not start on another world.
        GUIScreen_MetaMap::SetWorldForTests(&world);
        gui->RegisterScreen(String(GUIScreen_MetaMap::ScreenName), &MakeMetaMapScreen);
        // The cast gives null both when no screen was pushed and when it is of another type, so
        // one test covers both. A screen without its movie fails as well, since there would be
        // nothing to write to.
        map = dynamic_cast<GUIScreen_MetaMap*>(gui->PushScreen(String(GUIScreen_MetaMap::ScreenName)));
        if (!map || !map->GetMovie())
            return false;
        map->SetControllingDevice(0);
        map->SetDriver(0);
        gui->Advance(1.0f / 30.0f);
        MetaMapDisplayTestAccess::SetDifficulty(*map, 0);
        map->SelectAdventure(HString("Adventure2"));
        map->DrawWorldMap();
        root = map->GetFlash().GetRoot();
        return root.IsObject();
    }

    // Members are destroyed in reverse order: root goes before the gui it came from, gui before
    // content and jobs, and the world, whose address the screen class was given, goes last.
    Test::FakeMetaMapWorld world;
    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<ContentLoadManager> content;
    std::unique_ptr<GUIManagerD3D9> gui;
    GUIScreen_MetaMap* map = nullptr;
    FlashValue root;
};

MetaMapScene& Scene()
{
    return Bench::GetOpenedScene<MetaMapScene>(
        "bench_meta_map: the MetaMap movie did not load (build the content first)");
}

// The map's redisplay of one path in both views; the next iteration takes the next path.
void BM_MetaMapRedisplay(benchmark::State& state)
{
    GUIScreen_MetaMap& map = *Scene().map;
    // Both this function and the baseline start at the normal path and step in the same way, so
    // they go through the paths in the same order.
    std::int32_t difficulty = 0;
    for (auto _ : state) {
        MetaMapDisplayTestAccess::SetDifficulty(map, difficulty);
        char name[16];
        // Picks the second adventure of the path: Adventure2, Adventure8 or Adventure14. The
        // longest needs 11 characters and the terminator, which fits the 16.
        std::snprintf(name, sizeof(name), "Adventure%d", difficulty * 6 + 2);
        map.SelectAdventure(HString(name));
        // The previous iteration ended in the mission view, so the world view is set again before
        // anything is drawn, and the nodes and icons are switched to match it.
        MetaMapDisplayTestAccess::SetView(map, GUIScreen_MetaMap::WorldView);
        map.ShowMissionView(false);
        map.ShowAdventureIcons(true);
        map.DrawWorldMap();
        map.DrawPathToSelection();
        MetaMapDisplayTestAccess::SetView(map, GUIScreen_MetaMap::MissionView);
        map.ShowAdventureIcons(false);
        map.ShowMissionView(true);
        map.UpdateDifficultyAndLegend();
        difficulty = (difficulty + 1) % 3;
    }
}
BENCHMARK(BM_MetaMapRedisplay);

// The members of one path's redisplay, resolved once.
struct ResolvedPath {
    // All eighteen clips and buttons are kept for each path, because a redisplay also hides and
    // disables the adventures of the other two. The arrays of six below hold this path's own
    // adventures.
    FlashValue clips[18];
    FlashValue buttons[18];
    FlashValue levels[6];
    FlashValue stars[6];
    FlashValue crosses[6];
    FlashValue locks[6];
    FlashValue lockTexts[6];
    FlashValue paths[6];
    FlashValue pathNames[6];
    FlashValue nodes[5];
    FlashValue nodeNames[5];
    FlashValue nodeStars[5];
    FlashValue missionPaths[3];
};

// Walks the display tree from the root once, so that the timed writes need no lookup by name. The
// eighteen clips and the five nodes are the same display objects under all three paths; repeating
// them lets a redisplay take nearly all it needs from one ResolvedPath.
struct ResolvedMap {
    explicit ResolvedMap(const FlashValue& root)
    {
        using HUDMovie::Path;
        for (int d = 0; d < 3; ++d) {
            ResolvedPath& path = paths[d];
            for (int n = 0; n < 18; ++n) {
                char name[16];
                // The movie's clips have two digits, Adventure01 to Adventure18, unlike the
                // world's own names such as Adventure2.
                std::snprintf(name, sizeof(name), "Adventure%02d", n + 1);
                path.clips[n] = Path(root, name);
                path.buttons[n] = Path(path.clips[n], "adv_btn");
            }
            for (int k = 0; k < 6; ++k) {
                // clips counts over all paths and k within one. On the hard path (d = 1), k = 2 is
                // clips[8], which is Adventure09, and its line is paths_hard.path_3.
                const FlashValue& clip = path.clips[d * 6 + k];
                path.levels[k] = Path(clip, "level_text_container.textfield");
                path.stars[k] = Path(clip, "star_count.star_label");
                path.crosses[k] = Path(clip, "factory_x_icon");
                path.locks[k] = Path(clip, "adventure_lock_icon");
                path.lockTexts[k] = Path(path.locks[k], "star_lock");
                path.paths[k] =
                    Path(root, "paths_" + std::string(DifficultyNames[d]) + ".path_" + std::to_string(k + 1));
                path.pathNames[k] = Path(path.paths[k], "label.adventure_name");
            }
            for (int m = 0; m < 5; ++m) {
                path.nodes[m] = Path(root, "mission_mode_icons.node" + std::to_string(m + 1));
                path.nodeNames[m] = Path(path.nodes[m], "map_name");
                path.nodeStars[m] = Path(path.nodes[m], "stars");
            }
            for (int p = 0; p < 3; ++p)
                path.missionPaths[p] = Path(root, "mission_mode_icons.mission_path_" + std::string(DifficultyNames[p]));
        }
        background = Path(root, "Adventure02.factory_difficulty_bg");
        leaderboard = Path(root, "viewleaderboard");
        vehicle = Path(root, "theRV");
        vehicleText = Path(vehicle, "difficulty_text");
        vehicleIcon = Path(vehicle, "icon");
        difficulties = Path(root, "map_difficulties");
        for (int d = 0; d < 3; ++d) {
            buttons[d] = Path(root, "$difficulty_" + std::string(DifficultyNames[d]));
            splats[d] = Path(buttons[d], "splat");
        }
        legend = Path(root, "legend");
        gamertag = Path(legend, "gamertag");
        level = Path(legend, "player_level_text");
        progress = Path(legend, "star_progress_text");
        icon = Path(legend, "PlayerIcon");
        mask = Path(root, "mission_mask");
        icons = Path(root, "mission_mode_icons");
    }

    ResolvedPath paths[3];
    FlashValue background, leaderboard, vehicle, vehicleText, vehicleIcon, difficulties, buttons[3], splats[3], legend,
        gamertag, level, progress, icon, mask, icons;
};

// The same writes as the redisplay above, in the same order, through the resolved members and with the texts made
// once: the cost of the writes alone.
void BM_MetaMapResolvedWrites(benchmark::State& state)
{
    using namespace HUDMovie;
    // Being static, it is resolved at the first call, ahead of the timed loop, and not again when
    // the library repeats this function with another iteration count.
    static const ResolvedMap map(Scene().root);
    std::int32_t difficulty = 0;
    for (auto _ : state) {
        const ResolvedPath& path = map.paths[difficulty];
        const char* const label = DifficultyNames[difficulty];
        // Back to the world view, the adventures shown.
        SetAlpha(map.legend, 100.0);
        for (const FlashValue& button : map.buttons)
            SetVisible(button, true);
        Play(map.mask, "invisible");
        SetAlpha(map.icons, 0.0);
        SetVisible(map.leaderboard, false);
        SetAlpha(map.vehicleIcon, 100.0);
        // The first four nodes are hidden by a label and the fifth by its alpha, which is why the
        // mission view further down has to set that alpha back to 100.
        for (int m = 0; m < 4; ++m)
            Play(path.nodes[m], "invisible");
        SetAlpha(path.nodes[4], 0.0);
        for (int m = 0; m < 5; ++m) {
            SetVisible(path.nodes[m], true);
            Play(path.nodes[m], m < 2 ? "unlocked" : "locked");
            StopAt(path.nodeStars[m], m < 2 ? 4u : 1u);
        }
        for (int k = 0; k < 6; ++k)
            SetVisible(path.clips[difficulty * 6 + k], true);
        for (int g = 0; g < 18; ++g)
            SetVisible(map.paths[g / 6].paths[g % 6], false);
        // The world view.
        for (int n = 0; n < 18; ++n) {
            const bool onPath = n / 6 == difficulty;
            SetVisible(path.clips[n], onPath);
            path.buttons[n].SetMember("_disabled", FlashValue::MakeBool(!onPath));
        }
        SetVisible(map.leaderboard, false);
        for (int k = 0; k < 6; ++k) {
            SetText(path.levels[k], k == 5 ? "40" : "0");
            if (k != 5) {
                SetText(path.stars[k], "6 / 25");
                Play(path.clips[difficulty * 6 + k], k == 1 ? "selected" : "unlocked");
            } else {
                Play(path.clips[difficulty * 6 + k], "locked");
                StopAt(path.locks[k], label);
                SetText(path.lockTexts[k], "40");
            }
            StopAt(path.crosses[k], label);
        }
        Play(map.background, label);
        for (int repeat = 0; repeat < 2; ++repeat) {
            // The vehicle and legend: once with the world view and the path, again with the mission view.
            SetVisible(map.vehicle, repeat == 0);
            // The vehicle and the difficulty display go back to "normal" and the splats are hidden
            // before the current difficulty is applied, so that just one splat ends up shown,
            // whichever path came before.
            StopAt(map.vehicle, "normal");
            StopAt(map.difficulties, "normal");
            for (const FlashValue& splat : map.splats)
                SetVisible(splat, false);
            Play(map.vehicle, label);
            SetText(map.vehicleText, label);
            Play(map.difficulties, label);
            SetVisible(map.splats[difficulty], true);
            SetText(map.gamertag, "Player0");
            SetText(map.level, "1");
            SetText(map.progress, "18 / 450");
            Play(map.icon, "blue");
            if (repeat == 0) {
                for (int g = 0; g < 18; ++g)
                    SetVisible(map.paths[g / 6].paths[g % 6], g / 6 == difficulty);
                for (int k = 0; k < 6; ++k) {
                    if (k == 1) {
                        SetText(path.pathNames[k], "Adventure2");
                        Play(path.paths[k], "draw");
                    } else {
                        Play(path.paths[k], "invisible");
                    }
                }
            }
        }
        // The mission view.
        for (int k = 0; k < 6; ++k)
            SetVisible(path.clips[difficulty * 6 + k], false);
        // Each of the eighteen lines is hidden twice, since (g / 6) % 3 starts over at g = 18: g =
        // 2 and g = 20 are both the third line of the normal path.
        for (int g = 0; g < 36; ++g)
            SetVisible(map.paths[(g / 6) % 3].paths[g % 6], false);
        SetAlpha(map.legend, 0.0);
        for (const FlashValue& button : map.buttons)
            SetVisible(button, false);
        Play(map.mask, "visible");
        SetAlpha(map.icons, 100.0);
        SetVisible(map.leaderboard, true);
        SetAlpha(map.vehicleIcon, 0.0);
        for (int p = 0; p < 3; ++p)
            Play(path.missionPaths[p], p == difficulty ? "show" : "invisible");
        for (int m = 0; m < 5; ++m) {
            SetText(path.nodeNames[m], "Adventure2_mission1");
            Play(path.nodes[m], "intro");
        }
        SetAlpha(path.nodes[4], 100.0);
        for (int m = 0; m < 5; ++m) {
            SetVisible(path.nodes[m], true);
            Play(path.nodes[m], m == 0 ? "selected" : m < 2 ? "unlocked" : "locked");
            StopAt(path.nodeStars[m], m < 2 ? 4u : 1u);
        }
        difficulty = (difficulty + 1) % 3;
    }
}
BENCHMARK(BM_MetaMapResolvedWrites);

// A map frame with one step to the next adventure (or node) and the redisplay it makes.
void BM_MetaMapNavigationFrame(benchmark::State& state)
{
    MetaMapScene& scene = Scene();
    // The redisplay benchmark leaves the map in the mission view and possibly on another path, so
    // the view, the difficulty and both groups of icons are set before timing starts.
    MetaMapDisplayTestAccess::SetView(*scene.map, GUIScreen_MetaMap::WorldView);
    MetaMapDisplayTestAccess::SetDifficulty(*scene.map, 0);
    scene.map->ShowMissionView(false);
    scene.map->ShowAdventureIcons(true);
    for (auto _ : state) {
        scene.map->RequestSelectNext();
        scene.gui->Advance(1.0f / 30.0f);
    }
}
BENCHMARK(BM_MetaMapNavigationFrame);

// A map frame with nothing to do.
void BM_MetaMapIdleFrame(benchmark::State& state)
{
    MetaMapScene& scene = Scene();
    for (auto _ : state)
        scene.gui->Advance(1.0f / 30.0f);
}
BENCHMARK(BM_MetaMapIdleFrame);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter))
        return 1;
    std::printf("Ratios (world map / baseline):\n");
    reporter.PrintRatio("a full redisplay of one path in both views vs the same writes through resolved members",
                        "BM_MetaMapRedisplay", "BM_MetaMapResolvedWrites");
    reporter.PrintRatio("a frame with a navigation step and its redisplay vs an idle map frame",
                        "BM_MetaMapNavigationFrame", "BM_MetaMapIdleFrame");
    // The line is left out when the reporter has no time for this benchmark. The time is in
    // nanoseconds, so 1,500,000 prints as 1.5000 ms.
    if (const auto time = reporter.TimeOf("BM_MetaMapRedisplay"))
        std::printf("  redisplay: %.4f ms\n", *time / 1e6);
    benchmark::Shutdown();
    return 0;
}
