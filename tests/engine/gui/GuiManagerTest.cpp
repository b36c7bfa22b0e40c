/*
 * Drives a real GUI manager with screens that log each override they receive, then compares the
 * log with the exact expected sequence. The log belongs to the fixture, and taking it also empties
 * it, so each check covers only what happened since the last one. Pushes, removals and moves are
 * queued, so the stack changes only when the manager advances or processes its pending operations.
 * The input, job and content managers are created before the GUI manager and torn down after it.
 * The last test swaps the recording screens for a movie screen and follows one movie from loading
 * to its release from the cache.
 */
#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreen.h"

#include "core/content/ContentLoadManager.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "platform/flash/PixelBufferRenderer.h"
#include "tests/engine/input/InputManagerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

// Points at the running fixture's log. Screens are built by a plain factory function that takes no
// arguments, so they reach the log through this global.
std::vector<std::string>* g_calls = nullptr;

// Records every call the manager makes, as "<name>.<operation>".
class TestScreen : public GUIScreenBase {
public:
    // The constructor copies these two flags into the new screen, because the factory can't be
    // handed any. Set them before a push: changing them later leaves existing screens as they
    // were.
    static bool s_transparent;
    static bool s_updatesWhenNotOnTop;

    TestScreen()
    {
        m_transparent = s_transparent;
        m_updatesWhenNotOnTop = s_updatesWhenNotOnTop;
    }
    void Initialize() override { Record("init"); }
    void Shutdown() override { Record("shutdown"); }
    void OnLoseFocus() override
    {
        // The tests ask HasFocus, and this class keeps no focus state of its own, so the base
        // version has to run as well as the recording.
        GUIScreenBase::OnLoseFocus();
        Record("lose");
    }
    void OnGainFocus() override
    {
        GUIScreenBase::OnGainFocus();
        Record("gain");
    }
    void Advance(float) override { Record("advance"); }
    void Render(float) override { Record("render"); }
    void ApplyLayout() override { Record("layout"); }
    void OnButtonEvent(InputDevice*, ButtonCode, ButtonEventType) override { Record("button"); }
    // The name is a base class member and is still alive while this body runs, so the entry can
    // carry it. It shows when the manager really destroys a screen, as distinct from shutting it
    // down.
    ~TestScreen() override { Record("deleted"); }

private:
    void Record(const char* what) const
    {
        // Without a log the entry is dropped, so a screen may outlive the fixture's log pointer.
        if (g_calls) {
            g_calls->push_back(std::string(m_name.CStr()) + "." + what);
        }
    }
};
bool TestScreen::s_transparent = true;
bool TestScreen::s_updatesWhenNotOnTop = false;

GUIScreenBase* MakeTestScreen()
{
    return new TestScreen();
}
GUIScreenBase* MakeMovieScreen()
{
    return new GUIScreen();
}

// The panel covers x 10 to 40 and y 10 to 30 of a 100 x 50 stage; the pixel checks in the movie
// test depend on those edges. The "ready" flag proves that the screen called the movie's
// initialize function.
constexpr const char* SampleMovie = R"(kmovie 1
stage 100 50
rate 20
clip thescreen
  shape panel x=10 y=10 width=30 height=20 color=#ff0000
end
script
_root.thescreen.initialize = function () { this.ready = true; };
endscript
)";

