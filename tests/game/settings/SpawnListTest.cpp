/*
 * Checks how weighted spawn tables and robot swap lists are built from CSV text and how names are
 * then drawn from them. A spawn list holds entries for each of three difficulties and is drawn
 * from either by a random number or by the budget a caller can spend. A swap list picks a row by
 * rating and then hands out its pairs in turn, with a cursor that can be saved, restored and
 * reset. The last test writes real files to a config folder and loads them in the needed order:
 * robots, then swap lists, then spawn lists, since the last use names from the first two.
 */
#include "core/math/GlobalRandom.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSpawnSwapList.h"
#include "game/settings/SpawnList.h"
#include "tests/core/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

const char* const SpawnListHeader =
    "robot,weight_normaldifficulty,cost_normaldifficulty,weight_harddifficulty,cost_harddifficulty,"
    "weight_insanedifficulty,cost_insanedifficulty\n";

// Fills a table passed in by the caller because a fatal ASSERT needs a function that returns
// nothing. A failure ends only this helper, not the test that called it.
void ParseSpawnTable(CSVTable& table, const std::string& text)
{
    CSVFile reader;
    ASSERT_TRUE(reader.ParseText(table, text.c_str(), static_cast<std::uint32_t>(text.size()), 1, 0, String("test")));
}

// These names decide which rows a list reads, and their order settles ties between equal weights.
SpawnList::NameList SpawnNames(std::initializer_list<const char*> names)
{
    SpawnList::NameList out;
    for (const char* name : names)
        out.PushBack(String(name));
    return out;
}

std::vector<std::string> EntryNames(const SpawnList::EntryList& entries)
{
    std::vector<std::string> names;
    for (const SpawnListEntry& entry : entries)
        names.emplace_back(entry.robotName.CStr());
    return names;
}

} // namespace

// Weights become shares of their difficulty's total in ascending order; a number in [0, 1) walks them. A
// difficulty without rows takes the one before it; only the kinds asked for are read.
TEST(SpawnListTest, WeightsBecomeSharesAndRandomNumbersWalkThem)
{
    CSVTable table;
    // The names asked for weigh 2 + 1 + 1 = 4, giving shares of 0.5, 0.25 and 0.25. Were the
    // unknown row counted, the total would be 104. Only the normal columns exist, so the other two
    // difficulties take the same entries.
    ParseSpawnTable(table, "robot,weight_normaldifficulty,cost_normaldifficulty\n"
                           "b,2,5\na,1,3\nc,1,2\nunknown,100,1\n");
    SpawnList list;
    list.Load(String("sample"), table, SpawnNames({"a", "b", "c"}));
    EXPECT_EQ(list.GetName(), String("sample"));
    for (std::int32_t d = 0; d < 3; ++d) {
        const SpawnList::EntryList& entries = list.GetEntries(d);
        ASSERT_EQ(entries.GetSize(), 3u) << d;
        EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"a", "c", "b"})) << "ties keep the names' order";
        EXPECT_FLOAT_EQ(entries[0].weight, 0.25f);
        EXPECT_FLOAT_EQ(entries[1].weight, 0.25f);
        EXPECT_FLOAT_EQ(entries[2].weight, 0.5f);
    }
    EXPECT_EQ(list.GetMinimumCost(), 2u);
    // The shares add up to limits of 0.25, 0.5 and 1. A number below a limit takes that entry, and
    // one exactly on it takes the next, so 0.5 gives b.
    const struct {
        float random;
        const char* robot;
        std::uint32_t cost;
    } draws[] = {{0.0f, "a", 3}, {0.2499f, "a", 3}, {0.3f, "c", 2}, {0.5f, "b", 5}, {0.99997f, "b", 5}};
    for (const auto& d : draws) {
        String robot;
        std::uint32_t cost = 0;
        ASSERT_TRUE(list.DrawWithRandom(d.random, 0, robot, cost)) << d.random;
        EXPECT_EQ(robot, String(d.robot)) << d.random;
        EXPECT_EQ(cost, d.cost) << d.random;
    }
    // The global generator's draws come from the same walk.
    GlobalRandom::Seed(7);
    const float random = GlobalRandom::UniformRandomFloat32();
    // The same seed again makes DrawRandom meet the number just read. Comparing with difficulty 0
    // is enough, as all three difficulties hold the same entries here.
    GlobalRandom::Seed(7);
    String drawn;
    String expected;
    std::uint32_t cost = 0;
    ASSERT_TRUE(list.DrawRandom(drawn, cost));
    ASSERT_TRUE(list.DrawWithRandom(random, 0, expected, cost));
    EXPECT_EQ(drawn, expected);
}

