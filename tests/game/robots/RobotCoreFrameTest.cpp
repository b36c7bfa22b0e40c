#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

class FrameCountingBehavior : public RobotBehavior {
public:
    explicit FrameCountingBehavior(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Shooter) {}
    void Tick(const float dt) override
    {
        RobotBehavior::Tick(dt);
        ++ticks;
        time += dt;
    }
    int ticks = 0;
    float time = 0.0f;
};

// The game on the packed sample content, on the movement test level with its two robot stand-ins.
class RobotCoreFrameTest : public SampleGameTest {
protected:
    RobotCoreFrameTest() : SampleGameTest("robot-core-frame", "mission Adventure2 0\n") {}

    Robot* FindRobot(const char* shortName) const
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (robot && object->GetShortName() == String(shortName))
                return robot;
        }
        return nullptr;
    }
};

// The game's frame updates every robot of the level: its behaviour ticks in the robot's own time, which a
// slow-down stretches until it runs out.
TEST_F(RobotCoreFrameTest, TheFrameUpdatesTheLevelsRobotsAndTheirBehaviours)
{
    Robot* const robot = FindRobot("RobotStandInNear");
    ASSERT_NE(robot, nullptr);
    auto* const behavior = new (MemoryBudgets::Game) FrameCountingBehavior(*robot);
    robot->SetBehavior(behavior);

    // A robot updates through the character queue, whose first run may carry the time of a frame before the
    // behaviour came.
    RunFrames(30);
    EXPECT_EQ(behavior->ticks, 30);
    EXPECT_NEAR(behavior->time, 1.0f, 0.04f);

    robot->AddSpeedModifier(0.5f, 1.0f);
    RunFrames(30);
    EXPECT_EQ(behavior->ticks, 60);
    EXPECT_NEAR(behavior->time, 1.5f, 0.05f) << "a second at half speed";
    RunFrames(30);
    EXPECT_FLOAT_EQ(robot->GetTimeScale(), 1.0f);
    EXPECT_NEAR(behavior->time, 2.5f, 0.05f);
    EXPECT_FALSE(robot->IsDead());
    EXPECT_EQ(Robot::GetRobotsUpdatedThisFrame(), 0u) << "counters start again every frame";
}

} // namespace
} // namespace Kestrum::Test
