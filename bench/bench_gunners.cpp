// The planted gunners in volley: 60 of them (20 turrets, 20 suppressors planted in turret mode, 20 six-packs with
// six guns each) among four players, each frame choosing targets, aiming, firing every gun, heating up and, at the
// cap, costing themselves health, with the physics step excluded; against the same 60 between volleys, holding
// their stationary aim (target choice and aiming only). Guns without settings fire no rounds: what is timed is the
// behaviours' own work. The volley is held by a fire time no frame reaches, the aim by a stationary aim time no
// frame reaches. The counters show what is timed: the robots in volley, and the six-packs' shots asked of their
// guns, per frame.

#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/RobotBehaviorSuppressor.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "world/components/OnlineComponent.h"

#include "bench/RatioReporter.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace Kestrum {
namespace {

// Frame passes this fixed step to the behaviours, so the simulated time depends only on the number
// of frames and not on how fast the benchmark runs.
constexpr float Dt = 1.0f / 30.0f;
constexpr int PerKind = 20;
// Seconds. At 30 frames a second a timer of this length needs 3e10 frames to run out, far more
// than a run gets through, so a state held by it does not end on its own.
constexpr float Forever = 1.0e9f;

// The robots write their state changes to the log; the timed frames keep it quiet.
class QuietLog {
public:
    // Points the process's stderr descriptor at /dev/null, after keeping a duplicate of it, so
    // whatever writes through that descriptor falls silent and not just one logger. If /dev/null
    // can't be opened, stderr stays as it was and the benchmark is merely noisy.
    QuietLog()
    {
        // Text still buffered belongs to the old destination, so it is written out before the
        // descriptor changes.
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            // After dup2, STDERR_FILENO refers to /dev/null by itself, so the extra descriptor can
            // go.
            close(null);
        }
    }
    ~QuietLog()
    {
        // Flushed while stderr still leads to /dev/null; otherwise buffered log text would come
        // out on the restored stream.
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }
    // A copy would hold the same saved descriptor, and both destructors would restore and close
    // it.
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    int m_saved = -1;
};

// The three settings records are used here only through field names they share, so one template
// fills them all. The two modes differ in stationaryAimTime alone: zero lets the stationary aim
// end at once, Forever holds the gunners in it. The other values are equal, so they can't explain
// a difference between the two benchmarks.
template <class Record>
void FillVolley(Record& record, const bool inVolley)
{
    record.stationaryAimTime = inVolley ? 0.0f : Forever;
    record.gunSpoolUpTime = 0.0f;
    record.fireTime = Forever;
    record.gunSpoolDownTime = 0.0f;
    record.overheatCap = 2.0f;
    record.overheatDelta = 1.0f;
    record.cooldownRate = 1.0f;
    // Of a maximum health of 1e9: a point every few frames at the cap.
    record.overheatDamagePerSec = 1.0e-6f;
    record.perShotKickBack = 2.0f;
    record.perShotKickBackCap = 20.0f;
}

