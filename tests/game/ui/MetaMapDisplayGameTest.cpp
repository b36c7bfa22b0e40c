#include "engine/gui/GUIManager.h"
#include "game/progress/AdventureList.h"
#include "game/progress/PlayerProfile.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/ui/MetaMapDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Kestrum::Test {
namespace {

class MetaMapDisplayGameTest : public SampleGameTest {
protected:
    MetaMapDisplayGameTest() : SampleGameTest("game-metamap-display") {}

    // The running game's adventure list with one player of the test's own. Made once the game runs, so that the
    // game's list stays the one list that profiles answer against.
    void SetUp() override
    {
        SampleGameTest::SetUp();
        m_world = std::make_unique<FakeMetaMapWorld>();
        m_world->sharedList = AdventureList::GetInstance();
        m_world->names[0] = "Driver";
        m_world->Profile(0).SetShowTutorialInMetaMap(false);
    }

    std::string Text(const GUIScreen& screen, const char* path) const
    {
        std::string text;
        screen.GetFlash().GetVariable(String(path)).GetText(&text);
        return text;
    }
    std::string Shown(const GUIScreen& screen, const char* path) const
    {
        const FlashValue value = screen.GetFlash().GetVariable(String(path));
        return value.IsString() ? value.GetString() : std::string();
    }

    std::unique_ptr<FakeMetaMapWorld> m_world;
};

// In the van, the map's movie from the game's package shows the sample's first adventure with its stars and its
// localised texts, draws the path to it through the game's own frames, and lists its missions in the mission view.
TEST_F(MetaMapDisplayGameTest, TheSampleAdventuresShowOnTheMapInTheGamesFrames)
{
    const AdventureList* const list = AdventureList::GetInstance();
    ASSERT_NE(list, nullptr);
    const auto adventure = list->FindAdventure(HString("Adventure1"));
    ASSERT_NE(adventure, list->GetAdventures().End());
    ASSERT_FALSE(adventure->missions.IsEmpty());

    ASSERT_NE(m_world, nullptr);
    const MetaMapWorldScope scope(*m_world);
    auto* const map = dynamic_cast<GUIScreen_MetaMap*>(GUIManager::GetInstance()->PushScreen(String("MetaMap")));
    ASSERT_NE(map, nullptr);
    map->SetControllingDevice(0);
    map->SetDriver(0);
    ASSERT_TRUE(RunFramesUntil(10, [&] { return IsScreenOpen("MetaMap") && map->IsInitialised(); }));
    // A new driver's map opens on the first adventure and draws the path to it in the next frames.
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::WorldView);
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure1"));
    ASSERT_TRUE(RunFramesUntil(60, [&] { return Shown(*map, "paths_normal.path_1.shown") == "visible"; }));

    EXPECT_EQ(Text(*map, "title"), "World Map");
    EXPECT_EQ(Shown(*map, "Adventure01.shown"), "newselected");
    EXPECT_EQ(Text(*map, "Adventure01.star_count.star_label"),
              "0 / " + std::to_string(5 * adventure->missions.GetSize()));
    EXPECT_EQ(Text(*map, "paths_normal.path_1.label.adventure_name"), adventure->displayName.CStr());
    EXPECT_EQ(Text(*map, "legend.gamertag"), "Driver");

    map->Select(HString());
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::MissionView);
    RunFrames(2);
    EXPECT_EQ(Text(*map, "mission_mode_icons.node1.map_name"), adventure->missions[0].displayName.CStr());
    EXPECT_EQ(Shown(*map, "mission_mode_icons.node1.shown"), "newselected");
    EXPECT_TRUE(map->GetMovie()->GetScriptErrors().empty());
    GUIManager::GetInstance()->QueueScreenRequestByName(String("MetaMap"));
    RunFrames(2);
    EXPECT_FALSE(IsScreenOpen("MetaMap"));
}

} // namespace
} // namespace Kestrum::Test
