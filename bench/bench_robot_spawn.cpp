// Robot look-up by network id: Robot::FindRobotByNetworkId among 2,000 level objects (256 of them robots with
// ids of the robot pool) against a std::unordered_map from id to robot.
#include "RatioReporter.h"

#include "core/objects/Object.h"
#include "game/robots/Robot.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace Kestrum;

namespace {

struct RobotWorld {
    static constexpr int ObjectCount = 2000;

    RobotWorld()
    {
        for (int index = 0; index < ObjectCount; ++index) {
            objects.push_back(std::make_unique<Object>(true));
            // Every seventh object is a robot, until the pool is used up.
            if (index % 7 != 0 || robots.size() >= Robot::NetworkIdCount)
                continue;
            Object& object = *objects.back();
            auto* const robot = new GroundRobot();
            object.SetObjectType(ObjectType_Robot);
            object.SetGameComponent(robot);
            auto* const online = new OnlineComponent();
            object.SetOnlineComponent(online);
            online->SetNetworkObject(Robot::RobotNetworkSubObject, robot);
            const auto id = static_cast<std::uint16_t>(Robot::FirstNetworkId + robots.size());
            robot->SetNetworkId(id);
            robots.push_back(robot);
            byId.emplace(id, robot);
        }
    }

    NetworkManager network;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Robot*> robots;
    std::unordered_map<std::uint16_t, Robot*> byId;
};

RobotWorld& GetWorld()
{
    static RobotWorld world;
    return world;
}

void Find_RobotByNetworkId(benchmark::State& state)
{
    RobotWorld& world = GetWorld();
    std::uint16_t next = 0;
    for (auto _ : state) {
        const auto id = static_cast<std::uint16_t>(Robot::FirstNetworkId + next);
        next = static_cast<std::uint16_t>((next + 1) % world.robots.size());
        benchmark::DoNotOptimize(Robot::FindRobotByNetworkId(id));
    }
}

void Find_UnorderedMap(benchmark::State& state)
{
    RobotWorld& world = GetWorld();
    std::uint16_t next = 0;
    for (auto _ : state) {
        const auto id = static_cast<std::uint16_t>(Robot::FirstNetworkId + next);
        next = static_cast<std::uint16_t>((next + 1) % world.robots.size());
        const auto found = world.byId.find(id);
        benchmark::DoNotOptimize(found == world.byId.end() ? nullptr : found->second);
    }
}

} // namespace

BENCHMARK(Find_RobotByNetworkId);
BENCHMARK(Find_UnorderedMap);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("robot by network id among 2,000 objects: FindRobotByNetworkId vs std::unordered_map",
                        "Find_RobotByNetworkId", "Find_UnorderedMap");
    benchmark::Shutdown();
    return 0;
}
