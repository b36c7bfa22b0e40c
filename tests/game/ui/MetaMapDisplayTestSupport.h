#pragma once

#include "game/progress/AdventureList.h"
#include "game/progress/PlayerProfile.h"
#include "game/ui/GUIScreen_MetaMap.h"
#include "tests/game/ui/DialogTestSupport.h"
#include "tests/game/ui/MetaMapDisplayTestAccess.h"
#include "tests/game/ui/MetaMapFakeWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace Kestrum {

namespace Test {

// The world map over the built UI package and a fake world: the screen pushed for local user 0, its first
// frame run. Adventures come from the test (FakeMetaMapWorld::SetAdventures) before Open.
class MetaMapDisplayFixture : public DialogFixture {
protected:
    // Localised names that show where the map writes them: adventure 9's display name, the missions of
    // adventure 1, and a dream sequence as adventure 8's first mission.
    void SetUp() override
    {
        Start("Adventure9=Foundry Falls\n"
              "Adventure1_mission1=Crate Yard\nAdventure1_mission2=Scrap Heap\nAdventure1_mission3=Oil Fields\n"
              "Adventure1_mission4=Gear Works\nAdventure1_mission5=Smelter\n"
              "Adventure8_mission1=Dream Sequence\n"
              "tutorial_metamap_missions_header=The missions\n");
    }

    // The paths: normal 1-4 (3 needs level 12, 4 is disabled), hard 7-9 (8 opens with a dream sequence); 18
    // missions with stars, 90 stars.
    void SetAdventures()
    {
        ASSERT_TRUE(m_world.SetAdventures({{"Adventure1", MetaMapAdventureText(5)},
                                           {"Adventure2", MetaMapAdventureText(3)},
                                           {"Adventure3", MetaMapAdventureText(2, "normal", 12)},
                                           {"Adventure4", MetaMapAdventureText(1, "normal", 0, true)},
                                           {"Adventure7", MetaMapAdventureText(3, "hard")},
                                           {"Adventure8", MetaMapAdventureText(3, "hard")},
                                           {"Adventure9", MetaMapAdventureText(3, "hard")}}));
    }

    // The map for local user 0 without the tutorial's pop-up, its first frame run, then the difficulty's adventures
    // collected.
    void Open(std::int32_t difficulty = 0)
    {
        Driver().SetShowTutorialInMetaMap(false);
        m_scope = std::make_unique<MetaMapWorldScope>(m_world);
        m_map = dynamic_cast<GUIScreen_MetaMap*>(m_gui->PushScreen(String(GUIScreen_MetaMap::ScreenName)));
        ASSERT_NE(m_map, nullptr);
        m_map->SetControllingDevice(0);
        m_map->SetDriver(0);
        Frame();
        ASSERT_EQ(FindMetaMapScreen(*m_gui), m_map);
        ASSERT_NE(m_map->GetMovie(), nullptr);
        MetaMapDisplayTestAccess::SetDifficulty(*m_map, difficulty);
        MetaMapDisplayTestAccess::SetView(*m_map, GUIScreen_MetaMap::WorldView);
    }

    PlayerProfile& Driver() { return m_world.Profile(0); }

    void TearDown() override
    {
        DialogFixture::TearDown();
        m_scope.reset();
    }

    FlashValue Get(const std::string& path) const { return m_map->GetFlash().GetVariable(String(path.c_str())); }
    bool Visible(const std::string& path) const
    {
        const FlashValue value = Get(path + "._visible");
        return value.IsBool() && value.GetBool();
    }
    double Number(const std::string& path) const
    {
        const FlashValue value = Get(path);
        return value.IsNumber() ? value.GetNumber() : -1.0;
    }
    std::string Text(const std::string& path) const { return DialogFixture::Text(*m_map, path.c_str()); }
    // The label a state clip was last sent to: each labelled frame of the movie notes it in "shown".
    std::string Shown(const std::string& path) const
    {
        const FlashValue value = Get(path + ".shown");
        return value.IsString() ? value.GetString() : std::string("(none)");
    }
    using DialogFixture::Text;

    static std::string Clip(std::int32_t number)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "Adventure%02d", number);
        return name;
    }

    FakeMetaMapWorld m_world;
    std::unique_ptr<MetaMapWorldScope> m_scope;
    GUIScreen_MetaMap* m_map = nullptr;
};

} // namespace Test
} // namespace Kestrum
