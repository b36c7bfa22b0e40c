#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorCharger.h"
#include "game/level/HazardComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The robot fight level through the game's own frames: its spawners make the sample charger, suicide chopper and
// pouncer ahead of the player, who walks up to them and stands.
class ChargerFrameTest : public SampleGameTest {
protected:
    ChargerFrameTest() : SampleGameTest("charger-frame", "mission Adventure3 1\n0.50 key D 1\n2.00 key D 0\n") {}

    // The walking robots of the level. Until their body stands them on the floor and keeps their target itself,
    // each frame puts them on flat ground and updates their aggro target as that body's step does.
    std::vector<Robot*> StandWalkers()
    {
        std::vector<Robot*> robots;
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            auto* const robot = dynamic_cast<GroundRobot*>(object->GetGameComponent());
            if (!robot || !dynamic_cast<RobotBehaviorCharger*>(robot->GetBehavior()))
                continue;
            robots.push_back(robot);
            if (robot->IsDead())
                continue;
            robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
            robot->UpdateAggroTarget();
        }
        return robots;
    }
};

// The charger sees the player, chases, winds up and charges; the suicide chopper chases (its tank leaks), charges,
// and its tank's blast ends it. Every change is logged with the robot's id.
TEST_F(ChargerFrameTest, TheChargerChargesAndTheChopperDiesByItsTank)
{
    testing::internal::CaptureStderr();
    bool chopperDead = false;
    bool chargerCharged = false;
    for (int frame = 0; frame < 900 && !(chopperDead && chargerCharged); ++frame) {
        m_application->GetEngine().Tick();
        m_application->Update(1.0f / 30.0f);
        for (Robot* const robot : StandWalkers()) {
            if (robot->GetRobotTypeName() == String("SuicideChopper") && robot->IsDead())
                chopperDead = true;
            const auto* const behavior = static_cast<const RobotBehaviorCharger*>(robot->GetBehavior());
            if (robot->GetRobotTypeName() == String("Charger") &&
                behavior->GetState() == RobotBehaviorCharger::State_Attack)
                chargerCharged = true;
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(chargerCharged) << log;
    EXPECT_TRUE(chopperDead) << log;

    const std::vector<std::string> lines = SplitLines(log);
    const std::string charger = "Robots: \".*\" \\(robot [0-9]+\\) Charger state ";
    const int patrol = FindLine(lines, charger + "Patrol from Spawned");
    const int chase = FindLine(lines, charger + "ChaseTarget from Patrol");
    const int windUp = FindLine(lines, charger + "PreAttack from ChaseTarget");
    const int charge = FindLine(lines, charger + "Attack from PreAttack");
    EXPECT_GE(patrol, 0) << log;
    EXPECT_GT(chase, patrol) << log;
    EXPECT_GT(windUp, chase) << log;
    EXPECT_GT(charge, windUp) << log;

    const std::string chopper = "Robots: \".*\" \\(robot [0-9]+\\) SuicideChopper state ";
    const int chopperChase = FindLine(lines, chopper + "ChaseTarget from Patrol");
    const int leaking = FindLine(lines, "Hazards: \".*FuelTank\" damage stage 0 \"Leaking\", health .*");
    const int chopperCharge = FindLine(lines, chopper + "Attack from PreAttack");
    const int exploded = FindLine(lines, "Hazards: \".*FuelTank\" exploded at .*");
    EXPECT_GE(chopperChase, 0) << log;
    EXPECT_GT(leaking, chopperChase) << log;
    ASSERT_GT(chopperCharge, leaking) << log;
    EXPECT_GT(exploded, chopperCharge) << log;
    const std::string& chargeLine = lines[static_cast<std::size_t>(chopperCharge)];
    const std::string name = chargeLine.substr(9, chargeLine.find("\" (robot") - 9);
    const int killed = FindLine(lines, "Robots: \"" + name + "\" killed, .*");
    EXPECT_GT(killed, exploded) << name << "\n" << log;
}

} // namespace
} // namespace Kestrum::Test
