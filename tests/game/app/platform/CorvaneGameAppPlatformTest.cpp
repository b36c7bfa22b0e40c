/*
 * Runs the whole game application on a content folder of the fixture's own and checks what the
 * platform layer does for it: achievements, statistics, sign-in changes, the leaderboard wait of
 * the tally, the loss of the host and the saves. Most tests build an application, make sure its
 * engine started, initialise it, act on it and shut it down; the save tests call Run instead, with
 * a limit on its frames. Where data must outlive a run, two applications are built one after the
 * other on the same folder and user id, so the second has just the files of the first to go by.
 */
#include "core/settings/IniFile.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "game/settings/GameSettings.h"
#include "game/app/online/MachineSet.h"
#include "game/progress/CorvaneAchievementSet.h"
#include "game/progress/CorvaneStatsEnumerator.h"
#include "online/CareerStats.h"
#include "online/LeaderboardManager.h"
#include "online/SteamAchievementManager.h"
#include "platform/steam/SteamClient.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// An achievement the test decides is earned.
class EarnedAchievement final : public BaseAchievement {
public:
    using BaseAchievement::BaseAchievement;
    // True on every poll for user 0, so the achievement is granted without any statistic behind
    // it, and granted again after a reset.
    bool IsEarned(std::uint32_t user) override { return user == 0; }
};

class EarnedAchievementSet final : public BaseAchievementSet {
public:
    // Builds nothing from ini sections: the tests fill this set by hand with AddAchievement.
    BaseAchievement* CreateAchievement(const IniSection&) override { return nullptr; }
};

// The two sections, RobotSlayer and Friends, are the two achievements the start-up test counts;
// the key before the first section adds none. RobotSlayer needs more than 99 kills, so the 12
// kills used further down do not earn it.
const char* const AchievementsText = "PunchManyBulletsKillCount=3\n"
                                     "[RobotSlayer]\nAchievementType=Standard\nPCAchievementId=ACH_ROBOT_SLAYER\n"
                                     "ParameterName=numrobotskilled\nParameterType=career\nOp=greaterthan\nValue=99\n"
                                     "[Friends]\nAchievementType=Custom\nPCAchievementId=ACH_FRIENDS\n"
                                     "SubType=invitefriend\n";

// gtest makes a new fixture for each test, so no test sees the saves of another. The content
// folder is a member and so outlives the applications built in a test's body.
class CorvaneGameAppPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both files have to be in place before a test builds its application.
        WriteEmptyLevelsFile(content);
        WriteTextFile(content.GetPath() / "Data" / "Config" / "achievements.ini", AchievementsText);
    }

    // Runs frames until the condition holds, at most a bounded time.
    template <class Condition>
    static bool RunUntil(CorvaneGameApp& application, Condition condition)
    {
        // The condition is looked at after a frame, engine first and game second, because the
        // awaited states change only as frames run. The result is false when the time is up, so
        // callers assert on it.
        return WaitUntil([&] {
            application.GetEngine().Tick();
            application.Update(0.016f);
            return condition();
        });
    }

    EngineContentFolder content;
    const Arguments arguments = {"game", "-van", "-SteamId=7", "-SteamName=Tester"};
};

TEST_F(CorvaneGameAppPlatformTest, StartUpDescribesTheBoardsAndMakesTheAchievementManagerWithTheGameSet)
{
    CorvanePC platform;
    platform.CreatePlatformObjects();
    {
        // The inner block destroys the application before DestroyPlatformObjects takes away the
        // objects it ran on.
        CorvaneGameApp application(MakeEngine(content, arguments));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Initialize();
        ASSERT_NE(LeaderboardManager::GetInstance(), nullptr);
        EXPECT_EQ(LeaderboardManager::GetInstance()->GetLeaderboardInfoCount(), LeaderboardDefinitionCount);
        AchievementManager* const manager = application.GetAchievementManager();
        ASSERT_NE(dynamic_cast<SteamAchievementManager*>(manager), nullptr);
        ASSERT_EQ(manager->GetSetCount(), 1u);
        EXPECT_NE(dynamic_cast<CorvaneAchievementSet*>(manager->GetSet(0)), nullptr);
        EXPECT_EQ(manager->GetSet(0)->GetAchievementCount(), 2u);
        // The same object, not an equal one: the manager reads its statistics through the
        // enumerator the application owns up to now.
        EXPECT_EQ(manager->GetStatsEnumerator(), application.GetStatsEnumerator());

        // A change of the global user brings a new manager with a fresh set.
        application.OnGlobalUserChanged();
        // The manager is fetched again here, since the pointer taken above belongs to the one that
        // was replaced.
        EXPECT_NE(application.GetAchievementManager(), nullptr);
        EXPECT_EQ(application.GetAchievementManager()->GetSet(0)->GetAchievementCount(), 2u);

        // Compared as a difference, because start-up may have counted ticks already. The engine is
        // not ticked here, so the one tick comes from Update.
        const std::uint32_t ticks = application.GetPlatformTickCount();
        application.Update(0.016f);
        EXPECT_EQ(application.GetPlatformTickCount(), ticks + 1);
        application.Shutdown();
        // Asked while the application object still exists: it is Shutdown that lets go of the
        // manager, not the destructor.
        EXPECT_EQ(application.GetAchievementManager(), nullptr);
    }
    platform.DestroyPlatformObjects();
}

