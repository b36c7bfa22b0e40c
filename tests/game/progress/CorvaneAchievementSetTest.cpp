/*
 * Writes small achievement texts into a temporary folder, builds a CorvaneAchievementSet from each
 * and checks which sections load and when IsEarned answers true. The set asks FakeAchievementFacts
 * about the player, so a test changes the fake's public fields between two calls and sees the
 * answer follow. The fixture creates the FileManager before each test, ahead of the first set that
 * reads a file. The last test covers the invitation achievement, whose result is also stored in a
 * profile or a save slot.
 */
#include "core/files/FileManager.h"
#include "game/progress/CorvaneAchievementSet.h"
#include "game/progress/PlayerProfile.h"
#include "game/settings/GameSaveFile.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Kestrum {
namespace {

// One local user with or without a player, its level statistics and save slot.
class FakeAchievementFacts final : public CorvaneAchievementFacts {
public:
    bool IsGameRunning() const override { return running; }
    std::uint64_t GetPlatformUserId(std::uint32_t user) const override { return user == 0 ? platformId : 0; }
    PlayerProfile* FindPlayerProfile(std::uint32_t user) override
    {
        return user == 0 && hasPlayer ? &profile : nullptr;
    }
    bool GetLevelStatistic(std::uint32_t user, HString name, double& value) const override
    {
        // The map compares names exactly, so its keys must be spelled the way the set passes the
        // name on: "numrevives", although the section says NumRevives.
        const auto found = level.find(name.CStr());
        if (user != 0 || !hasPlayer || found == level.end())
            return false;
        value = found->second;
        return true;
    }
    bool AreLevelStatisticsCounted(std::uint32_t) const override { return counted; }
    // With platformId set to 0 this accepts id 0 as well, so a test that expects a refusal there
    // proves that the achievement itself turns such a user away.
    bool IsSuccessfulInviter(std::uint64_t id) const override { return inviter && id == platformId; }
    GameSaveFile* FindSaveSlot(std::uint32_t user) override { return user == 0 && hasSlot ? &slot : nullptr; }

    bool running = true;
    bool hasPlayer = true;
    bool counted = false;
    bool inviter = false;
    bool hasSlot = false;
    std::uint64_t platformId = 76561197960265735ull;
    PlayerProfile profile;
    std::map<std::string, double> level;
    GameSaveFile slot{PlatformContentRecord(), 1};
};

class CorvaneAchievementSetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FileManager::Create(nullptr)); }
    void TearDown() override { FileManager::Destroy(); }

    // Each call writes the same file name and replaces the text of the call before, so a test that
    // needs two sections puts them in one text.
    String Write(const std::string& text)
    {
        folder.WriteFile("achievements.ini", text);
        return String((folder.GetPath() / "achievements.ini").string().c_str());
    }

    FileTestSupport::TemporaryFolder folder;
    // Each set gets a pointer to this and asks it after loading too, so it has to outlive the set;
    // the sets are locals of the test bodies.
    FakeAchievementFacts facts;
};

