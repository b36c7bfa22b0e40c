#include "core/math/Quaternion.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/progress/CorvaneAchievementSet.h"
#include "game/progress/CorvaneStatsEnumerator.h"
#include "game/progress/MissionKey.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "online/SteamAchievementManager.h"
#include "platform/steam/SteamClient.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// Earned by every user as soon as it is asked.
class AlwaysEarnedAchievement final : public BaseAchievement {
public:
    using BaseAchievement::BaseAchievement;
    bool IsEarned(std::uint32_t) override { return true; }
};

class AlwaysEarnedSet final : public BaseAchievementSet {
public:
    BaseAchievement* CreateAchievement(const IniSection&) override { return nullptr; }
};

// The sample game's achievements, with the game's per-user data (and the platform's store) kept in the test's
// folder from one start to the next.
class CorvaneAchievementsSampleGameTest : public SampleGameTest {
protected:
    CorvaneAchievementsSampleGameTest() : SampleGameTest("game-achievements") {}

    void StartOnTheLevel()
    {
        m_application->RequestMission(MissionKey::FromNetworkText(String("Adventure4"), 0));
        ASSERT_TRUE(RunFramesUntil(600, [&] {
            const Player* const player = CorvaneGameApp::FindLocalPlayerOfUser(0);
            return m_application->GetLevelLoadCount() == 2 && m_application->IsPlaying() && player &&
                   player->GetOwner() && !player->IsDead();
        }));
    }

    SteamAchievementManager* GetManager() const
    {
        return dynamic_cast<SteamAchievementManager*>(m_application->GetAchievementManager());
    }

    // The index of the sample set's achievement of that name; -1 when it has none.
    std::int32_t FindSampleAchievement(const char* name) const
    {
        const BaseAchievementSet* const set = GetManager() ? GetManager()->GetSet(0) : nullptr;
        for (std::uint32_t index = 0; set && index < set->GetAchievementCount(); ++index)
            if (set->GetAchievement(index)->GetId() == HString(name))
                return static_cast<std::int32_t>(index);
        return -1;
    }

    static bool IsInStore(const char* platformId)
    {
        Steam::UserStats* const stats = Steam::SteamUserStats();
        bool achieved = false;
        return stats && stats->GetAchievement(platformId, achieved) && achieved;
    }

    // The game's platform object, which makes the achievement manager, as the game's start-up has it.
    CorvanePC m_platform;
};

} // namespace

TEST_F(CorvaneAchievementsSampleGameTest, TheSampleSetLoadsEveryAchievement)
{
    ASSERT_NE(GetManager(), nullptr);
    ASSERT_EQ(GetManager()->GetSetCount(), 1u);
    EXPECT_EQ(GetManager()->GetSet(0)->GetAchievementCount(), 4u);
    for (const char* name : {"FirstKill", "RobotSlayer", "Environmentalist", "MakeManyFriends"})
        EXPECT_GE(FindSampleAchievement(name), 0) << name;
}

