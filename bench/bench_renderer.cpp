// Recording draws into a render pass's command stream and walking it in execution order, against a vector of
// records sorted with std::stable_sort and walked, for opaque (merged, sorted) and transparent (sorted per
// draw) passes; and the main thread's cost per executed node against calling the same callbacks from a flat
// array.

#include "RatioReporter.h"

#include "core/settings/IniFile.h"
#include "core/text/String.h"
#include "render/device/D3D9Device.h"
#include "render/draw/Camera.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderPass.h"
#include "render/draw/Renderer.h"
#include "render/draw/SubmitDraw.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace Kestrum;

constexpr int MaterialCount = 32;
constexpr int MaxDraws = 10000;

IPoseable* g_root = nullptr;
// Gives the passes their root. The section is ignored, and owned is set to false because the
// camera is a member of the fixture, so the pass must not delete it.
IPoseable* BenchRoot(const IniSection&, bool& owned)
{
    owned = false;
    return g_root;
}

// Members are destroyed in reverse order, so the passes go before the camera and the renderer, and
// the device goes last. Keep the device first, as the renderer is built on a reference to it.
struct Fixture {
    D3D9Device device;
    std::unique_ptr<Renderer> renderer;
    Camera camera;
    Material materials[MaterialCount];
    std::vector<std::unique_ptr<MeshPrimitiveGroup>> groups;
    std::vector<float> keys;
    std::unique_ptr<RenderPass> opaque;
    std::unique_ptr<RenderPass> transparent;

    bool Open()
    {
        String error;
        if (!device.Initialize(String("bench"), 0, nullptr, error))
            return false;
        renderer = std::make_unique<Renderer>(device);
        // The root and its type name are set up before MakePass, whose settings text asks for
        // "BenchRoot".
        g_root = &camera;
        Renderer::RegisterPassRootType(HString("BenchRoot"), &BenchRoot);
        opaque = MakePass("Opaque");
        transparent = MakePass("Transparent");
        // A fixed seed gives the same distances on each run, so sorting always has the same work.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> distance(1.0f, 5000.0f);
        for (int index = 0; index < MaxDraws; ++index) {
            // Every draw has a group of its own, so no two records share their drawData even when
            // the rest of their state is equal.
            groups.push_back(std::make_unique<MeshPrimitiveGroup>(nullptr, 5, 36, 0, 24, -1, false));
            keys.push_back(distance(random));
        }
        return opaque->IsValid() && transparent->IsValid();
    }

    std::unique_ptr<RenderPass> MakePass(const char* tags)
    {
        // The settings are written as text and parsed in memory, so no file is needed. The passes
        // differ just in the group tag. The section "P" is part of this text, which is why the
        // result of GetSection is used without a test.
        IniFile ini;
        ini.ParseText(String((std::string("[P]\nPassRootType=BenchRoot\nPassEffectTechnique=Main\nPoseableGroups=") +
                              tags + "\n")
                                 .c_str()),
                      String("bench"), false);
        return std::make_unique<RenderPass>(HString("P"), *ini.GetSection(String("P")));
    }

    // The state repeats every 64 draws, because 32 materials and 4 formats both divide the 64
    // buffers. So 10,000 draws share 64 combinations, about 156 draws each, which gives the opaque
    // pass plenty to merge. Draw 70 gets material 6, format 0x120 and buffer 0x1060.
    DrawRecord Record(int index)
    {
        DrawRecord record;
        record.material = &materials[index % MaterialCount];
        // The format and buffer are made-up addresses that serve as identities to compare. Nothing
        // may follow them, so the recorded passes are walked here and not executed.
        record.vertexFormat = reinterpret_cast<VertexFormat*>(0x100 + 16 * (index % 4));
        record.vertexBuffer = reinterpret_cast<VertexBuffer*>(0x1000 + 16 * (index % 64));
        record.drawData = groups[static_cast<std::size_t>(index)].get();
        record.sortKey = keys[static_cast<std::size_t>(index)];
        record.viewer = &camera;
        return record;
    }
};

// Benchmark functions receive nothing but the state, so they reach the fixture through this
// pointer. main sets it after the fixture has opened and before the benchmarks run.
Fixture* g_fixture = nullptr;

