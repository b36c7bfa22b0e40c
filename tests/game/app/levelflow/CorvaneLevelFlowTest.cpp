/*
 * Checks how missions are named, requested, loaded, played and ended, starting with single
 * functions and working up to a running application on sample content. The early tests pass plain
 * values to the flow decision, the mission keys and the name readers, and compare what comes back.
 * The later ones share a fixture whose application already plays in the van; they request a
 * mission or change a flag, then run frames until the flow has moved on. Waiting is part of the
 * order: a request takes effect in later updates, so state read straight after it still belongs to
 * the old level.
 */
#include "core/files/FileManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "engine/Engine.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/GameHelpers.h"
#include "game/app/levelflow/LevelFlow.h"
#include "game/progress/MissionKey.h"
#include "game/app/platform/MountPackages.h"
#include "game/level/SpawnComponent.h"
#include "game/settings/CameraSettings.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/modes/GameMode.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/ProjectileSettings.h"
#include "game/ai/RobotBehaviors.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/BrownTownRobot.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/StationaryRobot.h"
#include "game/settings/RobotSettings.h"
#include "platform/input/InputInjection.h"
#include "platform/input/KeyNumbers.h"
#include "platform/net/NetworkIDMember.h"
#include "platform/window/Cursor.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/progress/AdventureTestSupport.h"
#include "world/components/MovementComponent.h"
#include "world/level/LevelInstance.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "world/physics/PhysXCollection.h"
#include "world/physics/PhysXManager.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The flow's states as bare integers rather than an enumeration, so the table can also hold a
// number outside the set, as its last row does with 6.
constexpr std::int32_t Idle = 0, Pending = 1, BeginLoad = 2, WaitForClients = 3, Loading = 4, Playing = 5;

// One row of the decision table: the input handed to DecideLevelFlow, then the state and the
// actions it must answer with. The letters in calls have to stand in the order in which CallsOf
// appends them.
struct LevelFlowCase {
    const char* what;
    LevelFlowInput input;
    std::int32_t next;
    // "a" announce, "l" load, "p" create players, "b" begin play, "e" end level, "c" end with change, "s" loading screen.
    const char* calls;
};

// Flattens the step's flags into one string, so a single comparison catches an action that is
// missing as well as one too many. The letters follow the order of the lines below, not the order
// in which an application would carry the actions out: ending with a change and a loading screen
// is "ecs", and "sec" would not match.
std::string CallsOf(const LevelFlowStep& step)
{
    std::string calls;
    calls += step.announceMission ? "a" : "";
    calls += step.loadLevel ? "l" : "";
    calls += step.createPlayers ? "p" : "";
    calls += step.beginGameplay ? "b" : "";
    calls += step.endLevel ? "e" : "";
    calls += step.endLevelChanged ? "c" : "";
    calls += step.showLoadingScreen ? "s" : "";
    return calls;
}

// Builds an input by position. The defaults describe the quiet case: no valid pending mission, not
// in the van and nobody to create. A row therefore spells out arguments only up to the last one it
// needs, such as the seven values ending in true that mean "in the van".
LevelFlowInput In(std::int32_t state, bool authority, bool clientsLoaded, bool request, bool pending = false,
                  bool differs = false, bool inVan = false, bool players = false)
{
    LevelFlowInput input;
    input.state = state;
    input.authority = authority;
    input.clientsLoaded = clientsLoaded;
    input.missionChangeRequested = request;
    input.pendingMissionValid = pending;
    input.pendingDiffersFromCurrent = differs;
    input.inVan = inVan;
    input.playersToCreate = players;
    return input;
}

// Needs no application: the decision depends on the input alone, so states that are hard to reach
// in a running game, such as a client in the middle of loading, can be checked directly.
TEST(LevelFlowTest, EachStateMovesAsTheTableSays)
{
    // Many neighbouring rows differ in one input, which shows what that input decides. For an idle
    // host with a request, a pending mission that differs gives "as" and the same mission gives
    // "a". For a host whose clients have all loaded, only the van or players to create lead on to
    // Playing; with neither it stays in WaitForClients.
    const LevelFlowCase cases[] = {
        {"idle without a mission waits", In(Idle, true, true, false), Idle, ""},
        {"idle host takes a new mission", In(Idle, true, true, true, true, true), Pending, "as"},
        {"idle client takes it without announcing", In(Idle, false, true, true, true, true), Pending, "s"},
        {"idle reload of the same mission shows no loading screen", In(Idle, true, true, true, true, false), Pending, "a"},
        {"pending waits one frame", In(Pending, true, false, false), BeginLoad, ""},
        {"host loads, then waits for the clients", In(BeginLoad, true, false, false), WaitForClients, "l"},
        {"client loads and plays at once", In(BeginLoad, false, false, false), Playing, "lb"},
        {"host waits while a client loads", In(WaitForClients, true, false, false), WaitForClients, ""},
        {"host with everyone loaded and nobody to create stays", In(WaitForClients, true, true, false), WaitForClients, ""},
        {"host with everyone loaded in the van plays", In(WaitForClients, true, true, false, false, false, true), Playing, "b"},
        {"host creates the waiting players and plays", In(WaitForClients, true, true, false, false, false, false, true), Playing, "pb"},
        {"a mission change while waiting ends the level", In(WaitForClients, true, false, true, true, true), Idle, "ec"},
        {"a reload while waiting ends it unchanged", In(WaitForClients, true, false, true, true, false), Idle, "e"},
        {"loading does nothing", In(Loading, true, true, true, true, true), Loading, ""},
        {"playing goes on", In(Playing, true, true, false), Playing, ""},
        {"playing ends on a change, with the loading screen", In(Playing, true, true, true, true, true), Idle, "ecs"},
        {"playing client ends on a reload", In(Playing, false, true, true, true, false), Idle, "e"},
        {"host in the van lets newcomers in", In(Playing, true, true, false, false, false, true, true), Playing, "pb"},
        {"states above 5 are left alone", In(6, true, true, true, true, true), 6, ""},
    };
    for (const LevelFlowCase& test : cases) {
        const LevelFlowStep step = DecideLevelFlow(test.input);
        EXPECT_EQ(step.next, test.next) << test.what;
        // Comparing the whole string also fails a step that sets a flag the row does not list.
        EXPECT_EQ(CallsOf(step), test.calls) << test.what;
    }
}

// An adventure list of two levels and one adventure of two missions.
class MissionKeyTest : public testing::Test {
protected:
    // Crate comes first with order 1, so it is mission 0 of Adventure3, and the adventure has two
    // valid mission indexes, 0 and 1. The tests below count on both.
    void SetUp() override
    {
        // "Unknown" is no level of the table: its row is never read.
        ASSERT_TRUE(ReadAdventureTexts(m_list, LevelNameFiles{{"Van", ""}, {"Crate", ""}},
                                       {{"Adventure3", "Level,Level_Order\nCrate,1\nVan,2\nUnknown,3\n"}}));
    }

    // The keys in these tests are given no list, yet they find the level of an adventure's
    // mission. That works through AdventureList::GetInstance(), which returns the list that is
    // alive, so the list has to exist before a key is resolved.
    AdventureList m_list;
};

