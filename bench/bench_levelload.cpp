// Level load: ReadSpawnPointsOf over 10,000 level objects (a third spawn objects with a section, a third camera
// volumes, a third props that get their components from their data) against a loop that only reads the same
// names (the split at the last "." and the first two underscores, the section name built); and the level's
// 32-group pair table built and applied to a 32 x 32 bit matrix against copying a hand-written matrix. The
// lines printed at the end give each engine/baseline ratio (above 1: the engine is slower).
#include "bench/RatioReporter.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/text/String.h"
#include "game/settings/LevelPhysicsSettings.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "game/level/SpawnManager.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

constexpr std::uint32_t ObjectCount = 10000;

// The objects of a level named as the level data names them.
class LevelObjects {
public:
    LevelObjects()
    {
        m_ownTable = HandleTable::Create();
        m_spawns.ParseText(String("[Spawn_Sentry]\nSpawnListName=Sentries\nMax=2\n"), String("spawns"), false);
        Make();
    }
    ~LevelObjects()
    {
        m_owned.clear();
        if (m_ownTable)
            HandleTable::Destroy();
    }

    // Objects fresh from the level data, without the components an earlier pass added.
    void Make()
    {
        m_owned.clear();
        m_objects.clear();
        for (std::uint32_t index = 0; index < ObjectCount; ++index) {
            char name[64];
            switch (index % 3) {
            case 0:
                std::snprintf(name, sizeof(name), "levels\\sample\\van.Spawn_Sentry_%u", index);
                break;
            case 1:
                std::snprintf(name, sizeof(name), "levels\\sample\\van.CameraVolume_%u", index);
                break;
            default:
                std::snprintf(name, sizeof(name), "levels\\sample\\van.Prop_%u", index);
                break;
            }
            m_owned.push_back(std::make_unique<Object>());
            m_owned.back()->SetName(String(name));
            m_objects.push_back(m_owned.back().get());
        }
    }

    std::vector<Object*>& GetObjects() { return m_objects; }
    const IniFile& GetSpawns() const { return m_spawns; }

private:
    bool m_ownTable = false;
    IniFile m_spawns;
    std::vector<std::unique_ptr<Object>> m_owned;
    std::vector<Object*> m_objects;
};

LevelObjects& GetLevelObjects()
{
    static LevelObjects objects;
    return objects;
}

void SpawnPoints_Engine(benchmark::State& state)
{
    LevelObjects& level = GetLevelObjects();
    for (auto _ : state) {
        state.PauseTiming();
        level.Make();
        SpawnManager spawnManager;
        state.ResumeTiming();
        ReadSpawnPointsOf(level.GetObjects().data(), ObjectCount, &level.GetSpawns(), nullptr, spawnManager);
        benchmark::DoNotOptimize(spawnManager.GetPlayerSpawnCount());
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}

// Reading the names only: what any pass over the objects must do.
void SpawnPoints_ReadNames(benchmark::State& state)
{
    LevelObjects& level = GetLevelObjects();
    for (auto _ : state) {
        state.PauseTiming();
        level.Make();
        state.ResumeTiming();
        std::uint32_t spawns = 0;
        String kind;
        String type;
        for (Object* const object : level.GetObjects()) {
            const String name = GetObjectLocalName(*object);
            if (SplitSpawnName(name, kind, type) && kind == String("Spawn")) {
                String section("Spawn_");
                section += type;
                spawns += section.GetSize() > 0 ? 1u : 0u;
            }
        }
        benchmark::DoNotOptimize(spawns);
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}

using BitMatrix = std::array<std::uint32_t, 32>;

void PairTable_Engine(benchmark::State& state)
{
    const LevelPairSettings settings;
    for (auto _ : state) {
        BitMatrix matrix;
        matrix.fill(0xFFFFFFFFu);
        for (const PhysXGroupCollision& pair : MakeNonCollidingGroupPairs(settings)) {
            const std::uint32_t a = pair.groupA & 31u;
            const std::uint32_t b = pair.groupB & 31u;
            if (pair.collide) {
                matrix[a] |= 1u << b;
                matrix[b] |= 1u << a;
            } else {
                matrix[a] &= ~(1u << b);
                matrix[b] &= ~(1u << a);
            }
        }
        benchmark::DoNotOptimize(matrix);
    }
}

// The same table, written out once as a matrix (the one the engine's pass yields, taken at start).
void PairTable_HandWritten(benchmark::State& state)
{
    static const BitMatrix written = [] {
        BitMatrix matrix;
        matrix.fill(0xFFFFFFFFu);
        for (const PhysXGroupCollision& pair : MakeNonCollidingGroupPairs(LevelPairSettings())) {
            if (!pair.collide) {
                matrix[pair.groupA] &= ~(1u << pair.groupB);
                matrix[pair.groupB] &= ~(1u << pair.groupA);
            }
        }
        return matrix;
    }();
    for (auto _ : state) {
        BitMatrix matrix = written;
        benchmark::DoNotOptimize(matrix);
    }
}

} // namespace

BENCHMARK(SpawnPoints_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpawnPoints_ReadNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(PairTable_Engine);
BENCHMARK(PairTable_HandWritten);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("10,000 level objects: spawn points read vs their names read", "SpawnPoints_Engine",
                        "SpawnPoints_ReadNames");
    reporter.PrintRatio("32-group pair table: built and applied vs a hand-written matrix copied", "PairTable_Engine",
                        "PairTable_HandWritten");
    benchmark::Shutdown();
    return 0;
}
