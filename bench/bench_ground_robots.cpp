// Walking robots on a small scene (a floor with a step and a raised ledge): the AI and movement of 100 ground
// robots per frame, time-sliced 12 runs a frame as the game does, physics step excluded, with the shooter, charger
// and gorilla behaviours made by name, against the same 100 robots with a behaviour that asks for nothing; and a
// wave of 60 with a player in reach (chargers probe, gorillas search firing positions, walkers probe ledges)
// against the same wave on patrol with no player, reported against the 1 ms query budget. The counters show that
// the robots do what is timed: how far a robot walks a frame, the ledge probes a frame and the chargers in their
// charge (each casting its fan of probe rays) a frame.

#include "core/events/GameEventManager.h"
#include "core/jobs/JobManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviors.h"
#include "game/characters/CharacterUpdateQueue.h"
#include "game/characters/PlayerCharacter.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/RobotSettings.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "world/physics/PhysXManager.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXScene.h"

#include "bench/RatioReporter.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace Kestrum {
namespace {

constexpr float Dt = 1.0f / 30.0f;
constexpr std::uint32_t RunsPerFrame = 12;
constexpr int CrowdSize = 100;
constexpr int WaveSize = 60;
constexpr int Lanes = 20;
constexpr double QueryBudgetNanoseconds = 1.0e6;
const char* const Kinds[] = {"Shooter", "Charger", "Gorilla"};

// The behaviour of the baseline: no decisions, no acceleration.
class IdleBehavior : public RobotBehavior {
public:
    explicit IdleBehavior(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Shooter) {}
};

template <typename Behavior>
RobotBehavior* Make(Robot& robot)
{
    return new (MemoryBudgets::Game) Behavior(robot);
}

// The game registers these at start-up; the bench does the same for its process.
void RegisterKinds()
{
    RegisterRobotBehaviorCreator(HString("Shooter"), &Make<RobotBehaviorShooter>);
    RegisterRobotBehaviorCreator(HString("Charger"), &Make<RobotBehaviorCharger>);
    RegisterRobotBehaviorCreator(HString("Gorilla"), &Make<RobotBehaviorGorilla>);
}

struct WalkingWorld {
    WalkingWorld(const int count, const bool realKinds, const bool withPlayer)
    {
        HandleTable::Create();
        GameEventManager::Create();
        jobs = std::make_unique<JobManager>(2);
        physics.Initialize();
        PhysXGroupCollisionList groups;
        physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f),
                            AABB(Vector3D(-20000.0f, -20000.0f, -20000.0f), Vector3D(20000.0f, 20000.0f, 20000.0f)),
                            groups);
        scene = physics.GetScene();
        AddStatic(Vector3D(0.0f, 0.0f, -10.0f), Vector3D(6000.0f, 500.0f, 10.0f));
        AddStatic(Vector3D(250.0f, 0.0f, 3.0f), Vector3D(50.0f, 500.0f, 3.0f));
        AddStatic(Vector3D(4000.0f, 0.0f, 100.0f), Vector3D(300.0f, 500.0f, 100.0f));