// Rows with a weight or cost out of range are left out at that difficulty; a list without a usable row, or whose
// weights are all 0, draws nothing.
TEST(SpawnListTest, RowsOutOfRangeAreLeftOutAndEmptyOrWeightlessListsDrawNothing)
{
    // A cost may run from 1 to 2^30. The value just past it is 2^30 + 128, the next number a float
    // can hold, so the limit is tested as tightly as float allows. A weight of 0 is valid and its
    // row is kept, while a cell that is missing or not a number drops the row.
    const struct {
        const char* what;
        const char* row;
        bool kept;
    } rows[] = {
        {"cost 1", "x,1,1", true},
        {"cost 2^30", "x,1,1073741824", true},
        {"cost 0", "x,1,0", false},
        {"cost past 2^30", "x,1,1073741952", false},
        {"cost far past 2^32", "x,1,99999999999", false},
        {"negative cost", "x,1,-3", false},
        {"weight 0", "x,0,1", true},
        {"negative weight", "x,-1,1", false},
        {"weight too large", "x,1e38,1", false},
        {"text weight", "x,heavy,1", false},
        {"no cost cell", "x,1", false},
    };
    for (const auto& r : rows) {
        CSVTable table;
        ParseSpawnTable(table, std::string("robot,weight_normaldifficulty,cost_normaldifficulty\n") + r.row + "\n");
        SpawnList list;
        list.Load(String("l"), table, SpawnNames({"x"}));
        EXPECT_EQ(list.GetEntries(0).GetSize(), r.kept ? 1u : 0u) << r.what;
        EXPECT_EQ(list.GetEntries(2).GetSize(), r.kept ? 1u : 0u) << r.what << ": insane copies normal";
    }

    CSVTable weightless;
    ParseSpawnTable(weightless, std::string(SpawnListHeader) + "a,0,1,0,1,0,1\nb,0,2,0,2,0,2\n");
    SpawnList list;
    list.Load(String("weightless"), weightless, SpawnNames({"a", "b"}));
    // Rows without weight still count as entries. It is the draw that fails, because a total of 0
    // leaves no shares to walk.
    ASSERT_EQ(list.GetEntries(0).GetSize(), 2u);
    // Recognisable values, checked at the end, to show that a failed draw writes neither the name
    // nor the cost.
    String robot("unchanged");
    std::uint32_t cost = 7;
    for (const float random : {0.0f, 0.5f, 0.99f})
        EXPECT_FALSE(list.DrawWithRandom(random, 0, robot, cost)) << "weights summing to 0 draw nothing";
    EXPECT_FALSE(list.CanDrawWithin(0, 100));
    SpawnList empty;
    empty.Load(String("empty"), weightless, SpawnNames({}));
    // NoCost marks a list without a single entry, so it can't be mistaken for a real price.
    EXPECT_EQ(empty.GetMinimumCost(), SpawnList::NoCost);
    EXPECT_FALSE(empty.DrawWithRandom(0.5f, 1, robot, cost));
    EXPECT_FALSE(empty.DrawAffordableAt(1, 1000, robot, cost));
    EXPECT_EQ(robot, String("unchanged"));
    EXPECT_EQ(cost, 7u);
}

