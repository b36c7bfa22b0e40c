/*
 * Checks how an effect component hides the HUD and opens a screen, including the order of its
 * calls. The application, the screen makers and the content loader all append lines to one log
 * behind g_events, and the test adds its own "start" and "stop" marks, so comparing one list
 * covers both what was called and when. Each case is precached, started and stopped, with the
 * screen manager's pending operations run after Start and after Stop. A second test covers how
 * screen paths are normalised.
 */
#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreenBase.h"
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxUIController.h"
#include "tests/engine/IdleGameApp.h"
#include "tests/engine/TestEngines.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Points at a log on the running test's stack. The recorders use it without a null check, so it
// has to be set before any of them can run.
std::vector<std::string>* g_events = nullptr;

class FxScreen : public GUIScreenBase {
};

// Both makers return the same class, so the logged name is what tells which of the two registered
// screen types was opened.
GUIScreenBase* MakeNonModalScreen()
{
    g_events->push_back("screen FxGUIScreenNonModal");
    return new FxScreen();
}

GUIScreenBase* MakeModalScreen()
{
    g_events->push_back("screen FxGUIScreenModal");
    return new FxScreen();
}

// Records the HUD calls the controller makes through the application.
class HUDApp : public Test::IdleGameApp {
public:
    HUDApp() : IdleGameApp(*new Test::ScriptedClockEngine()) {}
    void HideHUD(float fadeSeconds, bool centreOnly) override { Record("hide", fadeSeconds, centreOnly); }
    void ShowHUD(float fadeSeconds, bool centreOnly) override { Record("show", fadeSeconds, centreOnly); }

private:
    static void Record(const char* what, float fadeSeconds, bool centreOnly)
    {
        char text[64];
        // Two fixed decimals make the text predictable: 0.5 with centreOnly set becomes "hide 0.50
        // centre", as the case table spells it.
        std::snprintf(text, sizeof(text), "%s %.2f%s", what, fadeSeconds, centreOnly ? " centre" : "");
        g_events->push_back(text);
    }
};

// Plain leaves all defaults, and the other effects vary the HUD part, the screen part or both.
// Modal's path carries the content folder prefix and PassThrough's does not, so both spellings go
// through the controller.
const char* const TestBank = R"(
    bank Screens
    type UIController {
        property "HUD.Hide HUD" Integer default 0
        property "HUD.HUD Fade Out Time" Float default 0
        property "HUD.HUD Fade In Time" Float default 0
        property "HUD.Center HUD Elements Only" Integer default 0
        property "UI Screen.Open UI Screen" String default ""
        property "UI Screen.Allow UI Screen to Pass Input" Integer default 0
    }
    fx Plain id 1 duration 1 { component UIController start 0 end 1 { } }
    fx HideOnly id 2 duration 1 { component UIController start 0 end 1 {
        override "HUD.Hide HUD" 1
        override "HUD.HUD Fade Out Time" 0.5
        override "HUD.HUD Fade In Time" 1.5
        override "HUD.Center HUD Elements Only" 1 } }
    fx Modal id 3 duration 1 { component UIController start 0 end 1 {
        override "UI Screen.Open UI Screen" "Data\Content\UI\TakeOver.gfx" } }
    fx PassThrough id 4 duration 1 { component UIController start 0 end 1 {
        override "HUD.Hide HUD" 1
        override "UI Screen.Open UI Screen" "UI/Banner.gfx"
        override "UI Screen.Allow UI Screen to Pass Input" 1 } }
)";

// Records which content the manager starts loading.
BaseContentLoader* RecordPrefetch(const ContentId& id, ContentState* state)
{
    // None of the expected lists holds a "load" line, so a case fails if loading starts before its
    // log is compared; precaching may only queue the request.
    g_events->push_back(std::string("load ") + id.GetFilePath().GetPathCStr());
    *state = ContentState::Failed;
    return nullptr;
}

void NothingLoaded(const ContentId&, BaseContentLoader*&, ContentState* state)
{
    *state = ContentState::Failed;
}

bool NothingUnloaded(const ContentId&)
{
    return true;
}

// events is the whole log of a case, in order, with the test's own marks included.
struct ControllerCase {
    const char* fx;
    std::vector<std::string> events;
    // Screens on the stack once Start's and Stop's requests have run.
    std::uint32_t afterStart;
    std::uint32_t afterStop;
};

