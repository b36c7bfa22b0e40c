// The kd-tree scene manager's tick query on a worker job against the same gathering done inline on the
// main thread, and level data parsing against reading the same bytes with fread, with the curves' building
// measured apart.
#include "bench/RatioReporter.h"
#include "core/jobs/JobManager.h"
#include "core/objects/Component.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "render/draw/EffectManager.h"
#include "tests/core/files/FileTestSupport.h"
#include "tools/quen/LevelDataWriter.h"
#include "world/level/LevelDataReader.h"
#include "world/scene/kdTreeSceneManager.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace Kestrum {
namespace {

// Populate lays the objects out 50 to a row, so 2,000 of them make 40 rows. The labels printed in
// main spell out 2000 and 1000 as text and have to be changed along with this number.
constexpr int ObjectCount = 2000;
constexpr int TickingObjectCount = 1000;

class Ticking : public Component {
public:
    Ticking() : Component(ComponentTypes::Unknown, String("Ticking")) {}
    bool NeedsTick() const override { return true; }
    // Populate sets m_priority to 0 through 6, so the priorities handed to the scene run from 100
    // to 106.
    std::int32_t GetUpdatePriority() const override { return 100 + static_cast<std::int32_t>(m_priority); }
    std::uint32_t m_priority = 0;
};

// Rendering does nothing here: the component exists to give its object a model with bounds for the
// tree, so no drawing cost enters the timings.
class Drawable : public Component, public IPoseable {
public:
    Drawable() : Component(ComponentTypes::Model, String("Drawable")) {}
    RenderTagMask GetRenderTags() const override { return RenderTagMask(1); }
    void Render(RenderPass&, RenderTagMask, Camera*) override {}
    bool GetLocalBounds(AABB& bounds) const override
    {
        // A box two units wide on a grid with steps of 10 leaves gaps of 8 units, so neighbouring
        // objects do not overlap.
        bounds = AABB{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
        return true;
    }
};

// 2,000 drawable objects, 1,000 of them with a ticking component.
void Populate(kdTreeSceneManager& scene)
{
    for (int i = 0; i < ObjectCount; ++i) {
        Object* const object = scene.CreateObject(String("Object"));
        // Column from the remainder, row from the quotient: object 123 stands at x = 230, y = 20.
        object->SetPosition(Vector3D(static_cast<float>(i % 50) * 10.0f, static_cast<float>(i / 50) * 10.0f, 0.0f));
        object->SetModelComponent(new Drawable());
        // Even indices alone get a ticking component, which is half of the objects.
        if (i % 2 == 0) {
            auto* const ticking = new Ticking();
            // Over the even indices the remainders come as 0, 2, 4, 6, 1, 3, 5 and repeat, so the
            // objects are not created in the order of their priorities.
            ticking->m_priority = static_cast<std::uint32_t>(i % 7);
            object->AddComponent(ticking);
        }
    }
    // Taking in the new objects and building the tree happen here, before either benchmark starts
    // its timed loop.
    scene.Update(false);
    scene.RebuildTree();
}

// The query's work runs on a worker while the main thread does other work of the frame, then joins.
void TickQueryOnJob(benchmark::State& state)
{
    // Declared before the scene, so it is there when the scene is filled and is destroyed after
    // it. The scene is not handed the manager; its mere existence is what sets this benchmark
    // apart from TickQueryInline.
    JobManager jobs(2);
    kdTreeSceneManager scene;
    Populate(scene);
    for (auto _ : state) {
        scene.Update(false);
        scene.BeginTick(0.016f);
        benchmark::DoNotOptimize(scene.GetTickList().GetSize());
        scene.EndTick();
    }
    // Read before ClearScene, while the list of the last frame is still there to be counted.
    state.counters["ticked"] = static_cast<double>(scene.GetTickList().GetSize());
    scene.ClearScene();
}

// The loop repeats the one in TickQueryOnJob call for call. A change to the frame belongs in both,
// or their ratio compares different work.
void TickQueryInline(benchmark::State& state)
{
    kdTreeSceneManager scene; // without a job manager the query runs on the calling thread
    Populate(scene);
    for (auto _ : state) {
        scene.Update(false);
        scene.BeginTick(0.016f);
        benchmark::DoNotOptimize(scene.GetTickList().GetSize());
        scene.EndTick();
    }
    scene.ClearScene();
}

// 400 curves of 32 points, 400 lights and 400 placements of 20 prop files.
std::vector<std::uint8_t> MakeLevelBytes()
{
    QuenTool::LevelDescription level;
    for (int i = 0; i < 400; ++i) {
        QuenTool::Curve curve;
        curve.name = "Curve" + std::to_string(i);
        curve.order = 4;
        for (int p = 0; p < 32; ++p)
            curve.points.push_back({static_cast<float>(p), static_cast<float>(i), 0.0f, 1.0f});
        level.curves.push_back(curve);
        QuenTool::Light light;
        light.name = "Light" + std::to_string(i);
        light.type = 6;
        level.lights.push_back(light);
        QuenTool::Placement placement;
        placement.name = "Prop.Prop" + std::to_string(i);
        // Twenty placements share each file: placements 3, 23 and 43 all name Prop3.quen.
        placement.file = "Levels\\Props\\Prop" + std::to_string(i % 20) + ".quen";
        placement.settings = "[Prop]\nHealth = 5\n";
        level.placements.push_back(placement);
    }
    // The description is the same at each call, so the parse and the fread benchmarks can each
    // build their own bytes and still handle the same data.
    return QuenTool::WriteLevelData(level);
}

// The whole read, curves built as the game reads them, and the parse alone, the curves' caches left unbuilt:
// their difference is the curve building.
void ParseLevelWith(benchmark::State& state, const LevelDataReader::CurveBuilding curveBuilding)
{
    MaterialLibrary materials;
    const std::vector<std::uint8_t> bytes = MakeLevelBytes();
    const FilePath path = FilePath::CreateContentFilePath(String("Levels\\Bench.quen"));
    FileTestSupport::MemorySyncFile file(bytes);
    for (auto _ : state) {
        // One file object serves all passes, and the pass before has moved its position, so it
        // goes back to the start before the next reader is made.
        file.Seek(0, SeekMode::SeekFromStart);
        // The constructor does the reading, which is why the state can be asked for on the next
        // line. Deleting the reader inside the loop puts the freeing of the level data into the
        // time as well.
        LevelDataReader* const reader = new LevelDataReader(path, file, nullptr, curveBuilding);
        benchmark::DoNotOptimize(reader->GetState());
        delete reader;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void ParseLevel(benchmark::State& state)
{
    ParseLevelWith(state, LevelDataReader::CurveBuilding::WhileReading);
}

void ParseLevelWithoutCurveBuilding(benchmark::State& state)
{
    ParseLevelWith(state, LevelDataReader::CurveBuilding::Deferred);
}

void FreadLevel(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = MakeLevelBytes();
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kestrum_bench_level.quen";
    if (FILE* const out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    // Allocated once before the loop, so a pass pays for opening, reading and closing the file and
    // not for memory.
    std::vector<std::uint8_t> buffer(bytes.size());
    for (auto _ : state) {
        FILE* const in = std::fopen(path.c_str(), "rb");
        if (!in) {
            state.SkipWithError("cannot open the level file");
            // SkipWithError only marks the run as failed and does not leave the loop. Without the
            // break, fread would be given a null file.
            break;
        }
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), in));
        std::fclose(in);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    using namespace Kestrum;
    // The benchmarks create scene objects, so the table is made before they run and destroyed only
    // after the last of them.
    HandleTable::Create();
    // Work on a worker thread does not show in the main thread's CPU time. Both scene benchmarks
    // therefore compare by wall clock and report the CPU time of the whole process.
    benchmark::RegisterBenchmark("kdTreeScene/TickQueryOnJob", &TickQueryOnJob)->UseRealTime()->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("kdTreeScene/TickQueryInline", &TickQueryInline)->UseRealTime()->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("LevelData/Parse", &ParseLevel);
    benchmark::RegisterBenchmark("LevelData/ParseWithoutCurveBuilding", &ParseLevelWithoutCurveBuilding);
    benchmark::RegisterBenchmark("LevelData/Fread", &FreadLevel);
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same inputs, same run:\n");
    reporter.PrintRatio("scene frame with the tick query on a worker job / the same query inline, 2000 objects, "
                        "1000 ticking",
                        "kdTreeScene/TickQueryOnJob", "kdTreeScene/TickQueryInline");
    reporter.PrintRatio("level data parse / fread of the same bytes", "LevelData/Parse", "LevelData/Fread");
    reporter.PrintRatio("level data parse without curve building / fread of the same bytes (goal: below 10)",
                        "LevelData/ParseWithoutCurveBuilding", "LevelData/Fread");
    const std::optional<double> whole = reporter.TimeOf("LevelData/Parse");
    const std::optional<double> parseOnly = reporter.TimeOf("LevelData/ParseWithoutCurveBuilding");
    // A benchmark left out of the run has no time to compare, and the share divides by the whole.
    // With 200 ns for the whole and 150 ns for the parse alone, the line gives 25.0% (50.0 ns of
    // 200.0 ns).
    if (whole && parseOnly && *whole > 0.0)
        std::printf("  curve building's share of the level data parse: %.1f%% (%.1f ns of %.1f ns)\n",
                    100.0 * (*whole - *parseOnly) / *whole, *whole - *parseOnly, *whole);
    benchmark::Shutdown();
    HandleTable::Destroy();
    return 0;
}
