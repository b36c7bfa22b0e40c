/*
 * Checks which adventure, mission node and difficulty the map has selected after it opens and
 * after sequences of input. A test prepares the fixture's fake world and profile 0, opens the map,
 * feeds it steps and compares a one-line text of the selection. The cases of a table share that
 * world, so each one resets what it depends on. Each must also close its map, because a new one is
 * refused while another exists.
 */
#include "game/ui/GUIScreen_MetaMap.h"
#include "tests/game/ui/MetaMapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Turns input and state into short strings, so that a navigation case is one table row: Step plays
// the row's input and Selection gives the text to compare.
class MetaMapNavigationTest : public MetaMapFixture {
protected:
    // One step of the driver on the open map, then a frame:
    // "next", "prev", "back", "select" (the driver's confirm key), "click:<arg>", "over:<arg>", "stick:<arg>",
    // "difficulty:<0-3>" (3: the key for the next path).
    void Step(const std::string& step)
    {
        // Back and select are obeyed only from the driver's own device, so the pad's number must
        // be that of the player the map was opened for.
        TestPadDevice driver(0);
        const std::string::size_type colon = step.find(':');
        const std::string verb = step.substr(0, colon);
        // Without a colon the whole step is the verb. The check is needed because npos + 1 wraps
        // to 0, which would make the argument a copy of the step: "over:node2" gives "node2",
        // "next" gives an empty string.
        const std::string argument = colon == std::string::npos ? std::string() : step.substr(colon + 1);
        GUIScreen_MetaMap* const map = Map();
        // A fatal failure in a helper leaves only the helper; the calling test goes on with its
        // next line.
        ASSERT_NE(map, nullptr) << step;
        if (verb == "next")
            map->RequestSelectNext();
        else if (verb == "prev")
            map->RequestSelectPrevious();
        else if (verb == "back")
            Raise("GUI.MetaMap.Back", &driver);
        else if (verb == "select")
            Raise("GUI.MetaMap.Select", &driver);
        else if (verb == "click")
            Raise("GUI.MetaMap.MouseSelect", argument.c_str());
        else if (verb == "over")
            Raise("GUI.MetaMap.MouseOver", argument.c_str());
        else if (verb == "stick")
            Raise("GUI.MetaMap.AnalogStickNavigation", argument.c_str());
        else if (verb == "difficulty") {
            // The order is the difficulty number, since the argument is used as the index: 0
            // normal, 1 hard, 2 insane.
            static const char* const events[] = {"GUI.MetaMap.ChangeDifficultyNormal",
                                                 "GUI.MetaMap.ChangeDifficultyHard",
                                                 "GUI.MetaMap.ChangeDifficultyInsane"};
            // 3 must be caught before the lookup, as it would index past the three events.
            if (argument == "3")
                Raise("GUI.MetaMap.ChangeDifficulty", &driver);
            else
                Raise(events[std::stoi(argument)], "");
        } else
            FAIL() << "unknown step " << step;
        // Some input is finished only by the next frame. After a step that closes the map, this
        // frame removes it, so a further Step fails on the null check and Selection returns
        // "closed".
        Frame();
    }

    // "world Adventure1 0" or "mission Adventure3 node 2 0" (view, adventure, node in the mission view, difficulty).
    std::string Selection() const
    {
        const GUIScreen_MetaMap* const map = Map();
        if (!map)
            return "closed";
        std::ostringstream text;
        text << (map->GetView() == GUIScreen_MetaMap::MissionView ? "mission " : "world ")
             << map->GetSelectedAdventure().CStr();
        // Nodes count from 1 while mission indices count from 0, so the mission with index 1 reads
        // "node 2".
        if (map->GetView() == GUIScreen_MetaMap::MissionView)
            text << " node " << map->GetSelectedMissionNode();
        text << " " << map->GetDifficulty();
        return text.str();
    }
};

