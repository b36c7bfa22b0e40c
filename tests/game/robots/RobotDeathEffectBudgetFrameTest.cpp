#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotDeathEffectLoadBalancing.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/LifetimeComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, whose globals allow one batch of robot bits a frame and speed up the bits'
// lifetimes from the second live one on. The level's spawners stay asleep: the test makes its own sample robots.
class RobotDeathEffectBudgetFrameTest : public SampleGameTest {
protected:
    RobotDeathEffectBudgetFrameTest() : SampleGameTest("death-effect-budget-frame", "mission Adventure2 0\n") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn))) {
                spawner->SetRequiresTrigger(true);
                spawner->SetActivated(false);
            }
        }
    }

    Robot* SpawnTestBot(const float x)
    {
        const LevelService* const level = GameServices::Level();
        const RobotSettings* const settings = level ? level->GetLevelSettings().GetRobotSettings(String("TestBot")) : nullptr;
        if (!settings || Player::GetPlayerCount() == 0)
            return nullptr;
        const Vector3D position = Player::GetPlayer(0)->GetPosition() + Vector3D(x, 0.0f, 0.0f);
        return SpawnRobot(true, position, *settings, String("TestBot"), nullptr, String(), Quaternion::Identity,
                          String(), 1);
    }

    static float BitSpeed(const RobotDeathEffectLoadBalancingComponent& piece)
    {
        const Object* const owner = piece.GetOwner();
        const auto* const life =
            owner ? dynamic_cast<const LifetimeComponent*>(owner->GetComponentByType(ComponentTypes::Lifetime)) : nullptr;
        return life ? life->GetTimeScale() : 0.0f;
    }
};

TEST_F(RobotDeathEffectBudgetFrameTest, ASecondBurstInOneFrameIsRefusedAndTheNextFrameSpeedsUpTheLiveBits)
{
    const RobotDeathEffectLoadBalancingComponent::Limits bits = RobotDeathEffectLoadBalancingComponent::GetLimits(0);
    ASSERT_EQ(bits.hardCap, 0u) << "the sample's globals.ini";
    ASSERT_EQ(bits.softCap, 2u);
    ASSERT_EQ(bits.lifetimeSpeedUpFactor, 4.0f);

    std::vector<Robot*> robots;
    for (const float x : {200.0f, 260.0f, 320.0f})
        robots.push_back(SpawnTestBot(x));
    for (Robot* const robot : robots)
        ASSERT_NE(robot, nullptr);
    // Shown before they die: only a robot in view breaks into bits.
    ASSERT_TRUE(RunFramesUntil(60, [&] {
        for (Robot* const robot : robots) {
            if (!robot->GetOwner()->IsInView())
                return false;
        }
        return true;
    }));
    const std::uint32_t liveBefore = RobotDeathEffectLoadBalancingComponent::GetLiveCount(0);

    testing::internal::CaptureStderr();
    robots[0]->Explode(true, nullptr);
    robots[1]->Explode(true, nullptr);
    const std::uint32_t firstPieces = robots[0]->GetDebrisPieceCount();
    const std::uint32_t secondPieces = robots[1]->GetDebrisPieceCount();
    RunFrames(1);
    robots[2]->Explode(true, nullptr);
    const std::uint32_t thirdPieces = robots[2]->GetDebrisPieceCount();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_GT(firstPieces, 0u) << log;
    EXPECT_EQ(secondPieces, 0u) << "the frame's second batch passes the hard cap of 0\n" << log;
    EXPECT_GT(thirdPieces, 0u) << "a new frame\n" << log;
    EXPECT_EQ(RobotDeathEffectLoadBalancingComponent::GetLiveCount(0), liveBefore + firstPieces + thirdPieces);
    EXPECT_NE(log.find("RobotDeathEffects: robot bits hard cap 0 leaves out"), std::string::npos) << log;
    EXPECT_NE(log.find("RobotDeathEffects: robot bits soft cap 2 reached"), std::string::npos) << log;

    // The first robot's bits were live at the third's test and run four times as fast; the third's start at 1.
    std::vector<float> speeds;
    for (const RobotDeathEffectLoadBalancingComponent* piece = RobotDeathEffectLoadBalancingComponent::GetFirst(0);
         piece; piece = piece->GetNext())
        speeds.push_back(BitSpeed(*piece));
    ASSERT_EQ(speeds.size(), liveBefore + firstPieces + thirdPieces);
    EXPECT_EQ(speeds.back(), 1.0f);
    EXPECT_EQ(speeds[liveBefore], 4.0f);

    // The sped-up bits are gone well before their lifetime; the last ones go in their own time.
    EXPECT_TRUE(RunFramesUntil(30 * 30, [] { return RobotDeathEffectLoadBalancingComponent::GetLiveCount(0) == 0; }));
}

} // namespace
} // namespace Kestrum::Test