// A key has two forms: a level name alone, or an adventure name with a mission index. Both count
// as set, but only the second counts as valid, so IsValid() must not be used to ask whether there
// is a mission at all.
TEST_F(MissionKeyTest, KeysCompareByAdventureNumberAndMissionOrByLevelFile)
{
    const MissionKey none;
    EXPECT_FALSE(none.IsSet());
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(none.GetAdventureName().IsEmpty());
    // No adventure stands behind this key, so it is set without being valid, and its level file is
    // built straight from the level name.
    const MissionKey van(HString("Van"));
    EXPECT_TRUE(van.IsSet());
    EXPECT_FALSE(van.IsValid());
    EXPECT_EQ(van.GetLevelName(), HString("Van"));
    EXPECT_EQ(van.GetLevelFile(), FilePath::CreateContentFilePath(String("Levels\\Van.ini")));
    // The level is looked up here: adventure number 3 and mission 0 lead to the row for Crate, and
    // that name gives Levels\Crate.ini.
    const MissionKey three(HString("Adventure3"), 0);
    EXPECT_EQ(three.GetAdventureNumber(), 3u);
    EXPECT_EQ(three.GetLevelName(), HString("Crate"));
    EXPECT_EQ(three.GetLevelFile(), FilePath::CreateContentFilePath(String("Levels\\Crate.ini")));

    struct Case {
        MissionKey a;
        MissionKey b;
        bool equal;
    };
    // Adventure keys compare by number, not by spelling: "Adventure03" and "Adventure3" both read
    // as 3 and are equal for the same mission. Level keys compare without regard to case, even for
    // a level that no table names, as "Nowhere" and "nowhere" show.
    const Case cases[] = {
        {MissionKey(), MissionKey(), true},
        {van, MissionKey(HString("Van")), true},
        {van, MissionKey(HString("Crate")), false},
        {van, three, false},
        {three, MissionKey(HString("Adventure03"), 0), true},
        {three, MissionKey(HString("Adventure3"), 1), false},
        {three, MissionKey(HString("Adventure4"), 0), false},
        {MissionKey(HString("Nowhere")), MissionKey(HString("nowhere")), true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.a == test.b, test.equal) << test.a.GetName().CStr() << " / " << test.b.GetName().CStr();
        // The two operators are checked separately, so that a change to one cannot leave them both
        // true or both false for the same pair.
        EXPECT_EQ(test.a != test.b, !test.equal);
    }
    // Comparing addresses shows that one shared key is returned by each call, not a fresh copy.
    EXPECT_EQ(&GetVanMissionKey(), &GetVanMissionKey());
    EXPECT_TRUE(GetVanMissionKey().IsSet());
}

// The number is read from the tenth byte on, whatever the first nine are. "Somethin_7" has nine
// bytes before its 7 and gives 7, while in "SomethingX7" the reading starts at the X and gives 0.
// A name shorter than that, such as "Van", gives 0 as well.
TEST_F(MissionKeyTest, AdventureNumbersAreReadAfterTheFirstNineBytes)
{
    struct Case {
        const char* name;
        std::int32_t number;
    };
    // Reading skips a leading space, accepts a sign and stops at the first character that is no
    // digit, so "12b" is 12 and "B2" is 0. A negative number becomes NoAdventureNumber, though
    // "-0" is still 0. The highest number that can be used is 65534.
    const Case cases[] = {
        {"Adventure", 0}, {"Adventure12", 12}, {"AdventureB2", 0}, {"Adventure12b", 12},
        {"Adventure -4", NoAdventureNumber}, {"Van", 0}, {"Somethin_7", 7}, {"SomethingX7", 0}, {"", 0},
        {"Adventure +7", 7}, {"Adventure-0", 0}, {"Adventure65534", 65534}, {"Adventure65535", NoAdventureNumber},
        {"Adventure99999999999", NoAdventureNumber}, {"Adventure4294967298", NoAdventureNumber},
    };
    for (const Case& test : cases)
        EXPECT_EQ(GetAdventureNumber(HString(test.name)), test.number) << test.name;
}

// HasAdventure asks for the name only, while IsMissionIndexValid needs both a known adventure and
// an index below its mission count.
TEST_F(MissionKeyTest, MissionLookupsCheckTheAdventureAndTheIndex)
{
    EXPECT_TRUE(m_list.HasAdventure(HString("Adventure3")));
    EXPECT_FALSE(m_list.HasAdventure(HString("Adventure4")));
    // The unknown level is no mission row.
    EXPECT_TRUE(m_list.IsMissionIndexValid(MissionKey(HString("Adventure3"), 1)));
    // Only two of the three rows became missions, so index 2 is one past the end.
    EXPECT_FALSE(m_list.IsMissionIndexValid(MissionKey(HString("Adventure3"), 2)));
    EXPECT_FALSE(m_list.IsMissionIndexValid(MissionKey(HString("Adventure4"), 0)));
    // Van is a known level, but a key made from a level name carries no mission index to check.
    EXPECT_FALSE(m_list.IsMissionIndexValid(MissionKey(HString("Van"))));
    // The tables read in SetUp hold no display text for the adventure, so the answer is its own
    // name.
    EXPECT_EQ(m_list.GetAdventureDisplayName(MissionKey(HString("Adventure3"), 0)), String("Adventure3"));
}

// A key from another machine resolves only to what this machine knows; a local name keeps its fallback file
// unless it leaves the content folder.
TEST_F(MissionKeyTest, KeysFromTheNetworkResolveOnlyToKnownLevels)
{
    // An index of 0 or more makes the text an adventure name; -1, used further down, makes it a
    // level name. Anything that cannot be resolved comes back as an unset key, so the caller tests
    // IsSet() and needs no other error value.
    EXPECT_EQ(MissionKey::FromNetworkText(String("Adventure3"), 1), MissionKey(HString("Adventure3"), 1));
    EXPECT_FALSE(MissionKey::FromNetworkText(String("Adventure3"), 7).IsSet());
    EXPECT_FALSE(MissionKey::FromNetworkText(String("Adventure9"), 0).IsSet());
    // The van goes over the network as a plain level name and compares equal to the key that this
    // machine made itself.
    EXPECT_EQ(MissionKey::FromNetworkText(String("Van"), -1), GetVanMissionKey());
    // This is a well-formed name inside the content folder, but no table lists it. For a name from
    // the network that is enough to refuse it, whereas the similar local name below is given a
    // level file.
    EXPECT_FALSE(MissionKey::FromNetworkText(String("Levels\\Secret"), -1).IsSet());
    EXPECT_FALSE(MissionKey::FromNetworkText(String(""), -1).IsSet());

    EXPECT_TRUE(MissionKey(HString("Levels\\Local")).HasLevelFile());
    // Refused are absolute paths, share names, drive letters and any path with a ".." step in it.
    // "a/.." is refused too, although it climbs no higher than the content folder itself: the step
    // counts, not where the path ends.
    for (const char* const name : {"/etc/passwd", "\\\\server\\share", "C:\\Windows\\win", "..\\up", "a\\..\\..\\b", "a/.."})
        EXPECT_FALSE(MissionKey(HString(name)).HasLevelFile()) << name;
    // Two dots inside a longer name are no step upwards, so "a..b" and "..a\b" are accepted. Only
    // a path part that is exactly ".." is refused.
    for (const char* const name : {"Levels\\Local", "a..b", "..a\\b"})
        EXPECT_TRUE(IsLocalContentName(String(name))) << name;
}

