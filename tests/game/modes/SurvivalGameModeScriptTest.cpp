#include "game/app/spine/CorvaneGameApp.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#ifdef KESTRUM_SCRIPTS_DIR

namespace Kestrum::Test {
namespace {

// One of the crate yard's survival scripts, played in process at 30 frames a second.
class SurvivalScriptTest : public SampleScriptTest {
protected:
    using SampleScriptTest::SampleScriptTest;

    // Frames until the condition holds (at most maxFrames); the game's log meanwhile.
    std::string PlayUntil(const int maxFrames, const std::function<bool()>& condition)
    {
        testing::internal::CaptureStderr();
        for (int frame = 0; frame < maxFrames && !condition(); ++frame)
            m_application->Update(1.0f / 30.0f);
        return testing::internal::GetCapturedStderr();
    }
};

class CrateSurvivalWinScriptTest : public SurvivalScriptTest {
protected:
    CrateSurvivalWinScriptTest() : SurvivalScriptTest("game-survival-win-script", "CrateSurvivalWin.input") {}
};

class CrateSurvivalLossScriptTest : public SurvivalScriptTest {
protected:
    CrateSurvivalLossScriptTest() : SurvivalScriptTest("game-survival-loss-script", "CrateSurvivalLoss.input") {}
};

// The player shoots down the two mission waves, lowers his rifle in the bonus wave and falls: the level is won
// and completes, with no reload.
TEST_F(CrateSurvivalWinScriptTest, TheBonusWavesWipeWinsTheLevel)
{
    const std::string log = PlayUntil(30 * 120, [&] { return m_application->IsTallyScreenShown(); });
    const std::vector<std::string> lines = SplitLines(log);
    int at = 0;
    for (const char* const step : {"Survival: wave 1 of 3 starts", "Survival: wave 1 cleared",
                                   "Survival: wave 2 of 3 starts", "Survival: wave 2 cleared",
                                   "Survival: wave 3 of 3 starts", "GameMode: party wipe [0-9]+,.*",
                                   "Survival: the party fell after wave 2: the level is won",
                                   "Corvane: level \".*\" completed for 1 players"}) {
        at = FindLine(lines, step, static_cast<std::size_t>(at));
        ASSERT_GE(at, 0) << step << "\n" << log;
    }
    EXPECT_LT(FindLine(lines, "Survival: .*the level is lost"), 0) << log;
    EXPECT_EQ(m_application->GetLevelReloadRequestCount(), 0u);
    EXPECT_TRUE(m_application->IsTallyScreenShown());
}

// The idle player falls to the first wave's shooter: the level is lost and loads again.
TEST_F(CrateSurvivalLossScriptTest, AWipeInTheFirstWaveLosesAndReloads)
{
    const std::uint32_t loads = m_application->GetLevelLoadCount();
    const std::string log = PlayUntil(30 * 120, [&] {
        return m_application->GetLevelLoadCount() > loads && m_application->IsPlaying() && Player::GetPlayerCount() > 0;
    });
    const std::vector<std::string> lines = SplitLines(log);
    const int start = FindLine(lines, "Survival: wave 1 of 3 starts");
    ASSERT_GE(start, 0) << log;
    EXPECT_GE(FindLine(lines, "Survival: the party fell after wave 0: the level is lost", static_cast<std::size_t>(start)),
              0)
        << log;
    EXPECT_LT(FindLine(lines, "Survival: wave 1 cleared"), 0) << log;
    EXPECT_EQ(m_application->GetLevelReloadRequestCount(), 1u);
    EXPECT_EQ(m_application->GetLevelLoadCount(), loads + 1) << log;
}

} // namespace
} // namespace Kestrum::Test

#endif