// The most likely kind the budget covers; nothing when the budget is below the cheapest cost of any difficulty,
// even where the difficulty's own cheapest entry costs more.
TEST(SpawnListTest, AffordableDrawsTakeTheMostLikelyKindTheBudgetCovers)
{
    CSVTable table;
    // The costs differ by difficulty: 5, 3, 2 on normal, 9, 8, 7 on hard and 9, 8, 1 on insane.
    // The cheapest of them all is therefore insane's 1, although nothing on normal can be had for
    // that.
    ParseSpawnTable(table, std::string(SpawnListHeader) + "big,0.6,5,1,9,1,9\nmid,0.3,3,1,8,1,8\nsmall,0.1,2,1,7,1,1\n");
    SpawnList list;
    list.Load(String("l"), table, SpawnNames({"big", "mid", "small"}));
    EXPECT_EQ(list.GetMinimumCost(), 1u);
    // On normal a budget of 4 rules out big and takes mid, the likelier of the two left. On hard 6
    // is above the list's minimum of 1 but buys nothing. Difficulties outside the range are held
    // to its ends: 5 acts as insane and -1 as normal.
    const struct {
        std::int32_t difficulty;
        std::uint32_t budget;
        bool drawn;
        const char* robot;
    } cases[] = {
        {0, 4, true, "mid"},  {0, 5, true, "big"},    {0, 2, true, "small"}, {0, 1, false, ""},
        {0, 0, false, ""},    {1, 7, true, "small"},  {1, 6, false, ""},     {2, 1, true, "small"},
        {5, 1, true, "small"}, {-1, 4, true, "mid"},
    };
    for (const auto& c : cases) {
        String robot;
        std::uint32_t cost = 0;
        EXPECT_EQ(list.DrawAffordableAt(c.difficulty, c.budget, robot, cost), c.drawn)
            << c.difficulty << " with " << c.budget;
        if (c.drawn) {
            EXPECT_EQ(robot, String(c.robot)) << c.difficulty << " with " << c.budget;
        }
        // The query must agree with the draw for the same difficulty and budget.
        EXPECT_EQ(list.CanDrawWithin(c.difficulty, c.budget), c.drawn) << c.difficulty << " with " << c.budget;
    }
    // Below the cheapest of every difficulty: normal's cheapest costs 2, insane's 1.
    CSVTable dear;
    ParseSpawnTable(dear, std::string(SpawnListHeader) + "a,1,4,1,4,1,3\n");
    SpawnList expensive;
    expensive.Load(String("dear"), dear, SpawnNames({"a"}));
    String robot;
    std::uint32_t cost = 0;
    // The budget of 3 matches the list's minimum, which comes from insane. On normal the only
    // entry costs 4, so reaching the minimum isn't enough.
    EXPECT_FALSE(expensive.DrawAffordableAt(0, 3, robot, cost));
    EXPECT_TRUE(expensive.DrawAffordableAt(2, 3, robot, cost));
}

namespace {

RobotSpawnSwapList MakeSwapList(const std::string& text)
{
    CSVTable table;
    CSVFile reader;
    EXPECT_TRUE(reader.ParseText(table, text.c_str(), static_cast<std::uint32_t>(text.size()), 1, 0, String("swap")));
    // The table ends with this function, so the list must have taken what it needs from it while
    // being built.
    return RobotSpawnSwapList(String("testbot"), table);
}

// Draws several times and joins the names with spaces, adding the count only when it isn't 1, as
// in "A Bx2". Each draw moves the list's cursor on.
std::string NextSwaps(RobotSpawnSwapList& list, std::int32_t level, int draws)
{
    std::string out;
    for (int i = 0; i < draws; ++i) {
        std::int32_t count = 0;
        const RobotSwapPair pair = list.GetNextSwap(level, count);
        out += std::string(out.empty() ? "" : " ") + pair.robotName.CStr() + (count == 1 ? "" : "x" + std::to_string(count));
    }
    return out;
}

} // namespace