// Builds the whole scene in its constructor and takes it down in its destructor. It installs
// process-wide services, so only one may exist at a time.
struct GunnerWorld {
    explicit GunnerWorld(const bool inVolley)
    {
        // The handle table and event manager must exist before the first object is made, since
        // guns are passed to their robots by handle. The destructor takes things down in the
        // opposite order.
        HandleTable::Create();
        GameEventManager::Create();
        SetOnlineServices(&services);
        GameServices::Set(&registry);
        // A fixed seed gives each world the same random sequence to start from, so the random
        // target picks (chance 0.25) don't begin differently from run to run.
        GlobalRandom::Seed(7);
        for (RobotSettings* const settings : {&turretSettings, &suppressorSettings, &sixPackSettings}) {
            // The robots stand at x from 0 to 19 * 60 = 1140 and the players at x from -900 to
            // 2400. The widest gap along x is 2400, below this radius, so distance rules out no
            // player as a target.
            settings->aggroRadius = 3000.0f;
            settings->deaggroRadius = 3000.0f;
            settings->maxAggroSpeed = 120.0f;
            settings->useGravity = false;
        }
        turretSettings.SetName(String("Turret"));
        FillVolley(turretSettings.turret, inVolley);
        turretSettings.turret.maxAimDelta = 90.0f;
        turretSettings.turret.chanceToPickRandomTarget = 0.25f;
        suppressorSettings.SetName(String("Suppressor"));
        FillVolley(suppressorSettings.suppressor, inVolley);
        suppressorSettings.suppressor.maxAimDelta = 90.0f;
        suppressorSettings.suppressor.meleeEnabled = false;
        suppressorSettings.suppressor.chanceToPickRandomTarget = 0.25f;
        sixPackSettings.SetName(String("SixPack"));
        FillVolley(sixPackSettings.sixPack, inVolley);
        sixPackSettings.sixPack.meleeEnabled = false;
        sixPackSettings.sixPack.chanceToPickRandomTarget = 0.25f;
        // One entry for each weapon slot. Odd guns are the mirrored ones, which agrees with
        // AddSixPack, where odd guns sit on the positive x side.
        for (int gun = 0; gun < RobotBehaviorSixPack::MaxWeapons; ++gun) {
            sixPackSettings.sixPack.maxAimDelta.PushBack(3.0f);
            sixPackSettings.sixPack.mirrorAnimAimAngle.PushBack(gun % 2 == 1);
        }
        // Players on both sides of every robot.
        for (const float x : {-900.0f, -300.0f, 1500.0f, 2400.0f}) {
            Object& object = Make();
            object.SetObjectType(ObjectType_Player);
            object.SetPosition(Vector3D(x, 0.0f, 40.0f));
            auto* const player = new (MemoryBudgets::Game) Test::StandInPlayer();
            object.SetGameComponent(player);
            player->SetMaxHealth(100.0f);
            player->SetHealth(100.0f);
        }
        for (int index = 0; index < PerKind; ++index) {
            const float x = static_cast<float>(index) * 60.0f;
            AddTurret(Vector3D(x, -20.0f, 40.0f));
            AddSuppressor(Vector3D(x, 0.0f, 0.0f));
            AddSixPack(Vector3D(x, 20.0f, 0.0f));
        }
        // Planting waits until the players and robots all exist, so no gunner enters its turret
        // state in a half-built scene.
        for (const Entry& entry : entries)
            entry.plant();
    }
    ~GunnerWorld()
    {
        // The entries go first because their closures point at behaviours. The objects follow
        // while the handle table and event manager still stand, and the service pointers are
        // cleared before the members they point to die with this world.
        entries.clear();
        objects.clear();
        GameServices::Set(nullptr);
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    // The vector holds pointers, so the returned reference stays valid when later calls make the
    // vector grow.
    Object& Make()
    {
        objects.push_back(std::make_unique<Object>());
        return *objects.back();
    }
    Object& MakeRobotObject(const Vector3D& at)
    {
        Object& object = Make();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(at);
        object.SetOnlineComponent(new OnlineComponent());
        return object;
    }
    // Each gun is a Weapon on an object of its own, and the robot is given only its handle. No
    // settings are set on the weapon.
    void AddGun(Robot& robot, const Vector3D& at)
    {
        Object& gunObject = Make();
        gunObject.SetPosition(at);
        gunObject.SetGameComponent(new (MemoryBudgets::Game) Weapon());
        robot.AddWeapon(gunObject.GetHandle());
    }
    void AddTurret(const Vector3D& at)
    {
        Object& object = MakeRobotObject(at);
        auto* const robot = new (MemoryBudgets::Game) StationaryRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&turretSettings);
        AddGun(*robot, at + Vector3D(30.0f, 0.0f, 30.0f));
        auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorTurret(*robot);
        robot->SetBehavior(behavior);
        behavior->ReadSettings();
        robot->SetMaxHealth(1.0e9f);
        robot->SetHealth(1.0e9f);
        robot->RegisterReplicatedVariables();
        behavior->InitializeAnimationControlParameters();
        // Its attack machine leaves Idle for its stationary aim by itself on the first frame.
        entries.push_back({robot, behavior, [] {}, [behavior] {
                               return behavior->GetAttackState() == RobotBehaviorTurret::LongRange;
                           }});
    }
    void AddSuppressor(const Vector3D& at)
    {
        Object& object = MakeRobotObject(at);
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&suppressorSettings);
        robot->SetMaxHealth(1.0e9f);
        robot->SetHealth(1.0e9f);
        // Frame runs no physics step, so ground contact with an upward normal is set by hand.
        robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        robot->SetFacingDirection(true);
        AddGun(*robot, at + Vector3D(30.0f, 0.0f, 60.0f));
        auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorSuppressor(*robot);
        robot->SetBehavior(behavior);
        robot->RegisterReplicatedVariables();
        behavior->InitializeAnimationControlParameters();
        entries.push_back({robot, behavior,
                           [behavior] { behavior->SetMovementState(RobotBehaviorSuppressor::Movement_Turret); },
                           [behavior] {
                               return behavior->GetAttackState() == RobotBehaviorSuppressor::Attack_LongRange;
                           }});
    }
    void AddSixPack(const Vector3D& at)
    {
        Object& object = MakeRobotObject(at);
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&sixPackSettings);
        robot->SetMaxHealth(1.0e9f);
        robot->SetHealth(1.0e9f);
        robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        robot->SetFacingDirection(true);
        // Even guns hang at x -45 and odd ones at +45, each 10 higher than the one before: gun 0
        // at height 60, gun 1 at 70, gun 5 at 110.
        for (int gun = 0; gun < RobotBehaviorSixPack::MaxWeapons; ++gun)
            AddGun(*robot, at + Vector3D(gun % 2 == 0 ? -45.0f : 45.0f, 0.0f, 60.0f + 10.0f * gun));
        auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorSixPack(*robot);
        robot->SetBehavior(behavior);
        robot->RegisterReplicatedVariables();
        behavior->InitializeAnimationControlParameters();
        // Kept with its concrete type as well, because GetShotsRequested is not reached through
        // the base pointer in Entry.
        sixPacks.push_back(behavior);
        entries.push_back({robot, behavior, [behavior] { behavior->SetMovementState(RobotBehaviorSixPack::Turret); },
                           [behavior] { return behavior->GetAttackState() == RobotBehaviorSixPack::LongRange; }});
    }
    // The robots' own target updates and their behaviours' updates; no physics step.
    void Frame()
    {
        for (const Entry& entry : entries) {
            // The target is updated before the behaviour ticks, so the tick works with this
            // frame's choice.
            entry.robot->UpdateAggroTarget();
            entry.behavior->Tick(Dt);
            Vector3D acceleration;
            // Called for its cost only: the acceleration it is given is dropped, and nothing here
            // applies it to the robot.
            entry.behavior->ComputeVelocity(acceleration, Dt);
        }
    }
    int InVolley() const
    {
        int count = 0;
        for (const Entry& entry : entries)
            count += entry.firing() ? 1 : 0;
        return count;
    }
    // A running total since the world was built, so a per-frame figure needs the difference of two
    // readings.
    std::uint64_t SixPackShots() const
    {
        std::uint64_t shots = 0;
        for (const RobotBehaviorSixPack* const behavior : sixPacks) {
            for (std::uint32_t gun = 0; gun < RobotBehaviorSixPack::MaxWeapons; ++gun)
                shots += behavior->GetShotsRequested(gun);
        }
        return shots;
    }

    // Lets Frame and InVolley treat the three kinds alike. Each behaviour has its own state
    // enumeration, so planting and the test for firing are closures that know the concrete type.
    struct Entry {
        Robot* robot;
        RobotBehavior* behavior;
        std::function<void()> plant;
        std::function<bool()> firing;
    };

    Test::RecordingOnlineServices services;
    GameServices registry;
    // The robots keep working with the settings whose address they were given, so these must
    // outlive the objects. All robots of a kind share one record.
    RobotSettings turretSettings;
    RobotSettings suppressorSettings;
    RobotSettings sixPackSettings;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Entry> entries;
    std::vector<RobotBehaviorSixPack*> sixPacks;
};

