#pragma once

#include "core/events/GameEventManager.h"
#include "engine/input/InputDevice.h"
#include "game/progress/AdventureList.h"
#include "game/progress/MissionKey.h"
#include "game/progress/PlayerProfile.h"
#include "game/ui/GUIMetaMapWorld.h"
#include "game/ui/GUIScreen_MetaMap.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIEvents.h"
#include "tests/game/progress/AdventureTestSupport.h"
#include "tests/game/ui/DialogTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Test {

// The levels every test adventure plays, one per mission node.
constexpr std::uint32_t MetaMapLevelCount = 5;

// One adventure file's text: missions over "MapLevel1" ... in order, at the difficulty ("normal", "hard",
// "insane"), each needing the minimum player level; a disabled adventure carries the flag on its first row.
inline std::string MetaMapAdventureText(std::uint32_t missions, const char* difficulty = "normal",
                                        std::uint32_t minimumLevel = 0, bool disabled = false)
{
    std::string text = "Level,Level_Order,Difficulty_Level,Minimum_Player_Level,Disabled\n";
    for (std::uint32_t mission = 1; mission <= missions && mission <= MetaMapLevelCount; ++mission) {
        text += "MapLevel" + std::to_string(mission) + "," + std::to_string(mission) + "," + difficulty + "," +
                std::to_string(minimumLevel) + "," + (disabled && mission == 1 ? "1" : "") + "\n";
    }
    return text;
}

inline MissionKey MetaMapKey(const char* adventure, std::uint16_t missionIndex)
{
    return MissionKey(HString(adventure), missionIndex);
}

// Everything the world map reads of the game, set by the test, and every request it makes, written down in
// order ("mark 0 on", "terminal off", "mission Adventure2 1", "save 0", "leaderboard 0 7 0").
// The adventure list is the one list of the test (AdventureList::GetInstance), so profiles answer against it.
class FakeMetaMapWorld final : public MetaMapWorld {
public:
    static constexpr std::int32_t Users = 4;

    FakeMetaMapWorld()
    {
        players[0] = true;
        for (std::int32_t user = 0; user < Users; ++user)
            ResetProfile(user);
        for (std::int32_t user = 0; user < Users; ++user)
            names[user] = "Player" + std::to_string(user);
    }

    // Adventures by (name, file text), as the folder "Adventures" would list them.
    bool SetAdventures(const std::vector<std::pair<std::string, std::string>>& adventures)
    {
        LevelNameFiles levels;
        for (std::uint32_t level = 1; level <= MetaMapLevelCount; ++level)
            levels.emplace_back("MapLevel" + std::to_string(level), "");
        list.Clear();
        return ReadAdventureTexts(list, levels, adventures);
    }

    // The profile finished the adventure's missions up to the count, with the stars in each.
    static void Complete(PlayerProfile& profile, const char* adventure, std::uint16_t missions,
                         std::uint32_t stars = 0)
    {
        for (std::uint16_t index = 0; index < missions; ++index) {
            profile.MarkMissionCompleted(MetaMapKey(adventure, index));
            if (stars)
                profile.MergeMissionStars(MetaMapKey(adventure, index), stars);
        }
    }

    const AdventureList* GetAdventureList() const override { return withList ? &list : nullptr; }
    PlayerProfile* FindPlayerProfile(std::int32_t user) const override
    {
        return user >= 0 && user < Users && players[user] ? profiles[user].get() : nullptr;
    }
    bool GetPlayerLegend(std::int32_t user, String& name, std::uint32_t& level,
                         std::int32_t& sessionIndex) const override
    {
        if (!FindPlayerProfile(user))
            return false;
        name = String(names[user].c_str());
        level = levels[user];
        sessionIndex = user;
        return true;
    }
    String GetPlayerColorLabel(std::int32_t sessionIndex) const override
    {
        static const char* const labels[] = {"blue", "red", "green", "yellow"};
        return String(sessionIndex >= 1 && sessionIndex <= 3 ? labels[sessionIndex] : labels[0]);
    }
    void CollectProfiles(AdventureList::ProfileList& collected) const override
    {
        collected.Clear();
        for (std::int32_t user = 0; user < Users; ++user) {
            if (players[user])
                collected.PushBack(profiles[user].get());
        }
        for (const PlayerProfile* const remote : remoteProfiles)
            collected.PushBack(remote);
    }
    bool AreAllPlayersLocal() const override { return allLocal; }
    MissionKey GetSessionMission() const override { return sessionMission; }
    std::uint32_t GetNumLocalPlayers() const override { return localPlayers; }
    std::uint32_t GetPlayerCount() const override { return playerCount; }

