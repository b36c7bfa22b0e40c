#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/SixPackLauncher.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the gunner alley: the six-pack's spawner stands at x 2100.
class SixPackLauncherFrameTest : public SampleGameTest {
protected:
    SixPackLauncherFrameTest() : SampleGameTest("sixpack-launcher-frame", "mission Adventure3 3\n") {}

    static RobotBehaviorSixPack* FindSixPack() { return FindBehavior<RobotBehaviorSixPack>(); }
};

// The game's frame runs the launcher: a player near the six-pack's spawner wakes it, the six-pack leads in, winds
// up and throws the robots of its own spawner (two alive at most) out of its flanks, each on its way along its
// flank's side of x, then cools down; each step is logged.
TEST_F(SixPackLauncherFrameTest, TheSixPackOnTheAlleyLaunchesRobotsFromItsFlanks)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player* const player = Player::GetPlayer(0);
    testing::internal::CaptureStderr();
    player->TeleportToPosition(Vector3D(2500.0f, 0.0f, 2.0f), true, false);
    RobotBehaviorSixPack* sixPack = nullptr;
    ASSERT_TRUE(RunFramesUntil(300, [&] { return (sixPack = FindSixPack()) != nullptr; }));
    SixPackLauncher& launcher = sixPack->GetLauncher();
    SpawnComponent* const spawner = launcher.GetSpawner();
    ASSERT_NE(spawner, nullptr);

    std::vector<std::int32_t> states{sixPack->GetSpawnState()};
    const auto follow = [&] {
        if (sixPack->GetSpawnState() != states.back())
            states.push_back(sixPack->GetSpawnState());
    };
    ASSERT_TRUE(RunFramesUntil(900, [&] { return launcher.GetLaunchCount() >= 2u; }, follow));
    ASSERT_EQ(spawner->GetSpawnedObjectCount(), 2u);
    const ObjectHandle launched[] = {spawner->GetSpawnedObject(0)->GetHandle(), spawner->GetSpawnedObject(1)->GetHandle()};
    ASSERT_TRUE(RunFramesUntil(600, [&] { return sixPack->GetSpawnState() == SixPackLauncher::SpawnNone; }, follow));
    const std::string log = testing::internal::GetCapturedStderr();

    // Lead-in, the wind-up of the players' side, the launch from that side, cooldown, idle.
    ASSERT_EQ(states.size(), 6u) << log;
    EXPECT_EQ(states[0], SixPackLauncher::SpawnNone);
    EXPECT_EQ(states[1], SixPackLauncher::SpawnBeginProcess);
    EXPECT_GE(states[2], SixPackLauncher::SpawnRampUpLeft);
    EXPECT_LE(states[2], SixPackLauncher::SpawnRampUpCenter);
    EXPECT_EQ(states[3], states[2] + (SixPackLauncher::SpawnRobotLeft - SixPackLauncher::SpawnRampUpLeft));
    EXPECT_EQ(states[4], SixPackLauncher::SpawnCooldown);
    EXPECT_EQ(states[5], SixPackLauncher::SpawnNone);
    const std::string windUp = SixPackLauncher::GetStateName(states[2]);
    const std::string launching = SixPackLauncher::GetStateName(states[3]);
    for (const std::string& line :
         {std::string("six-pack spawning \"Spawn Begin Process\" from \"Spawn None\""),
          "six-pack spawning \"" + windUp + "\" from \"Spawn Begin Process\"",
          "six-pack spawning \"" + launching + "\" from \"" + windUp + "\"", std::string("launched \"TestBot\" (robot "),
          "six-pack spawning \"Spawn Cooldown\" from \"" + launching + "\"",
          std::string("six-pack spawning \"Spawn None\" from \"Spawn Cooldown\"")})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("launches through spawner " + std::to_string(launcher.GetSpawnerNetworkId())), std::string::npos)
        << log;
    // Each robot flew off along its side: left launches toward -x, right ones toward +x.
    for (const ObjectHandle handle : launched) {
        const Object* const object = handle.GetPtr();
        ASSERT_NE(object, nullptr);
        const auto* const robot = dynamic_cast<const Robot*>(object->GetGameComponent());
        ASSERT_NE(robot, nullptr);
        const std::string id = std::to_string(robot->GetNetworkId());
        const std::size_t line = log.find("launched \"TestBot\" (robot " + id + ") from the ");
        ASSERT_NE(line, std::string::npos) << id << "\n" << log;
        char side[8] = {};
        float x = 0.0f;
        float vx = 0.0f;
        const std::string text = log.substr(line + std::string("launched \"TestBot\" (robot " + id + ") from the ").size());
        ASSERT_EQ(std::sscanf(text.c_str(), "%7s at (%f, %*f, %*f) with velocity (%f", side, &x, &vx), 3) << text;
        const bool left = std::string(side) == "left";
        EXPECT_EQ(vx < 0.0f, left) << text;
        EXPECT_EQ(object->GetPosition().x < x, left) << id << " at " << object->GetPosition().x << ", " << text;
    }
}

} // namespace
} // namespace Kestrum::Test
