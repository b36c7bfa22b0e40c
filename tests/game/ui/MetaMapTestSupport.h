#pragma once

#include "core/events/GameEventManager.h"
#include "engine/input/InputDevice.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIEvents.h"
#include "game/ui/GUIScreen_MetaMap.h"
#include "tests/engine/input/TestPadDevice.h"
#include "tests/game/ui/DialogTestSupport.h"
#include "tests/game/ui/MetaMapFakeWorld.h"

#include <cstdint>
#include <string>

namespace Kestrum::Test {

// The movie the fixture's maps load: script values to hand the map's events as the selection manager would.
constexpr const char* MetaMapTestMovie = R"(kmovie 1
stage 1280 720
rate 30
script
_root.args = {node2: {name: "node2"}, node3: {name: "node3"}, node4: {name: "node4"}, node5: {name: "node5"}};
_root.args.adventure1 = {name: "Adventure01"};
_root.args.adventure2 = {name: "Adventure02"};
_root.args.adventure3 = {name: "Adventure03"};
_root.args.unnamed = {target: 1};
_root.args.numbered = {name: 4};
_root.args.left = {dir: 37};
_root.args.up = {dir: 38};
_root.args.right = {dir: 39};
_root.args.down = {dir: 40};
_root.args.downFraction = {dir: 40.7};
_root.args.other = {dir: 12};
_root.args.text = {dir: "40"};
_root.args.notANumber = {dir: 0 / 0};
// Components and the selection manager as far as the map listens to them: fire(type, event) calls each listener
// of the type with the event.
function source() {
    var s = {listeners: []};
    s.addEventListener = function (type, registry, name) {
        s.listeners.push({type: type, registry: registry, name: name});
    };
    s.fire = function (type, event) {
        for (var i = 0; i < s.listeners.length; i++) {
            var l = s.listeners[i];
            if (l.type === type) { l.registry[l.name](event); }
        }
    };
    return s;
}
_root.goSelectionManager = source();
_root.oScreen = source();
_root.$helpbar_back = source();
_root.$difficulty_normal = source();
_root.$difficulty_hard = source();
_root.$difficulty_insane = source();
_root.viewleaderboard = {$metamap_view_leaderboard: source()};
endscript
)";

// The map over the GUI manager with the menus' events and a movie of event values, the fake world in place of
// the game, and these adventures (the driver, user 0, has a player with a fresh profile):
//   normal: Adventure1 (5 missions), Adventure2 (3, needs level 10), Adventure3 (5, its third a dream sequence),
//           Adventure4 (5), Adventure5 (1, disabled), Adventure6 (5); hard: Adventure7 (2), Adventure8 to
//           Adventure10 (1 each); insane: Adventure13 (1); and the "Tutorial", which the map never shows.
class MetaMapFixture : public DialogFixture {
protected:
    void SetUp() override
    {
        WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "UI" / "MetaMapTest.gfx", MetaMapTestMovie);
        Start("Adventure3_mission3=Dream Sequence\n", false);
        if (!m_packagedMovie)
            m_gui->RegisterScreen(String(GUIScreen_MetaMap::ScreenName), &CreateMap);
        RegisterGUIScreensAndEvents(String("Splasher"));
        ASSERT_TRUE(world.SetAdventures({{"Adventure1", MetaMapAdventureText(5)},
                                         {"Adventure2", MetaMapAdventureText(3, "normal", 10)},
                                         {"Adventure3", MetaMapAdventureText(5)},
                                         {"Adventure4", MetaMapAdventureText(5)},
                                         {"Adventure5", MetaMapAdventureText(1, "normal", 0, true)},
                                         {"Adventure6", MetaMapAdventureText(5)},
                                         {"Adventure7", MetaMapAdventureText(2, "hard")},
                                         {"Adventure8", MetaMapAdventureText(1, "hard")},
                                         {"Adventure9", MetaMapAdventureText(1, "hard")},
                                         {"Adventure10", MetaMapAdventureText(1, "hard")},
                                         {"Adventure13", MetaMapAdventureText(1, "insane")},
                                         {"Tutorial", MetaMapAdventureText(1)}}));
    }
    void TearDown() override
    {
        UnregisterGUIEvents();
        DialogFixture::TearDown();
    }

    static GUIScreenBase* CreateMap()
    {
        GUIScreen_MetaMap* const map = new (MemoryBudgets::UI) GUIScreen_MetaMap();
        map->SetMovieClassName(String("MetaMapTest"));
        return map;
    }

    GUIScreen_MetaMap* Map() const { return FindMetaMapScreen(*m_gui); }
    // Opens the map for the user and runs its first frame.
    GUIScreen_MetaMap* Open(std::int32_t user = 0)
    {
        EXPECT_TRUE(ShowMetaMapScreen(user));
        Frame();
        return Map();
    }

    static void Raise(const char* name, InputDevice* device)
    {
        const std::int32_t id = FindGUIEvent(name);
        ASSERT_GE(id, 0) << name;
        GameEventManager::GetInstance()->TriggerEvent(id, device);
    }
    // A Flash-call event with the movie's value "_root.args.<argument>" (none for an empty name).
    void Raise(const char* name, const char* argument)
    {
        const std::int32_t id = FindGUIEvent(name);
        ASSERT_GE(id, 0) << name;
        GUIScreen_MetaMap* const map = Map();
        ASSERT_NE(map, nullptr);
        FlashValue value;
        if (argument && *argument) {
            value = map->GetFlash().GetVariable(String((std::string("_root.args.") + argument).c_str()));
            ASSERT_FALSE(value.IsUndefined()) << argument;
        }
        GameEventManager::GetInstance()->TriggerEvent(id, argument && *argument ? 1u : 0u,
                                                      static_cast<const FlashValue*>(&value));
    }

    FakeMetaMapWorld world;
    MetaMapWorldScope worldScope{world};
    // The map shows the UI package's "MetaMap" movie instead of the test movie.
    bool m_packagedMovie = false;
};

} // namespace Kestrum::Test
