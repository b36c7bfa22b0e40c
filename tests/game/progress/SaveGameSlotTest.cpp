/*
 * Checks the titles and descriptions of the save files and the size limit they share. The fixture
 * writes a small English string file to a temporary folder and starts the localisation manager on
 * it, so BuildTitle looks its keys up in known text. The tests without the fixture need no
 * manager, since inserting a number and checking a size depend only on their arguments.
 */
#include "game/progress/SaveGameLeaderboardData.h"
#include "game/settings/SaveGameSettings.h"
#include "game/progress/SaveGameSlot.h"

#include "core/files/FileManager.h"
#include "core/loc/LocManager.h"
#include "core/settings/SettingsFileCache.h"

#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedEnvironment;
using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

// English strings in a temporary content folder, read by the localisation manager.
class SaveGameSlotTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FileManager::Create(nullptr)); }
    void TearDown() override
    {
        // The managers go in the reverse order of their creation, and TearDown runs before the
        // fixture's members are destroyed, so the temporary folder still exists while they shut
        // down.
        LocManager::Destroy();
        SettingsFileCache::Destroy();
        FileManager::Destroy();
    }

    void StartLocalisation(const std::string& strings)
    {
        // The file must be there before the manager is created, as a test has no later step that
        // would load it.
        m_folder.WriteFile("game/Data/Content/Loc/English/locale.inix", "[Strings]\n" + strings);
        ASSERT_TRUE(LocManager::Create());
    }

    static std::string Text(const String& text) { return text.CStr(); }

    // The order of the members matters: m_paths is built from m_folder, so the folder has to be
    // declared first.
    TemporaryFolder m_folder;
    ScopedGamePaths m_paths{m_folder};
    // Fixes the language, so the English folder is used whatever the locale of the machine.
    ScopedEnvironment m_lcAll{"LC_ALL", std::string("en_GB.UTF-8")};
};

TEST_F(SaveGameSlotTest, TheSlotTitlesItselfThroughItsKeysAndTheOthersCarryTheSettingsTitle)
{
    StartLocalisation("gearfall_save_file_name=Corvane profile %u\n"
                      "gearfall_save_slot_details=Weapons and loadout of slot %u (100%%)\n"
                      "gearfall_settings_file_name=Corvane settings\n");
    PlatformContentRecord record;
    record.user = 0;
    // The last argument, 2, is the number that appears in both texts. The doubled percent sign in
    // the description comes out as one.
    SaveGameSlot slot(record, 1, 2);
    slot.BuildTitle();
    EXPECT_EQ(Text(slot.GetTitle()), "Corvane profile 2");
    EXPECT_EQ(Text(slot.GetDescription()), "Weapons and loadout of slot 2 (100%)");

    SaveGameSettings settings(record, 1);
    settings.BuildTitle();
    EXPECT_EQ(Text(settings.GetTitle()), "Corvane settings");
    SaveGameLeaderboardData leaderboard(record, 1);
    leaderboard.BuildTitle();
    EXPECT_EQ(Text(leaderboard.GetTitle()), "Corvane settings");
}

TEST_F(SaveGameSlotTest, MissingStringsShowTheirKeys)
{
    // The string file is valid but has none of the slot's keys, so the manager starts and the
    // lookups fail.
    StartLocalisation("unrelated=text\n");
    PlatformContentRecord record;
    SaveGameSlot slot(record, 1, 0);
    slot.BuildTitle();
    EXPECT_EQ(Text(slot.GetTitle()), SaveGameSlot::TitleKey);
    EXPECT_EQ(Text(slot.GetDescription()), SaveGameSlot::DescriptionKey);
}

// A translation is data: a stray conversion in it must not be read as a format (a "%s" would read an
// argument that was never passed).
TEST(SaveGameSlotTextTest, OnlyNumberConversionsTakeTheIndex)
{
    // A doubled percent sign is consumed as a pair before the next character is looked at: "%%u"
    // becomes "%" followed by a plain "u", not "%7". Unknown conversions and a single percent sign
    // at the end are copied as they are.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Slot %u", "Slot 7"},
        {"%d/%i", "7/7"},
        {"%s %n %x %", "%s %n %x %"},
        {"100%% of %u", "100% of 7"},
        {"%%u", "%u"},
        {"", ""},
        {"no number", "no number"},
        {"%u%u", "77"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(std::string(SaveGameSlot::InsertNumber(String(test.text), 7).CStr()), test.expected) << test.text;
}

// Each file takes at most 65,536 bytes; twice that is the room asked of the platform for a new user.
TEST(SaveGameFileTest, EachSaveFileRefusesBlobsAboveItsLimit)
{
    PlatformContentRecord record;
    const SaveGameSlot slot(record, 1, 0);
    const SaveGameSettings settings(record, 1);
    const SaveGameLeaderboardData leaderboard(record, 1);
    // Pointers to the base class let one loop put the same limits to the three types. The limit
    // itself is accepted, and one byte more is refused.
    const SaveGame* const saves[] = {&slot, &settings, &leaderboard};
    for (const SaveGame* save : saves) {
        EXPECT_TRUE(save->HasSpaceFor(65536));
        EXPECT_FALSE(save->HasSpaceFor(65537));
        EXPECT_FALSE(save->HasSpaceFor(GameSaveFile::StorageRoomPerUser));
    }
}

} // namespace
} // namespace Kestrum
