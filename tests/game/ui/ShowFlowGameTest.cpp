/*
 * Checks that named UI flows can be started from the command line and from the console. The first
 * fixture registers a probe that only counts its runs, so a test can tell one run from two, and
 * reads the console's printed lines for the rest. The second lets the game open a real dialog box
 * by the same option and has an input script close it.
 */
#include "engine/console/Console.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/ui/ShowFlows.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The flow is a plain function without an object to keep state in, so its count is global; the
// fixture sets it back to 0 for each test.
std::uint32_t g_probeFlowRuns = 0;
void RunProbeFlow() { ++g_probeFlowRuns; }

// The game started with "-show=<flow>" runs that flow once its front end is up, and the console's "show" runs a
// flow by name or lists the known ones.
class ShowFlowGameTest : public SampleGameTest {
protected:
    ShowFlowGameTest() : SampleGameTest("game-show-flow", nullptr, {"-show=ShowProbe"})
    {
        // Registration happens in the constructor so that the name given by "-show" is known when
        // the game looks it up. The table outlives the fixture, which is why it is cleared here
        // and again in the destructor.
        ClearShowFlows();
        g_probeFlowRuns = 0;
        RegisterShowFlow(String("ShowProbe"), &RunProbeFlow);
    }
    ~ShowFlowGameTest() override { ClearShowFlows(); }

    Console& GetConsole() const { return *m_application->GetEngine().GetConsole(); }
    // Searches the whole output so far, not just the last command's. A check that a text is absent
    // therefore has to come before the command that prints it, as with "Flows:" below.
    bool PrintedLineContains(const std::string& text) const
    {
        for (std::uint32_t index = 0; index < GetConsole().GetOutputLineCount(); ++index) {
            if (std::string(GetConsole().GetOutputLine(index).CStr()).find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    void Run(const char* const line) const
    {
        GetConsole().SetInputLine(String(line));
        GetConsole().ExecuteLine();
    }
};

TEST_F(ShowFlowGameTest, TheCommandLinesFlowRunsOnceTheFrontEndIsUpAndTheConsoleRunsFlowsByName)
{
    ASSERT_TRUE(RunUntil([] { return g_probeFlowRuns > 0; }));
    // Three more frames give a flow that is started again each frame the chance to show up as a
    // count above 1.
    RunFrames(3);
    EXPECT_EQ(g_probeFlowRuns, 1u);
    EXPECT_TRUE(m_application->GetPendingShowFlow().IsEmpty());

    // The lower-case name still finds "ShowProbe", and the count goes from 1 to 2.
    Run("show showprobe");
    EXPECT_EQ(g_probeFlowRuns, 2u);
    EXPECT_FALSE(PrintedLineContains("Flows:"));
    Run("show NoSuchFlow");
    EXPECT_TRUE(PrintedLineContains("Flows: ShowProbe"));
    EXPECT_EQ(g_probeFlowRuns, 2u);

    // The console's screen is opened so that the printed UI state has a known entry,
    // "CommandLine".
    ASSERT_NE(GUIManager::GetInstance()->PushScreen(String(Console::ScreenName)), nullptr);
    RunFrames(1);
    Run("print_ui_state");
    EXPECT_TRUE(PrintedLineContains(": CommandLine"));
}

#ifdef KESTRUM_SCRIPTS_DIR

// "-show=ShowModalDialogBox" opens the sample dialog box through the game's own frames, and the script's Enter
// answers it.
class ShowDialogBoxGameTest : public SampleGameTest {
protected:
    ShowDialogBoxGameTest()
        : SampleGameTest("game-show-dialog-box",
                         ReadTextFile(std::string(KESTRUM_SCRIPTS_DIR "/") + "ShowDialogBoxAnswer.input").c_str(),
                         {"-show=ShowModalDialogBox"})
    {
        UseSmallWindow();
    }
};

TEST_F(ShowDialogBoxGameTest, TheSampleDialogBoxShowsAndEnterClosesIt)
{
    GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(RunFramesUntil(3000, [gui] { return gui->FindScreen(String("DialogBox")) != nullptr; }));
    const GUIScreen* const dialog = gui->FindGUIScreen(String("DialogBox"));
    ASSERT_NE(dialog, nullptr);
    // The message must differ from its text key, which shows that the key was replaced by a real
    // text.
    EXPECT_NE(GetString(dialog->GetFlash().GetVariable(String("_root.message"))), String("dialog_sample_message"));
    EXPECT_TRUE(RunFramesUntil(3000, [gui] { return gui->FindScreen(String("DialogBox")) == nullptr; }));
}

#endif

} // namespace
} // namespace Kestrum::Test
