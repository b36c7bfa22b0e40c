// The inventory over its packed movie: filling it with 200 entries (each built, turned into the call's thirteen values
// and sent with "oScreen.AddInventoryItem", after "oScreen.ClearPlayerInventory") against building the same entries and
// values without the movie calls.
#include "BenchGUIRuntime.h"
#include "RatioReporter.h"

#include "core/memory/MemoryManager.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/RPGStatModifiers.h"
#include "game/ui/GUIInventoryEntry.h"
#include "game/ui/GUIScreen_Inventory.h"
#include "platform/flash/MovieView.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

// Separates the cost of the inventory movie's calls from that of preparing their arguments. A
// scene opened once holds the GUI runtime, the pushed screen and 200 made-up items, and both
// benchmarks share it. Each turns every item into an entry and then into Flash values; only the
// fill also clears the movie and sends the values. Their ratio therefore shows what the movie
// calls add.
constexpr int InventoryBenchEntries = 200;

// RegisterScreen takes this factory as a plain function pointer, so it can capture nothing. The
// screen is allocated from the UI memory budget.
GUIScreenBase* MakeInventoryBenchScreen()
{
    return new (MemoryBudgets::UI) GUIScreen_Inventory();
}

// Members are destroyed in reverse order, so gui goes before the content and job managers it was
// opened with. The screen pointer is a plain reference to what PushScreen returned and is not
// deleted here.
struct InventoryBenchScene {
    bool Open()
    {
        if (!Bench::OpenGUIRuntime(jobs, content, gui))
            return false;
        // The screen has to be registered before PushScreen can create it by the same name.
        gui->RegisterScreen(String(GUIScreen_Inventory::ScreenName), &MakeInventoryBenchScreen);
        // The cast gives null both when the push fails and when the screen is of another type; a
        // screen without a movie is refused too, since the benchmarks dereference it.
        screen = dynamic_cast<GUIScreen_Inventory*>(gui->PushScreen(String(GUIScreen_Inventory::ScreenName)));
        if (!screen || !screen->GetMovie())
            return false;
        gui->Advance(1.0f / 30.0f);
        static const std::int32_t Slots[] = {SlotHead, SlotBack, SlotLowerBody};
        // The fields follow from n, so each run fills the same data while the entries still
        // differ. Item 63 goes to the head slot, costs 163, needs level 3, is drop-only and has a
        // speed modifier of 0.03.
        for (int n = 0; n < InventoryBenchEntries; ++n) {
            RPGItem item;
            const std::string name = "benchitem" + std::to_string(n);
            item.name = HString(name.c_str());
            item.slot = Slots[n % 3];
            item.displayName = String(("Bench Item " + std::to_string(n)).c_str());
            item.description = String("Worn in the benchmark; it changes two stats and shows three.");
            item.cost = 100 + n;
            item.requiredLevel = n % 10;
            item.dropOnly = n % 7 == 0;
            item.SetStatModifier(StatSpeed, 0.01f * static_cast<float>(n % 30));
            item.SetStatModifier(StatMaxHealth, 0.05f);
            // The texts come in pairs, a stat's name and then its value, so six strings describe
            // three displayed stats.
            for (const char* const text : {"Speed", "auto", "MaxHealth", "auto", "Style", "Dashing"})
                item.displayStats.PushBack(String(text));
            items.push_back(item);
        }
        return true;
    }

    // The facts also follow from n: of 200 entries 50 are owned, 5 equipped and 23 new. Every
    // multiple of 40 is a multiple of 4, so an equipped item is always owned.
    void Build(const RPGItem& item, const int n, InventoryEntry& entry) const
    {
        InventoryEntryFacts facts;
        facts.owned = n % 4 == 0;
        facts.equipped = n % 40 == 0;
        facts.isNew = n % 9 == 0;
        BuildInventoryEntry(item, &item, nullptr, GetInventoryItemTab(item.slot), facts, mysteryTitle,
                            mysteryDescription, entry);
    }

    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<ContentLoadManager> content;
    std::unique_ptr<GUIManagerD3D9> gui;
    GUIScreen_Inventory* screen = nullptr;
    std::vector<RPGItem> items;
    String mysteryTitle{"???"};
    String mysteryDescription{"Not found yet"};
};

InventoryBenchScene& Scene()
{
    static InventoryBenchScene scene;
    // The static flag makes Open run once, even though both benchmarks ask for the scene.
    static const bool opened = scene.Open();
    if (!opened) {
        std::fprintf(stderr, "bench_inventory: the GUI runtime or the "
                             "\"Inventory\" movie did not open\n");
        // Neither benchmark checks the screen or its movie, so the program stops here when the
        // scene did not open.
        std::abort();
    }
    return scene;
}

void BM_InventoryFill(benchmark::State& state)
{
    InventoryBenchScene& scene = Scene();
    Movie::MovieView& movie = *scene.screen->GetMovie();
    // The entry and the value array are reused for all items, so constructing them is not part of
    // each item's cost.
    InventoryEntry entry;
    FlashValue values[InventoryEntryValueCount];
    for (auto _ : state) {
        // Clearing at the start of each iteration keeps the list at 200 entries; without it the
        // movie would grow and later iterations would measure a longer list.
        scene.screen->CallScreenMethod("ClearPlayerInventory");
        for (int n = 0; n < InventoryBenchEntries; ++n) {
            scene.Build(scene.items[static_cast<std::size_t>(n)], n, entry);
            MakeInventoryEntryValues(movie, entry, values);
            scene.screen->CallScreenMethod("AddInventoryItem", values, InventoryEntryValueCount);
        }
    }
    state.SetItemsProcessed(state.iterations() * InventoryBenchEntries);
}
BENCHMARK(BM_InventoryFill);

void BM_InventoryBuildValues(benchmark::State& state)
{
    InventoryBenchScene& scene = Scene();
    // The movie is needed even without any calls, because MakeInventoryEntryValues takes it to
    // build the values.
    Movie::MovieView& movie = *scene.screen->GetMovie();
    InventoryEntry entry;
    FlashValue values[InventoryEntryValueCount];
    for (auto _ : state) {
        for (int n = 0; n < InventoryBenchEntries; ++n) {
            scene.Build(scene.items[static_cast<std::size_t>(n)], n, entry);
            MakeInventoryEntryValues(movie, entry, values);
            // Nothing reads the values in this loop, so this keeps the compiler from dropping the
            // work that made them.
            benchmark::DoNotOptimize(values);
        }
    }
    state.SetItemsProcessed(state.iterations() * InventoryBenchEntries);
}
BENCHMARK(BM_InventoryBuildValues);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter))
        return 1;
    std::printf("Ratios (inventory / baseline):\n");
    reporter.PrintRatio("filling the movie with 200 entries vs building their "
                        "values without the movie calls",
                        "BM_InventoryFill", "BM_InventoryBuildValues");
    // Times come in nanoseconds, so dividing by 1e6 gives milliseconds: 2,500,000 prints as
    // 2.5000.
    if (const auto time = reporter.TimeOf("BM_InventoryFill"))
        std::printf("  fill of 200 entries: %.4f ms\n", *time / 1e6);
    benchmark::Shutdown();
    return 0;
}
