// The game scene manager's per-frame work: the relevance of 10,000 objects to 4 players as the tick query's job
// asks it (from the players' places copied when the query began) against a loop that measures each object's
// distance to the live players with a square root; and a frame's 30 global parameter writes (vectors and
// matrices, as the key light and the level's lighting make them) through the renderer's table against a
// std::unordered_map of names to values.

#include "RatioReporter.h"

#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
#include "core/objects/Object.h"
#include "core/text/HString.h"
#include "game/level/CorvaneKdTreeSceneManager.h"
#include "render/device/D3D9Device.h"
#include "render/draw/Renderer.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace {

using namespace Kestrum;

// Times two pieces of a frame's work against plain baselines and prints how they compare. The
// relevance benchmarks share one scene built on first use, whose constructor places players and
// objects and then starts a query, since the scene answers from the places copied at that moment.
// The parameter benchmarks reach their renderer and names through a global pointer, so main has to
// open the device and set that pointer before it runs anything. Times are looked up by benchmark
// name, so the strings in main must match the registered functions.
constexpr std::uint32_t ObjectCount = 10000;
constexpr std::uint32_t PlayerCount = 4;
constexpr std::uint32_t ParameterCount = 30;
constexpr std::uint32_t MatrixParameterCount = 10;

// Four players walking along the level, known to the scene as the game's players would be.
class BenchScene : public CorvaneKdTreeSceneManager {
public:
    std::array<Vector3D, PlayerCount> players{};

protected:
    // Hands the scene the places it measures from. Just the first PlayerCount slots are written
    // and the returned count says so, which needs PlayerCount to be no larger than
    // MaxTrackedPlayers.
    std::uint32_t GatherPlayerPositions(std::array<Vector3D, MaxTrackedPlayers>& positions) const override
    {
        for (std::uint32_t index = 0; index < PlayerCount; ++index)
            positions[index] = players[index];
        return PlayerCount;
    }
};

// Objects scattered over a level 60,000 long, with small bounds.
struct RelevanceFixture {
    BenchScene scene;
    std::vector<std::unique_ptr<Object>> objects;

    RelevanceFixture()
    {
        // The players stand at x = 20,000, 20,500, 21,000 and 21,500. With the baseline's reach of
        // 7,000, an object can be near only if its x lies between 13,000 and 28,500, about a
        // quarter of the level.
        for (std::uint32_t index = 0; index < PlayerCount; ++index)
            scene.players[index] = Vector3D(20000.0f + 500.0f * static_cast<float>(index), 0.0f, 100.0f);
        // The fixed seed keeps the layout the same from one run of a build to the next.
        std::mt19937 random(108);
        std::uniform_real_distribution<float> along(0.0f, 60000.0f);
        std::uniform_real_distribution<float> across(-3000.0f, 3000.0f);
        for (std::uint32_t index = 0; index < ObjectCount; ++index) {
            auto object = std::make_unique<Object>(true);
            const Vector3D centre(along(random), across(random), across(random));
            object->SetBounds(AABB{centre - Vector3D(50.0f, 50.0f, 50.0f), centre + Vector3D(50.0f, 50.0f, 50.0f)});
            objects.push_back(std::move(object));
        }
        // Called for its effect, not its result: it copies the players' places that
        // IsObjectRelevant then works from. It has to follow the loop that places the players, and
        // moving a player later would need another call.
        scene.CanBeginTickQuery();
    }
};

RelevanceFixture& GetRelevanceFixture()
{
    // Built by the first benchmark that asks, before its timed loop, and kept until exit. Both
    // relevance passes therefore judge the same objects.
    static RelevanceFixture fixture;
    return fixture;
}

void BM_Relevance_Scene(benchmark::State& state)
{
    RelevanceFixture& fixture = GetRelevanceFixture();
    std::uint32_t relevant = 0;
    for (auto _ : state) {
        for (const std::unique_ptr<Object>& object : fixture.objects)
            relevant += fixture.scene.IsObjectRelevant(*object) ? 1u : 0u;
        benchmark::DoNotOptimize(relevant);
    }
    // The sum runs over all passes, so it is divided back to one: 3 passes that find 2,000 objects
    // each give 6,000 / 3 = 2,000. The baseline reports the same counter, so the two answers can
    // be compared.
    state.counters["relevant"] = static_cast<double>(relevant) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Relevance_Scene)->Unit(benchmark::kMicrosecond);

