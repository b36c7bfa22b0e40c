/*
 * Drives one real window through simulated events and checks what comes out of the message queue,
 * what reaches the window procedure and what the window then reports about itself. The procedure
 * records each message in a global list before default handling, so a test can compare what the
 * pump took with what was delivered. Set-up clears that list and, once the window exists, the
 * queue, so counts cover just what the test itself caused. State such as focus or pointer position
 * is checked after pumping, because the events have to be handled first. The cursor and video
 * tests at the end work without the fixture.
 */
#include "platform/window/Cursor.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/VideoSystem.h"
#include "platform/window/Window.h"
#include "platform/window/WindowEvents.h"
#include "tests/platform/window/HeadlessDrivers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Windowing {
namespace {

// A namespace-scope constant, because its initialiser runs ahead of the tests: the variables have
// to be in the environment before SDL picks its drivers. The returned value has no other use.
const bool g_headlessDriverChosen = [] {
    Kestrum::Test::ChooseHeadlessDrivers();
    return true;
}();

// Global because the window procedure is a free function with no test object at hand. It can hold
// more than the pump took: the default handling of Close adds a Destroy.
std::vector<Message> g_received;

// Records first and handles second. Handling Close calls this procedure again for Destroy, so
// recording afterwards would list Destroy ahead of Close.
std::intptr_t RecordingProcedure(Window& window, const Message& message)
{
    g_received.push_back(message);
    return DefWindowProc(window, message);
}

// Takes and dispatches every waiting message, at most a bounded number; returns those taken.
std::vector<Message> PumpMessages()
{
    std::vector<Message> taken;
    Message message;
    // The bound keeps a test from hanging when handling a message keeps producing new ones.
    // PeekMessage refills the same object, so a copy is stored on each turn.
    for (int count = 0; count < 1000 && PeekMessage(message); ++count) {
        taken.push_back(message);
        DispatchMessage(message);
    }
    return taken;
}

// Keeps the order of arrival and drops messages that name another window or none, such as Quit
// with its window id of 0.
std::vector<MessageType> TypesFor(const std::vector<Message>& messages, const WindowId window)
{
    std::vector<MessageType> types;
    for (const Message& message : messages) {
        if (message.window == window)
            types.push_back(message.type);
    }
    return types;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before creation, not after. Tests that expect exact contents here therefore rely
        // on creation handing the procedure nothing directly.
        g_received.clear();
        ASSERT_TRUE(window.Create("Window test", Window::CenteredPosition, Window::CenteredPosition, 320, 240,
                                  &RecordingProcedure));
        // Drops whatever creation queued; otherwise checks such as exactly one message taken would
        // count it too.
        ClearMessageQueue();
    }
    void TearDown() override
    {
        // Also runs after tests that already closed or destroyed the window, so Destroy has to
        // accept a window that no longer exists.
        window.Destroy();
        ClearMessageQueue();
    }

    Window window;
};

TEST_F(WindowTest, OpensWithTitleAndClientSizeAndClosesThroughItsProcedure)
{
    EXPECT_TRUE(window.Exists());
    EXPECT_NE(window.GetNativeHandle(), nullptr);
    EXPECT_EQ(Window::FromId(window.GetId()), &window);
    EXPECT_STREQ(window.GetTitle(), "Window test");
    window.SetTitle("Renamed");
    EXPECT_STREQ(window.GetTitle(), "Renamed");
    // The client rectangle is relative to itself, so it starts at 0, 0. The outer rectangle may
    // add a frame, which is why its width is checked only as at least 320.
    const Rect client = window.GetClientRect();
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.GetWidth(), 320);
    EXPECT_EQ(client.GetHeight(), 240);
    EXPECT_GE(window.GetWindowRect().GetWidth(), 320);

    // Saved before the close, because the lookup further down has to fail for the id the window
    // had while it existed.
    const WindowId id = window.GetId();
    ASSERT_TRUE(SimulateWindowEvent(window, SimulatedEvent::Close));
    PumpMessages();
    // The default handling of Close destroys the window, which tells its procedure first.
    EXPECT_EQ(TypesFor(g_received, id), (std::vector<MessageType>{MessageType::Close, MessageType::Destroy}));
    EXPECT_FALSE(window.Exists());
    EXPECT_EQ(Window::FromId(id), nullptr);
    // After destruction the title is an empty string rather than null; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(window.GetTitle(), "");
}

