// The scripted spawners' step of one frame with 100 "Scripted" spawners whose rows are all still to come: each
// spawner's clock ticks and asks for the step, then the spawn manager sorts them by clock and steps each (the
// group test, the hold, the animated spawner). Against the same step with the spawners kept unsorted: each
// registered handle looked up and stepped in the order it came.
#include "RatioReporter.h"

#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Kestrum;

namespace {

constexpr std::uint32_t SpawnerCount = 100;
constexpr float FrameSeconds = 1.0f / 60.0f;

// Scripted spawners on objects of their own, their clocks apart, each with rows far ahead.
struct ScriptedWorld {
    ScriptedWorld()
    {
        HandleTable::Create();
        IniFile sections;
        sections.ParseText(String("[Spawn_Bench]\nType=Scripted\n"), String("bench"), false);
        const IniSection* const section = sections.GetSection(String("Spawn_Bench"));
        std::mt19937 random(55);
        std::uniform_real_distribution<float> clocks(0.0f, 100.0f);
        for (std::uint32_t index = 0; index < SpawnerCount; ++index) {
            objects.push_back(std::make_unique<Object>(true));
            auto* const spawner = new (MemoryBudgets::Game) SpawnComponent();
            objects.back()->AddComponent(spawner);
            if (section)
                spawner->LoadSettings(*section);
            spawner->AdvanceScriptedClock(clocks(random));
            for (int row = 0; row < 4; ++row)
                spawner->AddScheduledSpawn(String("TestBot"), 1.0e6f + static_cast<float>(row), HString("Pack"), 1);
            spawners.push_back(spawner);
        }
    }
    ~ScriptedWorld()
    {
        objects.clear();
        HandleTable::Destroy();
    }

    SpawnManager spawns;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<SpawnComponent*> spawners;
};

void Step_SpawnManager(benchmark::State& state)
{
    ScriptedWorld world;
    for (auto _ : state) {
        for (SpawnComponent* const spawner : world.spawners)
            spawner->TickScriptedClock(FrameSeconds);
        world.spawns.StepScriptedSpawners();
    }
    if (world.spawners.front()->GetScheduledSpawnCount() != 4)
        state.SkipWithError("a row spawned");
}

// The same frame without the order: the handles are looked up and stepped as they registered.
void Step_Unsorted(benchmark::State& state)
{
    ScriptedWorld world;
    std::vector<ObjectHandle> registered;
    for (auto _ : state) {
        registered.clear();
        for (SpawnComponent* const spawner : world.spawners) {
            spawner->AdvanceScriptedClock(FrameSeconds);
            registered.push_back(spawner->GetOwner()->GetHandle());
        }
        for (const ObjectHandle handle : registered) {
            Object* const object = handle.GetPtr();
            if (!object)
                continue;
            for (std::uint32_t index = 0; index < object->GetAttachmentCount(); ++index) {
                if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetAttachment(index))) {
                    spawner->StepSchedule();
                    break;
                }
            }
        }
    }
    if (world.spawners.front()->GetScheduledSpawnCount() != 4)
        state.SkipWithError("a row spawned");
}

} // namespace

BENCHMARK(Step_SpawnManager)->Unit(benchmark::kMicrosecond);
BENCHMARK(Step_Unsorted)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("scripted spawners' step, 100 spawners, per frame: sorted step vs unsorted step",
                        "Step_SpawnManager", "Step_Unsorted");
    if (const auto time = reporter.TimeOf("Step_SpawnManager"))
        std::printf("  Step_SpawnManager: %.2f us per frame (goal: under 20 us)\n", *time / 1000.0);
    benchmark::Shutdown();
    return 0;
}
