#include "tests/game/ui/DialogTestSupport.h"

#include "game/services/GUIFormatKeys.h"

namespace Kestrum {
namespace {

using Test::DialogFixture;

// Counts the triggers of one GUI event beside its registered handler.
struct EventCounter {
    void OnFlashCall(std::uint32_t, const FlashValue*) { ++count; }
    int count = 0;
};

class DialogBoxTest : public DialogFixture {};

// Enter on the keyboard and a click on the OK button each raise the dialog's event once, whose handler closes it.
TEST_F(DialogBoxTest, PressingEnterOrClickingOkRunsTheHandlerOnceAndCloses)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t eventId = events.FindEvent(String("GUI.DialogBox.MouseAdvance"));
    ASSERT_NE(eventId, -1);
    for (const bool byMouse : {false, true}) {
        EventCounter counter;
        ASSERT_TRUE(events.AddCallback(eventId, &counter, &EventCounter::OnFlashCall));
        ShowModalDialogBox(HString("dialog_sample_message"), false);
        Frame();
        GUIScreen* const dialog = Find("DialogBox");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Text(*dialog, "_root.message"), "dialog_sample_message");
        EXPECT_TRUE(GetBool(dialog->GetFlash().GetVariable(String("_root.$helpbar_okay._visible"))));
        if (byMouse)
            Click(*dialog, 640.0f, 444.0f);
        else
            PressKey(KeyEnter);
        EXPECT_EQ(counter.count, 1) << (byMouse ? "click" : "Enter");
        Frame();
        EXPECT_EQ(Find("DialogBox"), nullptr) << (byMouse ? "click" : "Enter");
        events.RemoveCallback(eventId, &counter, &EventCounter::OnFlashCall);
    }
}

// A key released that went down before the dialog was there (the key that opened it) does not close it.
TEST_F(DialogBoxTest, AKeyPressedBeforeTheDialogOpenedDoesNotAnswerIt)
{
    ShowModalDialogBox(HString("dialog_sample_message"), false);
    Frame();
    m_gui->OnButtonEvent(nullptr, KeyEnter, ButtonReleased);
    Frame();
    EXPECT_NE(Find("DialogBox"), nullptr);
}

TEST_F(DialogBoxTest, TheTitleScreenVariantGoesOnWithTheTitleScreenForTheAnsweringDevice)
{
    ShowModalDialogBox(HString("dialog_sample_message"), true);
    Frame();
    GUIScreen* const dialog = Find("DialogBox");
    ASSERT_NE(dialog, nullptr);
    Click(*dialog, 640.0f, 444.0f);
    EXPECT_EQ(m_application.Take(), std::vector<std::string>{"title 4"});
    Frame();
    EXPECT_EQ(Find("DialogBox"), nullptr);
    // Without a dialog box the handler does nothing.
    OnDialogBoxMouseAdvanceTitleScreen(0, nullptr);
    EXPECT_TRUE(m_application.Take().empty());
}

// Shown again before its time is over, the timed dialog box takes the place of the one shown before.
TEST_F(DialogBoxTest, ATimedDialogBoxIsModelessReplacesTheLastOneAndGoesWhenItsTimeIsOver)
{
    ShowTimedDialogBox(HString("lobby_kick_message"), 60.0f);
    Frame();
    ShowTimedDialogBox(HString("migrate_host_message"), 60.0f);
    Frame();
    ASSERT_EQ(m_gui->GetScreenCount(), 1u);
    GUIScreen* const dialog = Find("DialogBox");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(*dialog, "_root.message"), "migrate_host_message");
    EXPECT_FALSE(GetBool(dialog->GetFlash().GetVariable(String("_root.$helpbar_okay._visible"))));
    // Enter does not close a modeless dialog box; its time does (here: the time is taken as over).
    PressKey(KeyEnter);
    Frame();
    EXPECT_NE(Find("DialogBox"), nullptr);
    m_gui->ProcessPendingOperations(true);
    EXPECT_EQ(Find("DialogBox"), nullptr);
}

