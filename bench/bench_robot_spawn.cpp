// Robot look-up by network id: Robot::FindRobotByNetworkId among 2,000 level objects (256 of them robots with
// ids of the robot pool) against a std::unordered_map from id to robot. And the game's frame on the sample
// content (the van, headless) with 50 sample robots spawned in it against the same frame without spawns.
#include "BenchSampleGame.h"
#include "RatioReporter.h"

#include "core/files/FileManager.h"
#include "core/objects/Object.h"
#include "game/app/platform/MountPackages.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/EnginePCSteam.h"
#include "world/scene/SceneManager.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace Kestrum;

namespace {

// Members are destroyed in reverse order, so the objects and their components go while network
// still exists. Keep network declared first.
struct RobotWorld {
    static constexpr int ObjectCount = 2000;

    RobotWorld()
    {
        for (int index = 0; index < ObjectCount; ++index) {
            // Robots sit at indexes 0, 7, 14 and so on. With a pool of 256 ids the last one is at
            // 255 x 7 = 1785, and the objects after it are plain ones that a search may still have
            // to pass.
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
            // Ids are handed out without gaps in the order of creation, so FirstNetworkId + k
            // belongs to robots[k]. The look-up loops rely on this to ask for ids that exist.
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

// The world is built on the first call and shared by both look-up benchmarks, so they search the
// same robots and neither pays for a second set-up.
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
        // Steps through the ids in turn and starts again after the last: with 256 robots, 255 is
        // followed by 0. Each look-up is therefore a hit, and the cost is averaged over robots
        // near the front and near the back.
        next = static_cast<std::uint16_t>((next + 1) % world.robots.size());
        benchmark::DoNotOptimize(Robot::FindRobotByNetworkId(id));
    }
}

void Find_UnorderedMap(benchmark::State& state)
{
    RobotWorld& world = GetWorld();
    std::uint16_t next = 0;
    for (auto _ : state) {
        // The id arithmetic is the same as in the other look-up loop, so its cost is on both sides
        // of the ratio and the searches make the difference.
        const auto id = static_cast<std::uint16_t>(Robot::FirstNetworkId + next);
        next = static_cast<std::uint16_t>((next + 1) % world.robots.size());
        const auto found = world.byId.find(id);
        benchmark::DoNotOptimize(found == world.byId.end() ? nullptr : found->second);
    }
}

#ifdef KESTRUM_CONTENT_DIR
// The game on the packed sample content, headless, in the van; its per-user data in a folder of its own.
struct SampleGame {
    SampleGame()
    {
        // The user data folder is chosen before the game starts, so that start-up already works
        // with the benchmark's own folder.
        Bench::UseHeadlessSampleUserData("robots");
        application = Bench::StartSampleGame({"game"});
        // Gives the game up to 100 frames, about 1.7 seconds of game time, to get into the van. If
        // it does not, the loop simply ends and IsReady lets the benchmarks report it.
        for (int frame = 0; frame < 100 && !IsInVan(); ++frame)
            application->Update(1.0f / 60.0f);
        settings = application->GetLevelSettings().GetRobotSettings(String("TestBot"));
    }

    bool IsInVan() const { return application->GetLevelLoadCount() >= 1 && application->IsPlaying(); }
    // settings is part of the test because the spawn loop dereferences it; a missing "TestBot"
    // leads to a skipped benchmark and not to a null access.
    bool IsReady() const { return application && application->IsPlaying() && settings; }

    std::unique_ptr<CorvaneGameApp> application;
    const RobotSettings* settings = nullptr;
};

SampleGame& GetGame()
{
    static SampleGame game;
    return game;
}

constexpr int SpawnsPerFrame = 50;

// The measured part is 50 spawns and the one update that follows them. Removing the robots happens
// with the clock stopped.
void Frame_50Spawns(benchmark::State& state)
{
    SampleGame& game = GetGame();
    if (!game.IsReady()) {
        state.SkipWithError("the sample game did not reach the van");
        return;
    }
    std::vector<Object*> spawned;
    for (auto _ : state) {
        for (int index = 0; index < SpawnsPerFrame; ++index) {
            const Vector3D position(10.0f * static_cast<float>(index), 0.0f, 0.0f);
            Robot* const robot = SpawnRobot(true, position, *game.settings, String("TestBot"), nullptr, String(),
                                            Quaternion::Identity, String(), 1);
            // SpawnRobot can return null, so spawned may hold fewer than 50. The owner is kept
            // because the scene destroys objects, not components.
            if (robot)
                spawned.push_back(robot->GetOwner());
        }
        game.application->Update(1.0f / 60.0f);
        // Robots left in the scene would make each later frame heavier than the one before. The
        // list is cleared too, so the next round does not destroy the same objects again.
        state.PauseTiming();
        SceneManager& scene = *game.application->GetEngine().GetSceneManager();
        for (Object* object : spawned)
            scene.DestroyObject(object);
        spawned.clear();
        scene.Flush(false);
        state.ResumeTiming();
    }
}

void Frame_Quiet(benchmark::State& state)
{
    SampleGame& game = GetGame();
    if (!game.IsReady()) {
        state.SkipWithError("the sample game did not reach the van");
        return;
    }
    // Uses the same 1/60 second step as the spawning benchmark, so the ratio shows what the spawns
    // add to a frame.
    for (auto _ : state)
        game.application->Update(1.0f / 60.0f);
}
#endif

} // namespace

BENCHMARK(Find_RobotByNetworkId);
BENCHMARK(Find_UnorderedMap);
#ifdef KESTRUM_CONTENT_DIR
// Whole frames are reported in microseconds, while the look-ups keep the library's default of
// nanoseconds.
BENCHMARK(Frame_50Spawns)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame_Quiet)->Unit(benchmark::kMicrosecond);
#endif

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("robot by network id among 2,000 objects: FindRobotByNetworkId vs std::unordered_map",
                        "Find_RobotByNetworkId", "Find_UnorderedMap");
#ifdef KESTRUM_CONTENT_DIR
    reporter.PrintRatio("the game's frame in the van: with 50 sample robots spawned vs without",
                        "Frame_50Spawns", "Frame_Quiet");
    // The game is held by a function-level static that is destroyed after main returns, so it is
    // shut down here, while main is still running.
    if (GetGame().application)
        GetGame().application->Shutdown();
#endif
    benchmark::Shutdown();
    return 0;
}
