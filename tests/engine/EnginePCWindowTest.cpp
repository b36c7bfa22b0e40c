/*
 * Drives the PC engine with a real window object on headless drivers and checks how window
 * messages, pressed actions and the cursor callback change its state. Tests simulate an event or
 * change the window, call Tick so the engine takes the queued messages, then look at the engine,
 * the device window and the window. The message queue and the current cursor are shared by the
 * process, so the fixture clears the queue around each test and the cursor tests set a known
 * cursor first.
 */
#include "engine/BasicDeviceWindow.h"
#include "engine/EnginePC.h"
#include "platform/input/PlatformInput.h"
#include "platform/window/Cursor.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/WindowEvents.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/platform/window/HeadlessDrivers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The variable exists only to run the call during static initialization, so the drivers are chosen
// before a test of this program part opens a window.
const bool g_headlessDriverChosen = [] {
    Kestrum::Test::ChooseHeadlessDrivers();
    return true;
}();

using Windowing::SimulatedEvent;

// A PC engine without platform services whose window actions read a set of pressed actions, and which
// counts its requests to enumerate input devices and its pad switches.
class WindowEnginePC : public EnginePC {
public:
    // The query is bound to this object's address and reads pressedActions, so the engine must
    // stay where it was built.
    explicit WindowEnginePC(const std::string& baseFolder)
        : EnginePC(1, s_arguments)
    {
        SetBaseFolder(String(baseFolder.c_str()));
        SetActionPressedQuery(ActionPressedQuery::FromMember<&WindowEnginePC::IsActionPressed>(this));
    }

    ProfilesInterface* GetProfiles() override { return nullptr; }
    SessionInterface* GetSession() override { return nullptr; }

    // The cast is unchecked and the pointer is dereferenced, so call this only between Initialize
    // and Shutdown.
    BasicDeviceWindow& GetBasicDeviceWindow() { return *static_cast<BasicDeviceWindow*>(GetDeviceWindow()); }

    // Names stay pressed until the test clears them; left in place, a toggle would act again on
    // the next tick.
    std::set<std::string> pressedActions;
    int enumerationRequests = 0;
    std::vector<bool> padSwitches;

protected:
    // Only counts, so a test sees the number of requests without a device search taking place.
    void RequestInputDeviceEnumeration() override { ++enumerationRequests; }
    // Keeps each switch in order, which shows repeated or missing switches that a single flag
    // would hide.
    void EnablePads(bool enabled) override { padSwitches.push_back(enabled); }
    void CreateSession() override {}
    void DestroySession() override {}
    void CreateLeaderboardManager() override {}
    void DestroyLeaderboardManager() override {}
    void CreateProfiles() override {}
    void DestroyProfiles() override {}

private:
    bool IsActionPressed(const String& action) { return pressedActions.count(action.CStr()) != 0; }

    static constexpr const char* s_arguments[] = {"game", "-maxfps=1000"};
};

class EnginePCWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The queue outlives each engine, so messages left by an earlier test could otherwise
        // reach this one.
        Windowing::ClearMessageQueue();
        ASSERT_TRUE(engine.Initialize());
        ASSERT_NE(engine.GetWindow(), nullptr);
        // The first frame takes the window's opening messages.
        ASSERT_TRUE(engine.Tick());
        // Opening the window may already have caused requests and switches, so the records restart
        // at zero after the first frame.
        engine.enumerationRequests = 0;
        engine.padSwitches.clear();
    }
    void TearDown() override
    {
        // Some tests have already shut the engine down, so this may be a second call. The queue is
        // emptied afterwards to drop what closing the window may have posted.
        engine.Shutdown();
        Windowing::ClearMessageQueue();
        // A test that ends suspended leaves the pads switched off for the rest of the process.
        PlatformInput::XInputEnable(true);
    }

    // Valid only while the window exists. Tests that close it compare engine.GetWindow() with null
    // instead.
    Windowing::Window& Window() { return *engine.GetWindow(); }

    // Must stay above engine, whose initialiser reads the base folder; the reverse order of
    // destruction also keeps the folder until the engine is gone.
    EngineContentFolder content;
    WindowEnginePC engine{content.GetBaseFolder()};
};