// The statistic and the achievement of one run are in the per-user database when the game runs again.
TEST_F(CorvaneGameAppPlatformTest, AchievementsAndStatisticsAreKeptFromRunToRun)
{
    CorvanePC platform;
    {
        CorvaneGameApp application(MakeEngine(content, arguments));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Initialize();
        auto* const manager = dynamic_cast<SteamAchievementManager*>(application.GetAchievementManager());
        ASSERT_NE(manager, nullptr);
        // The stored statistics must have arrived before the test changes any, or their arrival
        // could be mixed up with the new value.
        ASSERT_TRUE(RunUntil(application, [manager] { return manager->AreStatsReceived(); }));
        // Nothing here deletes the set or its achievement once they are handed over; the pointer
        // is kept just to ask about the grant and must not be used after the shutdown.
        auto* const earned = new EarnedAchievementSet();
        ASSERT_TRUE(earned->AddAchievement(new EarnedAchievement(HString("Slayer"), String("ACH_SLAYER"))));
        manager->AddAchievementSet(earned);
        application.GetLocalCareerStats().careerRobotKills = 12;
        // The kill count was written straight into the career statistics, so the manager has to be
        // told that there is something to store.
        manager->OnStatsChanged();
        ASSERT_TRUE(RunUntil(application, [earned] { return earned->IsGranted(0, 0); }));
        // The run may end only when the manager has nothing left to store; a shutdown before that
        // could lose the 12 kills.
        ASSERT_TRUE(RunUntil(application, [manager] { return !manager->AreStatsDirty(); }));
        application.Shutdown();
    }
    {
        CorvaneGameApp application(MakeEngine(content, arguments));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Initialize();
        // The earned set is not added in this run, so what is found below can come only from what
        // the first run stored.
        auto* const manager = dynamic_cast<SteamAchievementManager*>(application.GetAchievementManager());
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(RunUntil(application, [manager] { return manager->AreStatsReceived(); }));
        EXPECT_EQ(application.GetLocalCareerStats().careerRobotKills, 12u);
        Steam::UserStats* const stats = Steam::SteamUserStats();
        ASSERT_NE(stats, nullptr);
        // Starts at the opposite of the expected value, as the kill count below starts at 0, so a
        // call that succeeds without filling in its result is noticed.
        bool achieved = false;
        ASSERT_TRUE(stats->GetAchievement("ACH_SLAYER", achieved));
        EXPECT_TRUE(achieved);
        std::int32_t killed = 0;
        ASSERT_TRUE(stats->GetStat(CorvaneStatsEnumerator::RobotsKilledStatName, killed));
        EXPECT_EQ(killed, 12);
        application.Shutdown();
    }
}

TEST_F(CorvaneGameAppPlatformTest, ASignInChangeResetsTheUsersAchievementProgress)
{
    CorvanePC platform;
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    AchievementManager* const manager = application.GetAchievementManager();
    ASSERT_NE(manager, nullptr);
    auto* const earned = new EarnedAchievementSet();
    ASSERT_TRUE(earned->AddAchievement(new EarnedAchievement(HString("Slayer"), String("ACH_SLAYER"))));
    manager->AddAchievementSet(earned);
    ASSERT_TRUE(RunUntil(application, [earned] { return earned->IsGranted(0, 0); }));
    // The user stays signed in but drops from online to local. The progress is checked before
    // another frame runs, as the next poll would grant the achievement again.
    application.OnSigninStateChanged(0, SessionInterface::SignedInOnline, SessionInterface::SignedInLocally);
    EXPECT_FALSE(earned->IsGranted(0, 0));
    EXPECT_FALSE(earned->IsPending(0, 0));
    // Polled again, granted again.
    ASSERT_TRUE(RunUntil(application, [earned] { return earned->IsGranted(0, 0); }));
    // Dropping to a local sign-in is no sign-out, so the sign-out message must not be set yet.
    EXPECT_NE(application.GetReturnToTitleMessage(), HString("lobby_signout_message"));

    // Signing out forgets the user and, outside the title screen, returns to it.
    application.MarkUserReady(0);
    // The user was marked ready just before, so that the loss of that state can be seen. The
    // earlier state comes first in the call, the new one second.
    application.OnSigninStateChanged(0, SessionInterface::SignedInOnline, SessionInterface::NotSignedIn);
    EXPECT_FALSE(earned->IsGranted(0, 0));
    EXPECT_FALSE(application.IsUserReady(0));
    EXPECT_EQ(application.GetReturnToTitleMessage(), HString("lobby_signout_message"));
    application.Shutdown();
}