// Numbers a key cannot hold in its 16 bits, or that fall on its "none", are refused wherever the name comes from:
// the adventure files or another machine. Read as an int, "Adventure4294967298" would be adventure 2.
TEST(MissionKeyNumberTest, NumbersOutOfRangeMakeNoValidKey)
{
    AdventureList list;
    // The keys below look their adventure up through the instance, so the test stops here if this
    // list is not the one they would ask.
    ASSERT_EQ(AdventureList::GetInstance(), &list);
    std::vector<std::pair<std::string, std::string>> tables;
    // Each adventure gets the same single mission. The number in the name is then the only thing
    // that differs between the cases.
    for (const char* const name : {"Adventure2", "Adventure65534", "Adventure65535", "Adventure65536",
                                   "Adventure4294967298", "Adventure99999999999"})
        tables.emplace_back(name, "Level,Level_Order\nCrate,1\n");
    ASSERT_TRUE(ReadAdventureTexts(list, LevelNameFiles{{"Crate", ""}}, tables));

    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"Adventure2", true},          {"Adventure65534", true},       {"Adventure65535", false},
        {"Adventure65536", false},     {"Adventure4294967298", false}, {"Adventure99999999999", false},
    };
    const MissionKey two(HString("Adventure2"), 0);
    for (const Case& test : cases) {
        // The adventure itself is known under each of these names, so a key that turns out invalid
        // was refused for its number and not for a missing table.
        ASSERT_TRUE(list.HasAdventure(HString(test.name))) << test.name;
        const MissionKey key(HString(test.name), 0);
        EXPECT_EQ(key.IsValid(), test.valid) << test.name;
        // A number that does not fit is stored as NoIndex, the same value that stands for no
        // adventure at all.
        EXPECT_EQ(key.GetAdventureNumber() == MissionKey::NoIndex, !test.valid) << test.name;
        EXPECT_EQ(list.IsMissionIndexValid(key), test.valid) << test.name;
        EXPECT_EQ(MissionKey::FromNetworkText(String(test.name), 0).IsValid(), test.valid) << test.name;
        // Keys compare by number, so a large number cut down to 2 would make this key equal to
        // adventure 2 and start the wrong mission.
        if (std::string(test.name) != "Adventure2") {
            EXPECT_NE(key, two) << test.name;
        }
    }
}

// A name from another machine is matched against the names this machine has; unknown ones are not added.
TEST_F(MissionKeyTest, UnknownNamesFromTheNetworkAreNotInterned)
{
    // Taken after SetUp has read its tables, so the names of the known levels and adventures are
    // already counted and only the lookups below could raise it.
    const std::uint32_t names = HString::GetNameCount();
    // The names are passed as String, since building an HString here would itself add them. The
    // remainder runs through mission indexes 0, 1 and 2, and the second call takes the level name
    // path with -1, so both ways of resolving are covered.
    for (int index = 0; index < 2000; ++index) {
        const std::string name = "AdventureFromAPeer" + std::to_string(index);
        EXPECT_FALSE(MissionKey::FromNetworkText(String(name.c_str()), index % 3).IsSet());
        EXPECT_FALSE(MissionKey::FromNetworkText(String(name.c_str()), -1).IsSet());
    }
    EXPECT_EQ(HString::GetNameCount(), names);
    // A known name still resolves afterwards, which rules out that the count stayed level only
    // because each lookup is refused.
    EXPECT_TRUE(MissionKey::FromNetworkText(String("Adventure3"), 1).IsValid());
}

