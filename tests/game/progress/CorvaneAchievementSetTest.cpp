#include "core/files/FileManager.h"
#include "game/progress/CorvaneAchievementSet.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

class CorvaneAchievementSetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FileManager::Create(nullptr)); }
    void TearDown() override { FileManager::Destroy(); }

    String Write(const std::string& text)
    {
        folder.WriteFile("achievements.ini", text);
        return String((folder.GetPath() / "achievements.ini").string().c_str());
    }

    FileTestSupport::TemporaryFolder folder;
};

TEST_F(CorvaneAchievementSetTest, SectionsBecomeStandardOrCustomAchievements)
{
    CorvaneAchievementSet set(Write("[FirstBlood]\nAchievementType=Standard\nPCAchievementId=ACH_FIRST_BLOOD\n"
                                    "[Collector]\nAchievementType=Custom\nPCAchievementId=ACH_COLLECTOR\n"));
    ASSERT_EQ(set.GetAchievementCount(), 2u);
    EXPECT_NE(dynamic_cast<CorvaneStandardAchievement*>(set.GetAchievement(0)), nullptr);
    EXPECT_EQ(set.GetAchievement(0)->GetPlatformAchievementId(), String("ACH_FIRST_BLOOD"));
    EXPECT_EQ(set.GetAchievement(0)->GetId(), HString("FirstBlood"));
    EXPECT_NE(dynamic_cast<CorvaneCustomAchievement*>(set.GetAchievement(1)), nullptr);
    for (std::uint32_t user = 0; user < 4; ++user)
        EXPECT_FALSE(set.GetAchievement(0)->IsEarned(user));
}

TEST_F(CorvaneAchievementSetTest, AnUnknownTypeOrAMissingIdLeavesTheSetEmpty)
{
    for (const char* bad : {"AchievementType=Secret\nPCAchievementId=ACH_SECRET\n", "AchievementType=Standard\n",
                            "PCAchievementId=ACH_NO_TYPE\n"}) {
        CorvaneAchievementSet set(Write(std::string("[Good]\nAchievementType=Standard\nPCAchievementId=ACH_GOOD\n[Bad]\n") + bad));
        EXPECT_EQ(set.GetAchievementCount(), 0u) << bad;
    }
}

} // namespace
} // namespace Kestrum
