#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/robots/Robot.h"
#include "game/robots/StationaryRobot.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/OnlineComponent.h"

#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

// A stationary robot on an object of its own outside any scene, with or without the turret behaviour; offline.
class StationaryRobotTest : public testing::Test {
protected:
    static constexpr float Step = 1.0f / 32.0f;

    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        settings.SetName(String("Stationary"));
        settings.useGravity = false;
    }
    void TearDown() override
    {
        objects.clear();
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    StationaryRobot& AddRobot(const bool withBehavior)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(Vector3D(100.0f, 0.0f, 40.0f));
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetReplicationId(1401);
        auto* const robot = new (MemoryBudgets::Game) StationaryRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        if (withBehavior) {
            robot->SetBehavior(new (MemoryBudgets::Game) RobotBehaviorTurret(*robot));
            robot->GetBehavior()->ReadSettings();
        }
        robot->RegisterReplicatedVariables();
        return *robot;
    }

    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
};

// Without a behaviour a stationary robot does not update at all: the robot's update (which counts the robots
// updated and ages their slow-downs) does not run.
TEST_F(StationaryRobotTest, WithoutABehaviourNothingUpdates)
{
    struct Case {
        bool withBehavior;
        std::uint32_t updatesCounted;
    };
    for (const Case c : {Case{false, 0u}, Case{true, 3u}}) {
        StationaryRobot& robot = AddRobot(c.withBehavior);
        settings.slowDownEffectMultiplier = 1.0f;
        robot.AddSpeedModifier(0.5f, 10.0f);
        Robot::EndFrameCounters();
        for (int step = 0; step < 3; ++step)
            robot.UpdateState(Step);
        EXPECT_EQ(Robot::GetRobotsUpdatedThisFrame(), c.updatesCounted) << c.withBehavior;
        EXPECT_EQ(robot.GetTimeScale(), c.withBehavior ? 0.5f : 1.0f) << c.withBehavior;
        objects.clear();
    }
}

// Without "UseGravity" the robot hangs where it was placed: neither gravity nor a hit's knock-back moves it.
TEST_F(StationaryRobotTest, WithoutGravityItHangsWhateverHitsIt)
{
    StationaryRobot& robot = AddRobot(true);
    robot.ApplyDamageAcceleration(Vector3D(400.0f, 0.0f, 300.0f));
    for (int step = 0; step < 10; ++step) {
        Vector3D displacement;
        robot.ComputeMovement(displacement, Step, false);
        EXPECT_TRUE(displacement.IsZero(1.0e-6f)) << step;
    }
    EXPECT_TRUE(robot.GetVelocity().IsZero(1.0e-6f));
    EXPECT_TRUE(robot.GetGravity().IsZero(1.0e-6f));
    Vector3D acceleration(5.0f, 0.0f, 5.0f);
    robot.ApplyPendingAcceleration(acceleration, Step);
    EXPECT_TRUE(acceleration.IsZero(1.0e-6f)) << "the behaviour's acceleration is replaced too";
}

// On the host each movement step sets the facing angle back to 0 unless the spawner's rotation is to last; facing
// changes are ignored; clients take the host's rotation. Player hits put it in juggle physics mode, which leaves the
// players' bit out of its mask.
TEST_F(StationaryRobotTest, TheFacingResetsWithoutTheSpawnersRotationAndHitsJuggle)
{
    for (const bool spawnerRotation : {false, true}) {
        settings.rotationSpecifiedBySpawnerRotation = spawnerRotation;
        StationaryRobot& robot = AddRobot(true);
        robot.SetFacingAngle(1.0f);
        robot.SetFacingDirection(true);
        EXPECT_FLOAT_EQ(robot.GetFacingAngle(), 1.0f) << "facing changes are ignored";
        robot.UpdatePostState(Step);
        EXPECT_FLOAT_EQ(robot.GetFacingAngle(), spawnerRotation ? 1.0f : 0.0f) << spawnerRotation;
        objects.clear();
    }
    StationaryRobot& robot = AddRobot(true);
    auto* const online = static_cast<OnlineComponent*>(robot.GetOwner()->GetOnlineComponent());
    ASSERT_FALSE(online->GetApplyOrientation());
    robot.InitializeAnimationControlParameters();
    EXPECT_TRUE(online->GetApplyOrientation()) << "a received \"OrientationCache\" turns the object";
    const std::uint32_t mask = robot.GetMovementCollisionMask();
    ASSERT_NE(mask & 0x20u, 0u);
    robot.OnSlideHit();
    EXPECT_TRUE(robot.IsInJugglePhysicsMode());
    EXPECT_EQ(robot.GetMovementCollisionMask(), mask & ~0x20u);
    robot.Died();
    EXPECT_FALSE(robot.IsInJugglePhysicsMode());
}

} // namespace
} // namespace Kestrum::Test