TEST_F(EnginePCWindowTest, OpensTheTitledWindowBetweenTheHalvesAndClosesItAtShutdown)
{
    EXPECT_STREQ(Window().GetTitle(), engine.GetWindowTitle().CStr());
    EXPECT_STREQ(Window().GetTitle(), "Kestrum v0.1.ZI90538");
    EXPECT_TRUE(Window().IsVisible());
    EXPECT_EQ(Window().GetClientRect().GetWidth(), BasicDeviceWindow::DefaultWidth);
    EXPECT_EQ(Window().GetClientRect().GetHeight(), BasicDeviceWindow::DefaultHeight);
    engine.Shutdown();
    EXPECT_EQ(engine.GetWindow(), nullptr);
    EXPECT_EQ(engine.GetDeviceWindow(), nullptr);
    // Destroying the window while shutting down posts no quit.
    Windowing::Message message;
    EXPECT_FALSE(Windowing::PeekMessage(message));
}

// One tick does it all: the close message destroys the window, focus is dropped and the loop is
// told to end.
TEST_F(EnginePCWindowTest, ClosingTheWindowDestroysItAndEndsTheLoop)
{
    ASSERT_TRUE(Windowing::SimulateWindowEvent(Window(), SimulatedEvent::Close));
    EXPECT_FALSE(engine.Tick());
    EXPECT_EQ(engine.GetWindow(), nullptr);
    EXPECT_FALSE(engine.HasFocus());
}

struct QuitCase {
    const char* name;
    void (*post)(Windowing::Window& window);
};

// Adds a parameter to the shared fixture, so SetUp and TearDown run for each case as well.
class EnginePCQuitTest : public EnginePCWindowTest, public testing::WithParamInterface<QuitCase> {};

// In contrast to closing the window, a quit leaves it open, and the engine can go on ticking once
// the request is taken.
TEST_P(EnginePCQuitTest, AQuitEndsOneTickAndIsThenTaken)
{
    // SetUp has already ticked once, so the count is compared with this start value and not with
    // zero.
    const std::uint32_t frames = engine.GetFrameCount();
    GetParam().post(Window());
    EXPECT_FALSE(engine.Tick());
    // The frame that ends the loop still ticks its subsystems and counts.
    EXPECT_EQ(engine.GetFrameCount(), frames + 1);
    EXPECT_TRUE(engine.Tick());
    EXPECT_NE(engine.GetWindow(), nullptr);
}