class GuiManagerTest : public Kestrum::Test::InputManagerFixture {
protected:
    void SetUp() override
    {
        StartInput("[InputButtonBindings]\nEnter=UI.Select\n");
        // Written before the manager is created. The tests look up the "Panel" section and expect
        // the 40 as the script limit in milliseconds.
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Config" / "gui.ini",
                                     "[Panel]\nOpacity=0.5\n[GUIManager]\nScriptTimeLimit=40\n");
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "UI" / "Sample.gfx", SampleMovie);
        SetMainThreadId(Thread::GetThisThreadId());
        m_jobs = new JobManager(2);
        m_content = new ContentLoadManager();
        g_calls = &m_calls;
        // Statics survive from one test to the next, and the render test ends with s_transparent
        // at false, so both are set again here.
        TestScreen::s_transparent = true;
        TestScreen::s_updatesWhenNotOnTop = false;
        m_gui = new GUIManagerD3D9(nullptr);
        ASSERT_EQ(GUIManager::GetInstance(), m_gui);
        ASSERT_TRUE(m_gui->Initialize());
        m_gui->RegisterScreen(String("Test"), &MakeTestScreen);
        m_gui->RegisterScreen(String("Movie"), &MakeMovieScreen);
    }
    void TearDown() override
    {
        // The shutdown test deletes the manager itself and leaves null here.
        if (m_gui) {
            m_gui->Shutdown();
            delete m_gui;
        }
        // Cleared only after the manager is gone, because its remaining screens still record their
        // shutdown and deletion into m_calls.
        g_calls = nullptr;
        m_content->UnloadContent(0xFFFFFFFFu);
        delete m_content;
        delete m_jobs;
        StopInput();
    }

    // Returns the new, already initialized screen, which joins the stack only at the next advance.
    GUIScreenBase* Push(const char* name)
    {
        return m_gui->PushScreen(String("Test"), String(name));
    }

    // Names from bottom to top with single spaces between them, so "a b" means b is on top.
    std::string Stack() const
    {
        std::string text;
        for (std::uint32_t i = 0; i < m_gui->GetScreenCount(); ++i) {
            text += std::string(i ? " " : "") + m_gui->GetScreen(i)->GetName().CStr();
        }
        return text;
    }

    // Swapping with an empty vector hands out the log and clears it in one step.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(m_calls);
        return calls;
    }

    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    GUIManagerD3D9* m_gui = nullptr;
    std::vector<std::string> m_calls;
};

TEST_F(GuiManagerTest, QueuedOperationsRunInOrderAtTheNextAdvance)
{
    // An unregistered class gives no screen, and asking to remove a name that doesn't exist is
    // refused.
    EXPECT_EQ(m_gui->PushScreen(String("Unknown")), nullptr);
    EXPECT_FALSE(m_gui->QueueScreenRequestByName(String("a")));
    GUIScreenBase* const a = Push("a");
    GUIScreenBase* const b = Push("b");
    // A pending screen can be found by name although the stack is still empty.
    EXPECT_EQ(m_gui->FindScreen(String("b")), b);
    EXPECT_EQ(m_gui->GetScreenCount(), 0u);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"a.init", "b.init"}));
    m_gui->Advance(0.0f);
    EXPECT_EQ(Stack(), "a b");
    EXPECT_TRUE(b->HasFocus());
    EXPECT_FALSE(a->HasFocus());
    // The pushes run one after the other, so a briefly holds the focus before b takes it. Only b
    // advances, because a was made with s_updatesWhenNotOnTop false.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"a.gain", "a.lose", "b.gain", "b.advance"}));

    // Push c and remove a twice in one frame: a goes once, c ends on top.
    Push("c");
    ASSERT_TRUE(m_gui->QueueScreenRequest(a));
    ASSERT_TRUE(m_gui->QueueScreenRequestByName(String("a")));
    // Drops "c.init", which the push recorded at once.
    TakeCalls();
    m_gui->Advance(0.0f);
    EXPECT_EQ(Stack(), "b c");
    // The focus moves first and the removed screen is shut down and deleted afterwards. Two
    // requests for a still give a single shutdown.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"b.lose", "c.gain", "a.shutdown", "a.deleted", "c.advance"}));

    // Each row starts from the stack the previous row left, so the order of rows matters. The
    // first two ask for a place the screen already has and must cause no focus calls; the third
    // turns "b c" into "c b" and hands the focus from c to b.
    const struct {
        const char* screen;
        bool (GUIManager::*move)(GUIScreenBase*);
        const char* stack;
        std::vector<std::string> calls;
    } moves[] = {
        {"c", &GUIManager::MoveScreenToTop, "b c", {}},
        {"b", &GUIManager::MoveScreenToBottom, "b c", {}},
        {"b", &GUIManager::MoveScreenUp, "c b", {"c.lose", "b.gain"}},
        {"b", &GUIManager::MoveScreenDown, "b c", {"b.lose", "c.gain"}},
        {"b", &GUIManager::MoveScreenToTop, "c b", {"c.lose", "b.gain"}},
        {"b", &GUIManager::MoveScreenToBottom, "b c", {"b.lose", "c.gain"}},
    };
    for (const auto& m : moves) {
        ASSERT_TRUE((m_gui->*m.move)(m_gui->FindScreen(String(m.screen))));
        // Runs the queued move without advancing the screens, which is why no row expects an
        // "advance" entry.
        m_gui->ProcessPendingOperations(false);
        EXPECT_EQ(Stack(), m.stack) << m.screen;
        EXPECT_EQ(TakeCalls(), m.calls) << m.screen;
    }
    EXPECT_EQ(std::string(m_gui->GetTopScreenName().CStr()), "c");
    // A device reset lays every screen out again, bottom to top.
    m_gui->OnResetDevice();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"b.layout", "c.layout"}));
    ASSERT_NE(m_gui->GetSettingsSection(String("Panel")), nullptr);
    EXPECT_EQ(m_gui->GetSettingsSection(String("Other")), nullptr);
}

