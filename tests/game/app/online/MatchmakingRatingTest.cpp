#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/player/Player.h"
#include "game/settings/GameSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "online/CareerStats.h"
#include "online/NetworkManager.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

class MatchmakingRatingTest : public SampleGameTest {
protected:
    MatchmakingRatingTest() : SampleGameTest("game-matchmaking-rating") {}
    void TearDown() override
    {
        if (GameSettings* const options = GameSettings::GetInstance()) {
            options->levelRatingWeight = m_levelWeight;
            options->itemRatingWeight = m_itemWeight;
        }
        SampleGameTest::TearDown();
    }

    SessionInterface& GetSession() const { return *m_application->GetEngine().GetSession(); }
    Player* GetFirstUsersPlayer() const
    {
        for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
            Player* const player = Player::GetPlayer(index);
            if (player && player->IsLocalPlayer() && player->GetLocalUserIndex() == 0)
                return player;
        }
        return nullptr;
    }

    std::uint32_t m_levelWeight = GameSettings::GetInstance() ? GameSettings::GetInstance()->levelRatingWeight : 100;
    std::uint32_t m_itemWeight = GameSettings::GetInstance() ? GameSettings::GetInstance()->itemRatingWeight : 1;
};

// At start-up the session gets both providers: the average rating with its search step ((100 + 1) × 5 = 505,
// stored) and the sample's largest rating (5 levels × 100 + (tier 3 − 1) × 5 × 1 = 510), the quick match's
// divisor; and each local user's rating, which its record carries.
TEST_F(MatchmakingRatingTest, ARatingIsTheWeightedLevelAndHighestTierAndFillsTheUsersRecord)
{
    SessionInterface& session = GetSession();
    EXPECT_EQ(session.GetAverageLevelDivisor(), 510);
    GameSettings& options = *GameSettings::GetInstance();
    options.levelRatingWeight = 100;
    options.itemRatingWeight = 10;

    m_application->GetLocalCareerStats().careerExperience = GetExperienceForPlayerLevel(3);
    EXPECT_EQ(m_application->GetPlayerLevel(0), 3);
    Player* const player = GetFirstUsersPlayer();
    ASSERT_NE(player, nullptr);
    player->GetProfile().AddUnlockedWeapon(HString("launcher"));
    EXPECT_EQ(m_application->GetHighestItemLevel(0), 3) << "the launcher's tier";
    EXPECT_EQ(m_application->GetMatchmakingRating(0), 3 * 100 + 3 * 10);
    EXPECT_EQ(m_application->GetHighestItemLevel(1), 0) << "a user without a player";
    EXPECT_EQ(m_application->GetPlayerLevel(-1), 0);
    options.levelRatingWeight = 0xFFFFFFFFu;
    EXPECT_EQ(m_application->GetMatchmakingRating(0), 0x7FFFFFFF) << "held at the record's largest value";
    options.levelRatingWeight = 100;

    // The record the session fills for the user carries the rating; one filled before carries the new rating
    // once refreshed, and the session's average is that of its records.
    GlobalUserData record;
    ASSERT_TRUE(session.FillLocalUserRecord(0, record));
    EXPECT_EQ(record.level, 330);
    record.machineGuid = NetworkManager::GetInstance()->GetLocalGUID();
    record.level = 0;
    ASSERT_TRUE(session.ApplyRecord(0, record));
    ASSERT_EQ(session.FindPlayerByLocalUser(0).GetLevel(), 0);
    m_application->RefreshMatchmakingRating(0);
    EXPECT_EQ(session.FindPlayerByLocalUser(0).GetLevel(), 330);
    EXPECT_EQ(session.CallAverageLevelProvider(), 330);
}

} // namespace
} // namespace Kestrum::Test