    void SetDriverMark(std::int32_t user, bool driving) override
    {
        Record("mark " + std::to_string(user) + (driving ? " on" : " off"));
        if (user >= 0 && user < Users)
            marks[user] = driving;
    }
    void SetLevelSelectInteraction(bool enabled) override
    {
        Record(enabled ? "terminal on" : "terminal off");
        terminalEnabled = enabled;
    }
    void RequestMission(const MissionKey& key) override
    {
        Record("mission " + std::string(key.GetName().CStr()) + " " + std::to_string(key.GetMissionIndex()));
    }
    bool IsSaveSlotReady(std::int32_t user) const override { return user >= 0 && user < Users && slotReady[user]; }
    void SaveProfile(std::int32_t user) override { Record("save " + std::to_string(user)); }
    bool GetLeaderboardIdForMission(const MissionKey& key, std::uint32_t players, std::uint32_t difficulty,
                                    std::int32_t& leaderboardId) const override
    {
        lookups.push_back(std::string(key.GetName().CStr()) + " " + std::to_string(key.GetMissionIndex()) + " " +
                          std::to_string(players) + " " + std::to_string(difficulty));
        if (leaderboard < 0)
            return false;
        leaderboardId = leaderboard;
        return true;
    }
    void ShowLeaderboard(std::int32_t user, std::int32_t leaderboardId, std::int32_t filter) override
    {
        Record("leaderboard " + std::to_string(user) + " " + std::to_string(leaderboardId) + " " +
               std::to_string(filter));
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    AdventureList list;
    bool withList = true;
    PlayerProfile& Profile(std::int32_t user) const { return *profiles[user]; }
    // A fresh profile in the user's place.
    void ResetProfile(std::int32_t user) { profiles[user] = std::make_unique<PlayerProfile>(); }

    std::unique_ptr<PlayerProfile> profiles[Users];
    bool players[Users] = {};
    std::string names[Users];
    std::uint32_t levels[Users] = {1, 1, 1, 1};
    std::vector<const PlayerProfile*> remoteProfiles;
    bool allLocal = true;
    MissionKey sessionMission;
    std::uint32_t localPlayers = 1;
    std::uint32_t playerCount = 1;
    bool slotReady[Users] = {true, true, true, true};
    // -1: no leaderboard for any mission.
    std::int32_t leaderboard = -1;
    bool marks[Users] = {};
    bool terminalEnabled = true;
    std::vector<std::string> calls;
    mutable std::vector<std::string> lookups;

private:
    void Record(const std::string& call) { calls.push_back(call); }
};

// The fake world for every map constructed while it lives.
class MetaMapWorldScope {
public:
    explicit MetaMapWorldScope(MetaMapWorld& world) { GUIScreen_MetaMap::SetWorldForTests(&world); }
    ~MetaMapWorldScope() { GUIScreen_MetaMap::SetWorldForTests(nullptr); }
    MetaMapWorldScope(const MetaMapWorldScope&) = delete;
    MetaMapWorldScope& operator=(const MetaMapWorldScope&) = delete;
};

class MetaMapTestDevice final : public InputDevice {
public:
    explicit MetaMapTestDevice(std::uint32_t id) : InputDevice(XInputPadDeviceType), m_id(id) {}
    void Poll(bool) override {}
    std::uint32_t GetDeviceId() const override { return m_id; }

private:
    std::uint32_t m_id;
};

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
