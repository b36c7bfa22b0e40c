#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/InputScript.h"
#include "game/modes/GameMode.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#ifdef KESTRUM_SCRIPTS_DIR

namespace Kestrum::Test {
namespace {

// One of the gameplay test level's sample scripts, played in process at 30 frames a second; skipped while the
// sample data has no such script.
class LevelEndScriptTest : public SampleGameTest {
protected:
    LevelEndScriptTest(const char* const userDataName, const char* const scriptFile)
        : SampleGameTest(userDataName, ReadTextFile(std::string(KESTRUM_SCRIPTS_DIR "/") + scriptFile).c_str())
        , m_scriptFile(scriptFile)
    {
    }

    void SetUp() override
    {
        if (m_inputScript.empty())
            GTEST_SKIP() << "no sample script " << m_scriptFile;
        SampleGameTest::SetUp();
    }

    // Frames until the condition holds (at most maxFrames); the game's log meanwhile.
    std::string PlayUntil(const int maxFrames, const std::function<bool()>& condition)
    {
        testing::internal::CaptureStderr();
        for (int frame = 0; frame < maxFrames && !condition(); ++frame) {
            m_application->GetEngine().Tick();
            m_application->Update(1.0f / 30.0f);
        }
        return testing::internal::GetCapturedStderr();
    }

    const char* m_scriptFile;
};

class TraversalLossScriptTest : public LevelEndScriptTest {
protected:
    TraversalLossScriptTest() : LevelEndScriptTest("game-traversal-loss", "GameplayTestTraversal.input") {}
};

class TraversalWinScriptTest : public LevelEndScriptTest {
protected:
    TraversalWinScriptTest() : LevelEndScriptTest("game-traversal-win", "GameplayTestWin.input") {}
};

// The loss: the party is wiped out, the wipe is counted once, and after the mode's delay the level loads again
// from its checkpoint with the player in it.
TEST_F(TraversalLossScriptTest, APartyWipeReloadsTheLevelFromItsCheckpoint)
{
    const std::uint32_t loads = m_application->GetLevelLoadCount();
    const std::string log = PlayUntil(6000, [&] {
        return m_application->GetLevelLoadCount() > loads && m_application->IsPlaying() && Player::GetPlayerCount() > 0;
    });
    const std::vector<std::string> lines = SplitLines(log);
    const int wipe = FindLine(lines, "GameMode: party wipe 1, the level restarts in .* s");
    ASSERT_GE(wipe, 0) << log;
    EXPECT_LT(FindLine(lines, "GameMode: party wipe 2,.*"), 0) << "one wipe counted once\n" << log;
    EXPECT_GE(FindLine(lines, "Corvane: the level reloads from checkpoint \".*\"", static_cast<std::size_t>(wipe)), 0)
        << log;
    EXPECT_EQ(m_application->GetLevelReloadRequestCount(), 1u);
    EXPECT_EQ(m_application->GetLevelLoadCount(), loads + 1) << log;
    EXPECT_TRUE(m_application->IsPlaying());
}

// The win: the last checkpoint's event reaches the level's end object, which completes the level with the player
// ranked first, its share logged, and the score to beat.
TEST_F(TraversalWinScriptTest, TheLevelsEndCompletesItWithRanksAndShares)
{
    const std::string log = PlayUntil(6000, [&] { return m_application->IsTallyScreenShown(); });
    const std::vector<std::string> lines = SplitLines(log);
    const int completed = FindLine(lines, "Corvane: level \".*\" completed for 1 players");
    ASSERT_GE(completed, 0) << log;
    // The mode logs its ranking as it shares the nuts out, before the completion's own line.
    // The robots the walk shot down count as the player's kills, their damage as his.
    const int ranked = FindLine(lines, "GameMode: rank 1 \\S+ kills [1-9][0-9]* nuts [0-9]+ deaths 0 damage [1-9].*");
    EXPECT_GE(ranked, 0) << log;
    EXPECT_LT(ranked, completed) << log;
    EXPECT_GE(FindLine(lines, "GameMode: score to beat .*", static_cast<std::size_t>(std::max(ranked, 0))), 0) << log;
    EXPECT_FALSE(m_application->IsLevelActive());
    ASSERT_EQ(m_application->GetLastLevelEndRanks().GetSize(), 1u);
    EXPECT_EQ(m_application->GetLastLevelEndRanks()[0].rank, 1u);
    EXPECT_EQ(GetPartyWipeCount(), 0u);
    ASSERT_NE(Player::GetPlayer(0), nullptr);
    EXPECT_TRUE(Player::GetPlayer(0)->GetLevelStats().m_bLevelEndDone) << "the local player recorded its feats";
}

} // namespace
} // namespace Kestrum::Test

#endif