// Rows pair names with counts until the first empty name; counts round half up to at least 1; the row for a
// rating is the first not below it, the last past them all.
TEST(RobotSpawnSwapListTest, RowsCountsAndTheRowForARating)
{
    // In the first row the empty second name ends the reading, so C with its 9 is never seen.
    RobotSpawnSwapList list = MakeSwapList("level,Robot_1,SpawnCount_1,Robot_2,SpawnCount_2,Robot_3,SpawnCount_3\n"
                                           "2,A,0.4,,,C,9\n"
                                           "5,B,2.5,C,-4,D,junk\n"
                                           "101,Z,1\n");
    ASSERT_EQ(list.GetRows().GetSize(), 2u) << "rating 101 is past the rows read";
    EXPECT_EQ(list.GetRows()[0].level, 2);
    ASSERT_EQ(list.GetRows()[0].pairs.GetSize(), 1u) << "cells 1 and 3 but none at 2: one pair";
    EXPECT_EQ(list.GetRows()[0].pairs[0].count, 1) << "0.4 rounds to 0, held to 1";
    ASSERT_EQ(list.GetRows()[1].pairs.GetSize(), 3u);
    EXPECT_EQ(list.GetRows()[1].pairs[0].count, 3) << "2.5 rounds up";
    EXPECT_EQ(list.GetRows()[1].pairs[1].count, 1) << "a negative count is 1";
    EXPECT_EQ(list.GetRows()[1].pairs[2].count, 1) << "a text count is 1";
    // Ratings up to 2 take row 0. A rating of 3 takes the row for 5, the first that isn't below
    // it, and 9 or 100 stay on that last row.
    const struct {
        std::int32_t level;
        std::int32_t row;
    } levels[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {5, 1}, {9, 1}, {100, 1}};
    for (const auto& l : levels)
        EXPECT_EQ(list.FindRowIndex(l.level), l.row) << l.level;
    RobotSpawnSwapList::NameList names;
    names.PushBack(String("C"));
    // Rating 4 uses the row with B, C and D. C is already in the list and isn't added again, so
    // only B and D follow it.
    list.CollectRobotNames(4, names);
    ASSERT_EQ(names.GetSize(), 3u);
    EXPECT_EQ(names[1], String("B"));
    EXPECT_EQ(names[2], String("D"));

    // The only row has no name and is dropped, leaving a list without rows. Draws then give a
    // placeholder name with a count of 1, and collecting names adds nothing.
    RobotSpawnSwapList none = MakeSwapList("level,Robot_1\n1,\n");
    EXPECT_EQ(none.FindRowIndex(50), -1);
    std::int32_t count = 0;
    EXPECT_EQ(none.GetNextSwap(50, count).robotName, String("<Missing robot swap entry>"));
    EXPECT_EQ(count, 1);
    none.CollectRobotNames(50, names);
    EXPECT_EQ(names.GetSize(), 3u);
}

// The row is chosen at the first draw after a reset; the cursor walks it round-robin, a save and a restore repeat
// what followed the save, and a peek tells the next draw without taking it.
TEST(RobotSpawnSwapListTest, RoundRobinAcrossSaveRestoreResetAndPeek)
{
    RobotSpawnSwapList list = MakeSwapList("level,Robot_1,Robot_2,SpawnCount_2,Robot_3\n10,A,B,2,C\n50,X,Y\n");
    std::int32_t count = 0;
    EXPECT_EQ(list.PeekNextSwap(10, count).robotName, String("A"));
    EXPECT_EQ(list.GetRowIndex(), -1) << "a peek chooses no row";
    EXPECT_EQ(NextSwaps(list, 10, 2), "A Bx2");
    // Saved after A and B, so the next draw is C. The draws that follow wrap round to A without
    // touching the saved place.
    list.SaveCursor();
    EXPECT_EQ(list.PeekNextSwap(10, count).robotName, String("C"));
    EXPECT_EQ(list.PeekNextSwap(10, count).robotName, String("C")) << "peeking twice advances nothing";
    EXPECT_EQ(NextSwaps(list, 50, 3), "C A Bx2") << "the row stays until a reset, whatever the rating";
    list.RestoreCursor();
    EXPECT_EQ(NextSwaps(list, 10, 2), "C A");
    // Restoring a second time goes back to the same place, because a restore doesn't use up the
    // save.
    list.RestoreCursor();
    EXPECT_EQ(list.PeekNextSwap(10, count).robotName, String("C"));
    // Clears the cursor, the saved place and the chosen row, so the next draw looks up the row for
    // its own rating, here 50.
    list.Reset();
    EXPECT_EQ(list.GetCursor(), -1);
    EXPECT_EQ(list.GetSavedCursor(), -1);
    EXPECT_EQ(NextSwaps(list, 50, 3), "X Y X");
}

