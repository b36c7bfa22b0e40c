// The world's object core against plain loops over the same data, in the same run:
// - kd-tree frustum queries over 1,000, 10,000 and 50,000 boxes against a linear scan of the same boxes
//   with the same mask and frustum tests (16 random views, one per iteration);
// - building the tree from 10,000 boxes against sorting their 20,000 split events on three axes once
//   (the work of a single split, so the ratio reads as "splits' worth");
// - the scene manager's frame (update, four priority bands, end) over 2,000 ticking components on 500
//   objects, and its four bands alone over an already gathered list, against a plain loop that ticks and
//   post-ticks the same components from a vector.
// Each printed ratio is engine time / baseline time (below 1: the engine is faster).
#include "bench/RatioReporter.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix4D.h"
#include "core/objects/Component.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "world/scene/BasicSceneManager.h"
#include "world/scene/kdTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

// Times a spatial tree and a component scheduler, each beside a hand-written loop doing comparable
// work on identical input. Fixed random seeds give both sides of a pair the same boxes and views,
// and a shared priority table gives both the same components. Each benchmark function builds its
// data before its timed loop, and main registers the functions, runs them through one reporter and
// then looks the timings up by name to print the ratios. The names registered and the names looked
// up therefore have to agree.
struct Item {
    int id = 0;
};
using Tree = kdTree<Item>;

constexpr std::uint32_t ViewCount = 16;

// The entries hold pointers into items, so items must not be resized once the entries are made,
// and a copied World would still point at the original's items.
struct World {
    std::vector<Item> items;
    Tree::EntryList entries;
};

// Sizes items before taking any address, so the stored pointers stay valid. Weights run from 1 to
// 8 (entry 0 gets 1, entry 7 gets 8, entry 8 gets 1 again), and each entry carries mask bit 1,
// which both queries ask for.
void MakeWorld(std::uint32_t count, World& world)
{
    // Seeding with the count makes the tree and the linear scan of one size work on identical
    // boxes.
    std::mt19937 random(count);
    std::uniform_real_distribution<float> place(-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> height(-100.0f, 100.0f);
    std::uniform_real_distribution<float> size(0.5f, 10.0f);
    world.items.resize(count);
    world.entries.Clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        world.items[i].id = int(i);
        const Vector3D min(place(random), place(random), height(random));
        const Vector3D extent(size(random), size(random), size(random));
        world.entries.PushBack(Tree::Entry{&world.items[i], AABB{min, min + extent}, 1 + std::int32_t(i % 8), 1u});
    }
}

// The seed is fixed, so each call returns the same views in the same order and both query
// benchmarks cycle through equal work.
std::vector<Frustum> MakeViews()
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    std::uniform_real_distribution<float> place(-800.0f, 800.0f);
    std::vector<Frustum> views;
    for (std::uint32_t i = 0; i < ViewCount; ++i) {
        // This matrix places the camera in the world; the frustum needs the opposite mapping,
        // hence the Inverse below. Positions stay within 800 of the centre on x and y, inside the
        // 1000 the boxes' corners are drawn from.
        const Matrix4D camera = Matrix4D::CreateTranslation(place(random), place(random), 20.0f) *
                                Matrix4D::CreateRotationZ(angle(random)) * Matrix4D::CreateRotationX(1.4f);
        const Matrix4D projection = Matrix4D::CreatePerspectiveFromFieldOfView(1.0f, 16.0f / 9.0f, 0.5f, 300.0f);
        views.push_back(Frustum::CreateFromViewProjection(projection, camera.Inverse()));
    }
    return views;
}

// The counter's address travels through the first user argument as an integer, so the caller must
// pass a std::uint64_t that outlives the query. The linear scan calls this as well, which keeps
// the work per hit alike.
bool CountEntry(const Tree::Entry&, const AABB&, std::uint32_t, std::uintptr_t user, std::uintptr_t, std::uintptr_t)
{
    ++*reinterpret_cast<std::uint64_t*>(user);
    return true;
}

void TreeQuery(benchmark::State& state)
{
    World world;
    MakeWorld(std::uint32_t(state.range(0)), world);
    Tree tree(1.0f, 1.0f, 26);
    Tree::BuildStats build;
    // Built once before the loop, so only queries are timed.
    tree.Build(world.entries, build);
    const std::vector<Frustum> views = MakeViews();
    std::uint64_t found = 0;
    std::uint32_t view = 0;
    for (auto _ : state) {
        Tree::QueryStats stats;
        tree.Query(stats, views[view], &CountEntry, 1u, reinterpret_cast<std::uintptr_t>(&found), 0, 0);
        // Wraps after the last view: 15 + 1 = 16, and 16 % 16 = 0.
        view = (view + 1) % ViewCount;
    }
    benchmark::DoNotOptimize(found);
}