        settings.SetName(String("BenchWalker"));
        settings.minSpeed = 100.0f;
        settings.maxSpeed = 300.0f;
        settings.maxAggroSpeed = 300.0f;
        settings.aggroRadius = 2000.0f;
        settings.deaggroRadius = 3000.0f;
        settings.maxStepHeight = 30.0f;
        settings.ledgeHeight = 60.0f;
        settings.turnAroundAtLedge = true;
        settings.outsideKillboxSuicideSeconds = 1.0e9f;
        // The chargers' chase speed and hops, drawn per robot from its network id.
        settings.minAggroSpeed = 200.0f;
        settings.horde.jumpTimerMin = 1.0f;
        settings.horde.jumpTimerMax = 3.0f;
        settings.horde.jumpHeightMin = 60.0f;
        settings.horde.jumpHeightMax = 120.0f;
        if (withPlayer) {
            objects.push_back(std::make_unique<Object>(true));
            Object& object = *objects.back();
            object.SetObjectType(ObjectType_Player);
            object.SetPosition(Vector3D(-200.0f, 0.0f, 40.0f));
            auto* const player = new (MemoryBudgets::Game) Test::StandInPlayer();
            object.SetGameComponent(player);
            player->SetMaxHealth(100.0f);
            player->SetHealth(100.0f);
        }
        for (int index = 0; index < count; ++index) {
            objects.push_back(std::make_unique<Object>(true));
            Object& object = *objects.back();
            // Twenty lanes across the floor's depth, so that robots walk past one another instead of standing
            // nose to nose, and columns 900 apart along it, the first on the step and the last reaching the ledge.
            const float lane = -475.0f + 50.0f * static_cast<float>(index % Lanes);
            const float column = 900.0f * static_cast<float>(index / Lanes);
            const Vector3D position(column + 30.0f * static_cast<float>(index % 3), lane, 41.0f);
            object.SetMovementComponent(CorvaneMovementComponent::Create(*scene, position, Vector3D(20.0f, 20.0f, 40.0f)));
            auto* const robot = new (MemoryBudgets::Game) GroundRobot();
            object.SetGameComponent(robot);
            robot->SetSettings(&settings);
            robot->SetMaxHealth(100.0f);
            robot->SetHealth(100.0f);
            RobotBehavior* behavior = nullptr;
            if (realKinds)
                behavior = CreateRobotBehavior(HString(Kinds[index % 3]), *robot);
            if (!behavior)
                behavior = new (MemoryBudgets::Game) IdleBehavior(*robot);
            robot->SetBehavior(behavior);
            behavior->ReadSettings();
            // The walking speeds are drawn from the network id when the robot registers its replicated values:
            // without an online component every robot would stand still.
            auto* const online = new (MemoryBudgets::Network) OnlineComponent();
            object.SetOnlineComponent(online);
            online->SetReplicationId(static_cast<std::uint16_t>(1000 + index));
            robot->RegisterReplicatedVariables();
            robot->SetFacingDirection(index % 2 == 0);
            robots.push_back(robot);
        }
        SetCharacterUpdatesPerFrame(RunsPerFrame);
    }
    ~WalkingWorld()
    {
        for (Robot* const robot : robots) {
            GetUpdateStateQueue().Remove(robot);
            GetUpdatePostStateQueue().Remove(robot);
        }
        robots.clear();
        objects.clear();
        physics.Shutdown();
        jobs.reset();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    void AddStatic(const Vector3D& centre, const Vector3D& halfExtents)
    {
        objects.push_back(std::make_unique<Object>());
        Physics::ActorDesc desc;
        desc.globalPose.position = Physics::Vec3{centre.x, centre.y, centre.z};
        Physics::ShapeDesc shape;
        shape.dimensions = Physics::Vec3{halfExtents.x, halfExtents.y, halfExtents.z};
        desc.shapes.push_back(shape);
        desc.userData = static_cast<std::int32_t>(objects.back()->GetHandle().GetValue());
        scene->GetNxScene()->CreateActor(desc);
    }
    // The game's frame of the robots' two time-sliced updates, without the physics step.
    void Frame()
    {
        AdvanceCharacterFrame();
        for (GroundRobot* const robot : robots)
            UpdateQueued(GetUpdateStateQueue(), Dt, robot);
        for (GroundRobot* const robot : robots)
            UpdateQueued(GetUpdatePostStateQueue(), Dt, robot);
        Robot::EndFrameCounters();
    }
    // How far the robots walked along the floor since the positions were marked, in all.
    float Walked() const
    {
        float walked = 0.0f;
        for (std::size_t index = 0; index < robots.size(); ++index)
            walked += std::fabs(robots[index]->GetPosition().x - lastX[index]);
        return walked;
    }
    void MarkPositions()
    {
        lastX.resize(robots.size());
        for (std::size_t index = 0; index < robots.size(); ++index)
            lastX[index] = robots[index]->GetPosition().x;
    }
    // The chargers in their charge, which cast the fan of probe rays at each of their updates.
    std::uint32_t Charging() const
    {
        std::uint32_t charging = 0;
        for (const GroundRobot* const robot : robots) {
            const auto* const charger = dynamic_cast<const RobotBehaviorCharger*>(robot->GetBehavior());
            charging += charger && charger->GetState() == RobotBehaviorCharger::State_Attack ? 1u : 0u;
        }
        return charging;
    }
    std::uint32_t LedgeProbes() const
    {
        std::uint32_t probes = 0;
        for (const GroundRobot* const robot : robots)
            probes += robot->GetLedgeProbeCount();
        return probes;
    }

    std::unique_ptr<JobManager> jobs;
    PhysXManager physics;
    PhysXScene* scene = nullptr;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<GroundRobot*> robots;
    std::vector<float> lastX;
};