// The number is put in by plain text replacement and not by a printf-style call, so a token from a
// settings file may hold other percent signs without having them read as formats.
TEST(LoadingScreenTest, OnlyTheTipTokensPercentDBecomesTheNumber)
{
    struct Case {
        const char* token;
        std::int32_t number;
        const char* key;
    };
    // Only the first "%d" is replaced: "%d%d" with 5 gives "5%d". "%s", "%n" and a lone "%" pass
    // through as they are, and a token without "%d" is returned unchanged, whatever the number is.
    const Case cases[] = {
        {"loading_tip_%d", 3, "loading_tip_3"},
        {"tip_%d_of_100%", 12, "tip_12_of_100%"},
        {"%s_%d", 1, "%s_1"},
        {"tip_%n", 2, "tip_%n"},
        {"%d%d", 5, "5%d"},
        {"plain", 4, "plain"},
        {"", 1, ""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(FormatTipKey(String(test.token), test.number), String(test.key)) << test.token;
}

// The kind is what stands before the first underscore and the type is what stands between the
// first and the second. The rest, usually a number, is dropped.
TEST(LevelLoadTest, SpawnNamesSplitAtTheirFirstTwoUnderscores)
{
    struct Case {
        const char* name;
        bool split;
        const char* kind;
        const char* type;
    };
    // Two underscores are required, so "Spawn_Sentry" does not split although it has a kind and a
    // type. The parts may be empty: "__" splits into two empty strings, and "Spawn__2" has the
    // kind "Spawn" with an empty type.
    const Case cases[] = {
        {"Spawn_Sentry_01", true, "Spawn", "Sentry"},
        {"Spawn_Player_1", true, "Spawn", "Player"},
        {"Spawn_Sentry", false, "", ""},
        {"Crate", false, "", ""},
        {"__", true, "", ""},
        {"Spawn__2", true, "Spawn", ""},
    };
    for (const Case& test : cases) {
        String kind;
        String type;
        EXPECT_EQ(SplitSpawnName(String(test.name), kind, type), test.split) << test.name;
        // The outputs are compared only after a successful split. A caller should likewise not
        // read them when the function returns false.
        if (test.split) {
            EXPECT_EQ(kind, String(test.kind)) << test.name;
            EXPECT_EQ(type, String(test.type)) << test.name;
        }
    }
}

// Level objects by name: spawners from the spawn settings' sections, player spawn points hidden and listed,
// and nothing made for a spawn whose section is missing or when there are no spawn settings.
TEST(LevelLoadTest, SpawnObjectsGetSpawnersFromTheirSections)
{
    // The section is named by kind and type joined again, so "Spawn_Sentry_01" and any other
    // numbered sentry spawn share [Spawn_Sentry].
    IniFile spawns;
    ASSERT_TRUE(spawns.ParseText(String("[Spawn_Sentry]\nSpawnListName=Sentries\nMax=2\n"), String("spawns"), false));
    // The part before the dot is the map's path, and the spawn name is read from what follows it.
    // The sentry without a number does not split and so gets no spawner, while "Spawn_Player"
    // counts as a player spawn with or without a number.
    const char* const names[] = {"levels\\van.Spawn_Sentry_01", "levels\\van.Spawn_Gorilla_01", "levels\\van.Spawn_Sentry",
                                 "levels\\van.Spawn_Player", "levels\\van.Spawn_Player_2", "levels\\van.Crate"};
    struct Expected {
        bool spawner;
        bool playerSpawn;
    };
    const Expected withSpawns[] = {{true, false}, {false, false}, {false, false}, {false, true}, {false, true}, {false, false}};
    // Spawn points are kept by handle.
    const bool ownTable = HandleTable::Create();
    // The same names are read with and without spawn settings. Objects and manager are made anew
    // for each round, so a spawner attached in the first cannot be found in the second.
    for (const bool withFile : {true, false}) {
        // The objects are declared before the spawn manager and therefore destroyed after it, so
        // they are there for as long as the manager may refer to them.
        std::vector<std::unique_ptr<Object>> owned;
        std::vector<Object*> objects;
        for (const char* const name : names) {
            owned.push_back(std::make_unique<Object>());
            owned.back()->SetName(String(name));
            objects.push_back(owned.back().get());
        }
        SpawnManager spawnManager;
        ReadSpawnPointsOf(objects.data(), static_cast<std::uint32_t>(objects.size()), withFile ? &spawns : nullptr, nullptr,
                          spawnManager);
        for (std::size_t index = 0; index < objects.size(); ++index) {
            SCOPED_TRACE(testing::Message() << names[index] << (withFile ? " with" : " without") << " spawn settings");
            // The attachment count is checked first because an object without a spawner may have
            // no attachment 0. The cast then tells a spawner from another kind of attachment.
            const auto* const spawner =
                objects[index]->GetAttachmentCount() > 0 ? dynamic_cast<const SpawnComponent*>(objects[index]->GetAttachment(0))
                                                         : nullptr;
            EXPECT_EQ(spawner != nullptr, withFile && withSpawns[index].spawner);
            if (spawner) {
                EXPECT_EQ(spawner->GetSpawnListName(), String("Sentries"));
                EXPECT_EQ(spawner->GetMax(), 2);
            }
        }
        // The count is 2 in both rounds: player spawns are recognised by name alone and do not
        // depend on the spawn settings.
        EXPECT_EQ(spawnManager.GetPlayerSpawnCount(), 2u);
        // Without numbered points every player takes "Spawn_Player".
        EXPECT_EQ(spawnManager.GetPlayerSpawnObject(1), objects[3]);
        EXPECT_EQ(spawnManager.GetPlayerSpawnObject(3), objects[3]);
    }
    // The table is destroyed only if Create() reported that it was made here, so one that belongs
    // to somebody else stays in place. By now the objects of both rounds are gone.
    if (ownTable)
        HandleTable::Destroy();
}

// The screen type names are returned by reference to one lasting object for each argument, which
// the comparison of addresses shows.
TEST(GameHelpersTest, ScreenNamesAndThePlayerPlane)
{
    EXPECT_EQ(&GetFxGUIScreenTypeName(true), &GetFxGUIScreenTypeName(true));
    EXPECT_NE(GetFxGUIScreenTypeName(true), GetFxGUIScreenTypeName(false));
    // Play runs along x and z, so the projection must leave both untouched; y is the axis it may
    // change.
    const Vector3D projected = ProjectOntoPlayerPlane(Vector3D(1.25f, 7.0f, -3.5f));
    EXPECT_EQ(projected.x, 1.25f);
    EXPECT_EQ(projected.z, -3.5f);
    EXPECT_STREQ(GetDifficultyNameToken(2), "difficulty_insane");
    // An index outside the known difficulties falls back to the normal one, so a wrong number
    // still gives a token that can be shown.
    EXPECT_STREQ(GetDifficultyNameToken(7), "difficulty_normal");
}

// The whole name has to match: "Survival2" is not taken for Survival. Empty and unknown names give
// Traversal, so a level file without a usable mode still gets one.
TEST(LevelLoadTest, TheGameModeNameIsReadWithoutRegardToCase)
{
    struct Case {
        const char* name;
        GameMode::Kind kind;
    };
    const Case cases[] = {
        {"survival", GameMode::Kind::Survival}, {"OBJECTIVE", GameMode::Kind::Objective},
        {"Caravan", GameMode::Kind::Caravan},   {"Traversal", GameMode::Kind::Traversal},
        {"", GameMode::Kind::Traversal},        {"Survival2", GameMode::Kind::Traversal},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(GameMode::KindFromName(String(test.name)), test.kind) << test.name;
        // Create returns an object that the caller owns, hence the unique_ptr. The second check
        // keeps KindFromName and Create in step for each kind.
        const std::unique_ptr<GameMode> mode(GameMode::Create(test.kind));
        EXPECT_EQ(mode->GetKind(), test.kind);
    }
}

// Without a levels file, or with one that has no "Levels" section, start-up stops with a message and the
// game ends without running a frame.
TEST(CorvaneStartUpTest, AnUnreadableLevelsFileStopsStartUpWithItsMessage)
{
    // A null levels text means that no file is written at all, which is a different failure from a
    // file that can be read but lacks its section. Each has its own message.
    struct Case {
        const char* what;
        const char* levels;
        const char* message;
    };
    const Case cases[] = {
        {"no file", nullptr, "could not be read; the game cannot start"},
        {"no section", "[Adventure1]\nMissions=Van\n", "has no \"Levels\" section; the game cannot start"},
    };
    for (const Case& test : cases) {
        // A new folder for each case keeps the levels file of one from being found by another.
        const EngineContentFolder content;
        if (test.levels)
            WriteTextFile(content.GetPath() / "Data" / "Config" / "levels.ini", test.levels);
        CorvaneGameApp application(MakeEngine(content, {"game", "-van", "-frames=3", "-maxfps=1000"}));
        // The engine itself starts without the levels file. The failure comes up inside Run(),
        // which is why the error output is captured only from just before that call.
        ASSERT_TRUE(application.IsEngineStarted());
        testing::internal::CaptureStderr();
        application.Run();
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_NE(messages.find(test.message), std::string::npos) << test.what << ": " << messages;
        EXPECT_TRUE(application.HasStartUpFailed()) << test.what;
        EXPECT_FALSE(application.IsInitialized()) << test.what;
        // Zero updates show that Run() returned before its first frame, not that it ran some
        // frames and then gave up.
        EXPECT_EQ(application.GetUpdateCount(), 0u) << test.what;
    }
}

// Tests on this fixture begin with the application already playing in the van and one level load
// counted. That first load is why later tests wait for a load count of 2.
class CorvaneSampleLevelTest : public SampleGameTest {
protected:
    CorvaneSampleLevelTest() : SampleGameTest("game-levels") {}
};

// Runs no frame of its own, so it checks exactly the state that the other tests on this fixture
// start from.
TEST_F(CorvaneSampleLevelTest, StartUpReachesTheVanThroughTheLevelFlow)
{
    CorvaneGameApp& application = *m_application;
    EXPECT_EQ(application.GetCurrentMissionKey(), GetVanMissionKey());
    EXPECT_TRUE(application.IsInVan());
    // The first local user's player entered the van and the level began for it.
    EXPECT_EQ(application.GetLevelState(), LevelState::Playing);
    EXPECT_TRUE(application.IsLevelActive());
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    EXPECT_TRUE(Player::GetPlayer(0)->IsLocalPlayer());
    // A count of 1 shows that the level began once for this player, not again on a later frame.
    EXPECT_EQ(Player::GetPlayer(0)->GetLevelsBegun(), 1u);
    EXPECT_TRUE(application.GetCurrentLoadingScreenName().IsEmpty());
    EXPECT_EQ(application.GetRendererConfigName(), String("DefaultConfig"));
    // Static network ids and the engine's long operation belong to the load. If either were still
    // on here, the load would not have closed what it opened.
    EXPECT_FALSE(AreStaticNetworkIDsEnabled());
    EXPECT_FALSE(application.GetEngine().IsInLongOperation());
    ASSERT_NE(GetScene().GetRootInstance(), nullptr);
    EXPECT_EQ(GetScene().GetRootInstance()->GetChildCount(), 2u);
    // Objects are found by their level's path and their own name, joined by a dot. The path is
    // written in lower case here, although the map is stored under "Levels\Sample".
    EXPECT_NE(GetScene().FindObjectByPath(String("levels\\sample\\sample.Barrel"), String()), nullptr);
    ASSERT_NE(GetPhysicsScene(), nullptr);
    // The negative z value shows that z points up. The drop test further down relies on this when
    // it moves the player below the level.
    EXPECT_EQ(GetPhysicsScene()->GetGravity().z, -666.0f);
    EXPECT_TRUE(GetPhysicsScene()->GetGroupCollisionFlag(5, 7));
    ASSERT_NE(application.GetGameMode(), nullptr);
    EXPECT_EQ(application.GetGameMode()->GetKind(), GameMode::Kind::Traversal);
    EXPECT_EQ(application.GetSpawnManager()->GetMaxScriptedLiveRobotCount(), 30);
    EXPECT_TRUE(application.IsSplashDone());
}

// The van's player stands on its own object with the movement box of the spawn factory, polls its user's
// keyboard every frame through the sample bindings, and a level change leaves no handle of it behind.
TEST_F(CorvaneSampleLevelTest, TheVansPlayerPollsTheKeyboardAndLeavesNoHandleWhenTheLevelChanges)
{
    CorvaneGameApp& application = *m_application;
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player* const player = Player::GetPlayer(0);
    EXPECT_EQ(player->GetPlayerID(), 0);
    ASSERT_NE(player->GetOwner(), nullptr);
    EXPECT_NE(player->GetOwner()->GetMovementComponent(), nullptr);
    EXPECT_GT(player->GetBaseCollisionSize().z, 0.0f);
    EXPECT_EQ(player->GetHealth(), application.GetLevelSettings().GetPlayerSettings().health);
    EXPECT_GT(player->CountBoundSounds(), 0u);
    // The handle is kept instead of a pointer because the object is destroyed with the level: a
    // handle can still be asked whether it is valid, while a pointer could not be touched.
    const ObjectHandle object = player->GetOwner()->GetHandle();
    ASSERT_TRUE(object.IsValid());

    const PlatformInput::ScopedInputInjection injection;
    const std::uint32_t polls = player->GetInputPollCount();
    // An injected key stays down until it is changed, so D is still held in the second frame
    // below.
    PlatformInput::InjectKey(PlatformInput::KeyD, true);
    application.Update(1.0f / 60.0f);
    EXPECT_EQ(player->GetInputPollCount(), polls + 1);
    EXPECT_EQ(player->GetInput().m_fMoveX, 1.0f);
    // A is now held together with D, and the two directions cancel: 1 to the right and 1 to the
    // left leave 0, not the direction pressed last.
    PlatformInput::InjectKey(PlatformInput::KeyA, true);
    PlatformInput::InjectKey(PlatformInput::KeySpace, true);
    application.Update(1.0f / 60.0f);
    EXPECT_EQ(player->GetInput().m_fMoveX, 0.0f);
    EXPECT_TRUE(player->GetInput().m_bJump);
    // An empty keyboard state lets go of all three keys, so the player does not walk or jump into
    // the mission that follows.
    PlatformInput::InjectKeyboardState(PlatformInput::KeyboardState());

    application.StartMission(MissionKey(HString("Adventure1"), 0));
    // IsPlaying() alone would be true at once, since the van plays on until an update takes up the
    // request. The load count of 2 makes sure that the mission is meant.
    ASSERT_TRUE(RunUntil([&] { return application.IsPlaying() && application.GetLevelLoadCount() == 2; }));
    EXPECT_FALSE(object.IsValid());
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    ASSERT_NE(Player::GetPlayer(0)->GetOwner(), nullptr);
    // The new player's object must not have the old handle, even if it takes over the same place
    // in the table. Otherwise somebody still holding the old handle would reach the new player.
    EXPECT_NE(Player::GetPlayer(0)->GetOwner()->GetHandle(), object);
}

// The mission's level file names its area's loading screen ("farm"); the van's names none. Each shows a tip
// key from the screen's settings: the token with a number from 1 to the tip count.
TEST_F(CorvaneSampleLevelTest, TheLoadingScreenFollowsTheLevelFileAndShowsATip)
{
    CorvaneGameApp& application = *m_application;
    // The screen name comes from a level file, so it is checked against the known names, and an
    // unknown one such as "LoadingScreen_moon" is turned down.
    EXPECT_TRUE(CorvaneGameApp::IsLoadingScreenName(String("LoadingScreen_cliffs")));
    EXPECT_FALSE(CorvaneGameApp::IsLoadingScreenName(String("LoadingScreen_moon")));
    std::set<std::string> tips;
    // Each round goes to the mission and back to the van, which gives six tips in all. A set is
    // enough, because the same number may come up more than once.
    for (int round = 0; round < 3; ++round) {
        application.StartMission(MissionKey(HString("Adventure1"), 0));
        // One frame is enough to see the screen: a change while playing asks for it in the same
        // step that ends the level, the "ecs" row of the table. After this frame the level has
        // ended, so waiting for IsPlaying() below waits for the new one.
        application.Update(1.0f / 60.0f);
        EXPECT_EQ(application.GetCurrentLoadingScreenName(), String("LoadingScreen_farm"));
        ASSERT_NE(application.GetLoadingScreen(), nullptr);
        tips.insert(application.GetCurrentTip().CStr());
        ASSERT_TRUE(RunUntil([&] { return application.IsPlaying(); }));
        EXPECT_TRUE(application.GetCurrentLoadingScreenName().IsEmpty());
        application.StartMission(GetVanMissionKey());
        application.Update(1.0f / 60.0f);
        EXPECT_EQ(application.GetCurrentLoadingScreenName(), String("LoadingScreen"));
        tips.insert(application.GetCurrentTip().CStr());
        ASSERT_TRUE(RunUntil([&] { return application.IsPlaying(); }));
    }
    // Checks only that each tip lies in the range from 1 to 3. Not all three have to turn up,
    // since that would depend on how the numbers fall.
    for (const std::string& tip : tips)
        EXPECT_TRUE(tip == "loading_tip_1" || tip == "loading_tip_2" || tip == "loading_tip_3") << tip;
}

// Paused, the world stands still (its scene does not tick) while frames are still drawn; the pause screen's
// absence lets every pause through, and unpausing resumes the world.
// The platform object reads its three cursors from the content folder's "Data" files; in the van, with no HUD
// on top, the engine is given the arrow.
// The HUD lies on top while the van plays: the mouse aims, with the crosshair's hot spot in its middle.
TEST_F(CorvaneSampleLevelTest, ThePlatformChoosesTheTargetCursorUnderTheHUDInTheVan)
{
    // A platform object of the test's own, so its cursors have to be loaded before one can be
    // chosen.
    CorvanePC platform;
    platform.LoadCursors();
    const Windowing::Cursor* const chosen = CorvanePC::ChooseCursorOf(&platform);
    ASSERT_NE(chosen, nullptr) << "the target cursor file was not read";
    ASSERT_EQ(chosen->GetContents().frames.size(), 1u);
    // One frame and no steps mean a still cursor and not an animated one.
    EXPECT_TRUE(chosen->GetContents().steps.empty());
    EXPECT_EQ(chosen->GetContents().frames[0].hotSpotX, 16u);
}

TEST_F(CorvaneSampleLevelTest, APausedGameDrawsButDoesNotTickTheWorld)
{
    CorvaneGameApp& application = *m_application;
    application.Pause();
    EXPECT_TRUE(application.IsPaused());
    // Read after the pause has been set, so that a tick of the world from before it cannot be
    // counted.
    const std::uint32_t ticks = application.GetSceneTickCount();
    const std::uint32_t updates = application.GetUpdateCount();
    for (int frame = 0; frame < 3; ++frame)
        application.Update(1.0f / 60.0f);
    EXPECT_EQ(application.GetSceneTickCount(), ticks);
    // The update count keeps rising while the world's does not, which separates a paused game from
    // one that has stopped running.
    EXPECT_EQ(application.GetUpdateCount(), updates + 3);
    application.Unpause();
    EXPECT_FALSE(application.IsPaused());
    application.Update(1.0f / 60.0f);
    // Exactly one tick follows: the three frames spent in the pause are not made up for
    // afterwards.
    EXPECT_EQ(application.GetSceneTickCount(), ticks + 1);
}

// A pending message is not replaced by an empty one; the return shows it once, then forgets it.
TEST_F(CorvaneSampleLevelTest, TheReturnToTheTitleKeepsItsMessage)
{
    CorvaneGameApp& application = *m_application;
    application.ReturnToTitleScreen(HString("could_not_connect_message"));
    // This second request carries no message and must not wipe the first one's.
    application.ReturnToTitleScreen(HString());
    testing::internal::CaptureStderr();
    // The first frame carries out the return and shows the message. The second is there to prove
    // that it does not come up again.
    application.Update(1.0f / 60.0f);
    application.Update(1.0f / 60.0f);
    const std::string messages = testing::internal::GetCapturedStderr();
    const std::size_t first = messages.find("dialog \"could_not_connect_message\"");
    EXPECT_NE(first, std::string::npos) << messages;
    // The first hit points at the word "dialog", which lies behind the "Corvane: " of its own
    // line. A search for the whole prefix from there on therefore finds only a second dialog,
    // whatever its text is.
    EXPECT_EQ(messages.find("Corvane: dialog", first + 1), std::string::npos) << messages;
}

// The host's mission by name: a known mission starts (or waits while a level loads); an unknown one, or a
// path, is dropped with a message.
TEST_F(CorvaneSampleLevelTest, TheHostsMissionStartsOnlyWhenItIsKnownHere)
{
    CorvaneGameApp& application = *m_application;
    testing::internal::CaptureStderr();
    // Two ways to be unknown: a path that no table lists, sent as a level name with -1, and a
    // known adventure with a mission index beyond its end.
    application.OnReceivedLevelName(String("Levels\\Sample\\Nowhere"), -1);
    application.OnReceivedLevelName(String("Adventure1"), 4);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("\"Levels\\Sample\\Nowhere\" -1 is not known here"), std::string::npos) << messages;
    // The pending key is still the van's from start-up, so a refused name leaves the flow's
    // request as it was and does not clear it.
    EXPECT_EQ(application.GetPendingMissionKey(), GetVanMissionKey());
    EXPECT_FALSE(application.IsMissionChangeRequested());

    application.OnReceivedLevelName(String("Adventure1"), 0);
    EXPECT_EQ(application.GetPendingMissionKey(), MissionKey(HString("Adventure1"), 0));
    EXPECT_TRUE(application.IsMissionChangeRequested());
    // Both conditions are needed, as the van still counts as playing in the frames before the
    // change is taken up.
    ASSERT_TRUE(RunUntil([&] {
        return application.GetCurrentMissionKey() == MissionKey(HString("Adventure1"), 0) && application.IsPlaying();
    }));
    // While the next level loads, the host's word waits for the flow to be idle or playing again.
    application.StartMission(GetVanMissionKey());
    // Wait until the flow has left Playing and is past Idle; only in the states between is the
    // host's word held back.
    ASSERT_TRUE(RunUntil([&] { return !application.IsIdleOrPlaying(); }));
    application.OnReceivedLevelName(String("Adventure1"), 0);
    EXPECT_EQ(application.GetPendingMissionKey(), GetVanMissionKey());
    ASSERT_TRUE(RunUntil([&] { return application.GetCurrentMissionKey() == GetVanMissionKey() && application.IsPlaying(); }));
    // No further call was made, so reaching the mission proves that the host's word was kept and
    // acted on once the van was playing. Had it been dropped, this wait would fail.
    ASSERT_TRUE(RunUntil([&] { return application.GetCurrentMissionKey() == MissionKey(HString("Adventure1"), 0); }));
}

// The sample's projectiles that fly as bodies sweep their moves: a shell falling 1200 units a second covers 120 in a
// frame of the longest step, more than the flyer range's floor is thick.
TEST_F(CorvaneSampleLevelTest, SampleProjectilesThatFlyAsBodiesSweepTheirMoves)
{
    const LevelSettings::ProjectileTable& projectiles = m_application->GetLevelSettings().GetProjectiles();
    // With an empty table the loop would pass without having checked a single projectile.
    ASSERT_GT(projectiles.GetSize(), 0u);
    for (LevelSettings::ProjectileTable::ConstIterator entry = projectiles.Begin(); entry != projectiles.End(); ++entry) {
        const ProjectileSettings& projectile = *entry->value;
        // A hitscan projectile does not travel as a body, so its enableCCD value is of no interest
        // here.
        if (!projectile.hitscan) {
            EXPECT_TRUE(projectile.enableCCD) << entry->key.CStr();
        }
    }
}

// Asks whether an object is of the derived class or of a class below it; a null object gives
// false. As a function template it can be stored in the tables below as a plain function pointer,
// with one instance for each expected class.
template <typename Base, typename Derived>
bool IsA(const Base* object)
{
    return dynamic_cast<const Derived*>(object) != nullptr;
}

// Start-up registers the robot classes and behaviours by the names level data uses.
TEST_F(CorvaneSampleLevelTest, RobotsAndTheirBehavioursAreMadeByName)
{
    struct RobotCase {
        const char* name;
        bool (*isClass)(const Robot*);
    };
    const RobotCase robots[] = {
        {"AerialPatrolRobot", &IsA<Robot, AerialPatrolRobot>},
        {"GroundRobot", &IsA<Robot, GroundRobot>},
        {"StationaryRobot", &IsA<Robot, StationaryRobot>},
        {"BrownTown", &IsA<Robot, BrownTownRobot>},
    };
    // The robots keep the address of these settings and not a copy, as the GetSettings() check
    // shows. The settings are therefore declared before the robots, so that they are destroyed
    // after them.
    RobotSettings settings;
    for (const RobotCase& test : robots) {
        const std::unique_ptr<Robot> robot(
            RobotFactory::GetInstance().Create(HString(test.name), Vector3D(), settings, String("Sample")));
        ASSERT_NE(robot, nullptr) << test.name;
        EXPECT_TRUE(test.isClass(robot.get())) << test.name;
        EXPECT_EQ(robot->GetClassName(), HString(test.name));
        EXPECT_EQ(robot->GetSettings(), &settings) << test.name;
        EXPECT_EQ(robot->GetBehavior(), nullptr) << test.name << " has a behaviour its settings do not name";
    }
    // An unknown class name gives null instead of some default robot, so whoever reads level data
    // has to check the result.
    EXPECT_EQ(RobotFactory::GetInstance().Create(HString("Toaster"), Vector3D(), settings, String("Sample")), nullptr);
    // Every robot type of the sample content names a class the factory makes.
    const LevelSettings::RobotTable& types = m_application->GetLevelSettings().GetRobots();
    ASSERT_GT(types.GetSize(), 0u);
    for (LevelSettings::RobotTable::ConstIterator entry = types.Begin(); entry != types.End(); ++entry) {
        const RobotSettings& type = *entry->value;
        // Each type's own settings are used, so this also shows that the class can be built from
        // real data and not only from the empty settings above.
        const std::unique_ptr<Robot> robot(RobotFactory::GetInstance().Create(
            HString(type.robotClass.CStr()), Vector3D(), type, String("Sample")));
        EXPECT_NE(robot, nullptr) << type.GetName().CStr() << " names the class \"" << type.robotClass.CStr() << "\"";
    }
    // The settings' "Behavior" gives every class but the BrownTown robot its behaviour.
    RobotSettings charging;
    // Set before the robot is made, since the factory reads the behaviour's name while it builds
    // the robot.
    charging.behavior = "Charger";
    const std::unique_ptr<Robot> charger(
        RobotFactory::GetInstance().Create(HString("GroundRobot"), Vector3D(), charging, String("Sample")));
    // The extra parentheses are needed: without them the preprocessor would take the comma between
    // the template arguments for one between macro arguments.
    EXPECT_TRUE((IsA<RobotBehavior, RobotBehaviorCharger>(charger->GetBehavior())));
    const std::unique_ptr<Robot> brownTown(
        RobotFactory::GetInstance().Create(HString("BrownTown"), Vector3D(), charging, String("Sample")));
    EXPECT_EQ(brownTown->GetBehavior(), nullptr);

    // The name used to create a behaviour and the name of its type code are kept apart because
    // they need not agree. Charger, SuicideChopper and Pouncer are three classes that all report
    // "Chopper", and "Patrol" reports "AerialPatrol".
    struct BehaviorCase {
        const char* name;
        bool (*isClass)(const RobotBehavior*);
        const char* typeName;
    };
    const BehaviorCase behaviors[] = {
        {"Blimp", &IsA<RobotBehavior, RobotBehaviorBlimp>, "Blimp"},
        {"Charger", &IsA<RobotBehavior, RobotBehaviorCharger>, "Chopper"},
        {"Patrol", &IsA<RobotBehavior, RobotBehaviorAerialPatrol>, "AerialPatrol"},
        {"Shooter", &IsA<RobotBehavior, RobotBehaviorShooter>, "Shooter"},
        {"Suppressor", &IsA<RobotBehavior, RobotBehaviorSuppressor>, "Suppressor"},
        {"Fatboy", &IsA<RobotBehavior, RobotBehaviorFatboy>, "Fatboy"},
        {"SuicideChopper", &IsA<RobotBehavior, RobotBehaviorSuicideChopper>, "Chopper"},
        {"Pouncer", &IsA<RobotBehavior, RobotBehaviorPouncerChopper>, "Chopper"},
        {"Gorilla", &IsA<RobotBehavior, RobotBehaviorGorilla>, "Gorilla"},
        {"SixPack", &IsA<RobotBehavior, RobotBehaviorSixPack>, "SixPack"},
        {"Turret", &IsA<RobotBehavior, RobotBehaviorTurret>, "Turret"},
        {"Driller", &IsA<RobotBehavior, RobotBehaviorDriller>, "Driller"},
        {"Overlord", &IsA<RobotBehavior, RobotBehaviorOverlord>, "Overlord"},
    };
    const std::unique_ptr<Robot> robot(
        RobotFactory::GetInstance().Create(HString("GroundRobot"), Vector3D(), settings, String("Sample")));
    for (const BehaviorCase& test : behaviors) {
        // The behaviour is tied to the robot when it is made, so GetRobot() already answers before
        // SetBehavior gives the behaviour to that robot.
        RobotBehavior* const behavior = RobotBehaviorFactory::GetInstance().Create(HString(test.name), *robot);
        ASSERT_NE(behavior, nullptr) << test.name;
        EXPECT_TRUE(test.isClass(behavior)) << test.name;
        EXPECT_EQ(RobotBehaviorTypeToString(behavior->GetTypeCode()), HString(test.typeName)) << test.name;
        EXPECT_EQ(&behavior->GetRobot(), robot.get());
        robot->SetBehavior(behavior);
    }
    EXPECT_EQ(RobotBehaviorFactory::GetInstance().Create(HString("Wanderer"), *robot), nullptr);
    const std::unique_ptr<RobotBehavior> made(CreateRobotBehavior(HString("Charger"), *robot));
    ASSERT_NE(made, nullptr);
    // This is the code that stands for "Chopper" in the table above, so the class of a behaviour
    // cannot be told from its type code alone.
    EXPECT_EQ(made->GetTypeCode(), 2);
}

TEST_F(CorvaneSampleLevelTest, OnlyStatesZeroAndFiveAreIdleOrPlaying)
{
    CorvaneGameApp& application = *m_application;
    // Sets the state number directly and runs no frame, so no flow step can move it on before it
    // is read.
    for (std::int32_t state = 0; state <= 5; ++state) {
        application.SetLevelFlowState(state);
        EXPECT_EQ(application.IsIdleOrPlaying(), state == 0 || state == 5) << state;
        EXPECT_EQ(application.IsPlaying(), state == 5) << state;
    }
    application.SetLevelState(LevelState::Playing);
}

// keepPendingMission keeps the title flow's request; changeLevel unloads the level's content; either reset
// (or no keep) resets the level's shared state.
TEST_F(CorvaneSampleLevelTest, EndLevelsTwoFlags)
{
    CorvaneGameApp& application = *m_application;
    // The numbers are what one call to EndLevel adds, not running totals.
    struct Case {
        bool keep;
        bool change;
        bool pendingKept;
        std::uint32_t resets;
        std::uint32_t unloads;
    };
    // Read as a rule, content is unloaded exactly when change is true, and shared state is reset
    // when change is true or keep is false. Only keep without change does neither.
    const Case cases[] = {
        {true, true, true, 1, 1},
        {true, false, true, 0, 0},
        {false, true, false, 1, 1},
        {false, false, false, 1, 0},
    };
    for (const Case& test : cases) {
        // Set again in each round, because a round that does not keep the pending mission leaves
        // it empty for the next.
        application.GetAdventureList()->SetPendingMissionKey(GetVanMissionKey());
        const std::uint32_t resets = application.GetLevelResetCount();
        const std::uint32_t unloads = application.GetLevelContentUnloadCount();
        // Each round starts paused, so the check below shows that ending a level also ends the
        // pause, whatever the two flags are.
        application.PauseWithoutMenu();
        application.EndLevel(test.keep, test.change);
        SCOPED_TRACE(testing::Message() << "keep " << test.keep << ", change " << test.change);
        EXPECT_EQ(application.GetPendingMissionKey().IsSet(), test.pendingKept);
        EXPECT_EQ(application.GetLevelResetCount() - resets, test.resets);
        EXPECT_EQ(application.GetLevelContentUnloadCount() - unloads, test.unloads);
        // From here on the result is the same for all four cases. The level is gone after the
        // first round, so the later ones also show that EndLevel can be called with no physics
        // scene and no root instance present.
        EXPECT_EQ(application.GetLevelState(), LevelState::Idle);
        EXPECT_FALSE(application.IsPaused());
        EXPECT_FALSE(application.IsLevelActive());
        EXPECT_EQ(GetPhysicsScene(), nullptr);
        EXPECT_EQ(GetScene().GetRootInstance(), nullptr);
    }
}

// The sample mission's player starts at the first of its four start points, on its ground, and stays there; a
// player below the level's lower bound but within the tolerance is left to fall, one further below is put back
// at its start point with its fall stopped, and stands there again.
TEST_F(CorvaneSampleLevelTest, TheSampleMissionsPlayerStandsAtItsStartAndAFallBelowTheLevelPutsItBack)
{
    CorvaneGameApp& application = *m_application;
    const MissionKey mission(HString("Adventure1"), 0);
    application.StartMission(mission);
    ASSERT_TRUE(RunUntil([&] {
        return application.GetCurrentMissionKey() == mission && application.IsPlaying() && Player::GetPlayerCount() == 1;
    }));
    ASSERT_EQ(application.GetSpawnManager()->GetPlayerSpawnCount(), 4u);
    // Copied by value before the player is moved, as the fixed point that both later checks
    // compare with.
    const Vector3D start = application.GetPlayerStartObject(0)->GetPosition();
    EXPECT_EQ(start.x, -300.0f);
    Player& player = *Player::GetPlayer(0);
    Object& object = *player.GetOwner();
    auto& movement = *static_cast<MovementComponent*>(object.GetMovementComponent());
    // Runs 120 frames of 1/60 second, two seconds in all, so that a player who slides, sinks or
    // falls has time to leave the spot. Being on the ground is checked as well, since a position
    // alone could be caught in mid-air.
    const auto standsAtTheStart = [&] {
        for (int frame = 0; frame < 120; ++frame)
            application.Update(1.0f / 60.0f);
        EXPECT_NEAR(player.GetPosition().x, start.x, 1.0f);
        EXPECT_NEAR(player.GetPosition().z, start.z, 5.0f);
        EXPECT_TRUE(movement.IsOnGround());
    };
    standsAtTheStart();

    // The lower bound of the loaded world minus the tolerance from the settings: lower than the
    // level's floor, so a player may drop some way past it before anything happens.
    const float lowest =
        GetScene().GetWorldBounds().min.z - application.GetLevelSettings().GetFallOutOfWorldTolerance();
    // Moves both the object and the movement component, which is given its own position, so that
    // the two agree before the frame runs. The step of 100 along x makes a return to the start
    // visible, and the zeroed velocity keeps the fall in this one frame small. Returns what that
    // frame wrote to the error output.
    const auto dropTo = [&](const float z) {
        const Vector3D below(start.x + 100.0f, start.y, z);
        object.SetPosition(below);
        movement.SetPositionFromBase(below);
        player.SetVelocity(Vector3D::Zero);
        testing::internal::CaptureStderr();
        application.Update(1.0f / 60.0f);
        return testing::internal::GetCapturedStderr();
    };
    // The limit takes the movement box into account: the player's position is already below lowest
    // here and still nothing is done. The 20 units to either side of the limit outweigh one
    // frame's fall, which under a gravity like the van's 666 is about 666 / 3600, or 0.19 units.
    std::string log = dropTo(lowest - movement.GetExtents().z + 20.0f);
    EXPECT_EQ(log.find("fell out of the level"), std::string::npos) << log;
    EXPECT_LT(player.GetPosition().z, lowest);
    log = dropTo(lowest - movement.GetExtents().z - 20.0f);
    EXPECT_NE(log.find("Corvane: player 0 fell out of the level"), std::string::npos) << log;
    EXPECT_NEAR(player.GetPosition().x, start.x, 1.0f);
    // Leaves room for a single frame of gravity, about 666 / 60 = 11 units a second at the van's
    // value, but not for the speed of a long fall.
    EXPECT_GT(player.GetVelocity().z, -100.0f);
    standsAtTheStart();
}

// A level whose maps do not load leaves the level-load id mode and the long operation, is not counted as
// loaded, and the flow goes back to idle with the return to the title asked for; the return brings the van
// back, as the front end, and the failed level is not started again.
TEST_F(CorvaneSampleLevelTest, ALevelWhoseMapsFailToLoadReturnsToTheTitle)
{
    CorvaneGameApp& application = *m_application;
    testing::internal::CaptureStderr();
    // A key made from a path that no table lists is still set and has a level file, so the flow
    // accepts it and the failure comes only when the maps are loaded.
    const MissionKey nowhere(HString("Levels\\Sample\\Nowhere"));
    const std::uint32_t unloads = application.GetLevelContentUnloadCount();
    application.StartMission(nowhere);
    ASSERT_TRUE(RunUntil([&] { return application.GetLevelLoadFailureCount() == 1; }));
    EXPECT_GT(application.GetLevelContentUnloadCount(), unloads) << "the failed level's content is unloaded";
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("did not load; back to the title"), std::string::npos) << messages;
    // Still the one load from start-up: a failed level raises the failure count and not this one.
    EXPECT_EQ(application.GetLevelLoadCount(), 1u);
    EXPECT_NE(application.GetCurrentMissionKey(), nowhere);
    // Both were switched on for the load, so the failing path has to switch them off just as a
    // successful one does. Ids left static would carry over into the next level.
    EXPECT_FALSE(AreStaticNetworkIDsEnabled());
    EXPECT_FALSE(application.GetEngine().IsInLongOperation());
    EXPECT_EQ(application.GetLevelState(), LevelState::Idle);
    // The pending key has to be empty, or the idle flow could take up the same mission again and
    // fail in a circle.
    EXPECT_FALSE(application.GetPendingMissionKey().IsSet());
    EXPECT_TRUE(application.IsReturnToTitleRequested());
    // Nothing starts it again: the van comes back in its place, with the first user's player.
    ASSERT_TRUE(RunUntil([&] {
        // All three conditions are needed: the key says which level it is, the state that it has
        // begun, and the player count that the user is back in it.
        return application.GetCurrentMissionKey() == GetVanMissionKey() && application.IsPlaying() &&
               Player::GetPlayerCount() == 1;
    }));
    // One failure and two loads, the van at start-up and the van again, show that nothing else was
    // tried in between.
    EXPECT_EQ(application.GetLevelLoadFailureCount(), 1u);
    EXPECT_EQ(application.GetLevelLoadCount(), 2u);
    EXPECT_FALSE(application.IsReturnToTitleRequested());
}

} // namespace
} // namespace Kestrum::Test