TEST_F(WindowTest, ShowingGivesTheFocusWhereNoWindowManagerDoes)
{
    if (!IsHeadlessVideoDriver())
        GTEST_SKIP() << "a window manager decides the focus";
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    window.Show();
    EXPECT_TRUE(window.IsVisible());
    PumpMessages();
    EXPECT_TRUE(window.HasInputFocus());
    EXPECT_EQ(GetForegroundWindow(), &window);
}

// One row of the table below. The name becomes the end of the generated test's name, so it must be
// unique and hold only letters, digits and underscores.
struct EventCase {
    const char* name;
    SimulatedEvent event;
    MessageType type;
    std::uint32_t parameter;
};

class WindowEventTest : public WindowTest, public testing::WithParamInterface<EventCase> {};

// Each event must yield exactly one message, and the same type must arrive at the procedure.
// Minimized, for instance, has to appear as Size with SizeMinimized in the pumped list and as Size
// in the recorded one.
TEST_P(WindowEventTest, BecomesTheMessageTheProcedureHandles)
{
    const EventCase& testCase = GetParam();
    ASSERT_TRUE(SimulateWindowEvent(window, testCase.event));
    const std::vector<Message> taken = PumpMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].window, window.GetId());
    EXPECT_EQ(taken[0].type, testCase.type);
    EXPECT_EQ(taken[0].parameter, testCase.parameter);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].type, testCase.type);
}

// Type and parameter together tell most rows apart, but adding and removing a device give the same
// pair, so a handler cannot distinguish them by these two fields.
INSTANTIATE_TEST_SUITE_P(
    Events, WindowEventTest,
    testing::Values(EventCase{"FocusGained", SimulatedEvent::FocusGained, MessageType::Activate, Active},
                    EventCase{"FocusLost", SimulatedEvent::FocusLost, MessageType::Activate, Inactive},
                    EventCase{"Minimized", SimulatedEvent::Minimized, MessageType::Size, SizeMinimized},
                    EventCase{"Maximized", SimulatedEvent::Maximized, MessageType::Size, SizeMaximized},
                    EventCase{"Restored", SimulatedEvent::Restored, MessageType::Size, SizeRestored},
                    EventCase{"Moved", SimulatedEvent::Moved, MessageType::ExitSizeMove, 0},
                    EventCase{"DeviceAdded", SimulatedEvent::DeviceAdded, MessageType::DeviceChange, 0},
                    EventCase{"DeviceRemoved", SimulatedEvent::DeviceRemoved, MessageType::DeviceChange, 0}),
    [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, FocusFollowsActivation)
{
    SimulateWindowEvent(window, SimulatedEvent::FocusGained);
    PumpMessages();
    EXPECT_EQ(GetForegroundWindow(), &window);
    SimulateWindowEvent(window, SimulatedEvent::FocusLost);
    PumpMessages();
    EXPECT_FALSE(window.HasInputFocus());
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowTest, MinimisedWindowHasAnEmptyClientAreaUntilRestored)
{
    window.Minimize();
    std::vector<Message> taken = PumpMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].parameter, SizeMinimized);
    EXPECT_TRUE(window.IsMinimized());
    EXPECT_EQ(window.GetClientRect().GetWidth(), 0);
    EXPECT_EQ(window.GetClientRect().GetHeight(), 0);

    window.Restore();
    taken = PumpMessages();
    // Restoring may bring more than one message, so only the first is examined, unlike the single
    // message required after minimising.
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken[0].type, MessageType::Size);
    EXPECT_EQ(taken[0].parameter, SizeRestored);
    EXPECT_EQ(taken[0].width, 320);
    EXPECT_EQ(taken[0].height, 240);
    EXPECT_FALSE(window.IsMinimized());
}

TEST_F(WindowTest, ResizingReportsTheNewClientSize)
{
    window.SetClientSize(640, 480);
    const std::vector<Message> taken = PumpMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].type, MessageType::Size);
    // A plain resize also carries SizeRestored, so that parameter alone does not mean the window
    // was minimised before.
    EXPECT_EQ(taken[0].parameter, SizeRestored);
    EXPECT_EQ(taken[0].width, 640);
    EXPECT_EQ(taken[0].height, 480);
    EXPECT_EQ(window.GetClientRect().GetWidth(), 640);
}

TEST_F(WindowTest, ResizesOfAFullscreenWindowAreNotRestores)
{
    ASSERT_TRUE(window.SetFullscreen(true));
    EXPECT_TRUE(window.IsFullscreen());
    // Entering fullscreen may change the size, yet no message may name this window: a handler
    // would otherwise take the change for a restore.
    EXPECT_TRUE(TypesFor(PumpMessages(), window.GetId()).empty());
    ASSERT_TRUE(window.SetFullscreen(false));
    EXPECT_FALSE(window.IsFullscreen());
}