// The packed movie as the modal dialog box shows it, both layouts: the message in white over the panel and the
// amber OK button.
TEST_F(DialogBoxTest, ThePackedMovieDrawsTheMessageAndTheOkButtonInBothLayouts)
{
    ShowModalDialogBox(HString("dialog_sample_message"), false);
    Frame();
    GUIScreen* const dialog = Find("DialogBox");
    ASSERT_NE(dialog, nullptr);
    for (const std::uint32_t width : {1280u, 1024u}) {
        Movie::PixelBufferRenderer target(width, width == 1280u ? 720u : 768u);
        Draw(*dialog, target);
        const Movie::Rgba face = StagePixel(target, 580.0f, 425.0f);
        EXPECT_EQ(face.r, 0xE0) << width;
        EXPECT_EQ(face.g, 0xA0) << width;
        const Movie::Rgba panel = StagePixel(target, 300.0f, 480.0f);
        EXPECT_GT(panel.b, panel.r) << width;
        EXPECT_LT(panel.r, 0x30) << width;
        EXPECT_GT(CountWhite(target, 330.0f, 260.0f, 950.0f, 400.0f), 100) << width;
        // Outside the panel the game shows through the half-dark shade.
        EXPECT_LT(StagePixel(target, 250.0f, 100.0f).r, 0x10) << width;
    }
}

class ControllerDialogTest : public DialogFixture {
protected:
    void SetUp() override { Start("controller_unplugged=Player %d's controller was unplugged.\n"); }
};

TEST_F(ControllerDialogTest, OneDeviceAtATimeNamingItsPlayerNumber)
{
    EXPECT_FALSE(ShowControllerDisconnectedDialog(4, HString("controller_unplugged")));
    ASSERT_TRUE(ShowControllerDisconnectedDialog(0, HString("controller_unplugged")));
    Frame();
    GUIScreen* const dialog = Find("ControllerDisconnectedDialogBox");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(*dialog, "_root.message"), "Player 1's controller was unplugged.");
    EXPECT_FALSE(ShowControllerDisconnectedDialog(2, HString("controller_unplugged")));
    EXPECT_EQ(GetControllerDisconnectedDevice(), 0u);
    // Another device coming back leaves it open; its own device closes it.
    HideControllerDisconnectedDialog(2);
    Frame();
    EXPECT_NE(Find("ControllerDisconnectedDialogBox"), nullptr);
    HideControllerDisconnectedDialog(0);
    Frame();
    EXPECT_EQ(Find("ControllerDisconnectedDialogBox"), nullptr);
    EXPECT_EQ(GetControllerDisconnectedDevice(), 4u);
}

class FormatKeyTest : public DialogFixture {
protected:
    void SetUp() override
    {
        Start("controller_unplugged=Player %s is gone %d\nrobot_count_one=%d robot\nrobot_count_other=%05.1f%% done\n");
    }
};

// A translation whose conversions do not take the callers' arguments shows its key, never reads what was not
// passed; one that fits is used.
TEST_F(FormatKeyTest, ATextThatDoesNotTakeItsArgumentsShowsItsKey)
{
    EXPECT_EQ(CheckGUIFormatKeys(), 2u);
    EXPECT_STREQ(FormatGUIText(HString("controller_unplugged"), 3).CStr(), "controller_unplugged");
    EXPECT_STREQ(FormatGUIText(HString("robot_count_one"), 1).CStr(), "1 robot");
    ASSERT_TRUE(ShowControllerDisconnectedDialog(1, HString("controller_unplugged")));
    Frame();
    EXPECT_EQ(Text(*Find("ControllerDisconnectedDialogBox"), "_root.message"), "controller_unplugged");

    const struct {
        const char* text;
        const char* arguments;
        bool takes;
    } cases[] = {
        {"Player %d", "d", true},
        {"Player %u of %d", "dd", true},
        {"100%% sure, %-3d", "d", true},
        {"%.2f seconds", "f", true},
        {"%s joined", "s", true},
        {"no number", "d", false},
        {"%d and %d", "d", false},
        {"%s", "d", false},
        {"%ld", "d", false},
        {"%*d", "d", false},
        {"%n", "d", false},
        {"%1$d", "d", false},
        {"trailing %", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoesFormatTakeArguments(c.text, c.arguments), c.takes) << c.text;
}

} // namespace
} // namespace Kestrum
