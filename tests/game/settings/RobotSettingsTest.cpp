/*
 * Checks how robot settings records are built from ini sections that inherit from one another and
 * from the two robot tables. Small cases hand a text to LoadedRobot, which parses it in memory and
 * loads one named section. Cases that need real files write them into a config folder through the
 * RobotSettingsFiles fixture, call LoadRobots and then look records up with Robot. Both routes
 * capture stderr while loading, so a test can check the value that was kept and the message that
 * explains a refused one. The robot behaviour name check lives outside the fixture, so the tests
 * that touch it reset it before they end.
 */
#include "core/settings/IniFile.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/settings/SettingsInheritance.h"
#include "tests/core/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>

namespace Kestrum::Test {
namespace {

using SettingsTest::ConfigFolderTest;

// The record of the last section of a parsed text, its parents in the same text; stderr is captured.
struct LoadedRobot {
    // Filled in place by Load. The parsed IniFile is a local of the constructor, so only this
    // record and the messages remain for the test to inspect.
    RobotSettings robot;
    // Holds only what Load printed, because the capture starts after the text has been parsed.
    std::string messages;
    // The result of Load. It is false when the named section does not exist, but stays true for a
    // broken parent chain, since the levels that were found are still read.
    bool loaded = false;

    // The name picks the section to load. The others in the text matter only when a chain of
    // InheritsFrom keys reaches them.
    LoadedRobot(const std::string& text, const char* name)
    {
        IniFile file;
        EXPECT_TRUE(file.ParseText(String(text.c_str()), String("robots"), false));
        // GoogleTest allows one stderr capture at a time, so each capture has to be closed before
        // another LoadedRobot is built or LoadRobots is called.
        testing::internal::CaptureStderr();
        loaded = robot.Load(file, String(name));
        messages = testing::internal::GetCapturedStderr();
    }
};

// Joins the names with commas and no spaces, so a whole list can be compared as one string, order
// included. The weapon cases expect lower case: "Gun, Laser" in the file becomes "gun,laser" here.
std::string Names(const NameVector& names)
{
    std::string text;
    for (const HString& name : names)
        text += (text.empty() ? "" : ",") + std::string(name.CStr());
    return text;
}

// GoogleTest builds a new fixture object for each test, so m_settings starts empty and no robot,
// sprite or debug value carries over from one test to the next. Config files must be written
// before LoadRobots runs.
class RobotSettingsFiles : public ConfigFolderTest {
protected:
    // The robot tables, then every robot file, through the master settings object.
    const LevelSettings& LoadRobots(std::string* messages = nullptr)
    {
        // The globals are an empty [Level] section, enough to run Load before LoadRobots without
        // setting any value.
        IniFile globals;
        EXPECT_TRUE(globals.ParseText(String("[Level]\n"), String("globals"), false));
        m_settings.Load(globals);
        // Starting the capture after Load keeps messages about the globals out of the text that
        // the tests search.
        testing::internal::CaptureStderr();
        m_settings.LoadRobots();
        const std::string captured = testing::internal::GetCapturedStderr();
        // The output is captured even when the caller passes no string, which keeps expected
        // complaints out of the test log.
        if (messages)
            *messages = captured;
        return m_settings;
    }
    // Looks up a record after LoadRobots. An unknown name records a failure and yields an empty
    // static record, so the calling test goes on to its other checks instead of dereferencing
    // null.
    const RobotSettings& Robot(const char* name) const
    {
        const RobotSettings* const robot = m_settings.GetRobotSettings(String(name));
        EXPECT_NE(robot, nullptr) << name;
        static const RobotSettings none;
        return robot ? *robot : none;
    }