// Where the map opens for the driver's last mission (or the session's while someone plays elsewhere).
TEST_F(MetaMapNavigationTest, TheFirstFrameOpensOnTheLastMissionOrWhatFollowsIt)
{
    struct Case {
        const char* name;
        const char* adventure; // the last mission's adventure; null for none
        std::uint16_t index;
        bool local;          // every player is on this machine (else it is the session's mission)
        std::uint32_t level; // a remote player's level (0: no remote player)
        const char* opened;
    };
    // Each difficulty's path starts six names after the last: Adventure1, Adventure7 and
    // Adventure13 open with 0, 1 and 2. A fifth mission leads on to the next adventure, but after
    // Adventure4 that is the disabled Adventure5, so the map stays on node 5.
    const Case cases[] = {
        {"no mission yet", nullptr, 0, true, 0, "world Adventure1 0"},
        {"a second mission", "Adventure1", 1, true, 0, "mission Adventure1 node 2 0"},
        {"a fifth mission: the next adventure", "Adventure1", 4, true, 0, "world Adventure2 0"},
        {"a fifth mission on the path's third", "Adventure3", 4, true, 0, "world Adventure4 0"},
        {"the next adventure disabled: the finished one", "Adventure4", 4, true, 0, "mission Adventure4 node 5 0"},
        {"the path's sixth: the next path's first", "Adventure6", 4, true, 0, "world Adventure7 1"},
        {"locked for every player: the first adventure", "Adventure2", 0, true, 0, "world Adventure1 0"},
        {"unlocked for a remote player", "Adventure2", 0, false, 10, "mission Adventure2 node 1 0"},
        {"a hard adventure", "Adventure7", 1, true, 0, "mission Adventure7 node 2 1"},
        {"an insane adventure", "Adventure13", 0, true, 0, "mission Adventure13 node 1 2"},
        {"an index beyond the adventure", "Adventure7", 3, true, 0, "mission Adventure7 node 1 1"},
        {"the tutorial is no map adventure", "Tutorial", 0, true, 0, "world Adventure1 0"},
    };
    for (const Case& test : cases) {
        world.ResetProfile(0);
        // The list holds addresses of profiles that live for one pass of the loop, so the last
        // pass's pointer must go before the next map opens.
        world.remoteProfiles.clear();
        world.allLocal = test.local;
        // Cleared so that a local case can't pass by reading the mission of an earlier session
        // case.
        world.sessionMission = MissionKey();
        PlayerProfile remote;
        if (test.level) {
            remote.SetCareerNumStars(test.level);
            world.remoteProfiles.push_back(&remote);
        }
        if (test.adventure) {
            const MissionKey key = MetaMapKey(test.adventure, test.index);
            if (test.local)
                world.Profile(0).SetLastLocalMission(key);
            else
                world.sessionMission = key;
            // The last argument is a count from the first mission, so the missions before the last
            // one are done and that one is not: index 4 completes indices 0 to 3. Index 0
            // completes none, which leaves the remote player's level as the only thing that can
            // unlock Adventure2.
            FakeMetaMapWorld::Complete(world.Profile(0), test.adventure, test.index);
        }
        ASSERT_NE(Open(), nullptr) << test.name;
        EXPECT_EQ(Selection(), test.opened) << test.name;
        EXPECT_TRUE(Map()->IsInitialised()) << test.name;
        Map()->Back();
        // Back on the mission view only returns to the world view, so such a map needs a second
        // Back to close. The screen itself stays until the frame below.
        if (Map()->GetView() == GUIScreen_MetaMap::WorldView)
            Map()->Back();
        Frame();
        // Fatal, because with this map still there the next case could not open its own.
        ASSERT_EQ(Map(), nullptr) << test.name;
    }
}

// The session's mission named as the movie names adventures opens the list's adventure of that number.
TEST_F(MetaMapNavigationTest, AdventureNamesMatchByNumber)
{
    world.allLocal = false;
    world.sessionMission = MetaMapKey("Adventure01", 1);
    GUIScreen_MetaMap* const map = Open();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Selection(), "mission Adventure1 node 2 0");
    EXPECT_EQ(map->GetSelectedMissionKey(), MetaMapKey("Adventure1", 1));
    // Checked first, since two null results would also compare equal in the next line.
    ASSERT_NE(map->FindCollectedAdventure(HString("Adventure01")), nullptr);
    EXPECT_EQ(map->FindCollectedAdventure(HString("Adventure01")), map->FindCollectedAdventure(HString("Adventure1")));
    EXPECT_EQ(map->FindCollectedAdventure(HString("Adventure19")), nullptr);
    EXPECT_EQ(map->FindCollectedAdventure(HString("Tutorial")), nullptr);
    std::vector<std::string> collected;
    for (const Adventure& adventure : map->GetCollectedAdventures())
        collected.emplace_back(adventure.name.CStr());
    // Adventure5 is listed although it is disabled: navigation passes over it, but it keeps its
    // place on the path.
    EXPECT_EQ(collected, (std::vector<std::string>{"Adventure1", "Adventure2", "Adventure3", "Adventure4",
                                                   "Adventure5", "Adventure6"}));
}

