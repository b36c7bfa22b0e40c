// The six-pack's per-gun cost: 20 six-packs planted among four players, cycling through stationary aim, spin-up,
// volley and spin-down, each update choosing every gun's target on its side, aiming it, easing its animation aim
// and firing it (two guns by their patterns), against the same 20 six-packs with one gun. Guns without settings
// fire no rounds: what is timed is the behaviour's own work per gun. The counters show what is timed: shots asked
// of the guns per robot frame.

#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/robots/GroundRobot.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "world/components/OnlineComponent.h"

#include "bench/RatioReporter.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace Kestrum {
namespace {

constexpr float Dt = 1.0f / 30.0f;
// The divisor of the shots counter as well as the number planted. The benchmark names and the
// printed heading carry the 20 as plain text, so a change here must be made there too.
constexpr int Robots = 20;

// Builds three points 0.2 apart in the first value and 0.15 apart in the second: StepPattern(2.4f)
// gives (2.4, 0.1), (2.6, 0.25) and (2.8, 0.4).
RobotFiringSettings StepPattern(const float first)
{
    RobotFiringSettings pattern;
    for (int point = 0; point < 3; ++point)
        pattern.points.PushBack(RobotFiringSettings::Point{first + 0.2f * static_cast<float>(point),
                                                           0.1f + 0.15f * static_cast<float>(point)});
    return pattern;
}

// Builds everything on construction, so neither it nor the warm-up is timed. The objects vector
// owns the Objects; robots and behaviors are plain pointers for Frame and Shots to walk, and
// nothing here deletes through them.
struct SixPackWorld {
    explicit SixPackWorld(const int guns)
    {
        HandleTable::Create();
        GameEventManager::Create();
        SetOnlineServices(&services);
        // A fixed seed starts the random choices from the same point in both benchmarks.
        GlobalRandom::Seed(7);
        settings.SetName(String("SixPack"));
        settings.aggroRadius = 3000.0f;
        settings.maxAggroSpeed = 120.0f;
        SixPackRobotSettings& six = settings.sixPack;
        // The four times add up to one second (0.2 + 0.1 + 0.6 + 0.1), which is 30 steps of Dt.
        six.stationaryAimTime = 0.2f;
        six.gunSpoolUpTime = 0.1f;
        six.gunSpoolDownTime = 0.1f;
        six.fireTime = 0.6f;
        six.overheatCap = 2.0f;
        six.overheatDelta = 1.0f;
        six.cooldownRate = 1.0f;
        six.stayAndRetargetChance = 1.0f;
        six.stayAndKeepTargetChance = 1.0f;
        six.chanceToPickRandomTarget = 0.25f;
        six.meleeEnabled = false;
        // Settings are filled for six guns even in the one-gun world, so both share one
        // configuration. Guns 0 to 3 get an empty pattern, gun 4 starts at 2.4 and gun 5 at 0.4;
        // the single gun is gun 0 and so has no pattern.
        for (int gun = 0; gun < 6; ++gun) {
            six.maxAimDelta.PushBack(3.0f);
            six.mirrorAnimAimAngle.PushBack(gun % 2 == 1);
            settings.firingPatterns.PushBack(gun < 4 ? RobotFiringSettings() : StepPattern(gun == 4 ? 2.4f : 0.4f));
        }
        // One entry per gun keeps the indices in step. Gun 0 alone gets a pair, a quarter and a
        // half turn in radians.
        six.aimAngleLimits.Resize(6);
        six.aimAngleLimits[0].PushBack(1.5707964f);
        six.aimAngleLimits[0].PushBack(3.1415927f);
        // Robots stand at x from 0 to 240, so each starts with two players on either side. The
        // farthest pair is 1200 apart along x, well within the aggro radius of 3000.
        for (const float x : {-900.0f, -300.0f, 500.0f, 1200.0f}) {
            Object& object = Make();
            object.SetObjectType(ObjectType_Player);
            object.SetPosition(Vector3D(x, 0.0f, 40.0f));
            auto* const player = new (MemoryBudgets::Game) Test::StandInPlayer();
            object.SetGameComponent(player);
            player->SetMaxHealth(100.0f);
            player->SetHealth(100.0f);
        }
        for (int index = 0; index < Robots; ++index) {
            // Five columns 60 apart and four rows 10 apart: index 7 stands at x 120, y 10.
            const Vector3D at(static_cast<float>(index % 5) * 60.0f, static_cast<float>(index / 5) * 10.0f, 0.0f);
            Object& object = Make();
            object.SetObjectType(ObjectType_Robot);
            object.SetPosition(at);
            object.SetOnlineComponent(new OnlineComponent());
            auto* const robot = new (MemoryBudgets::Game) GroundRobot();
            object.SetGameComponent(robot);
            robot->SetSettings(&settings);
            robot->SetMaxHealth(1.0e9f);
            robot->SetHealth(1.0e9f);
            robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
            robot->SetFacingDirection(true);
            for (int gun = 0; gun < guns; ++gun) {
                Object& gunObject = Make();
                // Even guns sit 45 to the left and odd ones 45 to the right, matching the odd
                // guns' mirror flag above; gun 3 is at x +45, z +90.
                gunObject.SetPosition(at + Vector3D(gun % 2 == 0 ? -45.0f : 45.0f, 0.0f, 60.0f + 10.0f * gun));
                gunObject.SetGameComponent(new (MemoryBudgets::Game) Weapon());
                robot->AddWeapon(gunObject.GetHandle());
            }
            auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorSixPack(*robot);
            robot->SetBehavior(behavior);
            robot->RegisterReplicatedVariables();
            behavior->InitializeAnimationControlParameters();
            behavior->SetMovementState(RobotBehaviorSixPack::Turret);
            robots.push_back(robot);
            behaviors.push_back(behavior);
        }
    }
    // Objects go first, while the services, event manager and handle table they were built with
    // are still there.
    ~SixPackWorld()
    {
        objects.clear();
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    // The reference stays valid as more objects are made: a growing vector moves the unique_ptrs,
    // not the Objects.
    Object& Make()
    {
        objects.push_back(std::make_unique<Object>());
        return *objects.back();
    }
    // The target is refreshed before Tick, so the behaviour works from this frame's choice. The
    // acceleration is not used afterwards.
    void Frame()
    {
        for (int index = 0; index < Robots; ++index) {
            robots[index]->UpdateAggroTarget();
            behaviors[index]->Tick(Dt);
            Vector3D acceleration;
            behaviors[index]->ComputeVelocity(acceleration, Dt);
        }
    }
    // Sums every weapon slot, fitted or not, since the start of the world; RunFrames subtracts an
    // earlier sum to leave out the warm-up.
    std::uint64_t Shots() const
    {
        std::uint64_t shots = 0;
        for (const RobotBehaviorSixPack* const behavior : behaviors) {
            for (std::uint32_t gun = 0; gun < RobotBehaviorSixPack::MaxWeapons; ++gun)
                shots += behavior->GetShotsRequested(gun);
        }
        return shots;
    }

    Test::RecordingOnlineServices services;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<GroundRobot*> robots;
    std::vector<RobotBehaviorSixPack*> behaviors;
};

void RunFrames(benchmark::State& state, const int guns)
{
    SixPackWorld world(guns);
    // One simulated second of warm-up, as long as the four phase times together, so timing does
    // not begin with the first aim.
    for (int frame = 0; frame < 30; ++frame)
        world.Frame();
    const std::uint64_t before = world.Shots();
    for (auto _ : state)
        world.Frame();
    // Divides by frames, then by robots: 600 shots over 100 frames would give 600 / 100 / 20 =
    // 0.3.
    state.counters["shotsPerRobotFrame"] = benchmark::Counter(
        static_cast<double>(world.Shots() - before) / static_cast<double>(state.iterations()) / Robots);
}

void SixGuns(benchmark::State& state)
{
    RunFrames(state, 6);
}

void OneGun(benchmark::State& state)
{
    RunFrames(state, 1);
}

} // namespace
} // namespace Kestrum

// The ratio is looked up by name, so the strings given to PrintRatio must match the registered
// ones exactly.
int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("SixPack/Frame20/sixGuns", &Kestrum::SixGuns);
    benchmark::RegisterBenchmark("SixPack/Frame20/oneGun", &Kestrum::OneGun);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nA frame of 20 six-packs aiming and firing, no physics step: six guns each / one gun each, same run:\n");
    reporter.PrintRatio("Six guns", "SixPack/Frame20/sixGuns", "SixPack/Frame20/oneGun");
    benchmark::Shutdown();
    return 0;
}