    LevelSettings m_settings;
};

// Three levels of files: the root's values first, each level overriding key by key, lists replaced whole.
TEST_F(RobotSettingsFiles, AChainOfThreeFilesReadsRootFirstAndOverridesKeyByKey)
{
    WriteConfigFile("robots.csv", "Robot,Difficulty,Health_1P\nRoot,Normal,10\nMiddle,Normal,20\nLeaf,Normal,30\n");
    // The header of robotnuts.csv stands on line sixteen, after fifteen empty lines, while
    // robots.csv has its header on the first line. The other tests that write this table use the
    // same layout.
    WriteConfigFile("robotnuts.csv", std::string(15, '\n') + "Robot,Difficulty,NutPoints\n");
    WriteConfigFile("Robots/Root.ini", "[Root]\nMaxSpeed=100\nMinSpeed=5\nAggroRadius=7\nWeapon=Gun, Laser\n"
                                       "ValidShootAngles=10, 20\nMaxKickDegrees=90\nClass=Walker\n"
                                       "AttachedObject=(TargetBone=A), (TargetBone=B)\n");
    WriteConfigFile("Robots/Middle.ini", "[Middle]\nInheritsFrom=Root\nMaxSpeed=200\nAggroRadius=8\nValidShootAngles=30\n"
                                         "Behavior=Shooter\n");
    WriteConfigFile("Robots/Leaf.ini", "[Leaf]\nInheritsFrom=Middle\nMaxSpeed=300\nWeapon=Rocket\nAttachedObject=(TargetBone=C)\n");
    LoadRobots();

    // Each field is turned into a string, so speeds, names, joined lists and list sizes can share
    // one table and one comparison.
    struct Case {
        const char* robot;
        const char* key;
        std::function<std::string(const RobotSettings&)> field;
        std::string expected;
    };
    // Builds a reader for a float member. Expected values pass through std::to_string as well, so
    // both sides are cut to the same six decimals and 1.5707963 compares as "1.570796".
    auto number = [](float RobotSettings::*field) {
        return [field](const RobotSettings& robot) { return std::to_string(robot.*field); };
    };
    // Leaf's MaxSpeed goes 100, 200, 300 as the three files are read. AggroRadius stays at
    // Middle's 8 and MinSpeed at Root's 5, because Leaf names neither. The 90 degrees of Root are
    // converted to radians once, however many levels follow. Middle is checked too, to show that
    // loading Leaf leaves its parent's record as it was.
    const Case cases[] = {
        {"Leaf", "name", [](const RobotSettings& r) { return std::string(r.GetName().CStr()); }, "Leaf"},
        {"Leaf", "MaxSpeed", number(&RobotSettings::maxSpeed), std::to_string(300.0f)},
        {"Middle", "MaxSpeed", number(&RobotSettings::maxSpeed), std::to_string(200.0f)},
        {"Leaf", "AggroRadius", number(&RobotSettings::aggroRadius), std::to_string(8.0f)},
        {"Leaf", "MinSpeed", number(&RobotSettings::minSpeed), std::to_string(5.0f)},
        {"Leaf", "MaxKickDegrees", number(&RobotSettings::maxKick), std::to_string(1.5707963f)},
        {"Leaf", "Class", [](const RobotSettings& r) { return std::string(r.robotClass.CStr()); }, "Walker"},
        {"Leaf", "Behavior", [](const RobotSettings& r) { return std::string(r.behavior.CStr()); }, "Shooter"},
        {"Leaf", "Weapon", [](const RobotSettings& r) { return Names(r.weapons); }, "rocket"},
        {"Middle", "Weapon", [](const RobotSettings& r) { return Names(r.weapons); }, "gun,laser"},
        {"Leaf", "ValidShootAngles", [](const RobotSettings& r) { return std::to_string(r.validShootAngles.GetSize()); }, "1"},
        {"Leaf", "AttachedObject", [](const RobotSettings& r) {
             // Joins the count and the first bone, so "1C" proves both that Leaf's list replaced
             // the two inherited entries and that the one left is its own.
             return std::to_string(r.attachedObjects.GetSize()) + r.attachedObjects[0].targetBone.CStr(); }, "1C"},
        {"Middle", "AttachedObject", [](const RobotSettings& r) { return std::to_string(r.attachedObjects.GetSize()); }, "2"},
        {"Leaf", "carried-by entries", [](const RobotSettings& r) { return std::to_string(r.carriedByAttachments.GetSize()); }, "11"},
        {"Leaf", "Health_1P", [](const RobotSettings& r) { return std::to_string(r.GetDifficultySettings(0).health[0]); },
         std::to_string(30.0f)},
        {"Middle", "Health_1P", [](const RobotSettings& r) { return std::to_string(r.GetDifficultySettings(0).health[0]); },
         std::to_string(20.0f)},
    };
    // The health cases show that a robot with its own table row uses it: Leaf gets 30 and Middle
    // 20, not Root's 10.
    for (const Case& test : cases)
        EXPECT_EQ(test.field(Robot(test.robot)), test.expected) << test.robot << " " << test.key;
}

// A loop, a missing parent or a chain past the limit ends the walk with a message naming the chain; the levels
// found are still read, root first.
TEST(RobotSettingsChains, LoopsMissingParentsAndDeepChainsStopWithTheChainNamed)
{
    // A and B name each other as parent. The walk stops when A comes up again, then B is read
    // first (2 and 9) and A last, so A's MaxSpeed of 1 wins while AggroRadius 9 comes from B.
    const LoadedRobot loop("[A]\nInheritsFrom=B\nMaxSpeed=1\n[B]\nInheritsFrom=A\nMaxSpeed=2\nAggroRadius=9\n", "A");
    EXPECT_TRUE(loop.loaded);
    EXPECT_EQ(loop.robot.maxSpeed, 1.0f);
    EXPECT_EQ(loop.robot.aggroRadius, 9.0f);
    EXPECT_NE(loop.messages.find("A -> B -> A"), std::string::npos) << loop.messages;

    // The parent is the section's own name in another case. The message shows each name as it was
    // written, so the chain reads "Self -> self".
    const LoadedRobot self("[Self]\nInheritsFrom=self\nMaxSpeed=4\n", "Self");
    EXPECT_EQ(self.robot.maxSpeed, 4.0f);
    EXPECT_NE(self.messages.find("Self -> self"), std::string::npos) << self.messages;

    // The missing parent costs only its own values. The child's section is still read and Load
    // still reports success.
    const LoadedRobot missing("[Child]\nInheritsFrom=Nowhere\nMaxSpeed=3\n", "Child");
    EXPECT_TRUE(missing.loaded);
    EXPECT_EQ(missing.robot.maxSpeed, 3.0f);
    EXPECT_NE(missing.messages.find("Child -> Nowhere"), std::string::npos) << missing.messages;

    // Builds forty sections, L0 to L39, each inheriting from the next and storing its own number
    // as MaxStepHeight. The limit of 32 ends the walk before the missing L40 is reached.
    std::string deep;
    for (std::uint32_t level = 0; level < 40; ++level)
        deep += "[L" + std::to_string(level) + "]\nInheritsFrom=L" + std::to_string(level + 1) + "\nMaxStepHeight=" +
                std::to_string(level) + "\n";
    const LoadedRobot tooDeep(deep, "L0");
    // L0 is the robot being loaded, so it is read last and its 0 replaces the numbers of the
    // levels above it.
    EXPECT_EQ(tooDeep.robot.maxStepHeight, 0.0f);
    EXPECT_NE(tooDeep.messages.find("L0 -> L1"), std::string::npos);
    EXPECT_NE(tooDeep.messages.find("deeper than 32"), std::string::npos) << tooDeep.messages;

    // A missing starting section is the one chain case here that makes Load return false, as there
    // is no level to read at all.
    const LoadedRobot absent("[Other]\n", "Absent");
    EXPECT_FALSE(absent.loaded);
}

// Calls the walk directly with a lookup of its own and no ini file, which shows that it depends
// only on the callback, the depth limit and the list it fills.
TEST(RobotSettingsChains, TheWalkIsSharedAndReturnsRootFirst)
{
    // Pairs of child and parent. The empty parent of A marks the root and makes the walk end with
    // InheritanceChainEnd::Root.
    const std::pair<const char*, const char*> parents[] = {{"C", "B"}, {"B", "A"}, {"A", ""}};
    SettingsTextList chain;
    // The callback writes the parent's name and returns true for a known name, or returns false
    // when the name does not exist. The limit of 8 is well above the three levels used here.
    const InheritanceChainEnd end = WalkInheritanceChain("test", String("C"), 8,
        [&](const String& name, String& parent) {
            for (const auto& [child, named] : parents)
                if (name == child) {
                    parent = String(named);
                    return true;
                }
            return false;
        },
        chain);
    EXPECT_EQ(end, InheritanceChainEnd::Root);
    // The walk starts at C, yet the finished chain is listed from A, the order in which values
    // have to be read so that children override parents.
    EXPECT_EQ(std::string(FormatInheritanceChain(chain).CStr()), "A -> B -> C");
}

// Values computed from what is read, as a table of sections and fields.
TEST(RobotSettingsDerived, DerivedValuesFollowTheirRules)
{
    struct Case {
        const char* text;
        // Returns float, which cannot hold every 32-bit integer exactly. The packed colours are
        // therefore compared inside the lambda and come back as 1 or 0.
        std::function<float(const RobotSettings&)> field;
        float expected;
    };
    auto f = [](float RobotSettings::*field) { return [field](const RobotSettings& r) { return r.*field; }; };
    // A turn duration of 0.5 s replaces the rate with 180 / 0.5 = 360, while a duration of 0
    // leaves the written 10. Scale is held between 0.1 and 10 per axis, so 0.05 becomes 0.1 and 20
    // becomes 10. DropRPGItems=true gives a chance of 1 only when no explicit chance is set. The
    // MaxKickDegrees case reads a child without the key, which would show a second conversion to
    // radians.
    const Case cases[] = {
        {"[R]\nTurnAroundRate=10\nTurnAroundDuration=0.5\n", f(&RobotSettings::turnAroundRate), 360.0f},
        {"[R]\nTurnAroundRate=10\nTurnAroundDuration=0\n", f(&RobotSettings::turnAroundRate), 10.0f},
        {"[P]\nMaxKickDegrees=90\n[R]\nInheritsFrom=P\n", f(&RobotSettings::maxKick), 1.5707963f},
        {"[R]\nFlyerVolumeMaxAngleChange=180\nFlyerVolumeMinAngleChange=-90\n", f(&RobotSettings::flyerVolumeMaxAngleChange), 3.1415926f},
        {"[R]\nFlyerVolumeMinAngleChange=-90\n", f(&RobotSettings::flyerVolumeMinAngleChange), -1.5707963f},
        {"[R]\nScale=0.05 20 1\n", [](const RobotSettings& r) { return r.scale.x; }, 0.1f},
        {"[R]\nScale=0.05 20 1\n", [](const RobotSettings& r) { return r.scale.y; }, 10.0f},
        {"[R]\n", [](const RobotSettings& r) { return r.scale.x + r.scale.y + r.scale.z; }, 3.0f},
        {"[R]\nDamageNumberScale=50\n", f(&RobotSettings::damageNumberScale), 10.0f},
        {"[R]\nDamageNumberColorNoCrit=0 0 1 1\n", [](const RobotSettings& r) { return float(r.damageNumberColorNoCrit == 0xFF0000FFu); }, 1.0f},
        {"[R]\nDamageNumberColorCrit=1 0 0 0.5\n", [](const RobotSettings& r) { return float(r.damageNumberColorCrit == 0x7FFF0000u); }, 1.0f},
        {"[R]\nDamageNumberColorCrit=0 0 2 1\n", [](const RobotSettings& r) { return float(r.damageNumberColorCrit & 0xFFu); }, 254.0f},
        {"[R]\n", [](const RobotSettings& r) { return float(r.damageNumberColorCrit == 0xFFFFFFFFu && r.damageNumberColorNoCrit == 0xFFFFFFFFu); }, 1.0f},
        {"[R]\nDropRPGItems=true\n", f(&RobotSettings::chanceToDropRPGItems), 1.0f},
        {"[R]\nChanceToDropRPGItems=0.25\nDropRPGItems=true\n", f(&RobotSettings::chanceToDropRPGItems), 0.25f},
        {"[R]\nPickupDropProbability=0.5\nPickupDropProbabilityMultiplier_3Player=3\n",
         [](const RobotSettings& r) { return r.GetPickupDropProbability(3) + r.GetPickupDropProbability(9); }, 2.0f},
    };
    for (const Case& test : cases) {
        const LoadedRobot loaded(test.text, "R");
        // The tolerance covers the float rounding of the degree conversions. The text is printed
        // on failure because it identifies the case.
        EXPECT_NEAR(test.field(loaded.robot), test.expected, 1e-5f) << test.text;
    }
    // One CarriedBy key still leaves all eleven attachment entries in the list, with the turret's
    // at index 10. The list is indexed by kind of carrier, not by how many keys are present.
    const LoadedRobot carried("[R]\nCarriedByTurretAttachmentSetting=(TargetBone=Top)\nPickupDropList=BigDrops\n", "R");
    ASSERT_EQ(carried.robot.carriedByAttachments.GetSize(), 11u);
    EXPECT_STREQ(carried.robot.carriedByAttachments[10].targetBone.CStr(), "Top");
    // The names compare equal although the file writes "BigDrops", so case does not matter for the
    // drop list.
    EXPECT_EQ(carried.robot.pickupDropList, HString("bigdrops"));
}

// Rows from the two tables: rounding, per-player columns, inherited rows and the shared default row.
TEST_F(RobotSettingsFiles, DifficultyRowsComeFromBothTablesWithRoundingAndInheritance)
{
    // Difficulties map to row indexes: Normal is 0, Hard is 1 and Insane is 2. There is no
    // Health_3P column, and Loner has text where its only health value should be.
    WriteConfigFile("robots.csv",
                    "Robot,Difficulty,Combo_Points,Experience_1P,Experience_2P,Health_1P,Health_2P,Health_4P,Level\n"
                    "Parent,Normal,7.5,10.5,3.2,100,150,400,2.5\nParent,Hard,7.49,0,0,200,0,0,0\n"
                    "Parent,Insane,-2.7,0,0,300,0,0,0\nLoner,Normal,1,1,1,text,,,1\n");
    // Only Parent's Hard row has nut values. They must land in the same record as the Hard row of
    // robots.csv.
    WriteConfigFile("robotnuts.csv", std::string(15, '\n') + "Robot,Difficulty,NutPoints,CorpseNutMultiplier\n"
                                                            "Parent,Hard,40,0.5\n");
    WriteConfigFile("Robots/Parent.ini", "[Parent]\n");
    WriteConfigFile("Robots/Child.ini", "[Child]\nInheritsFrom=Parent\n");
    WriteConfigFile("Robots/Loner.ini", "[Loner]\n");
    std::string messages;
    LoadRobots(&messages);

    const RobotSettings& parent = Robot("Parent");
    // Halves round up: 7.5 becomes 8, 10.5 becomes 11 and 2.5 becomes 3, while 7.49 drops to 7.
    // Rounding halves to even would give 10 and 2 for the middle pair, so these cells tell the two
    // rules apart.
    EXPECT_EQ(parent.GetDifficultySettings(0).comboPoints, 8);
    EXPECT_EQ(parent.GetDifficultySettings(1).comboPoints, 7);
    EXPECT_EQ(parent.GetDifficultySettings(2).comboPoints, 0) << "a negative count is refused";
    EXPECT_EQ(parent.GetDifficultySettings(0).experience[0], 11u);
    EXPECT_EQ(parent.GetDifficultySettings(0).experience[1], 3u);
    EXPECT_EQ(parent.GetDifficultySettings(0).level, 3u);
    EXPECT_EQ(parent.GetDifficultySettings(1).nutPoints, 40.0f);
    EXPECT_EQ(parent.GetDifficultySettings(1).corpseNutMultiplier, 0.5f);

    // A player count picks the column, with 0 treated as 1 and counts above 4 treated as 4. Three
    // players read 0 because that column is absent; nothing is filled in from the neighbouring
    // columns.
    const struct {
        std::int32_t players;
        float health;
    } players[] = {{0, 100.0f}, {1, 100.0f}, {2, 150.0f}, {3, 0.0f}, {4, 400.0f}, {6, 400.0f}};
    for (const auto& test : players)
        EXPECT_EQ(parent.GetDifficultySettings(0).GetHealth(test.players), test.health) << test.players << " players";

    const RobotSettings& child = Robot("Child");
    // Child has no row in either table, so its three rows come from Parent through InheritsFrom.
    for (std::uint32_t difficulty = 0; difficulty < 3; ++difficulty)
        EXPECT_EQ(child.GetDifficultySettings(difficulty).health[0], parent.GetDifficultySettings(difficulty).health[0]);
    EXPECT_EQ(child.difficultyRows.GetSize(), 3u);

    // Index 3 lies past the three rows and yields the default row instead of reading out of range.
    // Its threshold of -1 is the "not set" value.
    const RobotDifficultySettings& defaults = parent.GetDifficultySettings(3);
    EXPECT_EQ(defaults.health[0], 0.0f);
    EXPECT_EQ(defaults.deathBlowGibThreshold[3], -1.0f);
    // Compares addresses, not contents: any index out of range, on any of the robots, returns the
    // same default row. Callers must not treat it as belonging to one robot.
    EXPECT_EQ(&defaults, &child.GetDifficultySettings(7));

    // A text cell counts as absent: the lone type has no health and is reported.
    EXPECT_FALSE(Robot("Loner").HasDifficultyRows());
    // Exactly one entry is expected, so Child must not be listed: rows inherited from a parent
    // count as having health.
    ASSERT_EQ(m_settings.GetRobotsWithoutDifficultyRows().GetSize(), 1u);
    EXPECT_STREQ(m_settings.GetRobotsWithoutDifficultyRows()[0].CStr(), "Loner");
    EXPECT_NE(messages.find("\"Loner\" has no health"), std::string::npos) << messages;
}

// A count cell (combo points, experience, level) that is no finite number, below zero or above its cap (a
// million for the rewards, a thousand for the level) is not used: the count keeps what it had (here the
// parent's) and the cell is named.
TEST_F(RobotSettingsFiles, CountCellsOutOfRangeOrNotANumberAreRefusedAndNamed)
{
    // The cells cover different ways to leave the range. 1e39 is too large for a float, 1e20 and
    // 5e9 are too large for 32 bits, 4e9 fits an unsigned but not a signed 32-bit integer, and
    // -2147483648 is the lowest signed one. AtCaps holds the exact limits, which are still
    // accepted.
    WriteConfigFile("robots.csv", "Robot,Difficulty,Combo_Points,Experience_1P,Level\n"
                                  "Parent,Normal,5,10,2\n"
                                  "NotANumber,Normal,nan,nan,nan\n"
                                  "Infinite,Normal,inf,-inf,1e39\n"
                                  "Huge,Normal,1e20,1e20,5e9\n"
                                  "Negative,Normal,-1e20,-1e20,-3\n"
                                  "Largest,Normal,-2147483648,4e9,16777216\n"
                                  "AtCaps,Normal,1000000,1000000,1000\n");
    WriteConfigFile("robotnuts.csv", std::string(15, '\n') + "Robot,Difficulty,NutPoints\n");
    WriteConfigFile("Robots/Parent.ini", "[Parent]\n");
    const struct {
        const char* robot;
        std::int32_t comboPoints;
        std::uint32_t experience;
        std::uint32_t level;
        // Columns whose cell must be named in the messages. An empty list means that the robot
        // must not be complained about in these columns.
        std::vector<const char*> refused;
    } cases[] = {
        {"NotANumber", 5, 10u, 2u, {"Combo_Points", "Experience_1P", "Level"}},
        {"Infinite", 5, 10u, 2u, {"Combo_Points", "Experience_1P", "Level"}},
        {"Huge", 5, 10u, 2u, {"Combo_Points", "Experience_1P", "Level"}},
        {"Negative", 5, 10u, 2u, {"Combo_Points", "Experience_1P", "Level"}},
        {"Largest", 5, 10u, 2u, {"Combo_Points", "Experience_1P", "Level"}},
        {"AtCaps", 1000000, 1000000u, 1000u, {}},
    };
    // Every robot inherits from Parent, so a refused cell is recognised by Parent's 5, 10 and 2.
    // Without a parent, a refused cell could not be told from one read as zero.
    for (const auto& test : cases) {
        WriteConfigFile((std::string("Robots/") + test.robot + ".ini").c_str(),
                        (std::string("[") + test.robot + "]\nInheritsFrom=Parent\n").c_str());
    }
    std::string messages;
    LoadRobots(&messages);
    // All robots are loaded once and checked afterwards, so the message text holds the complaints
    // for every robot. The searched text therefore has to include the robot's name as well as the
    // column.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.robot);
        const RobotDifficultySettings& row = Robot(test.robot).GetDifficultySettings(0);
        EXPECT_EQ(row.comboPoints, test.comboPoints);
        EXPECT_EQ(row.experience[0], test.experience);
        EXPECT_EQ(row.level, test.level);
        for (const char* column : {"Combo_Points", "Experience_1P", "Level"}) {
            const std::string named =
                std::string("robot \"") + test.robot + "\" difficulty \"Normal\" cell \"" + column + "\"";
            // Compares through std::string because both sides are char pointers, and comparing
            // those directly would compare addresses.
            const bool refused = std::find_if(test.refused.begin(), test.refused.end(), [&](const char* name) {
                                     return std::string(name) == column;
                                 }) != test.refused.end();
            // Checks both directions: a refused cell must be named, and an accepted one must not
            // be.
            EXPECT_EQ(messages.find(named) != std::string::npos, refused) << column << "\n" << messages;
        }
    }
}

// Damage states and firing patterns that do not parse, or are too many, are dropped and reported.
TEST(RobotSettingsLists, MalformedAndOverlongListsAreDroppedWithTheRobotAndKeyNamed)
{
    // Five entries go in and three remain. Plain text is dropped, and so is the table without
    // PercentHealth. The rest are sorted from the highest percentage down: 25, 75, 50 becomes 75,
    // 50, 25.
    const LoadedRobot states("[Bot]\nDamageStates=(PercentHealth=25, Name=Low), not a table, (Name=NoPercent), "
                             "(PercentHealth=75), (PercentHealth=50, Effects=((EffectBank=b, EffectName=e)))\n",
                             "Bot");
    const RobotDamageStateList& list = states.robot.damage.damageStates;
    ASSERT_EQ(list.GetSize(), 3u);
    EXPECT_EQ(list[0].percentHealth, 75.0f);
    // The entry written without a name is kept and receives this placeholder; only a missing
    // PercentHealth makes an entry invalid.
    EXPECT_STREQ(list[0].name.CStr(), "<unknown damage state>");
    EXPECT_EQ(list[1].percentHealth, 50.0f);
    EXPECT_EQ(list[1].effects.GetSize(), 1u);
    EXPECT_EQ(list[2].percentHealth, 25.0f);
    EXPECT_NE(states.messages.find("robot \"Bot\" key \"DamageStates\""), std::string::npos) << states.messages;

    // Seventy valid entries in each list, more than MaxSettingsListCount, so it is the limit and
    // not a parse error that shortens them.
    std::string many = "[Bot]\nDamageStates=";
    std::string patterns = "\nFiringPatterns=";
    for (int index = 0; index < 70; ++index) {
        many += (index ? ", " : "") + std::string("(PercentHealth=") + std::to_string(index) + ")";
        patterns += (index ? ", " : "") + std::string("(ContinuousFire=true)");
    }
    const LoadedRobot capped(many + patterns + "\n", "Bot");
    // An overlong list is cut to the limit, not thrown away whole.
    EXPECT_EQ(capped.robot.damage.damageStates.GetSize(), static_cast<std::uint32_t>(MaxSettingsListCount));
    EXPECT_EQ(capped.robot.firingPatterns.GetSize(), static_cast<std::uint32_t>(MaxSettingsListCount));
    EXPECT_NE(capped.messages.find("key \"FiringPatterns\" holds more than"), std::string::npos) << capped.messages;

    // The middle entry does not parse and is dropped, so the third written pattern ends up at
    // index 1. Its neighbours are unaffected.
    const LoadedRobot firing("[Bot]\nFiringPatterns=(AimAtPlayer=true, Pattern=((Angle=0, Time=0.5), (Angle=30, Time=0.25))), "
                             "broken, (Pattern=((Angle=45, Time=0)), ContinuousFire=true)\n",
                             "Bot");
    ASSERT_EQ(firing.robot.firingPatterns.GetSize(), 2u);
    const RobotFiringSettings& first = firing.robot.firingPatterns[0];
    EXPECT_TRUE(first.aimAtPlayer);
    EXPECT_FALSE(first.continuousFire);
    ASSERT_EQ(first.points.GetSize(), 2u);
    // Pattern angles are written in degrees and kept in radians: 30 becomes 0.5235988 and 45
    // becomes 0.7853982.
    EXPECT_NEAR(first.points[1].angle, 0.5235988f, 1e-6f);
    EXPECT_EQ(first.points[1].time, 0.25f);
    EXPECT_NEAR(firing.robot.firingPatterns[1].points[0].angle, 0.7853982f, 1e-6f);
    // A written time of 0 is raised to MinimumTime, so no firing point has zero length.
    EXPECT_EQ(firing.robot.firingPatterns[1].points[0].time, RobotFiringSettings::MinimumTime);
    EXPECT_NE(firing.messages.find("robot \"Bot\" key \"FiringPatterns\""), std::string::npos) << firing.messages;
}

TEST(RobotSettingsDamage, TimesAreClampedAndDeathEffectsAppendAcrossInheritance)
{
    struct Case {
        const char* text;
        float bitLifetime, bitFade, corpseLifetime, corpseFade;
    };
    // Without keys, both lifetimes are 5 and both fades are 1. A bit lifetime is held to 0..5. A
    // corpse lifetime of 30 is cut to 7 unless the override is allowed, and a negative one becomes
    // 0 even then. A fade never outlasts its lifetime, so it is limited after the lifetime has
    // been: 9 and 6 give 5 and 5, and a lifetime of -4 leaves a fade of 0.
    const Case cases[] = {
        {"[R]\nBitLifetime=9\nBitFadeDuration=6\n", 5, 5, 5, 1},
        {"[R]\nBitLifetime=-1\nBitFadeDuration=3\n", 0, 0, 5, 1},
        {"[R]\nCorpseLifetime=30\n", 5, 1, 7, 1},
        {"[R]\nCorpseLifetime=30\nAllowCorpseLifetimeOverride=true\nCorpseFadeDuration=20\n", 5, 1, 30, 20},
        {"[R]\nCorpseLifetime=-4\nAllowCorpseLifetimeOverride=true\n", 5, 1, 0, 0},
        {"[R]\nCorpseFadeDuration=8\n", 5, 1, 5, 5},
    };
    for (const Case& test : cases) {
        const LoadedRobot loaded(test.text, "R");
        const RobotDamageSettings& damage = loaded.robot.damage;
        EXPECT_EQ(damage.bitLifetime, test.bitLifetime) << test.text;
        EXPECT_EQ(damage.bitFadeDuration, test.bitFade) << test.text;
        EXPECT_EQ(damage.corpseLifetime, test.corpseLifetime) << test.text;
        EXPECT_EQ(damage.corpseFadeDuration, test.corpseFade) << test.text;
    }

    const std::string effect = "(Duration=1, Probability=1, AddedVelocity=(1 2 3))";
    // Numbered effects are read from 1 until a number is missing, so DeathEffect4 is not reached
    // once DeathEffect3 is absent.
    const LoadedRobot gap("[R]\nDeathEffect1=" + effect + "\nDeathEffect2=" + effect + "\nDeathEffect4=" + effect + "\n", "R");
    ASSERT_EQ(gap.robot.damage.deathEffects.GetSize(), 2u);
    EXPECT_EQ(gap.robot.damage.deathEffects[0].addedVelocity.z, 3.0f);
    // An effect with probability 0 ends the list just like a missing number: the valid
    // DeathEffect3 behind it is not read, which leaves one effect and not two.
    const LoadedRobot zero("[R]\nDeathEffect1=" + effect + "\nDeathEffect2=(Duration=1, Probability=0)\nDeathEffect3=" + effect + "\n", "R");
    EXPECT_EQ(zero.robot.damage.deathEffects.GetSize(), 1u);
    // Unlike most lists, death effects add up across levels. The parent's two come first and the
    // child's DeathEffect1 is appended as the third, without replacing the parent's effect of the
    // same number.
    const LoadedRobot inherited("[P]\nDeathEffect1=(Duration=5, Probability=1)\nDeathEffect2=" + effect +
                                    "\n[R]\nInheritsFrom=P\nDeathEffect1=(Duration=9, Probability=1)\n",
                                "R");
    ASSERT_EQ(inherited.robot.damage.deathEffects.GetSize(), 3u);
    EXPECT_EQ(inherited.robot.damage.deathEffects[0].duration, 5.0f);
    EXPECT_EQ(inherited.robot.damage.deathEffects[2].duration, 9.0f);
    // Turning effects off in the child also removes those already collected from the parent.
    const LoadedRobot disabled("[P]\nDeathEffect1=" + effect + "\n[R]\nInheritsFrom=P\nDeathEffectsEnabled=false\n", "R");
    EXPECT_TRUE(disabled.robot.damage.deathEffects.IsEmpty());
}

// The arm-AI tables exist after any reading; a row is cleared only by the reading that made its table, so a
// child keeps what its parent's file set, and a row that does not parse keeps it too.
TEST(RobotSettingsFatboy, ArmRowsAreClearedOnlyByTheFileThatMadeTheTable)
{
    // A section with no arm keys still creates both tables, with nine zeroed rows. Code that reads
    // a loaded record can index them without checking for this case.
    const LoadedRobot plain("[R]\n", "R");
    EXPECT_EQ(plain.robot.fatboy.armAIRowCount, 9u);
    ASSERT_TRUE(plain.robot.fatboy.armAIPercents.IsAllocated());
    ASSERT_TRUE(plain.robot.fatboy.armAIPercentsNoLiveUnheldPlayers.IsAllocated());
    for (std::uint32_t row = 0; row < 9; ++row)
        EXPECT_EQ(plain.robot.fatboy.armAIPercents[row].rightSwipe, 0.0f);
    // A record that was never loaded has no tables, so IsAllocated must be checked before indexing
    // one.
    EXPECT_FALSE(RobotSettings().fatboy.armAIPercents.IsAllocated());

    // The row index is three times the R letter plus the L letter, with E, H and D counting as 0,
    // 1 and 2: RH_LE is 3, RE_LH is 1 and RH_LD is 5.
    const LoadedRobot child(
        "[P]\nArmAIPercents_RH_LE=(RHand=2, LSwipe=0.7)\nArmAIPercents_RE_LE_No_Live_Unheld_Players=(RPound=0.5)\n"
        "SmokeEffects=(EffectBank=b, EffectName=p)\nLeftArmDamageStates=(PercentHealth=10)\nRightArmDamageStates=(PercentHealth=20)\n"
        "[R]\nInheritsFrom=P\nArmAIPercents_RE_LH=(LHand=3)\nArmAIPercents_RH_LD=oops\n"
        "SmokeEffects=(EffectBank=b, EffectName=c1), (EffectBank=b, EffectName=c2)\nLeftArmDamageStates=(PercentHealth=40), (PercentHealth=60)\n",
        "R");
    const FatboyRobotSettings& fatboy = child.robot.fatboy;
    // Row 3 was written only in the parent's section. It survives because reading the child does
    // not clear tables that already exist.
    EXPECT_EQ(fatboy.armAIPercents[3].rightHand, 2u);
    EXPECT_EQ(fatboy.armAIPercents[3].leftSwipe, 0.7f);
    EXPECT_EQ(fatboy.armAIPercents[1].leftHand, 3u);
    // The child's "oops" is refused and the parent never set this row, so it keeps the zero from
    // when the table was made.
    EXPECT_EQ(fatboy.armAIPercents[5].rightHand, 0u);
    EXPECT_EQ(fatboy.armAIPercentsNoLiveUnheldPlayers[0].rightPound, 0.5f);
    EXPECT_NE(child.messages.find("robot \"R\" key \"ArmAIPercents_RH_LD\""), std::string::npos) << child.messages;
    // Smoke effects are appended, the parent's one before the child's two. The damage states of an
    // arm are replaced instead, and the right arm keeps the parent's because the child has no key
    // for it.
    ASSERT_EQ(fatboy.smokeEffects.GetSize(), 3u);
    EXPECT_EQ(fatboy.smokeEffects[0].effect.name, HString("p"));
    ASSERT_EQ(fatboy.leftArmDamageStates.GetSize(), 2u);
    EXPECT_EQ(fatboy.leftArmDamageStates[0].percentHealth, 60.0f);
    ASSERT_EQ(fatboy.rightArmDamageStates.GetSize(), 1u);

    // Copies own their tables.
    RobotSettings copy;
    // Assignment must copy the rows, not the pointer: two records sharing one table would see each
    // other's changes. The equal value and the different address check both halves of that.
    copy.fatboy = fatboy;
    EXPECT_EQ(copy.fatboy.armAIPercents[3].rightHand, 2u);
    EXPECT_NE(&copy.fatboy.armAIPercents[0], &fatboy.armAIPercents[0]);
}

TEST(RobotSettingsHorde, HordeValuesKeepDefaultsAndInherit)
{
    const LoadedRobot plain("[R]\n", "R");
    EXPECT_EQ(plain.robot.horde.spawnSizeVariationMax, 1.15f);
    EXPECT_EQ(plain.robot.horde.jumpTimerMin, -1.0f);
    // The child sets only the jump height, so the chance and both size limits come from its
    // parent.
    const LoadedRobot child("[P]\nHordeSpawnSizeVariationMin=1\nHordeSpawnSizeVariationMax=1\nHordeJumpChance=0.9\n"
                            "[R]\nInheritsFrom=P\nHordeJumpHeightMax=2000\n",
                            "R");
    EXPECT_EQ(child.robot.horde.jumpChance, 0.9f);
    EXPECT_EQ(child.robot.horde.jumpHeightMax, 2000.0f);
    // With the minimum and maximum both at 1, the factor is 1 whatever argument is passed.
    EXPECT_EQ(child.robot.horde.GetSpawnSizeFactor(0.3f), 1.0f);
}

TEST_F(RobotSettingsFiles, SpriteAndDebugFilesFillTheirRecords)
{
    // [Both] shows that TextureXBox wins over Texture, and [Plain] that Texture is used when it
    // stands alone.
    WriteConfigFile("sprites.ini", "[Both]\nTextureXBox=a.png\nTexture=b.png\nWidth=3\n[Plain]\nTexture=c.png\n[Empty]\n");
    WriteConfigFile("debug.ini", "[Debug]\nGridSpacing=20\nHitchPercent=150\n");
    WriteConfigFile("nodebug.ini", "[Other]\nGridSpacing=20\n");
    EXPECT_TRUE(m_settings.LoadSprites(FilePath::CreateConfigFilePath(String("sprites.ini"))));
    EXPECT_TRUE(m_settings.LoadDebugSettings(FilePath::CreateConfigFilePath(String("debug.ini"))));
    const SpriteSettings* const both = m_settings.FindRecordByName(String("Both"));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->texture, MakeSettingsFilePath(SettingsFolder::Content, String("a.png")));
    EXPECT_EQ(both->width, 3.0f);
    EXPECT_EQ(m_settings.FindRecordByName(String("Plain"))->texture, MakeSettingsFilePath(SettingsFolder::Content, String("c.png")));
    const SpriteSettings* const empty = m_settings.FindRecordByName(String("Empty"));
    // A section without keys still makes a record, with an invalid texture path and zero sizes, so
    // finding a sprite does not mean that it has a texture.
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->texture.IsValid());
    EXPECT_EQ(empty->duration + empty->width + empty->height, 0.0f);
    // Sprite lookup depends on case: the section is [Both], so "both" finds nothing.
    EXPECT_EQ(m_settings.FindRecordByName(String("both")), nullptr);
    EXPECT_EQ(m_settings.GetDebugSettings().gridSpacing, 20.0f);
    // The percentage is not limited to 100.
    EXPECT_EQ(m_settings.GetDebugSettings().hitchPercent, 150.0f);

    // Uses a fresh object because m_settings already holds a grid spacing of 20, which would hide
    // the default. Loading succeeds even without a [Debug] section and leaves the defaults in
    // place.
    LevelSettings other;
    EXPECT_TRUE(other.LoadDebugSettings(FilePath::CreateConfigFilePath(String("nodebug.ini"))));
    EXPECT_EQ(other.GetDebugSettings().gridSpacing, 100.0f);
    EXPECT_EQ(other.GetDebugSettings().gridColor.w, 0.1f);
}

