#include "core/files/FilePath.h"
#include "core/settings/IniFile.h"
#include "core/text/String.h"
#include "game/progress/AdventureList.h"
#include "game/progress/MissionKey.h"
#include "tests/game/progress/AdventureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Kestrum::Test {
namespace {

// An adventure list of two levels and one adventure of two missions.
class MissionKeyLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AdventureList::GetInstance(), &list);
        ASSERT_TRUE(ReadAdventureTexts(list, LevelNameFiles{{"Van", ""}, {"Crate", ""}},
                                       {{"Adventure3", "Level,Level_Order\nCrate,1\nVan,2\n"}}));
    }
    static FilePath Content(const char* path) { return FilePath::CreateContentFilePath(String(path)); }

    AdventureList list;
};

constexpr std::int32_t ByName = -1;

// The level name and file a key works out: from the adventure's mission row for a valid key (nothing past the
// rows or for an unknown adventure), from the level table for a level it knows (name and file), else the text as a
// content file unless it leaves the content folder. A key from another machine resolves only to a known mission or
// level.
TEST_F(MissionKeyLookupTest, KeysFromKnownUnknownAndHostileNames)
{
    struct Case {
        const char* name;
        std::int32_t mission;
        const char* levelName;
        const char* levelFile;
        bool fromNetwork;
    };
    const Case cases[] = {
        // Known.
        {"Adventure3", 0, "Crate", "Levels\\Crate.ini", true},
        {"Adventure3", 1, "Van", "Levels\\Van.ini", true},
        {"Adventure03", 1, "", "", false},
        {"Van", ByName, "Van", "Levels\\Van.ini", true},
        {"Crate", ByName, "Crate", "Levels\\Crate.ini", true},
        // Unknown: a mission past the rows, an adventure that does not exist, a level name with an index, a name
        // that is no level.
        {"Adventure3", 2, "", "", false},
        {"Adventure9", 0, "", "", false},
        {"Van", 0, "", "", false},
        {"AdventureX", 0, "", "", false},
        {"Adventure65535", 0, "", "Adventure65535", false},
        {"Nowhere", ByName, "", "Nowhere", false},
        {"Levels\\Local", ByName, "", "Levels\\Local", false},
        {"Levels/Sub/Local.ini", ByName, "", "Levels/Sub/Local.ini", false},
        {"a..b", ByName, "", "a..b", false},
        {"", ByName, "", "", false},
        // Hostile: rooted, shared, drive, and parent names give no file.
        {"/etc/passwd", ByName, "", "", false},
        {"\\\\server\\share", ByName, "", "", false},
        {"C:\\Windows\\win.ini", ByName, "", "", false},
        {"c:relative", ByName, "", "", false},
        {"..", ByName, "", "", false},
        {"..\\up", ByName, "", "", false},
        {"../up", ByName, "", "", false},
        {"Levels\\..\\..\\up", ByName, "", "", false},
        {"Levels/..", ByName, "", "", false},
    };
    for (const Case& test : cases) {
        const MissionKey key = test.mission == ByName
                                   ? MissionKey(HString(test.name))
                                   : MissionKey(HString(test.name), static_cast<std::uint16_t>(test.mission));
        EXPECT_EQ(key.GetLevelName(), HString(test.levelName)) << test.name << " " << test.mission;
        if (*test.levelFile)
            EXPECT_EQ(key.GetLevelFile(), Content(test.levelFile)) << test.name << " " << test.mission;
        else
            EXPECT_FALSE(key.HasLevelFile()) << test.name << " " << test.mission;

        const MissionKey received = MissionKey::FromNetworkText(String(test.name), test.mission);
        EXPECT_EQ(received.IsSet(), test.fromNetwork) << test.name << " " << test.mission;
        if (test.fromNetwork) {
            EXPECT_EQ(received, key) << test.name << " " << test.mission;
            EXPECT_EQ(received.GetLevelName(), key.GetLevelName()) << test.name;
        }
    }
    // Indexes a key cannot hold arrive as a level name: the adventure is none.
    for (const std::int32_t index : {-5, 0xFFFF, 0x10000, 0x7FFFFFFF})
        EXPECT_FALSE(MissionKey::FromNetworkText(String("Adventure3"), index).IsSet()) << index;
    EXPECT_EQ(MissionKey::FromNetworkText(String("Van"), 0x10000), MissionKey(HString("Van")));
}

} // namespace
} // namespace Kestrum::Test