// Each section is loaded beside a valid one: a section that is no achievement empties the set. For the valid
// ones, the player's statistics decide whether it is earned.
TEST_F(CorvaneAchievementSetTest, SectionsChecksAndOperatorsDecideWhatLoadsAndWhatIsEarned)
{
    struct Case {
        const char* section;
        double career;   // revives in the profile
        double level;    // revives in the level
        bool counted;    // the level's results are in the profile already
        bool valid;
        bool earned;
    };
    const char* const standard = "AchievementType=Standard\nPCAchievementId=ACH_TEST\n";
    const auto revives = [&](const char* rest) { return std::string(standard) + "ParameterName=NumRevives\n" + rest; };
    // Worked through for careerandlevel with 3 career and 2 level revives: uncounted they make 5,
    // which meets a limit of at least 5; counted, only the career's 3 are compared, which misses 5
    // but meets at most 3. A Value that is given must be a number even for istrue.
    const Case cases[] = {
        // The operators, at the boundary and beside it.
        {"ParameterType=career\nOp=greaterthan\nValue=5\n", 5, 0, false, true, false},
        {"ParameterType=career\nOp=greaterthan\nValue=5\n", 6, 0, false, true, true},
        {"ParameterType=career\nOp=GreaterThanOrEqual\nValue=5\n", 5, 0, false, true, true},
        {"ParameterType=career\nOp=lessthan\nValue=5\n", 5, 0, false, true, false},
        {"ParameterType=career\nOp=lessthan\nValue=5\n", 4, 0, false, true, true},
        {"ParameterType=career\nOp=lessthanorequal\nValue=5\n", 5, 0, false, true, true},
        {"ParameterType=career\nOp=lessthanorequal\nValue=5\n", 6, 0, false, true, false},
        // "istrue" needs no value and is earned by any statistic other than 0.
        {"ParameterType=career\nOp=istrue\n", 0, 0, false, true, false},
        {"ParameterType=level\nOp=istrue\n", 0, 0.5, false, true, true},
        {"ParameterType=level\nOp=istrue\nValue=ten\n", 0, 0.5, false, false, false},
        // Career and level add up, unless the level is counted into the career already.
        {"ParameterType=CareerAndLevel\nOp=greaterthanorequal\nValue=5\n", 3, 2, false, true, true},
        {"ParameterType=careerandlevel\nOp=greaterthanorequal\nValue=5\n", 3, 2, true, true, false},
        {"ParameterType=careerandlevel\nOp=lessthanorequal\nValue=3\n", 3, 2, true, true, true},
        // Sections that are no achievement.
        {"ParameterType=career\nOp=greaterthan\n", 9, 0, false, false, false},
        {"ParameterType=career\nOp=greaterthan\nValue=ten\n", 9, 0, false, false, false},
        {"ParameterType=career\nOp=about\nValue=1\n", 9, 0, false, false, false},
        {"ParameterType=lifetime\nOp=greaterthan\nValue=1\n", 9, 0, false, false, false},
        {"Op=greaterthan\nValue=1\n", 9, 0, false, false, false},
    };
    for (const Case& test : cases) {
        const std::string section = revives(test.section);
        // The good section comes first, so the tested one is achievement 1 when both load. After a
        // bad section the count is 0 rather than 1.
        CorvaneAchievementSet set(Write("[Good]\nAchievementType=Custom\nPCAchievementId=ACH_GOOD\n"
                                        "SubType=invitefriend\n[Tested]\n" + section),
                                  &facts);
        ASSERT_EQ(set.GetAchievementCount(), test.valid ? 2u : 0u) << section;
        if (!test.valid)
            continue;
        // The statistics are set after loading, as they are compared only when IsEarned runs. The
        // career values of the table are whole numbers, so the cast loses nothing.
        facts.profile.revives = static_cast<std::uint32_t>(test.career);
        facts.level = {{"numrevives", test.level}};
        facts.counted = test.counted;
        EXPECT_EQ(set.GetAchievement(1)->IsEarned(0), test.earned) << section;
        // User 1 has neither a profile nor a level statistic. What is missing must not pass as 0,
        // or the lessthan cases with a limit of 5 would be earned here.
        EXPECT_FALSE(set.GetAchievement(1)->IsEarned(1)) << "a user without a player earns nothing\n" << section;
    }
}

// Each section stands alone here, so the count is 1 or 0. A statistic's name must belong to the
// list of its ParameterType, PCAchievementId is required for both kinds of achievement, and a
// custom one needs a SubType that is known.
TEST_F(CorvaneAchievementSetTest, NamesTypesAndIdsAreCheckedAndTheBadSectionIsNamed)
{
    struct Case {
        const char* section;
        bool valid;
    };
    const Case cases[] = {
        {"AchievementType=standard\nPCAchievementId=A\n"
         "ParameterType=career\nParameterName=numrobotskilled\nOp=istrue\n", true},
        {"AchievementType=Standard\nPCAchievementId=A\n"
         "ParameterType=career\nParameterName=levelnumdeaths\nOp=istrue\n", false},
        {"AchievementType=Standard\nPCAchievementId=A\n"
         "ParameterType=level\nParameterName=careernumnuts\nOp=istrue\n", false},
        {"AchievementType=Standard\nPCAchievementId=A\n"
         "ParameterType=level\nParameterName=LevelNumDeaths\nOp=istrue\n", true},
        // Career and level take a name only when both lists have it.
        {"AchievementType=Standard\nPCAchievementId=A\n"
         "ParameterType=careerandlevel\nParameterName=careernumnuts\nOp=istrue\n", false},
        {"AchievementType=Standard\nPCAchievementId=A\n"
         "ParameterType=careerandlevel\nParameterName=pinktank_complete\nOp=istrue\n", true},
        {"AchievementType=Standard\nPCAchievementId=A\n"
         "ParameterType=career\nParameterName=nosuchthing\nOp=istrue\n", false},
        {"AchievementType=Standard\nParameterType=career\nParameterName=numrobotskilled\nOp=istrue\n", false},
        {"AchievementType=CUSTOM\nPCAchievementId=A\nSubType=InviteFriend\n", true},
        {"AchievementType=Custom\nPCAchievementId=A\n", false},
        {"AchievementType=Custom\nPCAchievementId=A\nSubType=collector\n", false},
        {"AchievementType=Custom\nSubType=invitefriend\n", false},
        {"AchievementType=Secret\nPCAchievementId=A\n", false},
        {"PCAchievementId=A\n", false},
    };
    for (const Case& test : cases) {
        // gtest allows one stderr capture at a time, so it has to end before the next case starts
        // another. Only writing the file and building the set run inside it.
        testing::internal::CaptureStderr();
        CorvaneAchievementSet set(Write(std::string("[Tested]\n") + test.section), &facts);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(set.GetAchievementCount(), test.valid ? 1u : 0u) << test.section;
        if (!test.valid) {
            EXPECT_NE(log.find("section \"Tested\""), std::string::npos) << log;
        }
    }
}