void LinearQuery(benchmark::State& state)
{
    World world;
    MakeWorld(std::uint32_t(state.range(0)), world);
    const std::vector<Frustum> views = MakeViews();
    std::uint64_t found = 0;
    std::uint32_t view = 0;
    for (auto _ : state) {
        const Frustum& frustum = views[view];
        for (const Tree::Entry& entry : world.entries) {
            // Anything but Outside counts, so a box that only partly overlaps the view is a hit
            // too.
            if ((entry.mask & 1u) != 0 && frustum.Intersects(entry.box) != Frustum::Outside)
                CountEntry(entry, entry.box, 1u, reinterpret_cast<std::uintptr_t>(&found), 0, 0);
        }
        view = (view + 1) % ViewCount;
    }
    benchmark::DoNotOptimize(found);
}

void TreeBuild(benchmark::State& state)
{
    World world;
    MakeWorld(std::uint32_t(state.range(0)), world);
    Tree tree(1.0f, 1.0f, 26);
    for (auto _ : state) {
        // Build gets a fresh copy, so each iteration starts from the same entries in the same
        // order whatever Build does to its argument. The copy is part of the measured time.
        Tree::EntryList entries = world.entries;
        Tree::BuildStats build;
        benchmark::DoNotOptimize(tree.Build(entries, build));
    }
}

void SortEventsOnce(benchmark::State& state)
{
    World world;
    MakeWorld(std::uint32_t(state.range(0)), world);
    for (auto _ : state) {
        std::vector<Tree::SplitEvent> events;
        // Each box gives a start and an end event, 20,000 for 10,000 boxes; reserving them keeps
        // reallocation out of the timing.
        events.reserve(2 * world.entries.GetSize());
        for (const Tree::Entry& entry : world.entries) {
            events.push_back({entry.box.min, entry.weight, true});
            events.push_back({entry.box.max, entry.weight, false});
        }
        // The events are not reset between axes: the y sort starts from the x order, and the z
        // sort from the y order.
        for (std::uint32_t axis = 0; axis < 3; ++axis)
            std::sort(events.begin(), events.end(), [axis](const Tree::SplitEvent& a, const Tree::SplitEvent& b) {
                if (a.position[axis] != b.position[axis])
                    return a.position[axis] < b.position[axis];
                // At equal positions starts go before ends: if one box ends at 5 and another
                // starts at 5, the start comes first. Two events of the same kind compare equal,
                // as std::sort's ordering requires.
                return a.isStart && !b.isStart;
            });
        benchmark::DoNotOptimize(events.data());
    }
}

// A component with a little work per tick.
class WorkComponent : public Component {
public:
    explicit WorkComponent(std::int32_t priority)
        : Component(ComponentTypes::Unknown, String("Work"))
        , m_priority(priority)
    {
    }
    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override { return m_priority; }
    // With PostTick, a frame adds a net quarter of its seconds, so the value keeps changing and
    // depends on both calls.
    void Tick(float seconds) override { m_value += seconds * 0.5f; }
    void PostTick(float seconds) override { m_value -= seconds * 0.25f; }
    float GetValue() const { return m_value; }

private:
    std::int32_t m_priority;
    float m_value = 0.0f;
};

constexpr std::int32_t SceneObjectCount = 500;
constexpr std::int32_t ComponentsPerObject = 4;
// Spread over the bands ended by 100, 200, 300 and 65535. Object 0 takes entries 0 to 3 (90, 150,
// 150, 250); object 6 wraps round and takes 300, 1000, 90, 150.
constexpr std::int32_t Priorities[] = {90, 150, 150, 250, 120, 150, 300, 1000};

void SceneManagerFrame(benchmark::State& state)
{
    BasicSceneManager scene;
    for (std::int32_t i = 0; i < SceneObjectCount; ++i) {
        Object* const object = scene.CreateObject(String("Room.Object"));
        for (std::int32_t c = 0; c < ComponentsPerObject; ++c)
            object->AddComponent(new WorkComponent(Priorities[(i + c) % 8]));
    }
    // One update before the loop keeps the first one after creating the objects out of the timing.
    scene.Update(false);
    for (auto _ : state) {
        scene.Update(false);
        scene.BeginTick(1.0f / 60.0f);
        // The limits must rise; the last is the largest std::uint16_t, so it takes in the priority
        // of 1000.
        for (const std::uint16_t limit : {100, 200, 300, 65535})
            scene.TickUpTo(limit);
        scene.EndTick();
    }
    state.counters["components"] = double(SceneObjectCount * ComponentsPerObject);
    scene.ClearScene();
}