TEST_F(WindowTest, QuitNamesNoWindowAndReachesNoProcedure)
{
    // The exit code travels in the parameter, so 3 comes back as 3. The simulated quit is queued
    // behind it, and the order is kept.
    PostQuitMessage(3);
    SimulateWindowEvent(window, SimulatedEvent::Quit);
    const std::vector<Message> taken = PumpMessages();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].type, MessageType::Quit);
    EXPECT_EQ(taken[0].parameter, 3u);
    EXPECT_EQ(taken[0].window, 0u);
    EXPECT_EQ(taken[1].type, MessageType::Quit);
    EXPECT_TRUE(g_received.empty());
}

TEST_F(WindowTest, MessagesForADestroyedWindowGoNowhere)
{
    Message message;
    message.window = window.GetId();
    message.type = MessageType::Activate;
    window.Destroy();
    // Destroying the window notifies its procedure; that record is dropped so the check below sees
    // only what the dispatch does.
    g_received.clear();
    EXPECT_EQ(DispatchMessage(message), 0);
    EXPECT_TRUE(g_received.empty());
}

TEST_F(WindowTest, PointerPositionIsKnownWhileThePointerIsOverTheWindow)
{
    std::int32_t x = -1;
    std::int32_t y = -1;
    // Before any motion the position is unknown and the call reports false rather than giving a
    // stale point.
    EXPECT_FALSE(window.GetCursorPosition(x, y));
    ASSERT_TRUE(SimulateMouseMotion(window, 12, 34));
    EXPECT_EQ(TypesFor(PumpMessages(), window.GetId()),
              (std::vector<MessageType>{MessageType::SetCursor, MessageType::MouseMove}));
    // The first recorded message is SetCursor, which precedes MouseMove; its parameter says the
    // pointer is over the client area.
    EXPECT_EQ(g_received[0].parameter, HitTestClient);
    ASSERT_TRUE(window.GetCursorPosition(x, y));
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    SimulateWindowEvent(window, SimulatedEvent::PointerLeft);
    PumpMessages();
    EXPECT_FALSE(window.GetCursorPosition(x, y));
}

TEST_F(WindowTest, KeysWithAltAreSystemKeys)
{
    // The first flag is press or release, the second is Alt: pressed with Alt gives SysKeyDown,
    // released with Alt SysKeyUp, pressed without it KeyDown.
    SimulateKey(window, true, true);
    SimulateKey(window, false, true);
    SimulateKey(window, true, false);
    EXPECT_EQ(TypesFor(PumpMessages(), window.GetId()),
              (std::vector<MessageType>{MessageType::SysKeyDown, MessageType::SysKeyUp, MessageType::KeyDown}));
}

TEST(CursorTest, TheChosenCursorIsForgottenWhenItGoes)
{
    const Cursor arrow(SystemCursor::Arrow);
    {
        const Cursor wait(SystemCursor::Wait);
        SetCursor(&wait);
        EXPECT_EQ(GetCursor(), &wait);
        // Null does not clear the choice; the chosen cursor stays until another is set or it is
        // destroyed.
        SetCursor(nullptr);
        EXPECT_EQ(GetCursor(), &wait);
    }
    // The choice becomes null when the chosen cursor is destroyed, so no pointer to the dead
    // object is left. It does not fall back to the arrow, which had not been chosen yet.
    EXPECT_EQ(GetCursor(), nullptr);
    SetCursor(&arrow);
    EXPECT_EQ(GetCursor(), &arrow);
    EXPECT_EQ(arrow.GetShape(), SystemCursor::Arrow);
}

// Expects no other window to be alive, since video stops with the last one. The second round shows
// that a stopped system can start again, and the check sits before the end of the scope, so
// Destroy itself must stop it.
TEST(VideoSystemTest, StopsAfterTheLastWindowAndStartsAgain)
{
    for (int round = 0; round < 2; ++round) {
        Window window;
        ASSERT_TRUE(window.Create("again", 0, 0, 64, 64, nullptr));
        EXPECT_TRUE(IsVideoActive());
        EXPECT_STRNE(GetVideoDriverName(), "");
        window.Destroy();
        EXPECT_FALSE(IsVideoActive());
    }
}

} // namespace
} // namespace Kestrum::Windowing