void BM_Relevance_Baseline(benchmark::State& state)
{
    RelevanceFixture& fixture = GetRelevanceFixture();
    std::vector<Vector3D> players(fixture.scene.players.begin(), fixture.scene.players.end());
    std::uint32_t relevant = 0;
    for (auto _ : state) {
        for (const std::unique_ptr<Object>& object : fixture.objects) {
            const Vector3D centre = object->GetBounds().GetCenter();
            // Once one player is near, the || skips the square root for the rest, while an object
            // out of reach pays for all four.
            bool near = false;
            for (const Vector3D& player : players)
                near = near || std::sqrt((centre - player).LengthSquared()) <= 7000.0f;
            relevant += near ? 1u : 0u;
        }
        benchmark::DoNotOptimize(relevant);
    }
    state.counters["relevant"] = static_cast<double>(relevant) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Relevance_Baseline)->Unit(benchmark::kMicrosecond);

// The whole copy and centre step the query's start adds on the main thread.
void BM_QueryStart_Scene(benchmark::State& state)
{
    RelevanceFixture& fixture = GetRelevanceFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.scene.CanBeginTickQuery());
}
BENCHMARK(BM_QueryStart_Scene);

// Holds the same thirty names as HString for the renderer and as std::string for the map, made
// ahead so that neither timed loop has to build them.
struct ParameterFixture {
    D3D9Device device;
    // Made in Open, because the device must be initialised first. Declared after the device, so it
    // is destroyed before it.
    std::unique_ptr<Renderer> renderer;
    std::vector<HString> names;
    std::vector<std::string> keys;

    bool Open()
    {
        String error;
        if (!device.Initialize(String("bench"), 0, nullptr, error))
            return false;
        renderer = std::make_unique<Renderer>(device);
        for (std::uint32_t index = 0; index < ParameterCount; ++index) {
            const std::string name = "BenchGlobalParameter" + std::to_string(index);
            names.emplace_back(name.c_str());
            keys.push_back(name);
        }
        return true;
    }
};

// Points at a local of main that outlives the run. The parameter benchmarks dereference it
// unchecked.
ParameterFixture* g_parameters = nullptr;

void BM_GlobalParameters_Renderer(benchmark::State& state)
{
    Renderer& renderer = *g_parameters->renderer;
    float step = 0.0f;
    for (auto _ : state) {
        step += 1.0f;
        for (std::uint32_t index = 0; index < ParameterCount; ++index) {
            // Indices 0 to 9 write matrices and 10 to 29 vectors, so a name keeps one type from
            // frame to frame.
            if (index < MatrixParameterCount)
                renderer.SetGlobalMaterialParameter(g_parameters->names[index], Matrix4D::CreateTranslation(step, 0.0f, 0.0f));
            else
                renderer.SetGlobalMaterialParameter(g_parameters->names[index], Vector3D(step, 1.0f, 2.0f));
        }
        benchmark::DoNotOptimize(renderer.FindGlobalMaterialParameter(g_parameters->names[0]));
    }
}
BENCHMARK(BM_GlobalParameters_Renderer);

void BM_GlobalParameters_UnorderedMap(benchmark::State& state)
{
    using Value = std::variant<Vector3D, Matrix4D>;
    // Kept across iterations: the first one inserts the thirty keys and later ones overwrite them,
    // so the time is mostly that of lookup and assignment.
    std::unordered_map<std::string, Value> table;
    float step = 0.0f;
    for (auto _ : state) {
        step += 1.0f;
        for (std::uint32_t index = 0; index < ParameterCount; ++index) {
            if (index < MatrixParameterCount)
                table[g_parameters->keys[index]] = Matrix4D::CreateTranslation(step, 0.0f, 0.0f);
            else
                table[g_parameters->keys[index]] = Vector3D(step, 1.0f, 2.0f);
        }
        benchmark::DoNotOptimize(table.find(g_parameters->keys[0]));
    }
}
BENCHMARK(BM_GlobalParameters_UnorderedMap);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::UseQuietDrawing();
    ParameterFixture parameters;
    if (!parameters.Open()) {
        std::fprintf(stderr, "bench_scene_relevance: no render device\n");
        return 1;
    }
    g_parameters = &parameters;
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratios (scene manager or renderer / baseline; below 1 the engine is faster):\n");
    reporter.PrintRatio("relevance, 10,000 objects and 4 players", "BM_Relevance_Scene", "BM_Relevance_Baseline");
    reporter.PrintRatio("30 global parameter writes", "BM_GlobalParameters_Renderer", "BM_GlobalParameters_UnorderedMap");
    // TimeOf counts in nanoseconds, although this benchmark reports in microseconds: 450,000
    // becomes 0.450 ms.
    if (const auto time = reporter.TimeOf("BM_Relevance_Scene"))
        std::printf("  relevance pass: %.3f ms (goal under 0.5 ms)\n", *time / 1e6);
    return 0;
}