// The availability flag outranks the counter: 4 kills meet the limit of 1, yet the answer turns to
// false once robotKillsAvailable is off, with the counter unchanged.
TEST_F(CorvaneAchievementSetTest, AStatisticThatIsNotAvailableIsNotEarned)
{
    CorvaneAchievementSet set(Write("[Killer]\nAchievementType=Standard\nPCAchievementId=A\nParameterType=career\n"
                                    "ParameterName=numrobotskilled\nOp=greaterthanorequal\nValue=1\n"),
                              &facts);
    ASSERT_EQ(set.GetAchievementCount(), 1u);
    facts.profile.careerRobotKills = 4;
    EXPECT_TRUE(set.GetAchievement(0)->IsEarned(0));
    facts.profile.robotKillsAvailable = false;
    EXPECT_FALSE(set.GetAchievement(0)->IsEarned(0));
}

// The invitation is kept where the user's progress is: the player's profile, else the save slot, whose key is
// replaced so that the slot holds one value; without either, the inviter list answers alone.
TEST_F(CorvaneAchievementSetTest, TheInvitationIsEarnedByASuccessfulInviterAndKept)
{
    CorvaneAchievementSet set(Write("[Friends]\nAchievementType=Custom\nPCAchievementId=ACH_FRIENDS\n"
                                    "SubType=invitefriend\n"),
                              &facts);
    ASSERT_EQ(set.GetAchievementCount(), 1u);
    BaseAchievement& invite = *set.GetAchievement(0);
    // The place of the invitation in the profile's achievements, which IsEarned sets below once it
    // succeeds.
    const std::uint32_t flag = 6;

    EXPECT_FALSE(invite.IsEarned(0));
    facts.inviter = true;
    facts.running = false;
    EXPECT_FALSE(invite.IsEarned(0)) << "nothing before the game runs";
    facts.running = true;
    facts.platformId = 0;
    EXPECT_FALSE(invite.IsEarned(0)) << "a user without a platform id";
    facts.platformId = 99;
    EXPECT_TRUE(invite.IsEarned(0));
    EXPECT_TRUE(facts.profile.achievements[flag]);
    // The inviter list now says no, so a true answer can come only from the flag that the call
    // before set in the profile.
    facts.inviter = false;
    EXPECT_TRUE(invite.IsEarned(0)) << "the profile keeps it";

    // Without a player the flag in the profile is out of reach, and with no slot and no entry in
    // the inviter list nothing is left to say yes.
    facts.hasPlayer = false;
    EXPECT_FALSE(invite.IsEarned(0));
    facts.inviter = true;
    EXPECT_TRUE(invite.IsEarned(0)) << "no slot: the inviter list";
    facts.hasSlot = true;
    // The key is stored as false first, so that the success below has a value to replace; the size
    // of 1 at the end shows that no second entry was added.
    ASSERT_TRUE(facts.slot.SetBoolValue(String(CorvaneCustomAchievement::InviteFlagKey), false));
    facts.inviter = false;
    EXPECT_FALSE(invite.IsEarned(0));
    facts.inviter = true;
    EXPECT_TRUE(invite.IsEarned(0));
    bool saved = false;
    ASSERT_TRUE(facts.slot.GetBoolValue(String(CorvaneCustomAchievement::InviteFlagKey), saved));
    EXPECT_TRUE(saved);
    EXPECT_EQ(facts.slot.GetStore().GetSize(), 1u);
    facts.inviter = false;
    EXPECT_TRUE(invite.IsEarned(0)) << "the slot keeps it";
}

} // namespace
} // namespace Kestrum