void RunFrames(benchmark::State& state, const int count, const bool realKinds, const bool withPlayer)
{
    RegisterKinds();
    WalkingWorld world(count, realKinds, withPlayer);
    for (int frame = 0; frame < 30; ++frame)
        world.Frame();
    const std::uint32_t probesBefore = world.LedgeProbes();
    world.MarkPositions();
    std::uint64_t charging = 0;
    double walked = 0.0;
    for (auto _ : state) {
        world.Frame();
        state.PauseTiming();
        charging += world.Charging();
        walked += static_cast<double>(world.Walked());
        world.MarkPositions();
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["walkedPerRobotFrame"] = benchmark::Counter(walked / frames / static_cast<double>(count));
    state.counters["chargingPerFrame"] = benchmark::Counter(static_cast<double>(charging) / frames);
    state.counters["ledgeProbesPerFrame"] = benchmark::Counter(
        static_cast<double>(world.LedgeProbes() - probesBefore) / static_cast<double>(state.iterations()));
}

void Crowd_Kinds(benchmark::State& state)
{
    RunFrames(state, CrowdSize, true, true);
}

void Crowd_Idle(benchmark::State& state)
{
    RunFrames(state, CrowdSize, false, true);
}

void Wave_InReach(benchmark::State& state)
{
    RunFrames(state, WaveSize, true, true);
}

void Wave_Patrol(benchmark::State& state)
{
    RunFrames(state, WaveSize, true, false);
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("GroundRobots/Frame100/kinds", &Kestrum::Crowd_Kinds);
    benchmark::RegisterBenchmark("GroundRobots/Frame100/idle", &Kestrum::Crowd_Idle);
    benchmark::RegisterBenchmark("GroundRobots/Wave60/inReach", &Kestrum::Wave_InReach);
    benchmark::RegisterBenchmark("GroundRobots/Wave60/patrol", &Kestrum::Wave_Patrol);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nA frame of 100 walking robots, 12 runs a frame, no physics step: shooters, chargers and gorillas / a "
                "behaviour asking for nothing, same run:\n");
    reporter.PrintRatio("Frame x100", "GroundRobots/Frame100/kinds", "GroundRobots/Frame100/idle");
    std::printf("\nA wave of 60 with a player in reach (probes, firing-position searches, ledge probes) / the same wave "
                "on patrol, same run:\n");
    reporter.PrintRatio("Wave x60", "GroundRobots/Wave60/inReach", "GroundRobots/Wave60/patrol");
    if (const auto wave = reporter.TimeOf("GroundRobots/Wave60/inReach"))
        std::printf("Wave x60 in reach: %.4f ms a frame against the 1 ms query budget (%.1f%%)\n", *wave / 1.0e6,
                    100.0 * *wave / Kestrum::QueryBudgetNanoseconds);
    benchmark::Shutdown();
    return 0;
}