// Host side of the leaderboard-flush hand-shake: the machines that reported, against the connections.
TEST(LeaderboardFlushWaitTest, TheTallyWaitsForEveryConnectedMachineOnce)
{
    const Net::NetworkGuid a{1};
    const Net::NetworkGuid b{2};
    const Net::NetworkGuid stranger{9};
    // One case: the reports are added first and the departures removed after them, so a machine
    // named in both counts as not having reported.
    struct Step {
        const char* what;
        std::vector<Net::NetworkGuid> connections;
        std::vector<Net::NetworkGuid> reports;
        std::vector<Net::NetworkGuid> departed;
        bool complete;
    };
    // With nobody connected there is nothing to wait for, so even an empty set is complete. In the
    // last case a is added and removed again, which leaves the set empty while b is still
    // connected, so the wait goes on.
    const Step steps[] = {
        {"nobody connected", {}, {}, {}, true},
        {"nobody reported", {a, b}, {}, {}, false},
        {"one of two reported", {a, b}, {a}, {}, false},
        {"one reported twice", {a, b}, {a, a}, {}, false},
        {"a stranger does not count", {a, b}, {a, stranger}, {}, false},
        {"both reported", {a, b}, {b, a}, {}, true},
        {"the other left before reporting", {a}, {a}, {b}, true},
        {"the reporter left, the other did not report", {b}, {a}, {a}, false},
    };
    for (const Step& step : steps) {
        MachineSet flushed;
        for (const Net::NetworkGuid guid : step.reports)
            flushed.Add(guid);
        for (const Net::NetworkGuid guid : step.departed)
            flushed.Remove(guid);
        MachineSet::Machines connections;
        for (const Net::NetworkGuid guid : step.connections)
            connections.PushBack(guid);
        // Asks whether each connection is among the reports, not whether the numbers match: {a,
        // stranger} against {a, b} is two for two and still incomplete, because b is missing.
        EXPECT_EQ(flushed.ContainsAll(connections), step.complete) << step.what;
    }
}

TEST_F(CorvaneGameAppPlatformTest, TheTallyGoesOnOnceItsOwnCountingAndEveryFlushAreDone)
{
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    application.ShowTallyScreen();
    EXPECT_TRUE(application.IsTallyScreenShown());
    // Showing the tally starts the wait, so completion has to be false even with no other machine
    // connected.
    EXPECT_FALSE(application.AreLeaderboardFlushesComplete());

    // Offline the tally goes on by itself.
    application.OnLeaderboardWritesDone();
    EXPECT_TRUE(application.AreLeaderboardFlushesComplete());

    // A new tally starts over; the host's check waits while the tally still waits for this machine's writes, which
    // ends in the tally's first frame with an idle leaderboard manager.
    application.ShowTallyScreen();
    EXPECT_FALSE(application.AreLeaderboardFlushesComplete());
    // Makes sure the check below meets a busy tally; otherwise its false result would prove
    // nothing.
    ASSERT_TRUE(application.IsTallyBusy());
    application.CheckLeaderboardFlushes();
    EXPECT_FALSE(application.AreLeaderboardFlushesComplete());
    application.UpdateTally(0.1f);
    EXPECT_FALSE(application.IsTallyBusy());
    // The same call as before, now with the tally idle. With no machine connected nothing else
    // holds it back, as in the \"nobody connected\" case above.
    application.CheckLeaderboardFlushes();
    EXPECT_TRUE(application.AreLeaderboardFlushesComplete());

    // A machine that leaves is forgotten by the wait.
    application.OnPeerDisconnected(Net::NetworkGuid{5});
    // Machine 5 had not reported, so this also covers the removal of a machine the set does not
    // hold.
    EXPECT_EQ(application.GetFlushedMachines().GetSize(), 0u);
    application.CloseTallyScreen();
    EXPECT_FALSE(application.IsTallyScreenShown());
    application.Shutdown();
}

