// A fatboy's frame in its oil attack against its frame in Idle, on a small scene (a floor under its four zones),
// physics step excluded. The oil frame is the robot's update with the spray (the zone of the head's sweep, the
// carrier and the spray's target, the pointed pool oiled), the pools' placing and ticking, the readiness check
// over the pools and the four zone rays cast again; the Idle frame is the same robot's update with the pools ticked
// and checked. The counter shows that the spray does what is timed: the pools it oiled a frame.

#include "core/events/GameEventManager.h"
#include "core/jobs/JobManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorFatboy.h"
#include "game/level/OilPool.h"
#include "game/progress/MissionKey.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "world/physics/PhysXManager.h"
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
constexpr int FramesPerAttack = 90;

struct FatboyWorld {
    FatboyWorld()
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
        floor = std::make_unique<Object>();
        Physics::ActorDesc desc;
        desc.globalPose.position = Physics::Vec3{1000.0f, 0.0f, -10.0f};
        Physics::ShapeDesc shape;
        shape.dimensions = Physics::Vec3{3000.0f, 500.0f, 10.0f};
        shape.group = 1;
        desc.shapes.push_back(shape);
        desc.group = 1;
        desc.userData = static_cast<std::int32_t>(floor->GetHandle().GetValue());
        scene->GetNxScene()->CreateActor(desc);

        services.level = &level;
        GameServices::Set(&services);
        settings.SetName(String("BenchFatboy"));
        settings.useGravity = false;
        settings.fatboy.numAttackZones = 4;
        settings.fatboy.attackZoneWidth = 800.0f;
        settings.fatboy.scaleOilExtentsForAttackZone = true;
        settings.fatboy.minOilVomitHeadAngle = 0.5f;
        settings.fatboy.maxOilVomitHeadAngle = 2.6f;
        object = std::make_unique<Object>(true);
        object->SetObjectType(ObjectType_Robot);
        object->SetName(String("BenchFatboy"));
        object->SetPosition(Vector3D(1000.0f, 0.0f, 100.0f));
        robot = new (MemoryBudgets::Game) StationaryRobot();
        object->SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(1000.0f);
        robot->SetHealth(1000.0f);
        fatboy = new (MemoryBudgets::Game) RobotBehaviorFatboy(*robot);
        robot->SetBehavior(fatboy);
        fatboy->SetUpAttackZones();
        fatboy->TickOilPools(0.0f);
    }
    ~FatboyWorld()
    {
        object.reset();
        level.m_pools.clear();
        GameServices::Set(nullptr);
        floor.reset();
        physics.Shutdown();
        jobs.reset();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    // An oil attack begins: its safe zone, the pools cleared and marked.
    void BeginAttack()
    {
        fatboy->RobotBehavior::SetState(RobotBehaviorFatboy::VomitOil);
        fatboy->ChooseNextOilAttackPattern();
        fatboy->EnterOilState(RobotBehaviorFatboy::VomitOil);
    }
    // The fatboy's frame; in the oil attack the head sweeps from 0.3 to 2.8 radians over an attack.
    std::uint32_t Frame(const bool oil, const int frame)
    {
        robot->UpdateState(Dt);
        std::uint32_t oiled = 0;
        if (oil) {
            fatboy->UpdateOilSpray(Dt);
            const float angle = 0.3f + 2.5f * static_cast<float>(frame % FramesPerAttack) / FramesPerAttack;
            const OilPool* const before = fatboy->GetOilPoolComponent(static_cast<std::uint32_t>(
                RobotBehaviorFatboy::GetZoneForHeadAngle(angle, 0.5f, 2.6f, 4)));
            const bool wasSpent = before && before->GetState() == OilPool::Gone;
            fatboy->SprayOilFrom(Vector3D(1000.0f, 0.0f, 300.0f),
                                 Vector3D(-std::cos(angle), std::sin(angle), -1.0f));
            oiled = wasSpent && before->GetState() == OilPool::Oil ? 1u : 0u;
            RobotBehaviorFatboy::ComputeAttackZones(scene, Vector3D(1000.0f, 0.0f, 100.0f), 0.0f, 4, 800.0f, zones);
        }
        fatboy->TickOilPools(Dt);
        for (const auto& pool : level.m_pools) {
            if (auto* const component = pool ? dynamic_cast<OilPool*>(pool->GetGameComponent()) : nullptr)
                component->Tick(Dt);
        }
        benchmark::DoNotOptimize(fatboy->AreAllOilPoolsSpent());
        return oiled;
    }

    std::unique_ptr<JobManager> jobs;
    PhysXManager physics;
    PhysXScene* scene = nullptr;
    std::unique_ptr<Object> floor;
    Test::OilPoolLevel level;
    GameServices services;
    RobotSettings settings;
    std::unique_ptr<Object> object;
    StationaryRobot* robot = nullptr;
    RobotBehaviorFatboy* fatboy = nullptr;
    Vector<Vector3D, MemoryBudgets::Game> zones;
};

void RunFrames(benchmark::State& state, const bool oil)
{
    FatboyWorld world;
    if (!oil)
        world.fatboy->RobotBehavior::SetState(RobotBehaviorFatboy::Idle);
    int frame = 0;
    std::uint64_t oiled = 0;
    for (auto _ : state) {
        if (oil && frame % FramesPerAttack == 0) {
            state.PauseTiming();
            world.BeginAttack();
            state.ResumeTiming();
        }
        oiled += world.Frame(oil, frame);
        ++frame;
    }
    state.counters["pools_oiled_per_frame"] = static_cast<double>(oiled) / static_cast<double>(frame > 0 ? frame : 1);
}

void OilAttack(benchmark::State& state)
{
    RunFrames(state, true);
}

void Idle(benchmark::State& state)
{
    RunFrames(state, false);
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Fatboy/Frame/oil", &Kestrum::OilAttack);
    benchmark::RegisterBenchmark("Fatboy/Frame/idle", &Kestrum::Idle);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nA fatboy's frame with four oil zones, no physics step: in its oil attack (spray, pools, zone rays) "
                "/ in Idle, same run:\n");
    reporter.PrintRatio("Oil attack", "Fatboy/Frame/oil", "Fatboy/Frame/idle");
    benchmark::Shutdown();
    return 0;
}
