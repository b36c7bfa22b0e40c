// The flying robots' target choice on the flyer range (mission 4 of "Adventure3", headless): 60 flyers spread over
// the range choose among 4 players, each with a line-of-sight ray to every player nearer than its best seen one,
// against the same flyers choosing the nearest player by distance alone, which isolates the rays' cost.
#include "RatioReporter.h"

#include "core/files/FileManager.h"
#include "core/objects/Object.h"
#include "game/app/platform/MountPackages.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/characters/PlayerCharacter.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/EnginePCSteam.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"
#include "world/scene/SceneManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Kestrum;

namespace {

#ifdef KESTRUM_CONTENT_DIR
// A player as the robots see it, standing on a box of the players' group.
class BenchPlayer : public PlayerCharacter {
public:
    std::int32_t GetPlayerID() const override { return 0; }
    std::uint32_t GetSessionSlot() const override { return 0; }
    Net::NetworkGuid GetOwnerMachineGUID() const override { return Net::NetworkGuid(); }
    Vector3D GetAimCursorPosition() const override { return Vector3D(); }
    float GetAimCursorBlend() const override { return 0.0f; }
    std::int32_t GetSessionPlayerIndex() const override { return 0; }
    std::uint32_t GetPlayerLevel() const override { return 1; }
    void AddKillTally(std::uint32_t) override {}
};

constexpr int FlyerCount = 60;

struct FlyerRange {
    FlyerRange()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char folder[] = "/tmp/kestrum-bench-flyers-XXXXXX";
        if (!mkdtemp(folder))
            return;
        setenv("XDG_DATA_HOME", folder, 1);
        script = std::string(folder) + "/flyers.input";
        if (FILE* const file = std::fopen(script.c_str(), "w")) {
            std::fputs("mission Adventure3 4\n", file);
            std::fclose(file);
        }
        const std::string argument = "-inputscript=" + script;
        FileManager::SetMountCallback(&MountPackages);
        const char* arguments[] = {"game", argument.c_str()};
        auto* const engine = new EnginePCSteam(2, arguments);
        engine->SetBaseFolder(String(KESTRUM_CONTENT_DIR "/"));
        application = std::make_unique<CorvaneGameApp>(*engine);
        application->Initialize();
        const auto onRange = [this] {
            if (!application->IsPlaying() || Player::GetPlayerCount() == 0)
                return false;
            for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject())
                if (object->GetShortName() == String("FlyerBox"))
                    return true;
            return false;
        };
        for (int frame = 0; frame < 600 && !onRange(); ++frame)
            application->Update(1.0f / 30.0f);
        const LevelService* const level = GameServices::Level();
        const RobotSettings* const settings =
            level ? level->GetLevelSettings().GetRobotSettings(String("Flyer")) : nullptr;
        if (!settings)
            return;
        const float y = level->GetPlayerPlaneY();
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn)))
                spawner->SetSkipsActivateRadius(true);
        }
        // The players on both sides of the screen wall (x 1580 to 1620) and at both ends of the floor.
        SceneManager& scene = *application->GetEngine().GetSceneManager();
        for (const float x : {300.0f, 1300.0f, 2000.0f, 3500.0f}) {
            Object* const object = scene.CreateObject(String("BenchPlayer"));
            object->SetObjectType(ObjectType_Player);
            const Vector3D centre(x, y, 60.0f);
            object->SetPosition(centre);
            auto* const player = new (MemoryBudgets::Game) BenchPlayer();
            object->SetGameComponent(player);
            player->SetMaxHealth(100.0f);
            player->SetHealth(100.0f);
            PhysXShapeDesc desc;
            desc.kind = PhysXShapeDesc::Box;
            desc.position = centre;
            desc.halfExtents = Vector3D(20.0f, 20.0f, 40.0f);
            desc.collisionGroup = 5;
            desc.density = 1.0f;
            desc.owner = object->GetHandle();
            if (PhysXActorComponent* const body = scene.GetPhysicsScene()->CreateActor(desc)) {
                body->MakeKinematic();
                object->SetPhysXActorComponent(body);
            }
        }
        for (int index = 0; index < FlyerCount; ++index) {
            const Vector3D position(-300.0f + 75.0f * static_cast<float>(index), y,
                                    150.0f + 50.0f * static_cast<float>(index % 6));
            Robot* const robot = SpawnRobot(index % 2 == 0, position, *settings, String("Flyer"), nullptr, String(),
                                            Quaternion::Identity, String(), 1);
            if (auto* const flyer = dynamic_cast<AerialPatrolRobot*>(robot))
                flyers.push_back(flyer);
        }
        // No frame runs from here on: the stand-in players are no game players.
    }

    bool IsReady() const { return static_cast<int>(flyers.size()) == FlyerCount; }

    std::string script;
    std::unique_ptr<CorvaneGameApp> application;
    std::vector<AerialPatrolRobot*> flyers;
};

FlyerRange& GetRange()
{
    static FlyerRange range;
    return range;
}

void ChooseTargets(benchmark::State& state, const bool lineOfSight)
{
    FlyerRange& range = GetRange();
    if (!range.IsReady()) {
        state.SkipWithError("the flyer range did not load with its flyers");
        return;
    }
    for (AerialPatrolRobot* const flyer : range.flyers)
        flyer->SetLineOfSightEnabled(lineOfSight);
    for (auto _ : state) {
        for (AerialPatrolRobot* const flyer : range.flyers) {
            flyer->UpdateAggroTarget();
            benchmark::DoNotOptimize(flyer->GetAggroTarget());
        }
    }
    for (AerialPatrolRobot* const flyer : range.flyers)
        flyer->SetLineOfSightEnabled(true);
}

void Targets_60Flyers_LineOfSight(benchmark::State& state)
{
    ChooseTargets(state, true);
}

void Targets_60Flyers_Distance(benchmark::State& state)
{
    ChooseTargets(state, false);
}
#endif

} // namespace

#ifdef KESTRUM_CONTENT_DIR
BENCHMARK(Targets_60Flyers_LineOfSight)->Unit(benchmark::kMicrosecond);
BENCHMARK(Targets_60Flyers_Distance)->Unit(benchmark::kMicrosecond);
#endif

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
#ifdef KESTRUM_CONTENT_DIR
    reporter.PrintRatio("60 flyers choosing among 4 players: line of sight vs distance alone",
                        "Targets_60Flyers_LineOfSight", "Targets_60Flyers_Distance");
    if (GetRange().application)
        GetRange().application->Shutdown();
#endif
    benchmark::Shutdown();
    return 0;
}
