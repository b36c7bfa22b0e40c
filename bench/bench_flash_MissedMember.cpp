// A member the game reads every frame but the movie lacks: after its one report, the repeated miss through
// GetFlashMember against a plain failed member lookup (the goal: no dearer), against writing one log line per
// miss, and against a log line with a dump of the parent per miss. Log lines go where the GUI's go (standard
// error, silenced for the run).
#include "RatioReporter.h"

#include "engine/gui/Flash.h"
#include "platform/flash/MovieLoader.h"
#include "platform/flash/MovieView.h"
#include "tests/platform/flash/MovieTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace Kestrum;

// A HUD-like clip with a few panels, so that a dump of it has some size.
std::string MakeMissedMemberMovie()
{
    // Builds the movie as text. The four panels stand at x 0, 300, 600 and 900, each 280 wide, so
    // the last ends at 1180 on a stage of 1280. None of the names directly under hud is healthBar,
    // the member the benchmarks ask for; adding one would turn their misses into hits.
    std::string text = "kmovie 1\nstage 1280 720\nclip hud\n";
    for (int panel = 0; panel < 4; ++panel) {
        text += "  clip panel" + std::to_string(panel) + " x=" + std::to_string(panel * 300) + "\n";
        text += "    shape back width=280 height=60 color=#202020\n";
        text += "    text health width=100 height=30 text=\"100\"\n";
        text += "  end\n";
    }
    // The first end closes hud. The script then gives it two plain members beside its panels, so
    // the parent holds values as well as clips.
    text += "end\nscript\n_root.hud.score = 0;\n_root.hud.name = 'hud';\nendscript\n";
    return text;
}

// Members are destroyed in reverse order: hud goes before the view it was read from, and the view
// before the loader. Keep this order when adding fields.
struct MissedMemberScene {
    bool Open()
    {
        // The movie is served from memory under the name that CreateMovie asks for below, so no
        // file is needed on disk.
        auto opener = std::make_shared<Movie::Test::MemoryOpener>();
        opener->Add("hud.gfx", MakeMissedMemberMovie());
        loader.SetFileOpener(opener);
        // Set before the movie is created, so that messages from loading it go to standard error
        // too.
        loader.SetLog([](const std::string& message) { std::fprintf(stderr, "GUI: %s\n", message.c_str()); });
        const std::shared_ptr<Movie::MovieDef> def = loader.CreateMovie("hud.gfx");
        if (!def) {
            return false;
        }
        view = def->CreateInstance();
        // Both tests are needed: the variable must exist and must be a display object, as a plain
        // value under that name would not be the clip to search.
        return view->GetVariable(&hud, "_root.hud") && hud.IsDisplayObject();
    }

    Movie::MovieLoader loader;
    std::unique_ptr<Movie::MovieView> view;
    FlashValue hud;
};

// The four benchmarks share one scene, and so search the same parent.
MissedMemberScene& Scene()
{
    return Bench::GetOpenedScene<MissedMemberScene>("bench_flash_MissedMember: the movie did not load");
}

// The first call stands outside the loop so that the report is not timed. The loop must use the
// same parent and name, or it would measure a first miss instead.
void BM_RepeatedMissThroughGetFlashMember(benchmark::State& state)
{
    MissedMemberScene& scene = Scene();
    const String name("healthBar");
    GetFlashMember(scene.hud, name); // the one report
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetFlashMember(scene.hud, name));
    }
}
BENCHMARK(BM_RepeatedMissThroughGetFlashMember);

// The baseline for the goal. The view is built from the known size, so no pass measures the
// string's length, and a fresh FlashValue each time keeps its construction in the cost.
void BM_PlainFailedLookup(benchmark::State& state)
{
    MissedMemberScene& scene = Scene();
    const String name("healthBar");
    for (auto _ : state) {
        FlashValue member;
        benchmark::DoNotOptimize(scene.hud.GetMember(std::string_view(name.CStr(), name.GetSize()), &member));
        benchmark::DoNotOptimize(member);
    }
}
BENCHMARK(BM_PlainFailedLookup);

// The lookup is the baseline's; what is added is formatting and writing the line. Standard error
// is not fully buffered, so lines are not saved up to be written in bulk.
void BM_FailedLookupAndOneLogLine(benchmark::State& state)
{
    MissedMemberScene& scene = Scene();
    const String name("healthBar");
    for (auto _ : state) {
        FlashValue member;
        if (!scene.hud.GetMember(std::string_view(name.CStr(), name.GetSize()), &member)) {
            std::fprintf(stderr, "GUI: Warning: movie 'hud.gfx': '_root.hud' has no member '%s'\n", name.CStr());
        }
        benchmark::DoNotOptimize(member);
    }
}
BENCHMARK(BM_FailedLookupAndOneLogLine);

void BM_FailedLookupAndParentDump(benchmark::State& state)
{
    MissedMemberScene& scene = Scene();
    const String name("healthBar");
    for (auto _ : state) {
        FlashValue member;
        if (!scene.hud.GetMember(std::string_view(name.CStr(), name.GetSize()), &member)) {
            // Declared inside the branch, so each miss builds the whole text again from an empty
            // string, as logging per miss would.
            String dump;
            DumpFlashValue(dump, scene.hud, 0, 8);
            std::fprintf(stderr, "GUI: Warning: no member '%s' in %s\n", name.CStr(), dump.CStr());
        }
        benchmark::DoNotOptimize(member);
    }
}
BENCHMARK(BM_FailedLookupAndParentDump);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    // The quiet form is used because two of the benchmarks write to standard error in every pass.
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter)) {
        return 1;
    }
    std::printf("Ratios (a member missed every frame, after its one report; the goal is no dearer than a plain "
                "failed lookup):\n");
    // All three ratios have the repeated miss on top. Here about 1 meets the goal: 60 ns against
    // 50 ns would give 1.2, a dearer miss. The other two should fall below 1 if reporting once
    // saves anything.
    reporter.PrintRatio("repeated miss vs plain failed lookup", "BM_RepeatedMissThroughGetFlashMember",
                        "BM_PlainFailedLookup");
    reporter.PrintRatio("repeated miss vs failed lookup with one log line", "BM_RepeatedMissThroughGetFlashMember",
                        "BM_FailedLookupAndOneLogLine");
    reporter.PrintRatio("repeated miss vs failed lookup with a parent dump", "BM_RepeatedMissThroughGetFlashMember",
                        "BM_FailedLookupAndParentDump");
    benchmark::Shutdown();
    return 0;
}