namespace {

// A class of its own gives these tests their suite name, while the writing of config files comes
// from the base.
class SpawnListLoaderTest : public SettingsTest::ConfigFolderTest {};

} // namespace

// The swap lists are kept by their lower-case file names; the spawn lists read rows, in any letter case, for the
// robot types and then the swap lists' names that are not robot types.
TEST_F(SpawnListLoaderTest, ListsAreReadForTheRobotTypesAndTheSwapListsNames)
{
    WriteConfigFile("robots.csv", "Robot,Difficulty,Health\nGorilla,Normal,400\n");
    WriteConfigFile("Robots/Gorilla.ini", "[Gorilla]\n");
    WriteConfigFile("Robots/Turret.ini", "[Turret]\n");
    WriteConfigFile("RobotSpawnSwapLists/Rider.csv", "Level,Robot_1\n1,Gorilla\n");
    WriteConfigFile("RobotSpawnSwapLists/Empty.csv", "Level,Robot_1\n");
    // Weights of 1, 3 and 4 fix the expected order, lightest first. Rider is no robot type and
    // counts only because a swap list bears its name. Stranger is neither, so its row is skipped
    // despite the largest weight.
    WriteConfigFile("SpawnLists/Mixed.CSV", "Robot,WEIGHT_NormalDifficulty,Cost_NormalDifficulty\n"
                                            "GORILLA,1,2\nturret,3,1\nRider,4,5\nStranger,9,1\n");
    WriteConfigFile("SpawnLists/Broken.csv", "Robot,Weight_NormalDifficulty\nGorilla,-1\n");
    LevelSettings settings;
    // Messages are captured around the three loads only, and the capture ends before the checks so
    // that their own output isn't swallowed.
    testing::internal::CaptureStderr();
    settings.LoadRobots();
    EXPECT_TRUE(settings.LoadRobotSpawnSwapLists());
    EXPECT_TRUE(settings.LoadSpawnLists());
    const std::string messages = testing::internal::GetCapturedStderr();

    ASSERT_EQ(settings.GetRobotSpawnSwapLists().GetSize(), 2u);
    // A swap list without rows is still kept and reported, and "empty" sorts before "rider".
    EXPECT_EQ(settings.GetRobotSpawnSwapLists()[0]->GetRobotName(), String("empty")) << "in name order";
    EXPECT_NE(settings.GetRobotSpawnSwapList(String("RIDER")), nullptr);
    EXPECT_NE(messages.find("\"empty\" has no usable row"), std::string::npos) << messages;

    const SpawnList* const mixed = settings.GetSpawnList(String("Mixed"));
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(EntryNames(mixed->GetEntries(0)), (std::vector<std::string>{"gorilla", "turret", "rider"}));
    // The file has no insane columns, so the entries are handed on from normal.
    EXPECT_EQ(EntryNames(mixed->GetEntries(2)), EntryNames(mixed->GetEntries(0)));
    const SpawnList* const broken = settings.GetSpawnList(String("broken"));
    ASSERT_NE(broken, nullptr);
    // Its only row has a negative weight and no cost. The list still exists, without entries, and
    // is included in the count of 2 in the closing message.
    EXPECT_TRUE(broken->GetEntries(0).IsEmpty());
    EXPECT_NE(messages.find("\"broken\" has no robot type with a weight and a cost"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Settings: 2 spawn lists"), std::string::npos) << messages;
}

} // namespace Kestrum::Test