// The first robot the player kills raises the platform's robots-killed statistic and earns "FirstKill", which the
// platform keeps: the next start of the game finds both in the store.
TEST_F(CorvaneAchievementsSampleGameTest, TheFirstKillIsEarnedAndKeptAcrossASecondStart)
{
    StartOnTheLevel();
    SteamAchievementManager* const manager = GetManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(RunFramesUntil(600, [&] { return manager->AreStatsReceived(); }));
    const std::int32_t firstKill = FindSampleAchievement("FirstKill");
    ASSERT_GE(firstKill, 0);
    RunFrames(10);
    EXPECT_FALSE(manager->GetSet(0)->IsGranted(0, static_cast<std::uint32_t>(firstKill))) << "no robot killed yet";
    EXPECT_FALSE(IsInStore("ACH_FIRST_KILL"));

    Player& player = *CorvaneGameApp::FindLocalPlayerOfUser(0);
    const RobotSettings* const kind = m_application->GetLevelSettings().GetRobotSettings(String("TestBot"));
    ASSERT_NE(kind, nullptr);
    Robot* const robot = SpawnRobot(true, player.GetPosition() + Vector3D(80.0f, 0.0f, 0.0f), *kind,
                                    String("TestBot"), nullptr, String(), Quaternion::Identity, String(), 1);
    ASSERT_NE(robot, nullptr);
    RunFrames(1);
    testing::internal::CaptureStderr();
    DamageInfo blow;
    blow.Source = &player;
    blow.SourceObject = player.GetOwner();
    blow.Amount = robot->GetMaxHealth() * 10.0f;
    blow.Type = DamageType_Projectile;
    blow.HitPosition = robot->GetPosition();
    robot->TakeDamage(blow);
    const bool granted = RunFramesUntil(600, [&] {
        return manager->GetSet(0)->IsGranted(0, static_cast<std::uint32_t>(firstKill)) && !manager->AreStatsDirty();
    });
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(granted) << log;
    EXPECT_GE(FindLine(SplitLines(log), R"(Achievements: user 0 earned "FirstKill" \(ACH_FIRST_KILL\))"), 0) << log;
    EXPECT_TRUE(IsInStore("ACH_FIRST_KILL"));
    EXPECT_FALSE(IsInStore("ACH_ROBOT_SLAYER"));
    std::int32_t killed = 0;
    ASSERT_TRUE(Steam::SteamUserStats()->GetStat(CorvaneStatsEnumerator::RobotsKilledStatName, killed));
    EXPECT_EQ(killed, 1);

    m_application->Shutdown();
    m_application.reset();
    m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), Arguments{"game", "-van"}));
    ASSERT_TRUE(m_application->IsEngineStarted());
    m_application->Initialize();
    ASSERT_TRUE(RunFramesUntil(600, [&] { return GetManager() && GetManager()->AreStatsReceived(); }));
    EXPECT_TRUE(IsInStore("ACH_FIRST_KILL"));
    ASSERT_TRUE(Steam::SteamUserStats()->GetStat(CorvaneStatsEnumerator::RobotsKilledStatName, killed));
    EXPECT_EQ(killed, 1);
    // The level never ended, so the saved profile counts no kill: the player's career takes the platform's.
    StartOnTheLevel();
    EXPECT_EQ(CorvaneGameApp::FindLocalPlayerOfUser(0)->GetProfile().careerRobotKills, 1u);
}

// The level's end brings the platform's statistics up to date, even when the robots-killed total did not move.
TEST_F(CorvaneAchievementsSampleGameTest, TheLevelsEndWritesTheStatistics)
{
    StartOnTheLevel();
    SteamAchievementManager* const manager = GetManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(RunFramesUntil(600, [&] { return manager->AreStatsReceived() && !manager->AreStatsDirty(); }));
    m_application->LevelCompleted(1);
    EXPECT_TRUE(manager->AreStatsDirty());
    EXPECT_TRUE(RunFramesUntil(600, [&] { return !manager->AreStatsDirty(); }));
}

// A local player that goes takes its user's granted achievements with it: they are tested again from nothing.
TEST_F(CorvaneAchievementsSampleGameTest, ALocalPlayersDestructionResetsItsUsersAchievementProgress)
{
    StartOnTheLevel();
    AchievementManager* const manager = m_application->GetAchievementManager();
    ASSERT_NE(manager, nullptr);
    auto* const earned = new AlwaysEarnedSet();
    ASSERT_TRUE(earned->AddAchievement(new AlwaysEarnedAchievement(HString("Always"), String("ACH_ALWAYS"))));
    manager->AddAchievementSet(earned);
    ASSERT_TRUE(RunFramesUntil(600, [&] { return earned->IsGranted(0, 0) && earned->IsGranted(1, 0); }));

    Player* const player = CorvaneGameApp::FindLocalPlayerOfUser(0);
    ASSERT_NE(player, nullptr);
    Player::Destroy(player);
    EXPECT_FALSE(earned->IsGranted(0, 0));
    EXPECT_FALSE(earned->IsPending(0, 0));
    EXPECT_TRUE(earned->IsGranted(1, 0)) << "another user's progress stays";
}

} // namespace Kestrum::Test

