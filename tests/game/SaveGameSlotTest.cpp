/*
 * Builds save objects straight from a default content record and checks their titles and the size
 * limit that all three kinds share through the SaveGame interface.
 */
#include "game/progress/SaveGameLeaderboardData.h"
#include "game/progress/SaveGameSettings.h"
#include "game/progress/SaveGameSlot.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

TEST(SaveGameSlotTest, TheSlotTitlesItselfFromItsIndexAndTheOthersStayUntitled)
{
    PlatformContentRecord record;
    record.user = 0;
    // The last argument is a zero-based index: 2 gives "Slot 3".
    SaveGameSlot slot(record, 1, 2);
    slot.BuildTitle();
    EXPECT_EQ(slot.GetTitle(), "Slot 3");
    EXPECT_EQ(slot.GetDescription(), "Corvane save slot 3");

    SaveGameSettings settings(record, 1);
    settings.BuildTitle();
    EXPECT_TRUE(settings.GetTitle().IsEmpty());
}

TEST(SaveGameSlotTest, EachSaveFileRefusesBlobsAboveItsLimit)
{
    PlatformContentRecord record;
    const SaveGameSlot slot(record, 1, 0);
    const SaveGameSettings settings(record, 1);
    const SaveGameLeaderboardData leaderboard(record, 1);
    const SaveGame* const saves[] = {&slot, &settings, &leaderboard};
    for (const SaveGame* save : saves) {
        // 131072 is 128 * 1024: a blob of exactly that size still fits, and one more is refused.
        EXPECT_TRUE(save->HasSpaceFor(131072));
        EXPECT_FALSE(save->HasSpaceFor(131073));
    }
}

} // namespace
} // namespace Kestrum