// Hands the same gathered list back at every FinishTickQuery, so the frame costs only the band walk.
class PregatheredSceneManager : public BasicSceneManager {
public:
    // Calls the base versions by name, since the override would hand back the still empty m_list.
    // Run it after the components are added and before the first timed frame.
    void Gather()
    {
        BasicSceneManager::BeginTickQuery();
        BasicSceneManager::FinishTickQuery();
        m_list = GetTickList();
    }
    void FinishTickQuery() override
    {
        // A copy is handed over so that m_list stays whole for the next frame.
        TickList copy = m_list;
        TakeTickList(copy);
    }

private:
    TickList m_list;
};

void SceneManagerBands(benchmark::State& state)
{
    PregatheredSceneManager scene;
    for (std::int32_t i = 0; i < SceneObjectCount; ++i) {
        Object* const object = scene.CreateObject(String("Room.Object"));
        for (std::int32_t c = 0; c < ComponentsPerObject; ++c)
            object->AddComponent(new WorkComponent(Priorities[(i + c) % 8]));
    }
    scene.Update(false);
    scene.Gather();
    for (auto _ : state) {
        scene.BeginTick(1.0f / 60.0f);
        for (const std::uint16_t limit : {100, 200, 300, 65535})
            scene.TickUpTo(limit);
    }
    // Called once after the loop, so its cost is not measured here, unlike in SceneManagerFrame.
    scene.EndTick();
    scene.ClearScene();
}

void PlainComponentLoop(benchmark::State& state)
{
    // Called through the base, as the scene manager calls them.
    std::vector<Component*> components;
    for (std::int32_t i = 0; i < SceneObjectCount; ++i) {
        for (std::int32_t c = 0; c < ComponentsPerObject; ++c)
            components.push_back(new WorkComponent(Priorities[(i + c) % 8]));
    }
    for (auto _ : state) {
        // All ticks finish before the first post-tick, giving two passes over the list.
        for (Component* const component : components)
            component->Tick(1.0f / 60.0f);
        for (Component* const component : components)
            component->PostTick(1.0f / 60.0f);
    }
    float sum = 0.0f;
    for (Component* const component : components) {
        // Reading the values makes the ticks' results observable. No scene holds these components,
        // so they are deleted here.
        sum += static_cast<WorkComponent*>(component)->GetValue();
        delete component;
    }
    benchmark::DoNotOptimize(sum);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before any benchmark creates objects; the matching Destroy waits until all have run.
    HandleTable::Create();
    for (const std::int64_t count : {1000, 10000, 50000}) {
        // Arg appends its value to the name, giving "kdTree/Query/1000", the form the ratio
        // lookups below use.
        benchmark::RegisterBenchmark("kdTree/Query", &TreeQuery)->Arg(count);
        benchmark::RegisterBenchmark("LinearScan/Query", &LinearQuery)->Arg(count);
    }
    benchmark::RegisterBenchmark("kdTree/Build", &TreeBuild)->Arg(10000);
    benchmark::RegisterBenchmark("SortSplitEvents/ThreeAxes", &SortEventsOnce)->Arg(10000);
    benchmark::RegisterBenchmark("SceneManager/Frame", &SceneManagerFrame);
    benchmark::RegisterBenchmark("SceneManager/TickBands", &SceneManagerBands);
    benchmark::RegisterBenchmark("PlainLoop/TickAndPostTick", &PlainComponentLoop);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same inputs, same run:\n");
    for (const char* count : {"1000", "10000", "50000"}) {
        reporter.PrintRatio(std::string("kd-tree frustum query / linear scan, ") + count + " boxes",
                            std::string("kdTree/Query/") + count, std::string("LinearScan/Query/") + count);
    }
    reporter.PrintRatio("kd-tree build / one three-axis sort of the split events, 10000 boxes", "kdTree/Build/10000",
                        "SortSplitEvents/ThreeAxes/10000");
    reporter.PrintRatio("scene manager frame, gathering included / plain tick loop, 2000 components",
                        "SceneManager/Frame", "PlainLoop/TickAndPostTick");
    reporter.PrintRatio("scene manager tick bands, list gathered / plain tick loop, 2000 components",
                        "SceneManager/TickBands", "PlainLoop/TickAndPostTick");
    benchmark::Shutdown();
    HandleTable::Destroy();
    return 0;
}
