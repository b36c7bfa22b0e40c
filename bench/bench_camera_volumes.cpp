// The camera volumes' search: the volume tree's query against a scan of every volume, the tree's build, and the
// curves' nearest-x look-up against a scan of their samples.

#include "core/math/AABB.h"
#include "core/math/MathFunctions.h"
#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "game/level/CameraVolumeTree.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Kestrum::AABB;
using Kestrum::CameraVolumeTree;
using Kestrum::Vector3D;
using Items = Kestrum::Vector<CameraVolumeTree::Item, Kestrum::MemoryBudgets::Game>;

// One iteration runs this many look-ups, in the tree and curve benchmarks and in their scans
// alike, so a ratio of iteration times is also a ratio per look-up.
constexpr int QueryCount = 256;
// The camera's search box: half extents (S, 5S, S) around its target.
constexpr float SearchSize = 1500.0f;

// Volumes along a long level: each 500 to 4,000 wide and 300 to 2,000 high, a few hundred apart along x, at
// depths and heights that wander.
Items MakeLevelVolumes(const std::uint32_t count)
{
    // The seed depends on the count alone, so the tree and the linear scan get identical volumes
    // for the same argument.
    std::mt19937 random(1234u + count);
    std::uniform_real_distribution<float> width(500.0f, 4000.0f);
    std::uniform_real_distribution<float> height(300.0f, 2000.0f);
    std::uniform_real_distribution<float> wander(-3000.0f, 3000.0f);
    Items items;
    float x = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Depth wanders by a tenth of the height's range: y starts within -300 to 300, z within
        // -3,000 to 3,000.
        const Vector3D min(x, wander(random) * 0.1f, wander(random));
        CameraVolumeTree::Item item;
        item.id = i;
        item.box = AABB(min, min + Vector3D(width(random), 400.0f, height(random)));
        items.PushBack(item);
        // A step is 400 plus half of a freshly drawn width, so 650 to 2,400. Volumes can be up to
        // 4,000 wide, so neighbours may overlap and one search can report several.
        x += 400.0f + width(random) * 0.5f;
    }
    return items;
}

// Needs at least one item, as the level's length is read from the last volume's far edge. The
// fixed seed gives both query benchmarks the same boxes.
std::vector<AABB> MakeQueries(const Items& items)
{
    const float length = items.Back().box.max.x;
    std::mt19937 random(77u);
    std::uniform_real_distribution<float> along(0.0f, length);
    std::uniform_real_distribution<float> wander(-3000.0f, 3000.0f);
    std::vector<AABB> queries;
    for (int i = 0; i < QueryCount; ++i) {
        // The box measures 3,000 by 15,000 by 3,000. Volumes lie between -300 and 700 in y, well
        // inside its -7,500 to 7,500, so only x and z decide what is hit.
        queries.push_back(AABB::CreateFromCenterAndHalfExtents(Vector3D(along(random), 0.0f, wander(random)),
                                                               Vector3D(SearchSize, 5.0f * SearchSize, SearchSize)));
    }
    return queries;
}

// The callback does next to nothing, so the timing shows the search itself. The linear scan calls
// it too, which makes a hit cost both sides the same counting.
void CountReported(const CameraVolumeTree::Item&, std::uint32_t, void* const count, void*, void*)
{
    ++*static_cast<std::uint32_t*>(count);
}

void TreeQuery(benchmark::State& state)
{
    const Items items = MakeLevelVolumes(static_cast<std::uint32_t>(state.range(0)));
    const std::vector<AABB> queries = MakeQueries(items);
    CameraVolumeTree tree;
    // Built once outside the timed loop; TreeBuild measures the building.
    tree.Build(items);
    for (auto _ : state) {
        std::uint32_t reported = 0;
        for (const AABB& query : queries)
            tree.Query(nullptr, query, &CountReported, 0xFFFFFFFFu, &reported, nullptr, nullptr);
        benchmark::DoNotOptimize(reported);
    }
    state.SetItemsProcessed(state.iterations() * QueryCount);
    // What one search costs the tree: nodes visited and items tested.
    double visited = 0.0;
    double tested = 0.0;
    double reported = 0.0;
    // A second, untimed pass over the same boxes gathers the statistics, so collecting them
    // doesn't slow the measured queries. The sums are then averaged per query.
    for (const AABB& query : queries) {
        CameraVolumeTree::QueryStatistics statistics;
        tree.Query(&statistics, query, nullptr, 0xFFFFFFFFu, nullptr, nullptr, nullptr);
        visited += statistics.nodesVisited;
        tested += statistics.itemsMatched;
        reported += statistics.itemsReported;
    }
    state.counters["nodes"] = visited / QueryCount;
    state.counters["tested"] = tested / QueryCount;
    state.counters["reported"] = reported / QueryCount;
    state.counters["tree_nodes"] = double(tree.GetNodes().GetSize());
}

void LinearQuery(benchmark::State& state)
{
    const Items items = MakeLevelVolumes(static_cast<std::uint32_t>(state.range(0)));
    const std::vector<AABB> queries = MakeQueries(items);
    for (auto _ : state) {
        std::uint32_t reported = 0;
        for (const AABB& query : queries) {
            for (const CameraVolumeTree::Item& item : items) {
                // Every volume is tested for every box: 256,000 tests per iteration with 1,000
                // volumes.
                if (item.box.Intersects(query))
                    CountReported(item, 0xFFFFFFFFu, &reported, nullptr, nullptr);
            }
        }
        benchmark::DoNotOptimize(reported);
    }
    state.SetItemsProcessed(state.iterations() * QueryCount);
}

