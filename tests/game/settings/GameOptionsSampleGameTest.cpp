#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/sound/SoundManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/HeldCameraSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

class GameOptionsSampleGame : public SampleGameTest {
protected:
    GameOptionsSampleGame() : SampleGameTest("game-options", "mission Adventure2 0\n") {}
};

} // namespace

// The matchmaking rating: the level's weight per player level, the item weight per item level; the search step
// and the largest rating (which counts only item levels above the base level) from the same weights.
TEST(GameOptionsRating, RatingsFollowTheWeights)
{
    GameSettings options;
    struct Case {
        std::int32_t playerLevel;
        std::int32_t itemLevel;
        std::int32_t rating;
    };
    const Case cases[] = {{1, 1, 101}, {5, 3, 503}, {5, 0, 500}, {0, 0, 0}, {-3, -3, 0}};
    for (const Case& test : cases)
        EXPECT_EQ(options.ComputeMatchmakingRating(test.playerLevel, test.itemLevel), test.rating)
            << test.playerLevel << ", " << test.itemLevel;
    EXPECT_EQ(options.GetRatingSearchStep(), 505);
    EXPECT_EQ(options.GetMaxMatchmakingRating(20, 3), 2010);
    EXPECT_EQ(options.GetMaxMatchmakingRating(20, 1), 2000) << "no items above the base level";
    options.levelRatingWeight = 4000000000u;
    EXPECT_EQ(options.ComputeMatchmakingRating(1000, 0), 2147483647) << "held to the Int32 range";
}

// The session's quick-match divisor is the largest rating the sample's weights, levels and items allow.
TEST_F(GameOptionsSampleGame, TheSessionDividesByTheLargestRating)
{
    const GameSettings* const options = GameSettings::GetInstance();
    ASSERT_NE(options, nullptr);
    const SessionInterface* const session = m_application->GetEngine().GetSession();
    ASSERT_NE(session, nullptr);
    const std::int32_t largest = options->GetMaxMatchmakingRating(static_cast<std::int32_t>(GetMaxPlayerLevel()),
                                                                  m_application->GetLevelSettings().GetMaxItemTier());
    EXPECT_GT(largest, 0);
    EXPECT_EQ(session->GetAverageLevelDivisor(), largest);
}

// A player's sound farther from the listener than "MaxSoundEventDistance" (6000 in the sample) does not play.
TEST_F(GameOptionsSampleGame, APlayersSoundBeyondTheDistanceDoesNotPlay)
{
    const GameSettings* const options = GameSettings::GetInstance();
    ASSERT_NE(options, nullptr);
    ASSERT_FLOAT_EQ(options->maxSoundEventDistance, 6000.0f);
    ASSERT_NE(SoundManager::GetInstance(), nullptr);
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    ASSERT_TRUE(player.GetSound(PlayerSoundJump).HasEvent());
    auto* const camera = static_cast<CorvaneCamera*>(m_application->GetCamera());
    ASSERT_NE(camera, nullptr);

    // The camera follows the player: held far above it, as a locked volume holds it.
    const Vector3D above = player.GetPosition() + Vector3D(0.0f, 0.0f, 20000.0f);
    HoldGameCamera(*camera, above - Vector3D(0.0f, 400.0f, 0.0f), above, camera->GetDefaultSettings().fieldOfView);
    RunFrames(2);
    EXPECT_FALSE(GameSettings::IsWithinSoundEventDistance(player.GetPosition()));
    player.Jump();
    EXPECT_FALSE(player.GetSound(PlayerSoundJump).IsActive()) << "too far from the listener";

    camera->ResetToPosition(player.GetPosition());
    RunFrames(20);
    EXPECT_TRUE(GameSettings::IsWithinSoundEventDistance(player.GetPosition()));
    player.Jump();
    EXPECT_TRUE(player.GetSound(PlayerSoundJump).IsActive());
}

} // namespace Kestrum::Test