TEST_F(GuiManagerTest, RenderDrawsFromTheTopmostOpaqueScreenAndOnlyTheTopAdvances)
{
    // Drawing starts at the highest opaque screen: with {true, false, true} that is s1, so s0
    // beneath it is skipped. With no opaque screen the whole stack is drawn.
    const struct {
        std::vector<bool> transparent;
        std::string drawn;
    } cases[] = {
        {{false, true, true}, "s0 s1 s2"},
        {{true, false, true}, "s1 s2"},
        {{true, true, true}, "s0 s1 s2"},
        {{true, true, false}, "s2"},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < c.transparent.size(); ++i) {
            TestScreen::s_transparent = c.transparent[i];
            // Only s0 asks for updates below the top, so s0 and s2 advance while s1 in the middle
            // doesn't.
            TestScreen::s_updatesWhenNotOnTop = i == 0;
            Push(("s" + std::to_string(i)).c_str());
        }
        m_gui->Advance(0.0f);
        // The first advance carries out the pushes and logs focus changes too; they are thrown
        // away so that the second shows a plain frame.
        TakeCalls();
        m_gui->Advance(0.0f);
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"s0.advance", "s2.advance"}));
        m_gui->Render(0.0f);
        std::string drawn;
        for (const std::string& call : TakeCalls()) {
            // Keeps the part before the dot, so "s1.render" becomes "s1".
            drawn += (drawn.empty() ? "" : " ") + call.substr(0, call.find('.'));
        }
        EXPECT_EQ(drawn, c.drawn);
        m_gui->ToggleDisplay();
        m_gui->Render(0.0f);
        EXPECT_TRUE(TakeCalls().empty());
        m_gui->ToggleDisplay();
        EXPECT_FALSE(m_gui->IsDisplayOff());
        // Empties the stack so that the next case can use the same three names again.
        for (std::size_t i = 0; i < c.transparent.size(); ++i) {
            m_gui->QueueScreenRequestByName(String(("s" + std::to_string(i)).c_str()));
        }
        m_gui->Advance(0.0f);
        ASSERT_EQ(m_gui->GetScreenCount(), 0u);
        TakeCalls();
    }
}

TEST_F(GuiManagerTest, TimedScreenStaysOnTopUntilItsTimeIsOver)
{
    Push("base");
    Push("toast");
    m_gui->Advance(0.0f);
    // The screen gets 50 ms. The advances here pass zero seconds, so it is the 80 ms sleep below
    // that uses them up.
    m_gui->ShowTimedScreen(String("toast"), 0.05f);
    Push("other");
    // The push runs first, then the timed screen is moved back on top.
    m_gui->Advance(0.0f);
    EXPECT_EQ(Stack(), "base other toast");
    // Even an explicit request doesn't put another screen above the timed one while its time runs.
    m_gui->MoveScreenToTopByName(String("other"));
    m_gui->Advance(0.0f);
    EXPECT_EQ(Stack(), "base other toast");
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    m_gui->Advance(0.0f);
    // Two advances are allowed for the removal, since removals are queued operations.
    m_gui->Advance(0.0f);
    EXPECT_EQ(Stack(), "base other");
}