void RunFrames(benchmark::State& state, const bool inVolley)
{
    // Declared before the world, so it is destroyed after it and also silences the building and
    // teardown of the scene.
    QuietLog quiet;
    GunnerWorld world(inVolley);
    // One simulated second outside the timing, so that the gunners have left their starting states
    // before the first measured frame.
    for (int frame = 0; frame < 30; ++frame)
        world.Frame();
    const std::uint64_t before = world.SixPackShots();
    for (auto _ : state)
        world.Frame();
    // A sample taken after the last frame, not an average; 60 means that every gunner is in its
    // long-range attack state.
    state.counters["inVolley"] = benchmark::Counter(static_cast<double>(world.InVolley()));
    // Subtracting the earlier reading leaves out the warm-up shots. If all 20 six-packs asked all
    // six guns each frame, this would read 120.
    state.counters["sixPackShotsPerFrame"] = benchmark::Counter(
        static_cast<double>(world.SixPackShots() - before) / static_cast<double>(state.iterations()));
}

void InVolley(benchmark::State& state)
{
    RunFrames(state, true);
}

void Aiming(benchmark::State& state)
{
    RunFrames(state, false);
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    // PrintRatio below finds the results by these exact names, so they must be changed together.
    benchmark::RegisterBenchmark("Gunners/Frame60/volley", &Kestrum::InVolley);
    benchmark::RegisterBenchmark("Gunners/Frame60/aiming", &Kestrum::Aiming);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nA frame of 60 planted gunners (20 turrets, 20 suppressors, 20 six-packs of six guns), no physics "
                "step: in volley / between volleys (aiming only), same run:\n");
    reporter.PrintRatio("Volley", "Gunners/Frame60/volley", "Gunners/Frame60/aiming");
    benchmark::Shutdown();
    return 0;
}
