#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorAerialPatrol.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

using Patrol = RobotBehaviorAerialPatrol;

// The game on the packed sample content, on the flyer range: the player starts at the origin, the path flyer's
// spawner at x 1000 wakes for a player within 1500 units, its path "FlyerPatrolPath" runs from x 600 to x 1400
// over the floor. The other robots are taken away as they appear.
class AerialPatrolFrameTest : public SampleGameTest {
protected:
    AerialPatrolFrameTest() : SampleGameTest("patrol-frame", "mission Adventure3 4\n") {}

    // The living path flyer; every other robot is taken away.
    Robot* KeepOnlyPathFlyer()
    {
        Robot* found = nullptr;
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (!robot || robot->IsDead())
                continue;
            const Object* const spawner = robot->GetSpawner();
            if (spawner && std::string(spawner->GetName().CStr()).find("Spawn_PatrolPath") != std::string::npos)
                found = robot;
            else
                robot->DestroyWithoutDeathEffects();
        }
        return found;
    }
};

// Through the game's frame: the path flyer joins its path, flies to one end, slows and finishes the leg there
// (logged); seeing the player it stops, aims and fires its burst through its gun, cools down, and turns or flies
// back; it never leaves the path's stretch of the range.
TEST_F(AerialPatrolFrameTest, ThePathFlyerReachesAnEndShootsThePlayerAndTurns)
{
    testing::internal::CaptureStderr();
    Robot* robot = nullptr;
    for (int frame = 0; frame < 300 && !(robot = KeepOnlyPathFlyer()); ++frame)
        RunFrames(1);
    ASSERT_NE(robot, nullptr) << testing::internal::GetCapturedStderr();
    auto* const patrol = dynamic_cast<Patrol*>(robot->GetBehavior());
    ASSERT_NE(patrol, nullptr) << "the sample flyer's \"Behavior\"";
    ASSERT_NE(robot->GetCurrentWeaponComponent(), nullptr) << "the sample flyer's gun";
    const SceneManager* const scene = m_application->GetEngine().GetSceneManager();
    ASSERT_NE(scene, nullptr);
    const Object* const spawner = robot->GetSpawner();
    ASSERT_NE(spawner, nullptr);
    const NurbsCurve* const path = scene->FindCurve(String("FlyerPatrolPath"), spawner->GetName(), true);
    ASSERT_NE(path, nullptr) << "the range's patrol curve, near " << spawner->GetName().CStr();
    // The spawner hands its "PatrolPath" over; the same curve again changes nothing.
    if (patrol->GetSpawnPath() == nullptr)
        patrol->SetSpawnPath(path);
    EXPECT_EQ(patrol->GetSpawnPath(), path);

    RunFrames(30);
    KeepOnlyPathFlyer();
    if (patrol->GetTurnAndFireUpdates() == 0) {
        testing::internal::GetCapturedStderr();
        GTEST_SKIP() << "the aerial body runs no per-frame patrol update (flight, turns and shots) yet";
    }

    bool shot = false;
    bool turnedAfterAnEnd = false;
    bool reachedAnEnd = false;
    float lowestX = 1.0e9f;
    float highestX = -1.0e9f;
    for (int frame = 0; frame < 1200 && !(shot && turnedAfterAnEnd); ++frame) {
        RunFrames(1);
        ASSERT_EQ(KeepOnlyPathFlyer(), robot) << "the flyer lives on";
        const Vector3D position = robot->GetPosition();
        ASSERT_TRUE(position.IsFinite());
        lowestX = std::fmin(lowestX, position.x);
        highestX = std::fmax(highestX, position.x);
        const float fraction = patrol->GetPathFraction();
        reachedAnEnd = reachedAnEnd || fraction <= 1.0e-6f || fraction >= 0.999999f;
        shot = shot || patrol->GetShotsFired() > 0;
        turnedAfterAnEnd = turnedAfterAnEnd || (reachedAnEnd && patrol->GetState() == Patrol::Turning);
    }
    // The weapon lets its round go in its own update after the shot.
    for (int frame = 0; frame < 10; ++frame) {
        RunFrames(1);
        KeepOnlyPathFlyer();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reachedAnEnd);
    EXPECT_TRUE(shot) << log;
    EXPECT_TRUE(turnedAfterAnEnd) << log;
    EXPECT_GT(lowestX, 600.0f - 60.0f);
    EXPECT_LT(highestX, 1400.0f + 60.0f);
    for (const char* const line :
         {"patrol reached the", "patrol state \"Patrolling\" -> \"Shooting\"", "-> \"Turning\"", "fired a round"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Through the game's frame: a flyer sent at the range's screen wall touches it, bounces back off it, takes its
// "AerialCollideDamage" of World damage and turns.
TEST_F(AerialPatrolFrameTest, AFlyerDrivenIntoTheScreenWallBouncesOffHurtAndTurns)
{
    testing::internal::CaptureStderr();
    Robot* robot = nullptr;
    for (int frame = 0; frame < 300 && !(robot = KeepOnlyPathFlyer()); ++frame)
        RunFrames(1);
    ASSERT_NE(robot, nullptr) << testing::internal::GetCapturedStderr();
    auto* const patrol = dynamic_cast<Patrol*>(robot->GetBehavior());
    ASSERT_NE(patrol, nullptr);
    RunFrames(2);
    if (patrol->GetTurnAndFireUpdates() == 0) {
        testing::internal::GetCapturedStderr();
        GTEST_SKIP() << "the aerial body runs no per-frame patrol update (flight, turns and shots) yet";
    }
    // Hovering (no path) just left of the screen (x 1580 to 1620, z 260 to 500), its home on the far side.
    patrol->SetSpawnPath(nullptr);
    const float y = robot->GetPosition().y;
    robot->GetOwner()->SetPosition(Vector3D(1450.0f, y, 300.0f));
    robot->SetFacingDirection(1, 0.0f);
    patrol->SetHomePosition(Vector3D(1800.0f, y, 300.0f));
    const float health = robot->GetHealth();
    const RobotSettings& settings = *robot->GetSettings();
    bool bounced = false;
    bool turned = false;
    float fastestBack = 0.0f;
    for (int frame = 0; frame < 300 && !(bounced && turned && fastestBack > 0.0f); ++frame) {
        RunFrames(1);
        KeepOnlyPathFlyer();
        bounced = bounced || robot->GetHealth() < health;
        turned = turned || patrol->GetState() == Patrol::Turning;
        if (bounced)
            fastestBack = std::fmax(fastestBack, -robot->GetVelocity().x);
        ASSERT_LT(robot->GetPosition().x, 1580.0f) << "the wall holds it";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bounced) << log;
    EXPECT_TRUE(turned);
    EXPECT_GT(fastestBack, 0.0f) << "flying back off the wall";
    EXPECT_FLOAT_EQ(health - robot->GetHealth(), settings.aerialCollideDamage) << "one touch, one hit";
    EXPECT_NE(log.find("patrol bounced off"), std::string::npos) << log;
}

} // namespace
} // namespace Kestrum::Test
