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

    // The level's robots that run a charger's behaviour (the charger and both choppers).
    static std::vector<Robot*> Chargers()
    {
        std::vector<Robot*> robots;
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            auto* const robot = dynamic_cast<GroundRobot*>(object->GetGameComponent());
            if (robot && dynamic_cast<RobotBehaviorCharger*>(robot->GetBehavior()))
                robots.push_back(robot);
        }
        return robots;
    }
};

// The charger sees the player, chases, winds up and charges; the suicide chopper chases (its tank leaks), charges,
// and its tank's blast ends it. Every change is logged with the robot's id.
TEST_F(ChargerFrameTest, TheChargerChargesAndTheChopperDiesByItsTank)
{
    testing::internal::CaptureStderr();
    // A gibbed chopper leaves the scene in the frame it dies: it is followed by its handle.
    ObjectHandle chopperBody;
    std::uint16_t chopperId = 0;
    float deathNuts = 0.0f;
    float corpseNuts = 0.0f;
    bool chopperDead = false;
    bool chargerCharged = false;
    for (int frame = 0; frame < 900 && !(chopperDead && chargerCharged); ++frame) {
        m_application->GetEngine().Tick();
        m_application->Update(1.0f / 30.0f);
        if (chopperId != 0 && !chopperBody.GetPtr())
            chopperDead = true;
        for (Robot* const robot : Chargers()) {
            if (robot->GetRobotTypeName() == String("SuicideChopper")) {
                if (robot->IsDead()) {
                    chopperDead = true;
                } else if (chopperId == 0) {
                    chopperBody = robot->GetOwner()->GetHandle();
                    chopperId = robot->GetNetworkId();
                    deathNuts = robot->GetNutReward();
                    corpseNuts = robot->GetCorpseNutReward();
                }
            }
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
    const int leaking = FindLine(lines, "Hazards: \".*FuelTank\" damage level 1");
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

    // Its death drops its nut reward once; the gib then sheds what its corpse still held, a separate reward.
    ASSERT_NE(deathNuts, corpseNuts) << "the two drops are told apart by their worth";
    const auto drops = [&](const float worth) {
        const std::string drop = "Robots: robot " + std::to_string(chopperId) + " dropped [0-9]+ nuts worth " +
                                 std::to_string(static_cast<int>(worth + 0.5f)) + " from .*";
        int count = 0;
        for (int at = FindLine(lines, drop); at >= 0; at = FindLine(lines, drop, static_cast<std::size_t>(at) + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(drops(deathNuts), 1) << log;
    EXPECT_EQ(drops(corpseNuts), 1) << log;
}

} // namespace
} // namespace Kestrum::Test