TEST_F(CorvaneGameAppPlatformTest, LosingTheHostReturnsToTheTitleScreen)
{
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    // Without a host migration to take over, losing the host has to end at the title screen. The
    // request is checked as well before the loss, so that it can only come from there.
    EXPECT_FALSE(application.IsHostMigrationReady());
    EXPECT_FALSE(application.IsReturnToTitleRequested());
    application.OnLostConnectionToHost(String("127.0.0.1|60001"), true, 0);
    EXPECT_TRUE(application.IsReturnToTitleRequested());
    EXPECT_EQ(application.GetReturnToTitleMessage(), HString("lost_connection_to_host"));
    application.Shutdown();
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// The first run finds no profile and writes one; the next run reads it back and applies the settings.
TEST_F(CorvaneGameAppPlatformTest, TheFirstSignedInUsersProfileIsWrittenOnceAndReadBackNextRun)
{
    // The frame limit makes Run return by itself, so these tests need neither RunUntil nor an
    // explicit Shutdown.
    const Arguments run = {"game", "-van", "-SteamId=7", "-frames=2"};
    // NoUser lies above every valid user index, which is why the checks below compare with
    // less-than.
    std::uint32_t user = CorvaneGameApp::NoUser;
    {
        CorvaneGameApp application(MakeEngine(content, run));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Run();
        user = application.GetFirstSignedInUser();
        ASSERT_LT(user, CorvaneGameApp::NoUser);
        EXPECT_TRUE(application.IsUserReady(user));
        EXPECT_FALSE(application.AreSettingsApplied()) << "there were no settings yet";
        EXPECT_TRUE(application.GetLastSaveResultMessage().IsEmpty());
        // NoUser is accepted as an argument and gives a null slot.
        EXPECT_EQ(application.GetSaveGameSlot(CorvaneGameApp::NoUser), nullptr);
    }
    // In the user's own folder, named by the platform's 64-bit id for account 7.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content.GetPath() / "user-data"))
        if (entry.path().filename() == "Profile.sav" || entry.path().filename() == "Settings.sav")
            written.push_back(entry.path().parent_path().filename().string() + "/" + entry.path().filename().string());
    // A directory is walked in no fixed order, so the names are sorted before the comparison. As
    // the whole list is compared, a second folder or a missing file fails too.
    std::sort(written.begin(), written.end());
    // Individual accounts start at 76561197960265728 in the 64-bit form, and adding account 7
    // gives 76561197960265735.
    EXPECT_EQ(written, (std::vector<std::string>{"76561197960265735/Profile.sav", "76561197960265735/Settings.sav"}));
    {
        CorvaneGameApp application(MakeEngine(content, run));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Run();
        EXPECT_EQ(application.GetFirstSignedInUser(), user);
        EXPECT_TRUE(application.IsUserReady(user));
        EXPECT_TRUE(application.AreSettingsApplied());
        EXPECT_TRUE(application.IsProfileSaveEnabled(user));
    }
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// The user's options: written into the settings save by the first run (which finds none), read back by the
// next and applied over the values of "GlobalSettings".
TEST_F(CorvaneGameAppPlatformTest, TheUsersOptionsWrittenByOneRunAreAppliedByTheNext)
{
    const Arguments run = {"game", "-van", "-SteamId=9", "-frames=2"};
    const auto globals = content.GetPath() / "Data" / "Config" / "globals.ini";
    // The first run takes 0.35 and false from this file into the save. The file is changed to 0.6
    // and true before the second run, so finding 0.35 and false there proves that they came from
    // the save.
    WriteTextFile(globals, "[GlobalSettings]\nMusicVolume=0.35\nShowStoreTutorial=false\n");
    {
        CorvaneGameApp application(MakeEngine(content, run));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Run();
        EXPECT_FALSE(application.AreSettingsApplied()) << "there were no settings yet";
    }
    // The settings object goes away with its application, so no value can reach the second run
    // through memory.
    EXPECT_EQ(GameSettings::GetInstance(), nullptr);
    WriteTextFile(globals, "[GlobalSettings]\nMusicVolume=0.6\nShowStoreTutorial=true\n");
    // Not in a block of its own, since the settings object is inspected after Run and has to be
    // alive then.
    CorvaneGameApp application(MakeEngine(content, run));
    ASSERT_TRUE(application.IsEngineStarted());
    // Capturing starts after the assertion on the engine, so a failure there cannot leave stderr
    // captured.
    testing::internal::CaptureStderr();
    application.Run();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(application.AreSettingsApplied());
    ASSERT_NE(GameSettings::GetInstance(), nullptr);
    EXPECT_EQ(GameSettings::GetInstance()->musicVolume, 0.35f);
    EXPECT_FALSE(GameSettings::GetInstance()->GetShowStoreTutorial());
    // Both volumes show up in the log: 0.6 from globals.ini and 0.35 from the save. The value
    // checked above tells which of them stayed.
    EXPECT_NE(messages.find("GameSettings: volumes applied: music 0.6"), std::string::npos) << messages;
    EXPECT_NE(messages.find("GameSettings: options read from the settings save: music 0.35"), std::string::npos) << messages;
    EXPECT_NE(messages.find("GameSettings: volumes applied: music 0.35"), std::string::npos) << messages;
}

} // namespace
} // namespace Kestrum::Test