// What executing the stream does apart from the draws' own callbacks, which need real resources: the sibling
// lists put in order, then every node visited depth first, as ExecuteChildren visits them.
std::uintptr_t VisitChildren(RenderCommandStream& stream, const RenderCommandNode& node)
{
    // The sum depends on each node's data, so the compiler has to keep the whole walk. A node
    // without children starts at NoNode and gives 0.
    std::uintptr_t sum = 0;
    for (std::uint16_t index = node.firstChild; index != RenderCommandStream::NoNode;) {
        const RenderCommandNode& child = *stream.GetNode(index);
        sum += child.data + VisitChildren(stream, child);
        index = child.nextSibling;
    }
    return sum;
}

std::uintptr_t WalkInExecutionOrder(RenderCommandStream& stream)
{
    // The sibling links have their final order only after this call, so it must come before the
    // walk. Node 0 is the root, whose own data is not counted.
    stream.OrderChildren();
    return VisitChildren(stream, *stream.GetNode(0));
}

void Record(benchmark::State& state, RenderPass& pass)
{
    const int draws = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Reset at the start of a round and not at its end, so the last recording is still there
        // when the nodes are counted after the loop.
        pass.GetCommandStream().Reset();
        // Each record is built inside the timed loop, as in SortRecords, so this cost is the same
        // on both sides.
        for (int index = 0; index < draws; ++index)
            SubmitDraw(g_fixture->Record(index), pass);
        benchmark::DoNotOptimize(WalkInExecutionOrder(pass.GetCommandStream()));
    }
    state.counters["nodes"] = pass.GetCommandStream().GetCount();
}

void BM_RecordOpaque(benchmark::State& state)
{
    Record(state, *g_fixture->opaque);
}

void BM_RecordTransparent(benchmark::State& state)
{
    Record(state, *g_fixture->transparent);
}

