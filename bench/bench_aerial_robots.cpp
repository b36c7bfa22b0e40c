// The flying robots on the flyer range (mission 4 of "Adventure3", headless), with 4 stand-in players (the level's
// own player stands at its start as well):
// - the target choice of 60 hovering flyers spread over the range, each with a line-of-sight ray to every player
//   nearer than its best seen one, against the same flyers choosing the nearest player by distance alone, which
//   isolates the rays' cost;
// - a game frame of the 60 flyers and 4 blimps, every robot updated in it (state update, end of tick, post-state
//   update with its movement; no physics step), with the line-of-sight target choice against the distance test; the
//   blimps' guns choose their own targets in both. Each run starts from freshly spawned robots and the random
//   sequence from its seed and plays a fixed 30 seconds; the median of 5 runs counts.
#include "BenchSampleGame.h"
#include "RatioReporter.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include "core/files/FileManager.h"
#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/app/platform/MountPackages.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/characters/CharacterUpdateQueue.h"
#include "game/characters/PlayerCharacter.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/RobotBehavior.h"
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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Kestrum;

namespace {

#ifdef KESTRUM_CONTENT_DIR
constexpr int FlyerCount = 60;
constexpr int BlimpCount = 4;
constexpr float FrameSeconds = 1.0f / 30.0f;
// 30 seconds of play: the blimps arrive, cruise over their stretches and fire several volleys.
constexpr int FrameCount = 900;

struct FlyerRange {
    FlyerRange()
    {
        const std::string folder = Bench::UseHeadlessSampleUserData("flyers");
        if (folder.empty())
            return;
        script = folder + "/flyers.input";
        if (FILE* const file = std::fopen(script.c_str(), "w")) {
            std::fputs("mission Adventure3 4\n", file);
            std::fclose(file);
        }
        const std::string argument = "-inputscript=" + script;
        application = Bench::StartSampleGame({"game", "-van", argument.c_str()});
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
        if (!level)
            return;
        flyerSettings = level->GetLevelSettings().GetRobotSettings(String("Flyer"));
        blimpSettings = level->GetLevelSettings().GetRobotSettings(String("Blimp"));
        y = level->GetPlayerPlaneY();
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn)))
                spawner->SetRequiresTrigger(true);
        }
        // The players on both sides of the screen wall (x 1580 to 1620) and at both ends of the floor.
        scene = application->GetEngine().GetSceneManager();
        for (const float x : {300.0f, 1300.0f, 2000.0f, 3500.0f}) {
            // A player as the robots see it, standing on a box of the players' group.
            Object* const object = scene->CreateObject(String("BenchPlayer"));
            const Vector3D centre(x, y, 60.0f);
            players.push_back(&Test::MakeStandInPlayer(*object, centre));
            PhysXShapeDesc desc;
            desc.kind = PhysXShapeDesc::Box;
            desc.position = centre;
            desc.halfExtents = Vector3D(20.0f, 20.0f, 40.0f);
            desc.collisionGroup = 5;
            desc.density = 1.0f;
            desc.owner = object->GetHandle();
            if (PhysXActorComponent* const body = scene->GetPhysicsScene()->CreateActor(desc)) {
                body->MakeKinematic();
                object->SetPhysXActorComponent(body);
            }
        }
        // No frame runs from here on: the stand-in players are no game players.
    }

    // Takes the robots of the last run away and spawns 60 flyers and the blimps afresh, with the random sequence
    // from its start; false when the range did not load or a robot could not be spawned.
    bool Respawn(const int blimpCount)
    {
        for (AerialPatrolRobot* const robot : aerial)
            robot->DestroyWithoutDeathEffects();
        flyers.clear();
        blimps.clear();
        aerial.clear();
        if (!scene || !flyerSettings || !blimpSettings)
            return false;
        // The robots taken away leave the scene, and give back their ids, as at the start of a game frame.
        scene->Update(false);
        GlobalRandom::Seed(GlobalRandom::DefaultSeed);
        for (int index = 0; index < FlyerCount; ++index) {
            const Vector3D position(-300.0f + 75.0f * static_cast<float>(index), y,
                                    150.0f + 50.0f * static_cast<float>(index % 6));
            Robot* const robot = SpawnRobot(index % 2 == 0, position, *flyerSettings, String("Flyer"), nullptr,
                                            String(), Quaternion::Identity, String(), 1);
            // Handed no path and no box, they hover where they spawned.
            if (auto* const flyer = dynamic_cast<AerialPatrolRobot*>(robot))
                flyers.push_back(flyer);
        }
        // Above the flyers and the screen wall, each cruising over its own stretch of 800 units.
        for (int index = 0; index < blimpCount; ++index) {
            static constexpr float Xs[BlimpCount] = {600.0f, 1100.0f, 2300.0f, 3500.0f};
            const Vector3D position(Xs[index % BlimpCount], y, 650.0f);
            Robot* const robot = SpawnRobot(index % 2 == 0, position, *blimpSettings, String("Blimp"), nullptr,
                                            String(), Quaternion::Identity, String(), 1);
            auto* const blimp = dynamic_cast<AerialPatrolRobot*>(robot);
            if (!blimp || !blimp->GetBehavior())
                continue;
            // Without a path nothing hands a blimp its first cruise point: it is where the blimp spawned.
            blimp->GetBehavior()->SetAnchorPoint(position);
            blimps.push_back(blimp);
        }
        aerial = flyers;
        aerial.insert(aerial.end(), blimps.begin(), blimps.end());
        return static_cast<int>(flyers.size()) == FlyerCount && static_cast<int>(blimps.size()) == blimpCount;
    }

    void SetLineOfSight(const bool enabled)
    {
        for (AerialPatrolRobot* const robot : aerial)
            robot->SetLineOfSightEnabled(enabled);
    }

    // Every aerial robot's update of one game frame, none of them left for a later frame: the state update and
    // the end of its tick, then the post-state update with its movement, in the order of the scene's tick.
    void Frame()
    {
        AdvanceCharacterFrame();
        for (AerialPatrolRobot* const robot : aerial) {
            robot->UpdateState(FrameSeconds);
            robot->OnTickEnd();
        }
        for (AerialPatrolRobot* const robot : aerial)
            robot->UpdatePostState(FrameSeconds);
        Robot::EndFrameCounters();
    }

    // Every robot and player still alive and every robot inside the world.
    bool AllInPlay() const
    {
        const AABB& bounds = scene->GetWorldBounds();
        for (const AerialPatrolRobot* const robot : aerial) {
            const Object* const owner = robot->GetOwner();
            const Vector3D at = robot->GetPosition();
            if (robot->IsDead() || !owner || owner->IsPendingDeletion() || at.x < bounds.min.x ||
                at.x > bounds.max.x || at.z < bounds.min.z || at.z > bounds.max.z)
                return false;
        }
        for (const Test::StandInPlayer* const player : players)
            if (player->IsDead())
                return false;
        return true;
    }

    std::uint64_t CountRays() const
    {
        std::uint64_t rays = 0;
        for (const AerialPatrolRobot* const robot : aerial)
            rays += robot->GetLineOfSightRayCount();
        return rays;
    }

    std::string script;
    std::unique_ptr<CorvaneGameApp> application;
    SceneManager* scene = nullptr;
    const RobotSettings* flyerSettings = nullptr;
    const RobotSettings* blimpSettings = nullptr;
    float y = 0.0f;
    std::vector<Test::StandInPlayer*> players;
    std::vector<AerialPatrolRobot*> flyers;
    std::vector<AerialPatrolRobot*> blimps;
    std::vector<AerialPatrolRobot*> aerial;
};