// A timed screen closed before its time, then shown again under the same name: the new one stays up.
TEST_F(GuiManagerTest, ATimedScreenShownAgainAfterAnEarlyCloseStays)
{
    Push("base");
    Push("toast");
    // Sixty seconds can't run out during the test, so a missing toast would mean that the earlier
    // close was applied to the new screen.
    m_gui->ShowTimedScreen(String("toast"), 60.0f);
    m_gui->Advance(0.0f);
    m_gui->QueueScreenRequestByName(String("toast"));
    m_gui->Advance(0.0f);
    EXPECT_EQ(Stack(), "base");
    Push("toast");
    m_gui->ShowTimedScreen(String("toast"), 60.0f);
    m_gui->Advance(0.0f);
    EXPECT_EQ(Stack(), "base toast");
    // Shown again while it is up, the earlier one goes and the new one comes.
    Push("toast");
    m_gui->ShowTimedScreen(String("toast"), 60.0f);
    m_gui->Advance(0.0f);
    EXPECT_EQ(Stack(), "base toast");
}

TEST_F(GuiManagerTest, InputGoesToTheTopScreenAndShutdownRemovesEverything)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    Push("low");
    Push("top");
    m_gui->Advance(0.0f);
    TakeCalls();
    // Raises the button event directly, without going through a device's own input.
    events->TriggerEvent(InputDevice::GetButtonEventId(), Input().GetDevice(0), KeyEnter, ButtonPressed);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"top.button"});
    events->TriggerEvent(events->FindEvent(String(GUIManager::ToggleDisplayEventName)));
    EXPECT_TRUE(m_gui->IsDisplayOff());
    m_gui->Shutdown();
    // Screens go from the top down. The one below gains the focus before the top one is shut down,
    // and then loses it in turn.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"top.lose", "low.gain", "top.shutdown", "top.deleted",
                                                     "low.lose", "low.shutdown", "low.deleted"}));
    // Deleting the manager must also clear the instance pointer; m_gui is set to null so that
    // TearDown doesn't delete it twice.
    delete m_gui;
    m_gui = nullptr;
    EXPECT_EQ(GUIManager::GetInstance(), nullptr);
}

// A press that opens a screen is released over the new screen; the screen it was pressed over hears the release
// too, or its movie would take the next press of that key as a repeat. A removed screen hears nothing more.
TEST_F(GuiManagerTest, AReleaseAlsoReachesTheScreenThatHeardThePress)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    InputDevice* const keyboard = Input().GetDevice(0);
    Push("menu");
    m_gui->Advance(0.0f);
    events->TriggerEvent(InputDevice::GetButtonEventId(), keyboard, KeyEnter, ButtonPressed);
    Push("opened");
    m_gui->Advance(0.0f);
    TakeCalls();
    events->TriggerEvent(InputDevice::GetButtonEventId(), keyboard, KeyEnter, ButtonReleased);
    // The screen that heard the press comes first, then the current top screen.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"menu.button", "opened.button"}));
    // The first release used up the remembered press, so a second one goes to the top screen
    // alone.
    events->TriggerEvent(InputDevice::GetButtonEventId(), keyboard, KeyEnter, ButtonReleased);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"opened.button"});

    // This press is heard by "opened", which is deleted before the release; the release must then
    // reach only "menu".
    events->TriggerEvent(InputDevice::GetButtonEventId(), keyboard, KeyEnter, ButtonPressed);
    m_gui->QueueScreenRequestByName(String("opened"));
    m_gui->Advance(0.0f);
    TakeCalls();
    events->TriggerEvent(InputDevice::GetButtonEventId(), keyboard, KeyEnter, ButtonReleased);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"menu.button"});
}