// The baseline: the same records kept in a vector and ordered by a stable sort on the state they share.
template <bool ByKeyOnly>
void SortRecords(benchmark::State& state)
{
    const int draws = static_cast<int>(state.range(0));
    std::vector<DrawRecord> records;
    // The memory is reserved before timing and kept by clear(), so the baseline never pays for
    // growth.
    records.reserve(static_cast<std::size_t>(draws));
    for (auto _ : state) {
        records.clear();
        for (int index = 0; index < draws; ++index)
            records.push_back(g_fixture->Record(index));
        std::stable_sort(records.begin(), records.end(), [](const DrawRecord& a, const DrawRecord& b) {
            // Opaque draws are grouped by material, format and buffer, with the distance deciding
            // last; transparent ones use the distance alone. Records 6 and 38 share material and
            // format, so buffer 0x1060 comes before 0x1260. Records 6 and 70 share all three, and
            // the nearer one comes first.
            if (!ByKeyOnly) {
                if (a.material != b.material)
                    return a.material < b.material;
                if (a.vertexFormat != b.vertexFormat)
                    return a.vertexFormat < b.vertexFormat;
                if (a.vertexBuffer != b.vertexBuffer)
                    return a.vertexBuffer < b.vertexBuffer;
            }
            return a.sortKey < b.sortKey;
        });
        // One value is read from each record, matching the light work that the walk does for a
        // node.
        std::uintptr_t sum = 0;
        for (const DrawRecord& record : records)
            sum += reinterpret_cast<std::uintptr_t>(record.drawData);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_SortOpaqueBaseline(benchmark::State& state)
{
    SortRecords<false>(state);
}

void BM_SortTransparentBaseline(benchmark::State& state)
{
    SortRecords<true>(state);
}

// The callbacks of both the tree and the flat list add to this total, so the calls have a visible
// effect and cannot be removed. It is unsigned, so an overflow just wraps.
std::uint64_t g_visited = 0;
void CountNode(RenderCommandStream& stream, RenderCommandNode& node)
{
    g_visited += node.data;
    // A callback is responsible for its own children. Without this call the run would stop at the
    // first level.
    stream.ExecuteChildren(node);
}

// A tree of 10,000 draws, four levels (format, material, buffer, draw) whose callbacks only count.
void AddCountingTree(RenderCommandStream& stream)
{
    for (int index = 0; index < MaxDraws; ++index) {
        const DrawRecord record = g_fixture->Record(index);
        // Each call returns the node that the next level hangs under, starting from root 0.
        // Indices have 16 bits: four nodes for each of 10,000 draws and the root make at most
        // 40,001, which fits. Check this again before raising MaxDraws.
        std::uint16_t node = stream.AddSortedChild(0, &CountNode, reinterpret_cast<std::uintptr_t>(record.vertexFormat), record.sortKey);
        node = stream.AddSortedChild(node, &CountNode, reinterpret_cast<std::uintptr_t>(record.material), record.sortKey);
        node = stream.AddSortedChild(node, &CountNode, reinterpret_cast<std::uintptr_t>(record.vertexBuffer), record.sortKey);
        stream.AddSortedChild(node, &CountNode, reinterpret_cast<std::uintptr_t>(record.drawData), record.sortKey);
    }
}

// Executing a recorded tree of 10,000 draws whose callbacks only count, per node.
void BM_ExecuteTree(benchmark::State& state)
{
    RenderCommandStream stream;
    // The tree is recorded once before timing, so the loop measures execution alone.
    AddCountingTree(stream);
    for (auto _ : state) {
        stream.Execute();
        benchmark::DoNotOptimize(g_visited);
    }
    // The root is left out of the count, since it was not added with the counting callback. The
    // items per second then give the cost of one node.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (stream.GetCount() - 1));
    state.counters["nodes"] = stream.GetCount() - 1;
}

void CountFlat(std::uintptr_t data)
{
    g_visited += data;
}

// The baseline: the same number of calls through function pointers over a flat array.
void BM_ExecuteFlatBaseline(benchmark::State& state)
{
    struct Call {
        void (*callback)(std::uintptr_t);
        std::uintptr_t data;
    };
    RenderCommandStream stream;
    std::vector<Call> calls;
    AddCountingTree(stream);
    // Starts at 1 to skip the root, so the list holds the same data values and as many calls as
    // the tree has counted nodes.
    for (std::uint32_t index = 1; index < stream.GetCount(); ++index)
        calls.push_back(Call{&CountFlat, stream.GetNode(static_cast<std::uint16_t>(index))->data});
    for (auto _ : state) {
        for (const Call& call : calls)
            call.callback(call.data);
        benchmark::DoNotOptimize(g_visited);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(calls.size()));
}

// The argument becomes part of the benchmark's name, such as "BM_RecordOpaque/1000". It must not
// exceed MaxDraws, because the fixture holds that many groups and keys.
BENCHMARK(BM_RecordOpaque)->Arg(1000)->Arg(5000)->Arg(10000);
BENCHMARK(BM_SortOpaqueBaseline)->Arg(1000)->Arg(5000)->Arg(10000);
BENCHMARK(BM_RecordTransparent)->Arg(1000)->Arg(5000)->Arg(10000);
BENCHMARK(BM_SortTransparentBaseline)->Arg(1000)->Arg(5000)->Arg(10000);
BENCHMARK(BM_ExecuteTree);
BENCHMARK(BM_ExecuteFlatBaseline);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::UseQuietDrawing();
    Fixture fixture;
    // Checked before g_fixture is set, so no benchmark runs on a fixture that failed to open.
    if (!fixture.Open()) {
        std::fprintf(stderr, "bench_renderer: no render device\n");
        return 1;
    }
    g_fixture = &fixture;
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratios (recording and walking the command stream / sorting and walking a vector; below 1 the "
                "stream is faster):\n");
    // The counts are kept as text because they are appended to the names; they have to match the
    // arguments given at registration.
    for (const char* count : {"1000", "5000", "10000"}) {
        reporter.PrintRatio(std::string("opaque, ") + count + " draws", std::string("BM_RecordOpaque/") + count,
                            std::string("BM_SortOpaqueBaseline/") + count);
        reporter.PrintRatio(std::string("transparent, ") + count + " draws",
                            std::string("BM_RecordTransparent/") + count,
                            std::string("BM_SortTransparentBaseline/") + count);
    }
    reporter.PrintRatio("executing the recorded tree vs a flat call list", "BM_ExecuteTree", "BM_ExecuteFlatBaseline");
    // The pointer and the root type are withdrawn while the fixture still exists, since both lead
    // to its members.
    g_fixture = nullptr;
    Renderer::UnregisterPassRootType(HString("BenchRoot"));
    benchmark::Shutdown();
    return 0;
}