FlyerRange& GetRange()
{
    static FlyerRange range;
    return range;
}

void ChooseTargets(benchmark::State& state, const bool lineOfSight)
{
    FlyerRange& range = GetRange();
    if (!range.Respawn(0)) {
        state.SkipWithError("the flyer range did not load with its flyers");
        return;
    }
    range.SetLineOfSight(lineOfSight);
    for (auto _ : state) {
        for (AerialPatrolRobot* const flyer : range.flyers) {
            flyer->UpdateAggroTarget();
            benchmark::DoNotOptimize(flyer->GetAggroTarget());
        }
    }
}

void Targets_60Flyers_LineOfSight(benchmark::State& state)
{
    ChooseTargets(state, true);
}

void Targets_60Flyers_Distance(benchmark::State& state)
{
    ChooseTargets(state, false);
}

void PlayFrames(benchmark::State& state, const bool lineOfSight)
{
    FlyerRange& range = GetRange();
    if (!range.Respawn(BlimpCount)) {
        state.SkipWithError("the flyer range did not load with its flyers and blimps");
        return;
    }
    range.SetLineOfSight(lineOfSight);
    for (auto _ : state)
        range.Frame();
    if (!range.AllInPlay()) {
        state.SkipWithError("a robot or player died, or a robot left the world, over the frames");
        return;
    }
    std::uint64_t flyerShots = 0;
    for (const AerialPatrolRobot* const flyer : range.flyers)
        flyerShots += flyer->GetFireEffectCount();
    std::uint64_t blimpShots = 0;
    for (const AerialPatrolRobot* const blimp : range.blimps)
        if (const auto* const behavior = dynamic_cast<const RobotBehaviorBlimp*>(blimp->GetBehavior()))
            for (std::uint32_t gun = 0; gun < behavior->GetGunCount(); ++gun)
                blimpShots += behavior->GetShotsRequested(gun);
    // Per frame: the rays of the target choice; over the run: the flyers' and the blimps' shots.
    state.counters["rays"] =
        benchmark::Counter(static_cast<double>(range.CountRays()), benchmark::Counter::kAvgIterations);
    state.counters["flyer_shots"] = static_cast<double>(flyerShots);
    state.counters["blimp_shots"] = static_cast<double>(blimpShots);
}

void Frame_60Flyers_4Blimps_LineOfSight(benchmark::State& state)
{
    PlayFrames(state, true);
}

void Frame_60Flyers_4Blimps_Distance(benchmark::State& state)
{
    PlayFrames(state, false);
}
#endif

} // namespace

#ifdef KESTRUM_CONTENT_DIR
BENCHMARK(Targets_60Flyers_LineOfSight)->Unit(benchmark::kMicrosecond);
BENCHMARK(Targets_60Flyers_Distance)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame_60Flyers_4Blimps_LineOfSight)->Unit(benchmark::kMicrosecond)->Iterations(FrameCount)->Repetitions(5);
BENCHMARK(Frame_60Flyers_4Blimps_Distance)->Unit(benchmark::kMicrosecond)->Iterations(FrameCount)->Repetitions(5);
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
    reporter.PrintRatio("A frame of 60 flyers and 4 blimps with 4 players: line of sight vs distance alone",
                        "Frame_60Flyers_4Blimps_LineOfSight", "Frame_60Flyers_4Blimps_Distance");
    if (GetRange().application)
        GetRange().application->Shutdown();
#endif
    benchmark::Shutdown();
    return 0;
}
