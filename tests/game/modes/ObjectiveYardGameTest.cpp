/*
 * Plays an input script through the game application and checks the result from three sources: the
 * calls the HUD recorded, the mode's own state and the log. The callback given to PlayScript
 * gathers the first two, and the checks after it read them beside the returned log. The test
 * exists only where KESTRUM_SCRIPTS_DIR is defined.
 */
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/modes/ObjectiveGameMode.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef KESTRUM_SCRIPTS_DIR

namespace Kestrum::Test {
namespace {

class ObjectiveYardGameTest : public SampleScriptTest {
protected:
    ObjectiveYardGameTest() : SampleScriptTest("objective-yard-win", "ObjectiveYardWin.input") {}
};

} // namespace

// The objective yard through the game's frames: the mode comes from the level's settings, the HUD shows the two
// objectives, the switch meets one and the second test robot destroyed the other, and the level completes.
TEST_F(ObjectiveYardGameTest, TheSwitchAndTwoRobotsCompleteTheLevel)
{
    auto* const mode = dynamic_cast<ObjectiveGameMode*>(m_application->GetGameMode());
    ASSERT_NE(mode, nullptr);
    HUD* const hud = m_application->GetGameHUD();
    ASSERT_NE(hud, nullptr);
    std::vector<std::string> objectiveLines;
    bool completed = false;
    const std::string log = PlayScript(1200, 30, [&] {
        for (const String& line : hud->GetRecordedCalls()) {
            const std::string text = line.CStr();
            // With position 0, rfind is a prefix test. Only repeats in a row are dropped, so a
            // text that returns after a different one is kept again.
            if (text.rfind("SetObjectives", 0) == 0 && (objectiveLines.empty() || objectiveLines.back() != text))
                objectiveLines.push_back(text);
        }
        // Without clearing, the next callback would read the same calls again.
        hud->ClearRecordedCalls();
        // The mode is fetched anew each time, and a true result is latched, so a later null or
        // other mode cannot undo it.
        if (auto* const current = dynamic_cast<ObjectiveGameMode*>(m_application->GetGameMode()))
            completed = completed || current->AreAllObjectivesMet();
    });
    const std::vector<std::string> lines = SplitLines(log);
    EXPECT_GE(FindLine(lines, "Objective: \"yard_switch\" met"), 0) << log;
    EXPECT_GE(FindLine(lines, "Objective: \"yard_testbots\" 1 of 2"), 0);
    const int met = FindLine(lines, "Objective: every objective is met");
    ASSERT_GE(met, 0);
    EXPECT_GE(FindLine(lines, "Corvane: level \"Adventure2\" completed for 1 players", static_cast<std::size_t>(met)), 0);
    EXPECT_TRUE(completed);
    ASSERT_FALSE(objectiveLines.empty());
    EXPECT_EQ(objectiveLines.front(), "SetObjectives start 6000 objective1=(1, objective_yard_switch_howto, 0) "
                                      "objective2=(2, objective_yard_testbots_howto (0/2), 0)");
}

} // namespace Kestrum::Test

#endif