TEST_F(GuiManagerTest, MovieScreensLoadThroughTheGuiContentCache)
{
    // A movie is asked for by its .swf name, although the file on disk is Sample.gfx. Asking for
    // .gfx directly, for another extension or for a missing movie gives null.
    EXPECT_EQ(m_gui->GetMovieDef(FilePath::CreateContentFilePath(String("UI\\Sample.gfx"))), nullptr);
    EXPECT_EQ(m_gui->GetMovieDef(FilePath::CreateContentFilePath(String("UI\\Sample.png"))), nullptr);
    EXPECT_EQ(m_gui->GetMovieDef(FilePath::CreateContentFilePath(String("UI\\Missing.swf"))), nullptr);
    const FilePath path = FilePath::CreateContentFilePath(String("UI\\Sample.swf"));
    std::shared_ptr<Movie::MovieDef> def = m_gui->GetMovieDef(path);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(m_gui->GetMovieDef(path), def);
    // One reference is def and the other is the cache's.
    EXPECT_EQ(def.use_count(), 2);

    GUIScreenBase* const screen = m_gui->PushScreen(String("Movie"), String("Sample"));
    ASSERT_NE(screen, nullptr);
    m_gui->Advance(0.05f);
    GUIScreen* const movieScreen = m_gui->FindGUIScreen(String("Sample"));
    ASSERT_EQ(movieScreen, screen);
    ASSERT_NE(movieScreen->GetMovie(), nullptr);
    EXPECT_TRUE(GetBool(movieScreen->GetFlash().GetVariable(String("_root.thescreen.ready"))));

    // The movies' script calls run under the time limit "gui.ini" sets: one that never ends is stopped.
    EXPECT_EQ(m_gui->GetLoader()->GetScriptTimeLimit(), 40u);
    // Defines the endless function inside the running movie through its own eval.
    const FlashValue endless = MakeString("_root.spin = function () { for (;;) {} };");
    EXPECT_TRUE(movieScreen->GetMovie()->Invoke("_global.eval", nullptr, &endless, 1));
    // Counted beforehand so that exactly one new error can be required, whatever was there
    // already.
    const std::size_t errors = movieScreen->GetMovie()->GetScriptErrors().size();
    movieScreen->GetFlash().Invoke(String("_root.spin"));
    ASSERT_EQ(movieScreen->GetMovie()->GetScriptErrors().size(), errors + 1);
    EXPECT_NE(movieScreen->GetMovie()->GetScriptErrors().back().find("'_root.spin' ran longer than 40 ms"),
              std::string::npos);

    // No window: an empty viewport draws nothing; with a renderer and a laid-out viewport the panel shows.
    Movie::PixelBufferRenderer target(100, 50);
    m_gui->SetRenderer(&target);
    // The viewport has the size of the stage, so stage units are pixels: (20, 20) falls in the
    // panel and (60, 20) to the right of it.
    movieScreen->GetMovie()->SetViewport(100, 50, 0, 0, 100, 50);
    m_gui->Render(0.0f);
    EXPECT_EQ(target.GetPixel(20, 20).r, 255);
    EXPECT_EQ(target.GetPixel(60, 20).r, 0);
    // The target is local to this test, so the manager must let go of it before it is destroyed.
    m_gui->SetRenderer(nullptr);

    // Unloading while the screen holds the movie keeps it until the screen lets go.
    def.reset();
    m_content->UnloadContent(0xFFFFFFFFu);
    // With def reset, the screen is the only user left, and its movie survives the unload. Once
    // the queued removal runs, the cached count drops to zero.
    EXPECT_EQ(m_gui->GetCachedMovieCount(), 1u);
    m_gui->QueueScreenRequest(screen);
    m_gui->Advance(0.0f);
    EXPECT_EQ(m_gui->GetCachedMovieCount(), 0u);
}

} // namespace
} // namespace Kestrum
