// A frame of 60 robots (update, aggro, movement step, end of tick) with services that record every call,
// against the same frame with services that answer and record nothing.

#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"

#include "bench/RatioReporter.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace Kestrum {
namespace {

constexpr int RobotCount = 60;
constexpr float Dt = 1.0f / 30.0f;

// One object answers for both the state and the view service. Its fixed answers describe a running
// level: not paused, not in the van, no scripted sequence, and no HUD or camera.
class QuietServices : public GameStateService, public ViewService {
public:
    // There is no engine to return a reference to, so a robot step that asks for one ends the
    // program at once.
    Engine& GetEngine() const override { std::abort(); }
    std::uint32_t GetUpdateCount() const override { return 0; }
    bool IsPaused() override { return false; }
    bool IsCombatPaused() const override { return false; }
    bool IsInVan() const override { return false; }
    bool IsLevelActive() const override { return true; }
    bool IsScriptedSequenceActive() const override { return false; }
    PlayerHUD* GetGameHUD() const override { return nullptr; }
    Camera* GetCamera() const override { return nullptr; }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(bool) const override { return Vector3D(); }
};

// Every question is written down before it is answered.
class RecordingServices : public QuietServices {
public:
    // Logs a number and gives the same answer as the base class, so the robots take the same path
    // with either service and the logging is what differs.
    bool IsScriptedSequenceActive() const override
    {
        calls.push_back(1);
        return false;
    }
    GameCamera* GetGameCamera() const override
    {
        calls.push_back(2);
        return nullptr;
    }
    // The overrides are const, so the log has to be mutable for them to append to it.
    mutable std::vector<int> calls;
};

struct RobotWorld {
    RobotWorld()
    {
        // Both singletons are created before the first object and destroyed after the last one.
        HandleTable::Create();
        GameEventManager::Create();
        settings.SetName(String("BenchRobot"));
        settings.minSpeed = 100.0f;
        settings.maxSpeed = 300.0f;
        settings.hitEffectDuration = 0.2f;
        settings.aggroRadius = 1000.0f;
        settings.deaggroRadius = 1500.0f;
        settings.outsideKillboxSuicideSeconds = 1.0e9f;
        for (int index = 0; index < RobotCount; ++index) {
            objects.push_back(std::make_unique<Object>(true));
            Object& object = *objects.back();
            // The robots stand in a row 100 units apart, from x = 0 to x = 5900.
            object.SetPosition(Vector3D(100.0f * static_cast<float>(index), 0.0f, 0.0f));
            auto* const robot = new (MemoryBudgets::Game) GroundRobot();
            object.SetGameComponent(robot);
            // All 60 robots are given the address of the same settings member, so a value changed
            // above applies to the whole row.
            robot->SetSettings(&settings);
            robot->SetMaxHealth(100.0f);
            robot->SetHealth(100.0f);
            robot->SetKillboxMember(true);
            robot->SetBehavior(new (MemoryBudgets::Game) RobotBehavior(*robot, RobotBehaviorType_Shooter));
            robots.push_back(robot);
        }
    }
    ~RobotWorld()
    {
        // Members are destroyed after this body has run, which would be too late for the objects:
        // they are cleared by hand so that they go before the event manager and the handle table.
        robots.clear();
        objects.clear();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    void Frame()
    {
        // A robot goes through its four steps before the next one starts. The frame counters are
        // static and are ended once, after the last robot.
        for (Robot* const robot : robots) {
            robot->UpdateState(Dt);
            robot->UpdateAggroTarget();
            robot->MoveStep(Dt);
            robot->OnTickEnd();
        }
        Robot::EndFrameCounters();
    }

    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Robot*> robots;
};

template <typename Services>
void TickRobots(benchmark::State& state)
{
    RobotWorld world;
    Services services;
    GameServices registry;
    // The same object fills both slots, so calls through either one land in a single log.
    registry.state = &services;
    registry.view = &services;
    GameServices::Set(&registry);
    for (auto _ : state) {
        world.Frame();
        // QuietServices has no calls member, so this block must be compiled for the recording
        // variant alone. Clearing keeps the vector's capacity, so the log does not grow with the
        // number of iterations.
        if constexpr (std::is_same_v<Services, RecordingServices>) {
            benchmark::DoNotOptimize(services.calls.size());
            services.calls.clear();
        }
    }
    // registry is a local variable; the global pointer to it has to be reset before the function
    // returns.
    GameServices::Set(nullptr);
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Robots/Tick60/recording", &Kestrum::TickRobots<Kestrum::RecordingServices>);
    benchmark::RegisterBenchmark("Robots/Tick60/quiet", &Kestrum::TickRobots<Kestrum::QuietServices>);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nA frame of 60 robots: services recording every call / services doing nothing, same run:\n");
    // The recording run is the numerator, so a result above 1 is the share that logging adds to
    // the frame.
    reporter.PrintRatio("Tick x60", "Robots/Tick60/recording", "Robots/Tick60/quiet");
    benchmark::Shutdown();
    return 0;
}
