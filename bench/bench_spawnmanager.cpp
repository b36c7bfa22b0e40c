// The spawn manager's live robots and hard cap, per frame, with 50 and 500 live robots and 4 players: a robot
// leaves and another joins, the hard-cap count, then the cap's walk over the list and its search for the robot
// farthest from the players. Against the same frame over a std::unordered_set of robot handles.
//
// Every robot stands where a player stands, so the search finds no robot to kill (a distance of 0 is never
// chosen) and each frame does the whole walk and search without a death changing the list.
#include "RatioReporter.h"

#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/level/SpawnManager.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

using namespace Kestrum;

namespace {

constexpr std::uint32_t PlayerCount = 4;

struct HandleHash {
    std::size_t operator()(const ObjectHandle handle) const { return std::hash<std::uint32_t>()(handle.GetValue()); }
};

// Robots (one more than the live count, for the one that joins each frame) and players on objects of their own.
struct LiveWorld {
    explicit LiveWorld(const std::uint32_t live)
    {
        HandleTable::Create();
        for (std::uint32_t index = 0; index < PlayerCount; ++index) {
            const Vector3D position(1000.0f * static_cast<float>(index), 0.0f, 0.0f);
            Object& object = AddObject(position);
            object.SetGameComponent(new (MemoryBudgets::Game) Test::StandInPlayer());
            players[index] = position;
        }
        for (std::uint32_t index = 0; index <= live; ++index) {
            Object& object = AddObject(players[index % PlayerCount]);
            object.SetObjectType(ObjectType_Robot);
            auto* const robot = new GroundRobot();
            object.SetGameComponent(robot);
            robot->SetMaxHealth(100.0f);
            robot->SetHealth(100.0f);
            robots.push_back(robot);
        }
        for (std::uint32_t index = 0; index < live; ++index) {
            spawns.AddLiveRobot(*robots[index]);
            handles.insert(robots[index]->GetOwner()->GetHandle());
        }
        spawns.SetLiveRobotCap(live - 1);
    }
    ~LiveWorld()
    {
        objects.clear();
        HandleTable::Destroy();
    }
    Object& AddObject(const Vector3D& position)
    {
        objects.push_back(std::make_unique<Object>(true));
        objects.back()->SetPosition(position);
        return *objects.back();
    }

    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Robot*> robots;
    Vector3D players[PlayerCount];
    SpawnManager spawns;
    std::unordered_set<ObjectHandle, HandleHash> handles;
};

void Frame_SpawnManager(benchmark::State& state)
{
    const auto live = static_cast<std::uint32_t>(state.range(0));
    LiveWorld world(live);
    // Every robot but the spare one is live; each frame the next leaves and the spare joins.
    std::uint32_t next = 0;
    std::uint32_t spare = live;
    for (auto _ : state) {
        world.spawns.RemoveLiveRobot(*world.robots[next]);
        world.spawns.AddLiveRobot(*world.robots[spare]);
        spare = next;
        next = (next + 1) % (live + 1);
        benchmark::DoNotOptimize(world.spawns.CountHardCapRobots());
        world.spawns.EnforceHardCap();
    }
    if (world.spawns.GetLiveRobotCount() != live)
        state.SkipWithError("the hard cap changed the live list");
}

// The same frame's work over a hash set: removal and insertion, the count, the walk for entries that are gone
// or dead, and the search for the robot farthest from its nearest player.
void Frame_UnorderedSet(benchmark::State& state)
{
    const auto live = static_cast<std::uint32_t>(state.range(0));
    LiveWorld world(live);
    auto& handles = world.handles;
    std::uint32_t next = 0;
    std::uint32_t spare = live;
    std::int32_t cost = static_cast<std::int32_t>(live);
    for (auto _ : state) {
        if (handles.erase(world.robots[next]->GetOwner()->GetHandle()))
            cost -= world.robots[next]->GetSpawnWeight();
        if (handles.insert(world.robots[spare]->GetOwner()->GetHandle()).second)
            cost += world.robots[spare]->GetSpawnWeight();
        spare = next;
        next = (next + 1) % (live + 1);
        std::uint32_t count = 0;
        for (const ObjectHandle handle : handles) {
            const Object* const object = handle.GetPtr();
            const auto* const robot = object ? dynamic_cast<const Robot*>(object->GetGameComponent()) : nullptr;
            count += !robot || robot->CanBeKilledByHardCap() ? 1u : 0u;
        }
        benchmark::DoNotOptimize(count);
        if (handles.size() <= live - 1)
            continue;
        bool removed = false;
        for (auto entry = handles.begin(); entry != handles.end(); ++entry) {
            const Object* const object = entry->GetPtr();
            const auto* const robot = object ? dynamic_cast<const Robot*>(object->GetGameComponent()) : nullptr;
            if (!robot || robot->IsDead() || robot->IsShuttingDown() || object->IsPendingDeletion()) {
                handles.erase(entry);
                removed = true;
                break;
            }
        }
        if (removed)
            continue;
        const Robot* victim = nullptr;
        float farthest = 0.0f;
        for (const ObjectHandle handle : handles) {
            const Object* const object = handle.GetPtr();
            const auto* const robot = object ? dynamic_cast<const Robot*>(object->GetGameComponent()) : nullptr;
            if (!robot || !robot->CanBeKilledByHardCap())
                continue;
            const Vector3D position = object->GetPosition();
            float nearest = std::numeric_limits<float>::max();
            for (const Vector3D& player : world.players)
                nearest = std::min(nearest, (player - position).LengthSquared());
            if (nearest > farthest) {
                farthest = nearest;
                victim = robot;
            }
        }
        benchmark::DoNotOptimize(victim);
    }
    benchmark::DoNotOptimize(cost);
}

} // namespace

BENCHMARK(Frame_SpawnManager)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame_UnorderedSet)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    for (const char* const live : {"50", "500"}) {
        const std::string engine = std::string("Frame_SpawnManager/") + live;
        const std::string baseline = std::string("Frame_UnorderedSet/") + live;
        const std::string title = std::string("live robots and hard cap, ") + live +
                                  " robots and 4 players, per frame: SpawnManager vs std::unordered_set";
        reporter.PrintRatio(title.c_str(), engine.c_str(), baseline.c_str());
        if (const auto time = reporter.TimeOf(engine))
            std::printf("  %s: %.2f us per frame (goal: under 100 us)\n", engine.c_str(), *time / 1000.0);
    }
    benchmark::Shutdown();
    return 0;
}
