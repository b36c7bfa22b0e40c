#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/progress/SaveGameSlot.h"
#include "game/settings/GameSettings.h"
#include "game/settings/PlayerLevelTables.h"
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
    std::uint32_t m_levelWeight = GameSettings::GetInstance() ? GameSettings::GetInstance()->levelRatingWeight : 100;
    std::uint32_t m_itemWeight = GameSettings::GetInstance() ? GameSettings::GetInstance()->itemRatingWeight : 1;
};

// At start-up the session gets both providers: the average rating with its search step ((100 + 1) × 5 = 505,
// stored) and the sample's largest rating (5 levels × 100 + (tier 3 − 1) × 5 × 1 = 510), the quick match's
// divisor; and each local user's rating from the user's save slot, which its record carries.
TEST_F(MatchmakingRatingTest, ARatingIsTheWeightedSavedLevelAndExcessTierAndFillsTheUsersRecord)
{
    SessionInterface& session = GetSession();
    EXPECT_EQ(session.GetAverageLevelDivisor(), 510);
    GameSettings& options = *GameSettings::GetInstance();
    options.levelRatingWeight = 100;
    options.itemRatingWeight = 10;
    SaveGameSlot* const slot = m_application->GetSaveGameSlot(0);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(GetMaxPlayerLevel(), 5u);

    // Below the highest level the weapons count for nothing.
    slot->SetUInt32(String("CareerExperience"), GetExperienceForPlayerLevel(3));
    slot->SetName(String("WeaponName0"), HString("launcher"));
    EXPECT_EQ(m_application->GetPlayerLevel(0), 3);
    EXPECT_EQ(m_application->GetExcessItemTier(0), 0);
    EXPECT_EQ(m_application->GetMatchmakingRating(0), 300);
    // At the highest level the launcher's tier 3 is 2 above the base.
    slot->SetUInt32(String("CareerExperience"), GetExperienceForPlayerLevel(5));
    EXPECT_EQ(m_application->GetExcessItemTier(0), 2);
    EXPECT_EQ(m_application->GetMatchmakingRating(0), 5 * 100 + 2 * 10);
    EXPECT_EQ(m_application->GetMatchmakingRating(1), 0) << "a user without a slot";
    EXPECT_EQ(m_application->GetPlayerLevel(-1), 0);
    options.levelRatingWeight = 0xFFFFFFFFu;
    EXPECT_EQ(m_application->GetMatchmakingRating(0), 0x7FFFFFFF) << "held at the record's largest value";
    options.levelRatingWeight = 100;

    // The record the session fills for the user carries the rating; one filled before carries the new rating
    // once refreshed, and the session's average is that of its records.
    GlobalUserData record;
    ASSERT_TRUE(session.FillLocalUserRecord(0, record));
    EXPECT_EQ(record.level, 520);
    record.machineGuid = NetworkManager::GetInstance()->GetLocalGUID();
    record.level = 0;
    ASSERT_TRUE(session.ApplyRecord(0, record));
    ASSERT_EQ(session.FindPlayerByLocalUser(0).GetLevel(), 0);
    m_application->RefreshMatchmakingRating(0);
    EXPECT_EQ(session.FindPlayerByLocalUser(0).GetLevel(), 520);
    EXPECT_EQ(session.CallAverageLevelProvider(), 520);
}

} // namespace
} // namespace Kestrum::Test
