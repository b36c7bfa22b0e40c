#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/TallyScreen.h"
#include "game/ui/GUIHoldingScreens.h"
#include "game/ui/ShowFlows.h"
#include "online/LeaderboardManager.h"
#include "tests/game/GameTestSupport.h"
#include "tests/online/HeldLeaderboards.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

double ReadHandshakeTallyClock()
{
    static double now = 0.0;
    return now += 5000.0;
}

// The sample mission with its player, offline: this machine is its own host.
class TallyHandshakeTest : public SampleGameTest {
protected:
    TallyHandshakeTest() : SampleGameTest("game-tally-handshake", "mission Adventure4 0\n") {}

    // The player's continue each frame until the tally is gone, its clock moved on past the rank reveal's wait.
    bool AdvanceTallyToItsEnd(const int maxFrames)
    {
        return RunFramesUntil(maxFrames, [&] {
            if (TallyScreen* const tally = m_application->GetTallyScreen()) {
                tally->SetClock(&ReadHandshakeTallyClock);
                m_application->AdvanceTally();
            }
            return m_application->GetTallyScreen() == nullptr;
        });
    }
};

// The host's check (a report, a machine that left) while its own writes are still being sent does not let the
// tally go on; the end of the writes does, and the finished tally takes the game back to the van.
TEST_F(TallyHandshakeTest, TheHostsCheckWaitsForItsOwnWrites)
{
    CorvanePC platform;
    platform.CreatePlatformObjects();
    struct PlatformObjects {
        CorvanePC& platform;
        ~PlatformObjects() { platform.DestroyPlatformObjects(); }
    } const objects{platform};
    HeldLeaderboards leaderboards;

    m_application->RequestLevelCompleted();
    ASSERT_TRUE(m_application->IsTallyScreenShown());
    ASSERT_GT(m_application->GetLeaderboardWriteCount(), 0u);
    m_application->CheckLeaderboardFlushes();
    RunFrames(3);
    EXPECT_TRUE(m_application->IsLeaderboardFlushPending());
    EXPECT_FALSE(m_application->AreLeaderboardFlushesComplete()) << "the host's own rows are still being sent";
    EXPECT_TRUE(m_application->IsTallyScreenShown());

    leaderboards.busy = false;
    ASSERT_TRUE(RunFramesUntil(30, [&] { return m_application->AreLeaderboardFlushesComplete(); }));
    EXPECT_TRUE(m_application->IsTallyScreenShown()) << "the players read it to its end";
    ASSERT_TRUE(AdvanceTallyToItsEnd(300));
    EXPECT_EQ(m_application->GetFinishedTallyCount(), 1u);
    EXPECT_FALSE(m_application->IsTallyScreenShown());
    EXPECT_TRUE(RunFramesUntil(600, [&] { return m_application->IsInVan() && m_application->IsPlaying(); }));
}

// A machine whose rows were not taken (no leaderboard for the mission here) is done with its writes all the same:
// its tally does not wait for ever; the line says why nothing was sent.
TEST_F(TallyHandshakeTest, AMachineWithoutRowsToWriteIsDoneAllTheSame)
{
    HeldLeaderboards leaderboards;
    leaderboards.busy = false;
    testing::internal::CaptureStderr();
    m_application->RequestLevelCompleted();
    const bool finished = RunFramesUntil(30, [&] { return m_application->AreLeaderboardFlushesComplete(); });
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(m_application->GetLeaderboardWriteCount(), 0u);
    EXPECT_TRUE(finished) << log;
    EXPECT_NE(log.find("Corvane: no leaderboard rows written for this level"), std::string::npos) << log;
}

// The developer flow completes the level once; asked again with no level being played, it says so.
TEST_F(TallyHandshakeTest, TheCompleteLevelFlowEndsTheLevelOnce)
{
    HeldLeaderboards leaderboards;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RunShowFlow(String("CompleteLevel")));
    EXPECT_TRUE(RunShowFlow(String("completelevel")));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(m_application->IsLevelActive());
    EXPECT_TRUE(m_application->IsTallyScreenShown());
    const std::vector<std::string> lines = SplitLines(log);
    const int completed = FindLine(lines, "Corvane: level \"Adventure4\" completed for 1 players");
    ASSERT_GE(completed, 0) << log;
    EXPECT_GE(FindLine(lines, "Corvane: no level is being played to complete", static_cast<std::size_t>(completed)), 0)
        << log;
}

// The teaser asks the application, through its hook, to forget the end-game request it follows.
TEST_F(TallyHandshakeTest, TheTeaserClearsTheApplicationsEndGameRequest)
{
    m_application->SetEndGameRequest(1, 2);
    ASSERT_TRUE(m_application->IsEndGameRequested());
    EXPECT_EQ(m_application->GetEndGameRequestValue(), 2);
    ShowMoreToCome(2);
    EXPECT_FALSE(m_application->IsEndGameRequested());
    EXPECT_EQ(m_application->GetEndGameRequestValue(), 0);
}

} // namespace
} // namespace Kestrum::Test