// With "Allow UI Screen to Pass Input" at its default of 0 the modal screen opens, and at 1 the
// non-modal one. Without a screen path none opens, and without "Hide HUD" the HUD is left alone. A
// hidden HUD is shown again by Stop, using the fade-in time.
TEST(FxUIControllerTest, StartAndStopDriveTheHUDAndTheScreenStack)
{
    std::vector<std::string> events;
    g_events = &events;
    ContentLoadManager content;
    ContentTypeCallbacks callbacks;
    callbacks.createLoader = &RecordPrefetch;
    callbacks.onLoaded = &NothingLoaded;
    callbacks.onUnloaded = &NothingUnloaded;
    content.RegisterContentType(HString("Gui"), callbacks);
    HUDApp application;
    GUIManagerD3D9 gui(nullptr);
    gui.RegisterScreen(String(GetFxGUIScreenTypeName(0)), &MakeNonModalScreen);
    gui.RegisterScreen(String(GetFxGUIScreenTypeName(1)), &MakeModalScreen);
    // The runtime makes its UIController components through this factory, so it has to exist
    // before CreateFx and outlive the runtime.
    FxFactory<FxUIController> factory;
    const std::vector<std::uint8_t> image = FxTest::BuildImage(TestBank);
    Lumora::Manager* const runtime = Lumora::CreateManager();
    ASSERT_TRUE(runtime->LoadBank(image.data(), image.size()));

    const ControllerCase cases[] = {
        {"Plain", {"start", "stop"}, 0, 0},
        {"HideOnly", {"start", "hide 0.50 centre", "stop", "show 1.50 centre"}, 0, 0},
        {"Modal", {"start", "screen FxGUIScreenModal", "stop"}, 1, 0},
        {"PassThrough", {"start", "hide 0.00", "screen FxGUIScreenNonModal", "stop", "show 0.00"}, 1, 0},
    };
    for (const ControllerCase& test : cases) {
        events.clear();
        Lumora::FxInstance handle = runtime->CreateFx(test.fx, nullptr);
        ASSERT_EQ(handle.GetComponentCount(), 1u) << test.fx;
        auto* const controller = dynamic_cast<FxUIController*>(handle.GetComponentsBegin()->component);
        ASSERT_NE(controller, nullptr) << test.fx;
        const FilePath& screen = controller->GetScreenPath();
        // Runs before the "start" mark, so a HUD or screen call made while precaching would put an
        // extra line in front and fail the comparison.
        controller->PrecacheContent(false);
        // Asked ahead in the scene's content group, or not at all without a screen.
        EXPECT_EQ(content.GetState(HString("Gui"), ContentId(screen)),
                  screen.IsValid() ? ContentState::Queued : ContentState::Failed)
            << test.fx;
        // The mask must be exactly the scene group, or 0 when there is no screen to ask for.
        EXPECT_EQ(content.GetRequestedGroups(), screen.IsValid() ? GetContentGroupMask(HString("Scene")) : 0u)
            << test.fx;
        events.push_back("start");
        controller->Start();
        gui.ProcessPendingOperations(true);
        EXPECT_EQ(gui.GetScreenCount(), test.afterStart) << test.fx;
        if (screen.IsValid()) {
            EXPECT_NE(gui.FindScreen(controller->GetScreenMovieName()), nullptr) << test.fx;
        }
        events.push_back("stop");
        controller->Stop();
        gui.ProcessPendingOperations(true);
        EXPECT_EQ(gui.GetScreenCount(), test.afterStop) << test.fx;
        EXPECT_EQ(events, test.events) << test.fx;
        // Drops this case's request, so the state and group checks of the next one do not see it.
        content.UnloadContent(AllContentGroups);
        handle.Stop(true);
        runtime->Update(0.0f);
        // Lets go of the effect in each round, so no handle is left when the runtime is destroyed.
        handle.Reset();
    }
    Lumora::DestroyManager(runtime);
    content.UnregisterContentType(HString("Gui"));
    // The log is a local of this test, so the global pointer must not outlive it.
    g_events = nullptr;
}

// The spellings differ in prefix, slash direction, letter case of the prefix and surrounding
// blanks, and all have to equal the plain path. The content folder is held as the path's game
// directory, which is why the prefix can be dropped.
TEST(FxUIControllerTest, ScreenPathsIgnoreTheContentFolderPrefix)
{
    const FilePath plain = FxUIController::MakeScreenPath("UI\\TakeOver.gfx");
    ASSERT_TRUE(plain.IsValid());
    EXPECT_EQ(plain.GetGameDirectory(), GameDirectory::Content);
    for (const char* name : {"Data\\Content\\UI\\TakeOver.gfx", "data/content/UI/TakeOver.gfx", " UI/TakeOver.gfx "})
        EXPECT_TRUE(FxUIController::MakeScreenPath(name) == plain) << name;
    // An empty or null name gives an invalid path, which the test above takes as "no screen".
    EXPECT_FALSE(FxUIController::MakeScreenPath("").IsValid());
    EXPECT_FALSE(FxUIController::MakeScreenPath(nullptr).IsValid());
    EXPECT_STREQ(GetFxGUIScreenTypeName(0), "FxGUIScreenNonModal");
    EXPECT_STREQ(GetFxGUIScreenTypeName(1), "FxGUIScreenModal");
    // The first index past the two screen types gives null, not a name.
    EXPECT_EQ(GetFxGUIScreenTypeName(2), nullptr);
}

} // namespace
} // namespace Kestrum
