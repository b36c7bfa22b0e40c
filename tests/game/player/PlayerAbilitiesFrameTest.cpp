#include "core/objects/Object.h"
#include "game/app/spine/InputScript.h"
#include "game/player/Player.h"
#include "game/settings/RPGItemManager.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "tests/game/GameTestSupport.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, headless, on the movement test level with the ability items worn
// and two robot stand-ins beside the player: the script body-slams next to the one behind, slides into the
// one in front and strikes it until it dies.
class PlayerAbilitiesFrameTest : public SampleGameTest {
protected:
    PlayerAbilitiesFrameTest()
        : SampleGameTest("player-abilities-frame",
                         "mission Adventure2 0\n"
                         "0.80 key Space 1\n0.85 key Space 0\n0.90 key S 1\n1.60 key S 0\n"
                         "2.20 key LeftShift 1\n2.25 key LeftShift 0\n"
                         "3.20 key F 1\n3.25 key F 0\n4.00 key F 1\n4.05 key F 0\n4.80 key F 1\n4.85 key F 0\n"
                         "5.60 key F 1\n5.65 key F 0\n6.40 key F 1\n6.45 key F 0\n")
    {
    }

    GroundRobot* SpawnRobot(const Vector3D& base)
    {
        GroundRobot* const robot = SpawnBoxRobot("RobotStandIn", base, Vector3D(30.0f, 30.0f, 60.0f), 100.0f);
        return robot;
    }
};

TEST_F(PlayerAbilitiesFrameTest, TheScriptSlamsSlidesIntoAndStrikesRobotStandIns)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player->GetOwner(), nullptr);
    for (const char* const name : {"slidepads", "hoverpack", "slamgauntlets"}) {
        const RPGItem& item = RPGItemManager::Get().FindItem(HString(name));
        ASSERT_TRUE(item.HasValidSlot()) << name;
        EXPECT_TRUE(player->GetEquippedItems().Equip(item)) << name;
    }
    player->UpdateAbilityFlags();
    EXPECT_EQ(player->GetAbilityFlags() & 0x7u, 0x7u) << "slide, hang time and body slam";

    const Vector3D start = player->GetPosition();
    GroundRobot* const behind = SpawnRobot(start + Vector3D(-100.0f, 0.0f, 0.0f));
    GroundRobot* const ahead = SpawnRobot(start + Vector3D(300.0f, 0.0f, 0.0f));
    ASSERT_NE(behind, nullptr);
    ASSERT_NE(ahead, nullptr);

    std::set<MovementStateType> seen;
    for (int frame = 0; frame < 240; ++frame) {
        m_application->Update(1.0f / 30.0f);
        seen.insert(player->GetMovementState());
    }
    for (const MovementStateType state : {MovementStateType::BodySlamHang, MovementStateType::BodySlamFall,
                                          MovementStateType::BodySlamLanded, MovementStateType::Slide,
                                          MovementStateType::Melee})
        EXPECT_EQ(seen.count(state), 1u) << GetMovementStateName(state).CStr();
    EXPECT_EQ(player->GetMovementState(), MovementStateType::Normal);

    // The slam's area reaches the robot behind, 100 units away, at part strength.
    EXPECT_GE(player->GetBodySlamHitCount(), 1u);
    EXPECT_EQ(behind->GetBodySlamCount(), 1u);
    EXPECT_LT(behind->GetHealth(), 100.0f);
    EXPECT_GT(behind->GetHealth(), 60.0f);
    // The slide knocks the robot ahead into the air and the swing finishes it.
    EXPECT_TRUE(ahead->IsBeingJuggled());
    EXPECT_GE(ahead->GetMeleeHitCount(), 1u);
    EXPECT_TRUE(ahead->IsDead()) << ahead->GetHealth() << " after " << ahead->GetMeleeHitCount() << " melee hits";
    EXPECT_EQ(player->GetNumRobotsKilled(), 1);
    EXPECT_TRUE(InputScript::GetActive()->IsFinished());
}

} // namespace
} // namespace Kestrum::Test
