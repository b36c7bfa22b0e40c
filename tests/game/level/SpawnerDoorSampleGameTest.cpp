#include "core/objects/Object.h"
#include "game/characters/AttachedObjects.h"
#include "game/level/AnimatedSpawnerComponent.h"
#include "game/level/CorvaneDependencyComponent.h"
#include "game/level/ProgrammerLightControlComponent.h"
#include "game/level/SpawnComponent.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/SpawnTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/PointLightComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the gameplay test level ("Adventure4").
class SpawnerDoorSampleGameTest : public SpawnSampleGameTest {
protected:
    SpawnerDoorSampleGameTest() : SpawnSampleGameTest("spawner-door-sample", "mission Adventure4 0\n") {}
};

// The waves spawner near the start comes with its door: the door is open for at least its half-second lead before
// each robot comes out, each robot plays the door's spawn state, and the door closes between robots (each robot is
// killed as it comes, so that the next wave follows).
TEST_F(SpawnerDoorSampleGameTest, EachRobotOfTheWavesComesOutOfItsOpenDoor)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_GameplayWaves_1");
    Object* const doorObject = FindObjectNamed("GameplayWavesDoor");
    ASSERT_NE(spawner, nullptr);
    ASSERT_NE(doorObject, nullptr);
    auto* const door = dynamic_cast<AnimatedSpawnerComponent*>(doorObject->GetGameComponent());
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(spawner->GetAnimatedSpawner(), door);
    EXPECT_FLOAT_EQ(spawner->GetAnimatedSpawnerLeadTime(), 0.5f);
    auto* const animation = dynamic_cast<AnimationComponent*>(doorObject->GetAnimationComponent());
    ASSERT_NE(animation, nullptr);
    EXPECT_NE(door->GetSpawnStateId(), AnimatedSpawnerComponent::NoAnimationId);
    EXPECT_NE(door->GetOpenParameterId(), AnimatedSpawnerComponent::NoAnimationId);

    struct Spawn {
        int openFrames;      // frames the door was open up to and including the spawn's
        bool closedBefore;   // the door was seen closed since the spawn before
    };
    std::vector<Spawn> spawns;
    int openFrames = 0;
    bool closedSince = !door->IsOpen();
    std::int32_t spawned = spawner->GetSpawnedCount();
    const int firstCount = spawned;
    RunFramesUntil(
        450, [&] { return spawns.size() >= 2; },
        [&] {
            openFrames = door->IsOpen() ? openFrames + 1 : 0;
            if (!door->IsOpen())
                closedSince = true;
            if (spawner->GetSpawnedCount() == spawned)
                return;
            spawned = spawner->GetSpawnedCount();
            spawns.push_back({openFrames, closedSince});
            closedSince = false;
            EXPECT_TRUE(door->IsOpen()) << "robot " << spawned;
            EXPECT_EQ(door->GetSpawnAnimationCount(), static_cast<std::uint32_t>(spawned - firstCount));
            KillSpawnedRobots(*spawner);
        });
    ASSERT_GE(spawns.size(), 2u);
    for (const Spawn& spawn : spawns) {
        EXPECT_GE(spawn.openFrames, 14) << "open half a second (15 frames at 30 a second) before the robot";
        EXPECT_TRUE(spawn.closedBefore);
    }
    for (int frame = 0; frame < 6; ++frame)
        RunFrames(1);
    const std::uint16_t machine = animation->GetNodeIDByName("SpawnerDoor");
    const std::uint16_t state = animation->GetActiveState(machine);
    EXPECT_TRUE(state == animation->GetNodeIDByName("SpawnerDoor|Spawn") ||
                state == animation->GetNodeIDByName("SpawnerDoor|Closed"));
}

// The lamp post behind the walk line carries its lamp, a light placed 180 units up the post, and the lamp goes when
// the post does; both torches have their own flickering point light, out of step with each other.
TEST_F(SpawnerDoorSampleGameTest, TheLampPostCarriesItsLampAndTheTorchesFlicker)
{
    Object* const post = FindObjectNamed("GameplayLampPost");
    ASSERT_NE(post, nullptr);
    auto* const carrier = FindAttachedComponent<CorvaneDependencyComponent>(*post);
    ASSERT_NE(carrier, nullptr);
    ASSERT_EQ(carrier->GetCreatedObjectCount(), 1u);
    Object* const lamp = carrier->GetCreatedObject(0);
    ASSERT_NE(lamp, nullptr);
    EXPECT_NE(dynamic_cast<PointLightComponent*>(lamp->GetLightComponent()), nullptr);
    RunFrames(3);
    const Vector3D expected = post->GetPosition() + Vector3D(0.0f, 0.0f, 180.0f);
    EXPECT_NEAR((lamp->GetPosition() - expected).Length(), 0.0f, 0.5f);

    std::vector<ProgrammerLightControlComponent*> torches;
    for (const char* const name : {"GameplayTorchLeft", "GameplayTorchRight"}) {
        Object* const object = FindObjectNamed(name);
        ASSERT_NE(object, nullptr) << name;
        auto* const torch = FindAttachedComponent<ProgrammerLightControlComponent>(*object);
        ASSERT_NE(torch, nullptr) << name;
        ASSERT_NE(torch->GetLight(), nullptr) << name;
        EXPECT_EQ(object->GetLightComponent(), torch->GetLight());
        torches.push_back(torch);
    }
    std::vector<float> left;
    for (int frame = 0; frame < 10; ++frame) {
        RunFrames(1);
        left.push_back(torches[0]->GetLight()->GetIntensity());
        EXPECT_NE(torches[0]->GetLight()->GetIntensity(), torches[1]->GetLight()->GetIntensity());
    }
    EXPECT_NE(left.front(), left.back()) << "the flame moves";
    EXPECT_FLOAT_EQ(left.back(), ProgrammerLightControlComponent::ComputeTorchIntensity(torches[0]->GetTime()));

    const ObjectHandle lampHandle = lamp->GetHandle();
    DestroyAttachedObject(*post);
    RunFrames(2);
    const Object* const gone = lampHandle.GetPtr();
    EXPECT_TRUE(!gone || gone->IsPendingDeletion());
}

} // namespace
} // namespace Kestrum::Test
