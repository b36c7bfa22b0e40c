#include "engine/gui/GUIManager.h"
#include "game/progress/AdventureList.h"
#include "game/progress/PlayerProfile.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/ui/MetaMapDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The running game's adventure list with one player of the test's own.
class SampleListWorld final : public MetaMapWorld {
public:
    const AdventureList* GetAdventureList() const override { return AdventureList::GetInstance(); }
    PlayerProfile* FindPlayerProfile(std::int32_t user) const override { return user == 0 ? &profile : nullptr; }
    bool GetPlayerLegend(std::int32_t user, String& name, std::uint32_t& level,
                         std::int32_t& sessionIndex) const override
    {
        name = String("Driver");
        level = 3;
        sessionIndex = 0;
        return user == 0;
    }
    String GetPlayerColorLabel(std::int32_t) const override { return String("blue"); }
    void CollectProfiles(AdventureList::ProfileList& profiles) const override
    {
        profiles.Clear();
        profiles.PushBack(&profile);
    }
    bool AreAllPlayersLocal() const override { return true; }
    MissionKey GetSessionMission() const override { return MissionKey(); }
    std::uint32_t GetNumLocalPlayers() const override { return 1; }
    std::uint32_t GetPlayerCount() const override { return 1; }
    void SetDriverMark(std::int32_t, bool) override {}
    void SetLevelSelectInteraction(bool) override {}
    void RequestMission(const MissionKey&) override {}
    bool IsSaveSlotReady(std::int32_t) const override { return false; }
    void SaveProfile(std::int32_t) override {}
    bool GetLeaderboardIdForMission(const MissionKey&, std::uint32_t, std::uint32_t, std::int32_t&) const override
    {
        return false;
    }
    void ShowLeaderboard(std::int32_t, std::int32_t, std::int32_t) override {}

    mutable PlayerProfile profile;
};

class MetaMapDisplayGameTest : public SampleGameTest {
protected:
    MetaMapDisplayGameTest() : SampleGameTest("game-metamap-display") {}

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

    SampleListWorld m_world;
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

    const MetaMapDisplayWorldScope scope(m_world);
    auto* const map = dynamic_cast<GUIScreen_MetaMap*>(GUIManager::GetInstance()->PushScreen(String("MetaMap")));
    ASSERT_NE(map, nullptr);
    map->SetControllingDevice(0);
    map->SetDriver(0);
    ASSERT_TRUE(RunFramesUntil(10, [] { return IsScreenOpen("MetaMap"); }));
    MetaMapDisplayTestAccess::SetTutorialRunning(*map, false);
    MetaMapDisplayTestAccess::SetDifficulty(*map, 0);
    MetaMapDisplayTestAccess::SetView(*map, GUIScreen_MetaMap::WorldView);
    map->SelectAdventure(HString("Adventure1"));
    map->DrawWorldMap();
    map->DrawPathToSelection();
    ASSERT_TRUE(RunFramesUntil(60, [&] { return Shown(*map, "paths_normal.path_1.shown") == "visible"; }));

    EXPECT_EQ(Text(*map, "title"), "World Map");
    EXPECT_EQ(Shown(*map, "Adventure01.shown"), "newselected");
    EXPECT_EQ(Text(*map, "Adventure01.star_count.star_label"),
              "0 / " + std::to_string(5 * adventure->missions.GetSize()));
    EXPECT_EQ(Text(*map, "paths_normal.path_1.label.adventure_name"), adventure->displayName.CStr());
    EXPECT_EQ(Text(*map, "legend.gamertag"), "Driver");

    MetaMapDisplayTestAccess::SetView(*map, GUIScreen_MetaMap::MissionView);
    map->ShowAdventureIcons(false);
    map->ShowMissionView(true);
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