// Three routes to a quit that must end the same way. The lambdas capture nothing, which lets them
// convert to the plain function pointer in QuitCase.
INSTANTIATE_TEST_SUITE_P(
    Quits, EnginePCQuitTest,
    testing::Values(QuitCase{"Posted", [](Windowing::Window&) { Windowing::PostQuitMessage(0); }},
                    QuitCase{"FromASignalHandler", [](Windowing::Window&) { EnginePC::PostQuitMessage(); }},
                    QuitCase{"FromTheSystem",
                             [](Windowing::Window& window) { Windowing::SimulateWindowEvent(window, SimulatedEvent::Quit); }}),
    [](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// While windowed, losing focus suspends the engine and switches the pads off once, but the window
// stays as it is. Regaining it switches them on again and asks for the input devices once.
TEST_F(EnginePCWindowTest, FocusIsTrackedAndLosingItSuspends)
{
    EXPECT_TRUE(engine.HasFocus());
    Windowing::SimulateWindowEvent(Window(), SimulatedEvent::FocusLost);
    EXPECT_TRUE(engine.Tick());
    EXPECT_FALSE(engine.HasFocus());
    EXPECT_TRUE(engine.IsSuspended());
    EXPECT_EQ(engine.padSwitches, std::vector<bool>{false});
    EXPECT_TRUE(Window().Exists());
    EXPECT_FALSE(Window().IsMinimized());

    Windowing::SimulateWindowEvent(Window(), SimulatedEvent::FocusGained);
    EXPECT_TRUE(engine.Tick());
    EXPECT_TRUE(engine.HasFocus());
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.enumerationRequests, 1);
    EXPECT_EQ(engine.padSwitches, (std::vector<bool>{false, true}));
}

// The first tick takes the focus loss, suspends and asks for the minimise; the device window
// learns of it one tick later.
TEST_F(EnginePCWindowTest, DeactivatingWhileFullscreenMinimisesAndSuspends)
{
    engine.GetDeviceWindow()->ToggleFullscreen();
    ASSERT_FALSE(engine.GetDeviceWindow()->IsWindowed());
    Windowing::SimulateWindowEvent(Window(), SimulatedEvent::FocusLost);
    EXPECT_TRUE(engine.Tick());
    EXPECT_TRUE(engine.IsSuspended());
    // The minimise arrives in the next frame's messages.
    EXPECT_TRUE(engine.Tick());
    EXPECT_TRUE(Window().IsMinimized());
    EXPECT_TRUE(engine.GetDeviceWindow()->IsMinimized());
}

// Here the window is minimised before the tick, so its message is already waiting and one frame is
// enough.
TEST_F(EnginePCWindowTest, MinimisingSuspendsUntilRestored)
{
    Window().Minimize();
    EXPECT_TRUE(engine.Tick());
    EXPECT_TRUE(engine.IsSuspended());
    EXPECT_TRUE(engine.GetDeviceWindow()->IsMinimized());

    Window().Restore();
    EXPECT_TRUE(engine.Tick());
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_FALSE(engine.GetDeviceWindow()->IsMinimized());
}

TEST_F(EnginePCWindowTest, ResizingAndMovingUpdateTheDeviceWindow)
{
    Window().SetClientSize(1024, 768);
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(engine.GetBasicDeviceWindow().GetWidth(), 1024);
    EXPECT_EQ(engine.GetBasicDeviceWindow().GetHeight(), 768);

    Window().SetPosition(40, 50);
    // The move is reported by hand, whereas the resize above relies on SetClientSize alone.
    Windowing::SimulateWindowEvent(Window(), SimulatedEvent::Moved);
    EXPECT_TRUE(engine.Tick());
    // Compared with the window's own rectangle and not with 40 and 50, so the test does not depend
    // on where the driver really places the window.
    EXPECT_EQ(engine.GetBasicDeviceWindow().GetWindowX(), Window().GetWindowRect().left);
    EXPECT_EQ(engine.GetBasicDeviceWindow().GetWindowY(), Window().GetWindowRect().top);
}

// No setter is called first, so this also fixes going fullscreen on maximise as the default.
TEST_F(EnginePCWindowTest, MaximisingAWindowedDeviceGoesFullscreenWhenSetTo)
{
    Window().Maximize();
    EXPECT_TRUE(engine.Tick());
    EXPECT_FALSE(engine.GetDeviceWindow()->IsWindowed());
    EXPECT_FALSE(engine.IsSuspended());
}

TEST_F(EnginePCWindowTest, MaximisingOnlyTakesTheSizeWhenNotSetToGoFullscreen)
{
    engine.GetBasicDeviceWindow().SetFullscreenOnMaximize(false);
    Window().Maximize();
    EXPECT_TRUE(engine.Tick());
    EXPECT_TRUE(engine.GetDeviceWindow()->IsWindowed());
}

// Requests are not merged: two messages in one frame give two requests.
TEST_F(EnginePCWindowTest, ADeviceChangeAsksForTheInputDevicesAgain)
{
    Windowing::SimulateWindowEvent(Window(), SimulatedEvent::DeviceAdded);
    Windowing::SimulateWindowEvent(Window(), SimulatedEvent::DeviceRemoved);
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(engine.enumerationRequests, 2);
}

TEST_F(EnginePCWindowTest, SystemKeysHaveNoEffect)
{
    Windowing::SimulateKey(Window(), true, true);
    Windowing::SimulateKey(Window(), false, true);
    EXPECT_TRUE(engine.Tick());
    EXPECT_NE(engine.GetWindow(), nullptr);
    EXPECT_FALSE(engine.IsSuspended());
}

// One row of the action table: the mode to start in, the actions held for one tick, and what that
// tick must return and leave behind.
struct ActionCase {
    const char* name;
    bool startFullscreen;
    std::set<std::string> pressed;
    bool quits;
    bool fullscreenAfter;
    std::int32_t clientWidthAfter;
    std::int32_t clientHeightAfter;
};

class WindowActionTest : public EnginePCWindowTest, public testing::WithParamInterface<ActionCase> {};

// The rows also fix which action wins. Exit with toggle fullscreen quits and leaves the mode
// alone, yet exit with toggle aspect ratio still resizes to 1280 by 720. From fullscreen, toggle
// with exit fullscreen must end windowed; leaving first and then toggling would land in fullscreen
// again.
TEST_P(WindowActionTest, ActsOnTheActionsPressedThisFrame)
{
    const ActionCase& testCase = GetParam();
    if (testCase.startFullscreen) {
        engine.GetDeviceWindow()->ToggleFullscreen();
        ASSERT_FALSE(engine.GetDeviceWindow()->IsWindowed());
        // Takes the messages of the switch to fullscreen, so the size measured below is settled
        // and the tested tick sees the actions alone.
        ASSERT_TRUE(engine.Tick());
    }
    const Windowing::Rect before = Window().GetClientRect();
    engine.pressedActions = testCase.pressed;
    EXPECT_EQ(engine.Tick(), !testCase.quits);
    engine.pressedActions.clear();
    EXPECT_EQ(!engine.GetDeviceWindow()->IsWindowed(), testCase.fullscreenAfter);
    const Windowing::Rect after = Window().GetClientRect();
    // A non-zero width asks for that exact size. With 0 the size must be unchanged, but only if
    // the mode is too: for a switch from windowed to fullscreen neither branch runs and the new
    // size is left unchecked.
    if (testCase.clientWidthAfter != 0) {
        EXPECT_EQ(after.GetWidth(), testCase.clientWidthAfter);
        EXPECT_EQ(after.GetHeight(), testCase.clientHeightAfter);
    } else if (testCase.fullscreenAfter == testCase.startFullscreen) {
        EXPECT_EQ(after.GetWidth(), before.GetWidth());
        EXPECT_EQ(after.GetHeight(), before.GetHeight());
    }
}

// Width and height 0: the client size does not change unless the window switches to or from fullscreen.
INSTANTIATE_TEST_SUITE_P(
    Actions, WindowActionTest,
    testing::Values(ActionCase{"Nothing", false, {}, false, false, 0, 0},
                    ActionCase{"ExitGame", false, {"UI.ExitGame"}, true, false, 0, 0},
                    ActionCase{"ExitGameWinsOverToggleFullscreen", false, {"UI.ExitGame", "UI.ToggleFullscreen"}, true,
                               false, 0, 0},
                    ActionCase{"ToggleFullscreen", false, {"UI.ToggleFullscreen"}, false, true, 0, 0},
                    ActionCase{"ToggleFullscreenBack", true, {"UI.ToggleFullscreen"}, false, false, 0, 0},
                    ActionCase{"ToggleFullscreenWinsOverExitFullscreen", true,
                               {"UI.ToggleFullscreen", "UI.ExitFullscreen"}, false, false, 0, 0},
                    ActionCase{"ExitFullscreen", true, {"UI.ExitFullscreen"}, false, false, 0, 0},
                    ActionCase{"ExitFullscreenWhileWindowed", false, {"UI.ExitFullscreen"}, false, false, 0, 0},
                    ActionCase{"ToggleAspectRatioToWide", false, {"UI.ToggleAspectRatio"}, false, false, 1280, 720},
                    ActionCase{"ToggleAspectRatioWithExitGame", false, {"UI.ToggleAspectRatio", "UI.ExitGame"}, true,
                               false, 1280, 720},
                    ActionCase{"ToggleAspectRatioWhileFullscreen", true, {"UI.ToggleAspectRatio"}, false, true, 0, 0}),
    [](const testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// Covers the way back that the table lacks: from 1280 by 720, a 16:9 shape, the action gives 640
// by 480, which is 4:3.
TEST_F(EnginePCWindowTest, ToggleAspectRatioFromWidescreenGivesTheStandardSize)
{
    Window().SetClientSize(1280, 720);
    // The device window takes its size from the messages, so it needs this tick before it can
    // answer as widescreen.
    ASSERT_TRUE(engine.Tick());
    ASSERT_TRUE(engine.GetDeviceWindow()->IsWidescreen());
    engine.pressedActions = {"UI.ToggleAspectRatio"};
    EXPECT_TRUE(engine.Tick());
    engine.pressedActions.clear();
    // Runs with no action pressed, so the new size is taken in without toggling again.
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(Window().GetClientRect().GetWidth(), 640);
    EXPECT_EQ(Window().GetClientRect().GetHeight(), 480);
    EXPECT_FALSE(engine.GetDeviceWindow()->IsWidescreen());
}

// Shared between a test and ChooseCursor: the test sets the cursor to return and reads how often
// it was asked for. It does not own the cursor.
struct CursorChoice {
    const Windowing::Cursor* cursor = nullptr;
    int calls = 0;
};

// The user data must be the CursorChoice given to SetCursorCallback, since the cast cannot check
// it.
const Windowing::Cursor* ChooseCursor(void* userData)
{
    CursorChoice* const choice = static_cast<CursorChoice*>(userData);
    ++choice->calls;
    return choice->cursor;
}

TEST_F(EnginePCWindowTest, TheCallbackChoosesTheCursorOnlyWhileThePointerIsInTheClientArea)
{
    const Windowing::Cursor before(Windowing::SystemCursor::Arrow);
    const Windowing::Cursor chosen(Windowing::SystemCursor::Crosshair);
    // A known starting cursor; the checks compare addresses, so a change by the engine shows at
    // once.
    Windowing::SetCursor(&before);

    // Without a callback the engine never changes the cursor.
    Windowing::SimulateMouseMotion(Window(), 10, 10);
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(Windowing::GetCursor(), &before);

    CursorChoice choice;
    choice.cursor = &chosen;
    engine.SetCursorCallback(&ChooseCursor, &choice);
    // The pointer is already inside and no new motion was sent, so the single call comes from the
    // check made each frame.
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(Windowing::GetCursor(), &chosen);
    EXPECT_EQ(choice.calls, 1);

    Windowing::SetCursor(&before);
    const std::int32_t width = Window().GetClientRect().GetWidth();
    // Client columns run from 0 to width - 1, so x = width is the first one outside.
    Windowing::SimulateMouseMotion(Window(), width, 10);
    EXPECT_TRUE(engine.Tick());
    // Only the pointer's own message asked; the frame's check found it outside.
    EXPECT_EQ(choice.calls, 2);

    Windowing::SimulateWindowEvent(Window(), SimulatedEvent::PointerLeft);
    // Set again because the call counted above may have put the chosen cursor in place.
    Windowing::SetCursor(&before);
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(Windowing::GetCursor(), &before);
    EXPECT_EQ(choice.calls, 2);
    // The choice and the cursors are locals that end with this test, while the engine lives until
    // TearDown, so the callback must be removed first.
    engine.SetCursorCallback(nullptr, nullptr);
}

TEST_F(EnginePCWindowTest, TheSampleCursorsAreChosenThroughTheCallback)
{
    // The order fixes the indexes used below: 0 is the target, 1 the arrow and 2 the animated
    // loading cursor.
    const char* const names[] = {"cursor_target.cur", "cursor_arrow.cur", "cursor_loading.ani"};
    std::vector<Windowing::CursorFileContents> contents(3);
    for (std::size_t i = 0; i < 3; ++i) {
        std::string error;
        ASSERT_TRUE(Windowing::LoadCursorFile((std::string(KESTRUM_CONTENT_DIR "/Data/") + names[i]).c_str(),
                                              Windowing::CursorShownSize, contents[i], error))
            << error;
        // An animated file holds several frames, and each must come out at the size asked for.
        for (const Windowing::CursorImage& frame : contents[i].frames) {
            EXPECT_EQ(frame.width, Windowing::CursorShownSize) << names[i];
            EXPECT_EQ(frame.height, Windowing::CursorShownSize) << names[i];
        }
    }
    // Each cursor takes its contents by move, so the vector's entries are not to be read after
    // this.
    const Windowing::Cursor target(std::move(contents[0]));
    const Windowing::Cursor arrow(std::move(contents[1]));
    const Windowing::Cursor loading(std::move(contents[2]));
    EXPECT_FALSE(target.IsAnimated());
    EXPECT_FALSE(arrow.IsAnimated());
    EXPECT_TRUE(loading.IsAnimated());
    EXPECT_GT(loading.GetContents().frames.size(), 1u);

    CursorChoice choice;
    engine.SetCursorCallback(&ChooseCursor, &choice);
    Windowing::SimulateMouseMotion(Window(), 10, 10);
    // The pointer moves only once, before the loop; later cursors are picked up by the check each
    // frame makes. The order goes from a still cursor to the animated one and back to a still one.
    for (const Windowing::Cursor* const cursor : {&target, &loading, &arrow}) {
        choice.cursor = cursor;
        EXPECT_TRUE(engine.Tick());
        EXPECT_EQ(Windowing::GetCursor(), cursor);
    }
    engine.SetCursorCallback(nullptr, nullptr);
}

} // namespace
} // namespace Kestrum::Test