// A number that is not finite, a negative time, speed or count, or a count above its cap is refused with a line
// naming the file, the key and the value, and the parent's value stays; negative values that mean "not set",
// angles, and texts that only start like a number are taken.
TEST(RobotSettingsNumbers, OutOfRangeNumbersKeepTheInheritedValueAndAreNamed)
{
    using Field = std::function<double(const RobotSettings&)>;
    // The parent's value is chosen to differ from the child's, so the expected number tells which
    // of the two was kept.
    const struct {
        const char* key;
        const char* parentValue;
        const char* childValue;
        Field field;
        double expected;
        bool refused;
    } cases[] = {
        {"MinSpeed", "60", "nan", [](const RobotSettings& r) { return r.minSpeed; }, 60.0, true},
        {"MinSpeed", "60", "-1", [](const RobotSettings& r) { return r.minSpeed; }, -1.0, false},
        {"MaxSpeed", "60", "-5", [](const RobotSettings& r) { return r.maxSpeed; }, 60.0, true},
        {"MaxSpeed", "60", "1e39", [](const RobotSettings& r) { return r.maxSpeed; }, 60.0, true},
        {"MaxSpeed", "60", "inf", [](const RobotSettings& r) { return r.maxSpeed; }, 60.0, true},
        {"TurretFireTime", "0.2", "nan", [](const RobotSettings& r) { return r.turret.fireTime; }, 0.2f, true},
        {"TurretFireTime", "0.2", "-0.1", [](const RobotSettings& r) { return r.turret.fireTime; }, 0.2f, true},
        {"AttackDuration", "0.4", "-0.5", [](const RobotSettings& r) { return r.attackDuration; }, 0.4f, true},
        {"GorillaMeleeChaseDuration", "4", "nan", [](const RobotSettings& r) { return r.gorilla.meleeChaseDuration; }, 4.0, true},
        {"ArmPhase_NumAttacks", "2", "1000000000", [](const RobotSettings& r) { return r.fatboy.armPhaseNumAttacks; }, 2.0, true},
        {"ArmPhase_NumAttacks", "2", "-1", [](const RobotSettings& r) { return r.fatboy.armPhaseNumAttacks; }, 2.0, true},
        {"ArmPhase_NumAttacks", "2", "1000", [](const RobotSettings& r) { return r.fatboy.armPhaseNumAttacks; }, 1000.0, false},
        {"NumBurstFireShots", "3", "1001", [](const RobotSettings& r) { return r.numBurstFireShots; }, 3.0, true},
        {"DrillerRoundsOfFiringPerEmergence", "3", "5000", [](const RobotSettings& r) { return r.driller.roundsOfFiringPerEmergence; }, 3.0, true},
        {"HordeJumpTimerMin", "2", "-1", [](const RobotSettings& r) { return r.horde.jumpTimerMin; }, -1.0, false},
        {"AttackAngle2", "-20", "-30", [](const RobotSettings& r) { return r.attackAngle2; }, -30.0, false},
        {"MaxKickDegrees", "90", "nan", [](const RobotSettings& r) { return r.maxKick; }, 1.5707963f, true},
        {"PlayerCollidedKnockbackVelocity", "1 2 3", "1 nan 3", [](const RobotSettings& r) { return r.playerCollidedKnockbackVelocity.y; }, 2.0, true},
        {"ValidShootAngles", "10", "10, inf", [](const RobotSettings& r) { return r.validShootAngles.GetSize(); }, 1.0, true},
        {"ValidShootAngles", "10", "10, 20", [](const RobotSettings& r) { return r.validShootAngles.GetSize(); }, 2.0, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.key) + "=" + test.childValue);
        const LoadedRobot loaded(std::string("[Parent]\n") + test.key + "=" + test.parentValue + "\n[Child]\nInheritsFrom=Parent\n" +
                                     test.key + "=" + test.childValue + "\n",
                                 "Child");
        // Both sides go through float because the settings hold floats: 0.2 as a double differs
        // slightly from 0.2f.
        EXPECT_FLOAT_EQ(static_cast<float>(test.field(loaded.robot)), static_cast<float>(test.expected));
        // The file name in the message is built from the section that holds the key, so it reads
        // Robots\Child.ini although this text was parsed from memory.
        const std::string named = std::string("\"Robots\\Child.ini\" section [Child] key \"") + test.key + "\": \"" + test.childValue + "\"";
        EXPECT_EQ(loaded.messages.find(named) != std::string::npos, test.refused) << loaded.messages;
    }

    // "Infantry" and "nancy" begin like "inf" and "nan". Expecting no output at all shows that the
    // number check looks at the whole word.
    const LoadedRobot texts("[Child]\nWeapon=Infantry\nInitialState=nancy\n", "Child");
    EXPECT_EQ(texts.messages, "");
    EXPECT_EQ(std::string(texts.robot.initialState.CStr()), "nancy");
    EXPECT_EQ(texts.robot.weapons.GetSize(), 1u);
}

