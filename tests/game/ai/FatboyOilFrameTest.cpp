#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorFatboy.h"
#include "game/level/OilPool.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the boss level: the fatboy's spawner stands at x 1600 over the flat
// floor (top z 0) and wakes when a player comes within 1500 units.
class FatboyOilFrameTest : public SampleGameTest {
protected:
    FatboyOilFrameTest() : SampleGameTest("fatboy-oil-frame", "mission Adventure3 5\n") {}

    static std::string States(const RobotBehaviorFatboy& fatboy)
    {
        std::string text;
        for (std::uint32_t index = 0; index < fatboy.GetRobot().GetOilPoolCount(); ++index) {
            const OilPool* const pool = fatboy.GetOilPoolComponent(index);
            text += !pool ? 'x' : pool->GetState() == OilPool::Oil ? 'o' : pool->GetState() == OilPool::Burning ? 'b' : '-';
        }
        return text;
    }
};

// Through the game's frame and the sample fatboy's kind: its four zones lie on the floor around it, the level makes
// a pool on each, and one oil attack (its AI state's entry steps, driven here) sprays from the mouth bone, floods
// every zone but the safe one, ignites the oiled stretch and burns out until every pool is spent again.
TEST_F(FatboyOilFrameTest, TheSampleFatboyFloodsEveryZoneButTheSafeOneAndIgnitesIt)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    player->TeleportToPosition(Vector3D(400.0f, 0.0f, 60.0f), true, false);
    testing::internal::CaptureStderr();
    RobotBehaviorFatboy* fatboy = nullptr;
    ASSERT_TRUE(RunFramesUntil(600, [&] { return (fatboy = FindBehavior<RobotBehaviorFatboy>()) != nullptr; }));
    RunFrames(2);
    ASSERT_TRUE(fatboy->HasOilAttack());
    ASSERT_EQ(fatboy->GetAttackZoneCount(), 4u) << "the sample's \"NumAttackZones\"";
    fatboy->SetUpAttackZones();
    const auto& zones = fatboy->GetAttackZones();
    ASSERT_EQ(zones.GetSize(), 4u);
    const float x = fatboy->GetRobot().GetOwner()->GetPosition().x;
    const float width = fatboy->GetFatboySettings()->attackZoneWidth;
    for (std::uint32_t zone = 0; zone < 4; ++zone) {
        EXPECT_NEAR(zones[zone].x, x + (static_cast<float>(zone) - 1.5f) * width / 2.0f, 0.01f) << zone;
        EXPECT_NEAR(zones[zone].z, 0.0f, 0.5f) << "zone " << zone << " lies on the floor";
    }
    const auto tick = [&] { fatboy->TickOilPools(1.0f / 30.0f); };
    ASSERT_TRUE(RunFramesUntil(30, [&] { return fatboy->AreOilPoolsPlaced(); }, tick));
    ASSERT_EQ(fatboy->GetRobot().GetOilPoolCount(), 4u);
    for (std::uint32_t index = 0; index < 4; ++index) {
        const OilPool* const pool = fatboy->GetOilPoolComponent(index);
        ASSERT_NE(pool, nullptr) << index;
        EXPECT_NEAR(pool->GetOwner()->GetPosition().x, zones[index].x, 0.01f);
        EXPECT_FLOAT_EQ(pool->GetFireExtents().x, width / 4.0f) << "\"ScaleOilExtentsForAttackZone\"";
    }
    EXPECT_EQ(States(*fatboy), "----");

    fatboy->ChooseNextOilAttackPattern();
    const std::int32_t safe = fatboy->GetOilAttackPatternIndex();
    ASSERT_TRUE(fatboy->IsValidOilPatternIndex(safe)) << safe;
    // The spray leaves the mouth bone of the sample network along the neck and oils the zone it points at unless
    // that is the safe one.
    fatboy->EnterOilState(RobotBehaviorFatboy::VomitOil);
    RunFrames(1);
    Vector3D mouth;
    Vector3D direction;
    ASSERT_TRUE(fatboy->GetFireBoneTransform(mouth, direction)) << "\"FireBone\" and \"FireBoneParent\"";
    EXPECT_NEAR(direction.Length(), 1.0f, 1.0e-4f);
    fatboy->SprayOilFrom(mouth, direction);
    const std::int32_t sprayed = fatboy->GetSprayedZone();
    ASSERT_GE(sprayed, 0);
    std::string sprayedStates = "----";
    if (sprayed != safe)
        sprayedStates[static_cast<std::size_t>(sprayed)] = 'o';
    EXPECT_EQ(States(*fatboy), sprayedStates) << "sprayed zone " << sprayed << ", safe " << safe;
    fatboy->EnterOilState(RobotBehaviorFatboy::PostVomitOilPause);
    std::string flooded = "oooo";
    flooded[static_cast<std::size_t>(safe)] = '-';
    EXPECT_EQ(States(*fatboy), flooded);
    fatboy->EnterOilState(RobotBehaviorFatboy::IgniteOil);
    fatboy->IgniteOilPools();
    std::string lit = flooded;
    if (safe == 0 || safe == 3) {
        lit[2] = 'b';
    } else {
        lit[0] = 'b';
        lit[3] = 'b';
    }
    EXPECT_EQ(States(*fatboy), lit);
    ASSERT_TRUE(RunFramesUntil(600, [&] { return fatboy->AreAllOilPoolsSpent(); }, tick));

    const std::string log = testing::internal::GetCapturedStderr();
    const std::string zoneLine = "oil safe zone " + std::to_string(safe) + " of 4";
    for (const std::string& line : {zoneLine, std::string("oil floods pools"), std::string("oil ignites pool")})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace
} // namespace Kestrum::Test