// Steps of the driver from where the map opened, and the selection after them.
TEST_F(MetaMapNavigationTest, StepsMoveTheSelectionWithinTheRules)
{
    struct Case {
        const char* name;
        const char* lastAdventure; // null: the map opens on the world view of the normal path
        std::vector<std::string> steps;
        const char* selected;
    };
    // Adventure3's missions 1 and 2 are done: nodes 1, 2 and 4 may hold the selection (3 is a dream sequence,
    // 5 is locked).
    const Case cases[] = {
        {"next adventure", nullptr, {"next"}, "world Adventure2 0"},
        {"previous wraps to the last", nullptr, {"prev"}, "world Adventure6 0"},
        {"disabled adventures are passed", nullptr, {"prev", "prev"}, "world Adventure4 0"},
        {"forward past the disabled one", nullptr, {"next", "next", "next", "next"}, "world Adventure6 0"},
        {"stick down and right: next", nullptr, {"stick:down", "stick:right"}, "world Adventure3 0"},
        {"stick up and left: previous", nullptr, {"stick:up", "stick:left"}, "world Adventure4 0"},
        {"stick values are truncated", nullptr, {"stick:downFraction"}, "world Adventure2 0"},
        {"other stick values are no direction", nullptr, {"stick:other", "stick:text", "stick:notANumber"},
         "world Adventure1 0"},
        {"pointer over an adventure clip", nullptr, {"over:adventure3"}, "world Adventure3 0"},
        {"pointer over no adventure", nullptr, {"over:unnamed", "over:numbered", "over:node2"}, "world Adventure1 0"},
        {"hard keeps the place on the path", nullptr, {"prev", "prev", "difficulty:1"}, "world Adventure10 1"},
        {"hard from a place the path lacks", nullptr, {"prev", "difficulty:1"}, "world Adventure7 1"},
        {"the next path in turn", nullptr, {"difficulty:3", "difficulty:3"}, "world Adventure13 2"},
        {"insane to normal", nullptr, {"difficulty:2", "difficulty:3"}, "world Adventure1 0"},
        {"the shown path again does nothing", nullptr, {"next", "difficulty:0"}, "world Adventure2 0"},
        {"enter an unlocked adventure", nullptr, {"select"}, "mission Adventure1 node 1 0"},
        {"a locked adventure is not entered", nullptr, {"next", "select"}, "world Adventure2 0"},
        {"a clicked locked adventure is selected, not entered", nullptr, {"click:adventure2"}, "world Adventure2 0"},
        {"back from the mission view keeps the adventure", "Adventure3", {"back"}, "world Adventure3 0"},
        {"next passes the dream sequence", "Adventure3", {"over:node2", "next"}, "mission Adventure3 node 4 0"},
        {"next wraps past the locked node", "Adventure3", {"over:node2", "next", "next"},
         "mission Adventure3 node 1 0"},
        {"previous wraps past the locked node", "Adventure3", {"over:node2", "prev", "prev"},
         "mission Adventure3 node 4 0"},
        {"pointer over a dream sequence or a locked node", "Adventure3", {"over:node2", "over:node3", "over:node5"},
         "mission Adventure3 node 2 0"},
        {"no path change in the mission view", "Adventure3", {"over:node2", "difficulty:1", "difficulty:3"},
         "mission Adventure3 node 2 0"},
    };
    for (const Case& test : cases) {
        world.ResetProfile(0);
        if (test.lastAdventure) {
            // Index 1 is the second mission. Most mission rows then begin with "over:node2", which
            // fixes the starting node wherever the map opened.
            world.Profile(0).SetLastLocalMission(MetaMapKey(test.lastAdventure, 1));
            FakeMetaMapWorld::Complete(world.Profile(0), test.lastAdventure, 2);
        }
        ASSERT_NE(Open(), nullptr) << test.name;
        // For example, "prev", "prev" goes from Adventure1 to Adventure6 and past the disabled
        // Adventure5 to Adventure4; "difficulty:1" then keeps the fourth place, which is
        // Adventure10 on the hard path. In Adventure3, "next" from node 2 passes node 3 to reach
        // 4, and again passes the locked 5 to wrap to 1.
        for (const std::string& step : test.steps)
            Step(step);
        EXPECT_EQ(Selection(), test.selected) << test.name;
        // Takes one or two Backs, depending on the view. A closing map is still returned by Map()
        // until the next frame, so without the IsClosing test the loop would not end.
        while (Map() && !Map()->IsClosing())
            Map()->Back();
        Frame();
        ASSERT_EQ(Map(), nullptr) << test.name;
    }
}

// A node whose mission the driver starred may hold the selection even when no player has it unlocked.
TEST_F(MetaMapNavigationTest, TheDriversStarsMakeALockedNodeSelectable)
{
    world.Profile(0).SetLastLocalMission(MetaMapKey("Adventure3", 1));
    FakeMetaMapWorld::Complete(world.Profile(0), "Adventure3", 2);
    // Index 4 is node 5. The missions between it and the two completed ones stay undone, so only
    // these stars can make it selectable.
    world.Profile(0).MergeMissionStars(MetaMapKey("Adventure3", 4), 2);
    GUIScreen_MetaMap* const map = Open();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsMissionNodeSelectable(5));
    EXPECT_FALSE(map->IsMissionNodeSelectable(3)) << "a dream sequence never holds the selection";
    EXPECT_TRUE(map->CanConfirmMissionNode(3)) << "but it may be confirmed";
    EXPECT_FALSE(map->IsMissionNodeSelectable(6));
    EXPECT_FALSE(map->IsMissionNodeSelectable(0));
    // The same step is refused in the table above, where the profile has no stars for this
    // mission.
    Step("over:node5");
    EXPECT_EQ(Selection(), "mission Adventure3 node 5 0");
    // Confirming closes the map and the step's frame removes it, so the map pointer must not be
    // used from here on.
    Step("select");
    const std::vector<std::string> calls = world.Take();
    // Searched rather than compared whole, because the list also holds the calls made since the
    // map opened. Node 5 is reported by its index, 4.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "mission Adventure3 4"), calls.end());
}

} // namespace
} // namespace Kestrum::Test