// Registered names only: "Overlord" passes, a mistyped or differently written name is named with the file that
// set it (a parent's file when inherited) and the value as written.
TEST(RobotSettingsBehaviorNames, AnUnknownBehaviorIsNamedWithItsFileWhenTheRobotLoads)
{
    // Installs a check that applies to every robot loaded from here on, not just to this test.
    // String equality is case-sensitive, so "overlord" is not accepted for "Overlord".
    SetRobotBehaviorNameCheck([](const String& name) { return name == String("Overlord") || name == String("Shooter"); });
    const struct {
        const char* text;
        const char* named;
    } cases[] = {
        {"[Child]\nBehavior=Overlord\n", nullptr},
        {"[Child]\nBehavior=NoSuchBehavior\n", "\"Robots\\Child.ini\" robot \"Child\" key \"Behavior\": \"NoSuchBehavior\""},
        {"[Child]\nBehavior=\"overlord \"\n", "\"Robots\\Child.ini\" robot \"Child\" key \"Behavior\": \"overlord \""},
        {"[Child]\nBehavior=overlord \n", "key \"Behavior\": \"overlord\" names no robot behaviour"},
        {"[Child]\nBehavior=Overlord \n", nullptr},
        {"[Child]\n", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        const LoadedRobot loaded(test.text, "Child");
        // A null entry demands completely empty output, which is stricter than the absence of one
        // message.
        if (test.named)
            EXPECT_NE(loaded.messages.find(test.named), std::string::npos) << loaded.messages;
        else
            EXPECT_EQ(loaded.messages, "");
    }
    // Removes the check again. Left in place, it would report the behaviour names of robots loaded
    // by later tests.
    SetRobotBehaviorNameCheck(nullptr);
}

// Through the robot files: a behaviour inherited from a parent's file is named with that file, once the game's
// registry knows its behaviours; a bad number is named with the file it is written in.
TEST_F(RobotSettingsFiles, TheFileThatHoldsTheBadValueIsNamed)
{
    // Only the registered name matters here, so the creator just returns null. The files write it
    // in lower case, which does not count as the same name.
    RegisterRobotBehaviorCreator(HString("ChecksTestBehavior"), [](Kestrum::Robot&) -> RobotBehavior* { return nullptr; });
    WriteConfigFile("robots.csv", "Robot,Difficulty,Health_1P\nBoss,Normal,10\nBase,Normal,10\n");
    WriteConfigFile("robotnuts.csv", std::string(15, '\n') + "Robot,Difficulty,NutPoints\n");
    WriteConfigFile("Robots/Base.ini", "[Base]\nBehavior=checkstestbehavior\nMinSpeed=30\n");
    WriteConfigFile("Robots/Boss.ini", "[Boss]\nInheritsFrom=Base\nMinSpeed=nan\n");
    std::string messages;
    LoadRobots(&messages);
    // The message names two things: the file where the value is written, Base.ini, and the robot
    // being loaded, Boss. A message that gave only the robot would send the reader to the wrong
    // file.
    EXPECT_NE(messages.find("\"Robots\\Base.ini\" robot \"Boss\" key \"Behavior\": \"checkstestbehavior\""), std::string::npos) << messages;
    // The bad number is in Boss's own file, so file and section agree here, and the record keeps
    // Base's 30.
    EXPECT_NE(messages.find("\"Robots\\Boss.ini\" section [Boss] key \"MinSpeed\": \"nan\""), std::string::npos) << messages;
    EXPECT_EQ(Robot("Boss").minSpeed, 30.0f);
    SetRobotBehaviorNameCheck(nullptr);
}

// The cells of the robot tables follow the same ranges: a cell that is no finite number, a negative health,
// damage or nut value, and a negative count or one above its cap keep the parent's value; the threshold that
// means "use the damage record's" when negative is taken.
TEST_F(RobotSettingsFiles, OutOfRangeTableCellsKeepTheParentsValue)
{
    // Bad has its own rows and also inherits from Parent, so each refused cell must fall back to
    // Parent's value in the same row and column. Its level of 1001 is just one above the cap.
    WriteConfigFile("robots.csv", "Robot,Difficulty,Health_1P,Melee_Damage,DeathBlowGibbThresh_1P,Level\n"
                                  "Parent,Normal,100,10,40,3\n"
                                  "Bad,Normal,nan,-4,-1,1001\n");
    WriteConfigFile("robotnuts.csv", std::string(15, '\n') + "Robot,Difficulty,NutPoints,CorpseNutMultiplier\n"
                                                             "Parent,Normal,7,0.5\n"
                                                             "Bad,Normal,inf,-1\n");
    WriteConfigFile("Robots/Parent.ini", "[Parent]\n");
    WriteConfigFile("Robots/Bad.ini", "[Bad]\nInheritsFrom=Parent\n");
    std::string messages;
    LoadRobots(&messages);
    const RobotDifficultySettings& row = Robot("Bad").GetDifficultySettings(0);
    EXPECT_EQ(row.health[0], 100.0f);
    EXPECT_EQ(row.meleeDamage, 10.0f);
    // The negative threshold is accepted because it has a meaning of its own, so Parent's 40 is
    // replaced.
    EXPECT_EQ(row.deathBlowGibThreshold[0], -1.0f);
    EXPECT_EQ(row.level, 3u);
    EXPECT_EQ(row.nutPoints, 7.0f);
    EXPECT_EQ(row.corpseNutMultiplier, 0.5f);
    // Each message names the table that holds the cell, the robot, the difficulty, the column and
    // the value as written, so a designer can find the cell without searching both tables.
    for (const char* named : {"\"robots.csv\" robot \"Bad\" difficulty \"Normal\" cell \"Health_1P\": \"nan\"",
                              "\"robots.csv\" robot \"Bad\" difficulty \"Normal\" cell \"Melee_Damage\": \"-4\"",
                              "\"robots.csv\" robot \"Bad\" difficulty \"Normal\" cell \"Level\": \"1001\"",
                              "\"robotnuts.csv\" robot \"Bad\" difficulty \"Normal\" cell \"NutPoints\": \"inf\"",
                              "\"robotnuts.csv\" robot \"Bad\" difficulty \"Normal\" cell \"CorpseNutMultiplier\": \"-1\""})
        EXPECT_NE(messages.find(named), std::string::npos) << named << "\n" << messages;
    // Searches for the column name alone, so a complaint about this column for either robot would
    // fail the test.
    EXPECT_EQ(messages.find("DeathBlowGibbThresh"), std::string::npos) << messages;
}

} // namespace
} // namespace Kestrum::Test
