#include "core/objects/Object.h"
#include "game/ai/BlimpCarrier.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the flyer range: the blimp's spawner stands at x 3600, 500 units up.
class BlimpCarrierFrameTest : public SampleGameTest {
protected:
    BlimpCarrierFrameTest() : SampleGameTest("blimp-carrier-frame", "mission Adventure3 4\n") {}

    static RobotBehaviorBlimp* FindBlimp() { return FindBehavior<RobotBehaviorBlimp>(); }
};

// The game's frame runs the delivery: a player near the blimp's spawner wakes it; the blimp makes its payload
// spawner from the spawn settings' "BlimpPayload", ramps up, takes a six-pack from it and holds it, and when the
// hold ends sets it down below its move target at the height it hung; each step is logged.
TEST_F(BlimpCarrierFrameTest, TheBlimpOnTheRangeDeliversASixPack)
{
    ASSERT_GE(Player::GetPlayerCount(), 1u);
    Player* const player = Player::GetPlayer(0);
    testing::internal::CaptureStderr();
    player->TeleportToPosition(Vector3D(3300.0f, 0.0f, 2.0f), true, false);
    RobotBehaviorBlimp* blimp = nullptr;
    ASSERT_TRUE(RunFramesUntil(300, [&] { return (blimp = FindBlimp()) != nullptr; }));
    BlimpCarrier& carrier = blimp->GetCarrier();
    SpawnComponent* const spawner = carrier.GetSpawner();
    ASSERT_NE(spawner, nullptr) << "the payload spawner";
    EXPECT_EQ(spawner->GetSubType(), String("SixPack"));

    std::vector<std::int32_t> states{blimp->GetSpawnState()};
    ObjectHandle held;
    float hangsBy = 0.0f;
    const auto follow = [&] {
        if (blimp->GetSpawnState() != states.back())
            states.push_back(blimp->GetSpawnState());
        if (const Object* const carried = carrier.GetCarriedRobot().GetPtr()) {
            held = carrier.GetCarriedRobot();
            hangsBy = carried->GetPosition().z - blimp->GetRobot().GetOwner()->GetPosition().z;
        }
    };
    ASSERT_TRUE(RunFramesUntil(900, [&] { return held.IsValid(); }, follow));
    const Vector3D target = blimp->GetMoveTarget();
    ASSERT_TRUE(RunFramesUntil(900, [&] { return !carrier.HasCarriedRobot(); }, follow));
    const std::string log = testing::internal::GetCapturedStderr();
    Object* const sixPackObject = held.GetPtr();
    ASSERT_NE(sixPackObject, nullptr);
    auto* const sixPack = dynamic_cast<Robot*>(sixPackObject->GetGameComponent());
    ASSERT_NE(sixPack, nullptr);

    const std::vector<std::int32_t> expected = {BlimpCarrier::SpawnNone, BlimpCarrier::SpawnRampUp,
                                                BlimpCarrier::SpawnRobot, BlimpCarrier::SpawnHoldRobot,
                                                BlimpCarrier::SpawnNone};
    EXPECT_EQ(states, expected) << log;
    const Vector3D drop = carrier.GetLastDropPoint();
    EXPECT_FLOAT_EQ(drop.x, target.x);
    EXPECT_NEAR(drop.z, target.z + hangsBy, 0.5f) << "the height it hung at the last frame of the hold";
    EXPECT_NEAR(sixPackObject->GetPosition().x, drop.x, 1.0f) << "set down there";
    for (const std::string& line :
         {std::string("blimp delivers robots of spawner section \"BlimpPayload\""),
          std::string("blimp spawn \"Spawn Ramp Up\""), std::string("blimp spawn \"Spawn Robot\""),
          "blimp spawn \"Spawn Hold Robot\" carrying \"" + std::string(sixPackObject->GetName().CStr()) + "\"",
          "blimp sets \"" + std::string(sixPackObject->GetName().CStr()) + "\" (robot " +
              std::to_string(sixPack->GetNetworkId()) + ") down at ",
          std::string("blimp spawn \"Spawn None\"")})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    const auto* const behavior = dynamic_cast<const RobotBehaviorSixPack*>(sixPack->GetBehavior());
    ASSERT_NE(behavior, nullptr);
    EXPECT_NE(behavior->GetMovementState(), RobotBehaviorSixPack::Carried);
}

} // namespace
} // namespace Kestrum::Test