void TreeBuild(benchmark::State& state)
{
    const Items items = MakeLevelVolumes(static_cast<std::uint32_t>(state.range(0)));
    // The same tree is rebuilt on every pass, so all builds after the first start from a tree that
    // is already filled.
    CameraVolumeTree tree;
    for (auto _ : state) {
        CameraVolumeTree::BuildStatistics statistics;
        tree.Build(items, &statistics);
        benchmark::DoNotOptimize(statistics.nodeCount);
    }
}

constexpr std::int32_t RailPointCount = 1100; // cubic: enough spans for the full 4096 samples
constexpr std::int32_t RailOrder = 4;

// Makes a curve whose x rises steadily while z swings by 300 either way, so that looking up a
// parameter by x has a clear answer. All weights are 1.
bool MakeRail(Kestrum::NurbsCurve& curve)
{
    curve.SetOrder(RailOrder);
    curve.SetControlPointCount(RailPointCount);
    // Points lie 50 apart, which puts the last one at x = 54,950.
    for (std::int32_t i = 0; i < RailPointCount; ++i)
        curve.SetControlPoint(i, Kestrum::Vector4D(float(i) * 50.0f, 0.0f, 300.0f * Kestrum::Sin(0.1f * float(i)), 1.0f));
    std::int32_t knot = 0;
    for (std::int32_t i = 0; i < curve.GetKnotCount(); ++i) {
        // The first four knots are 0, then the value rises by one per knot up to 1,097 and stays
        // there: knot 4 is 1 and knot 1,100 is 1,097. Repeating the end values four times makes
        // the cubic start and end on its outer control points.
        if (i >= RailOrder && knot < RailPointCount - RailOrder + 1)
            ++knot;
        curve.SetKnot(i, float(knot));
    }
    // A curve with fewer samples counts as a failure, because the scan's cost, and with it the
    // ratio, depends on their number.
    return curve.Build(Kestrum::Matrix4D::Identity, true) && curve.GetSampleCount() == Kestrum::NurbsCurve::MaxSampleCount;
}

std::vector<float> MakeRailQueries()
{
    std::vector<float> queries;
    // The multiplication scatters the look-ups over 0 to 54,999 without a random generator: i = 1
    // gives 7,919 and i = 7 gives 55,433 - 55,000 = 433. The largest product, about 2 million,
    // fits an int.
    for (int i = 0; i < QueryCount; ++i)
        queries.push_back(float((i * 7919) % (RailPointCount * 50)));
    return queries;
}

void RailParameterAtX(benchmark::State& state)
{
    Kestrum::NurbsCurve curve;
    if (!MakeRail(curve)) {
        state.SkipWithError("the rail did not build with the full sample count");
        return;
    }
    const std::vector<float> queries = MakeRailQueries();
    for (auto _ : state) {
        for (const float x : queries)
            benchmark::DoNotOptimize(curve.GetParameterAtX(x));
    }
    state.SetItemsProcessed(state.iterations() * QueryCount);
}

// The baseline for GetParameterAtX: it walks all samples for the one nearest in x, then turns its
// index into a curve parameter.
void RailSampleScan(benchmark::State& state)
{
    Kestrum::NurbsCurve curve;
    if (!MakeRail(curve)) {
        state.SkipWithError("the rail did not build with the full sample count");
        return;
    }
    const std::vector<float> queries = MakeRailQueries();
    const std::uint32_t count = curve.GetSampleCount();
    for (auto _ : state) {
        for (const float x : queries) {
            std::uint32_t nearest = 0;
            float distance = std::fabs(curve.GetSample(0).x - x);
            for (std::uint32_t s = 1; s < count; ++s) {
                const float d = std::fabs(curve.GetSample(s).x - x);
                // A strict comparison, so the first of two equally near samples wins.
                if (d < distance) {
                    distance = d;
                    nearest = s;
                }
            }
            // Index over last index gives a position from 0 to 1: with 4,096 samples, 819 / 4,095
            // = 0.2. The full sample count that MakeRail insists on keeps the divisor above zero.
            benchmark::DoNotOptimize(curve.NormalizedToParameter(float(nearest) / float(count - 1)));
        }
    }
    state.SetItemsProcessed(state.iterations() * QueryCount);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("CameraVolumes/Query/tree", &TreeQuery)->Arg(1000);
    benchmark::RegisterBenchmark("CameraVolumes/Query/linear", &LinearQuery)->Arg(1000);
    // Two sizes, so that the printed ratio shows how building scales: ten times the volumes at a
    // ratio near 10 means growth close to linear. The microsecond unit is for display.
    benchmark::RegisterBenchmark("CameraVolumes/Build", &TreeBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CameraVolumes/Rail/ParameterAtX", &RailParameterAtX);
    benchmark::RegisterBenchmark("CameraVolumes/Rail/scan", &RailSampleScan);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same inputs, same run:\n");
    reporter.PrintRatio("volume tree query / scan of every volume (1,000 volumes, 256 camera search boxes)",
                        "CameraVolumes/Query/tree/1000", "CameraVolumes/Query/linear/1000");
    reporter.PrintRatio("tree build at 10,000 / at 1,000 volumes", "CameraVolumes/Build/10000", "CameraVolumes/Build/1000");
    reporter.PrintRatio("curve nearest-x look-up / scan of its 4,096 samples (256 look-ups)", "CameraVolumes/Rail/ParameterAtX",
                        "CameraVolumes/Rail/scan");
    // The time is taken as nanoseconds, so 2,500,000 prints as 2.500 ms.
    if (const std::optional<double> build = reporter.TimeOf("CameraVolumes/Build/1000"))
        std::printf("  tree build at 1,000 volumes: %.3f ms (goal under 10 ms)\n", *build / 1.0e6);
    benchmark::Shutdown();
    return 0;
}
