/*
 * Exercises the button dialog on a running GUI: each test pushes the screen, drives it with
 * clicks, keys or events, and reads the outcome from the movie's variables, from its text fields
 * or from drawn pixels. Buttons start hidden, and adding one gives it a label and the id of the
 * event it raises. Frames have to be run in between, since opening and closing are checked only
 * after the GUI has advanced.
 */
#include "tests/game/ui/DialogTestSupport.h"

#include "game/ui/GUIScreen_ButtonDialog.h"

namespace Kestrum {
namespace {

using Test::DialogFixture;

// Counts how often the event arrives. Its method takes the same argument types with which the
// event is registered below.
struct ClickCounter {
    void OnFlashCall(std::uint32_t, const FlashValue*) { ++count; }
    int count = 0;
};

class ButtonDialogTest : public DialogFixture {
protected:
    // Runs one frame after the push, so the movie has advanced before a test reads its variables.
    // Callers check the result for null.
    GUIScreen_ButtonDialog* Open()
    {
        GUIScreen_ButtonDialog* const dialog = PushButtonDialogScreen(*m_gui);
        Frame();
        return dialog;
    }
    static bool Visible(const GUIScreen& screen, const char* path)
    {
        return GetBool(screen.GetFlash().GetVariable(String(path)));
    }
};

TEST_F(ButtonDialogTest, ShowsNoButtonUntilAddedAndEachAddedButtonRaisesItsEvent)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t eventId = events.RegisterTypedEvent<std::uint32_t, const FlashValue*>(String("GUI.Test.Pick"));
    ClickCounter counter;
    ASSERT_TRUE(events.AddCallback(eventId, &counter, &ClickCounter::OnFlashCall));
    GUIScreen_ButtonDialog* const dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FindButtonDialogScreen(*m_gui), dialog);
    for (const char* button : {"_root.btn1._visible", "_root.btn2._visible", "_root.btn3._visible"})
        EXPECT_FALSE(Visible(*dialog, button)) << button;
    // Buttons are numbered from 1 to 3, so 0 and 4 are the nearest numbers on either side that
    // must be refused.
    EXPECT_FALSE(dialog->AddButton(0, String("none"), eventId));
    EXPECT_FALSE(dialog->AddButton(4, String("none"), eventId));
    ASSERT_TRUE(dialog->AddButton(2, String("Pick me"), eventId));
    EXPECT_TRUE(Visible(*dialog, "_root.btn2._visible"));
    EXPECT_FALSE(Visible(*dialog, "_root.btn1._visible"));
    // The label variable and the text field are checked separately: the first shows that the value
    // was stored, the second that the movie displays it.
    EXPECT_EQ(GetString(dialog->GetFlash().GetVariable(String("_root.btn2.label"))), String("Pick me"));
    EXPECT_EQ(Text(*dialog, "_root.btn2.textField"), "Pick me");
    dialog->SetTexts(String("Title"), String("Some text"));
    EXPECT_STREQ(dialog->GetTitle().CStr(), "Title");
    EXPECT_STREQ(dialog->GetText().CStr(), "Some text");

    // A click on the hidden first button does nothing; on the shown one, and Enter on it (the only one shown, so
    // highlighted), raise the event.
    Click(*dialog, 640.0f, 402.0f);
    EXPECT_EQ(counter.count, 0);
    Click(*dialog, 640.0f, 456.0f);
    EXPECT_EQ(counter.count, 1);
    Frame();
    PressKey(KeyEnter);
    EXPECT_EQ(counter.count, 2);
    // The event manager was given the address of a local object, so the callback has to go before
    // the counter does.
    events.RemoveCallback(eventId, &counter, &ClickCounter::OnFlashCall);
}

// Both dialogs are open when the one shared back event is raised, so a dialog that ignored the
// focus would close as well and leave no screen.
TEST_F(ButtonDialogTest, TheBackEventClosesOnlyTheDialogWithTheFocus)
{
    GUIScreen_ButtonDialog* const below = Open();
    GUIScreen_ButtonDialog* const above = Open();
    ASSERT_NE(below, nullptr);
    ASSERT_NE(above, nullptr);
    const std::int32_t back = GUIScreen_ButtonDialog::GetBackEventId();
    ASSERT_NE(back, -1);
    EXPECT_EQ(GameEventManager::GetInstance()->FindEvent(String("GUI.Dialog.Back")), back);
    above->ShowBackHelp();
    EXPECT_TRUE(Visible(*above, "_root.helpbar2._visible"));
    EXPECT_EQ(Text(*above, "_root.helpbar2.text"), "Back");
    // The cast gives the argument the type InputDevice*, whereas a bare nullptr would be deduced
    // as std::nullptr_t.
    GameEventManager::GetInstance()->TriggerEvent(back, static_cast<InputDevice*>(nullptr));
    Frame();
    EXPECT_EQ(m_gui->GetScreenCount(), 1u);
    EXPECT_EQ(m_gui->GetTopScreen(), below);
}

// The packed movie as it is shown, both layouts: panel, title and text, and only the buttons that were added.
TEST_F(ButtonDialogTest, ThePackedMovieDrawsItsTextsAndOnlyTheAddedButtonsInBothLayouts)
{
    GUIScreen_ButtonDialog* const dialog = Open();
    ASSERT_NE(dialog, nullptr);
    dialog->SetTexts(String("Saving Failed"), String("There is not enough space to save the game."));
    // An event id of -1 is accepted, which lets the button be shown without registering an event
    // for it.
    ASSERT_TRUE(dialog->AddButton(1, String("Choose a save device"), -1));
    Frame();
    const struct {
        std::uint32_t width;
        std::uint32_t height;
        // Where the stage's point (640, y) lands: centred, scaled to cover.
        float scale;
        // For 1024x768 the scale is 768 / 720 = 1.0667, so the 1280 wide stage becomes about 1365
        // pixels and starts at 512 - 682.67 = -170.67. Stage x 460 then lands on pixel 320.
        float offsetX;
    } layouts[] = {{1280, 720, 1.0f, 0.0f}, {1024, 768, 768.0f / 720.0f, 512.0f - 640.0f * 768.0f / 720.0f}};
    for (const auto& layout : layouts) {
        Movie::PixelBufferRenderer target(layout.width, layout.height);
        Draw(*dialog, target);
        // Maps a stage point to a target pixel. The point must land inside the target: in the
        // narrower layout a stage x below 160 would turn negative before the unsigned cast.
        const auto at = [&](float x, float y) {
            return target.GetPixel(static_cast<std::uint32_t>(layout.offsetX + x * layout.scale),
                                   static_cast<std::uint32_t>(y * layout.scale));
        };
        // The first button's face (amber), the hidden second's place shows the panel (dark blue).
        EXPECT_GT(at(460.0f, 385.0f).r, 0xC0) << layout.width;
        EXPECT_LT(at(460.0f, 440.0f).r, 0x40) << layout.width;
        EXPECT_GT(at(460.0f, 440.0f).b, at(460.0f, 440.0f).r) << layout.width;
        // Title glyphs in amber, text glyphs in white.
        int amber = 0;
        int white = 0;
        // Counts matching pixels over the title's area instead of testing single points, so the
        // check does not depend on exact glyph shapes.
        for (float y = 165.0f; y < 200.0f; y += 1.0f)
            for (float x = 480.0f; x < 800.0f; x += 1.0f)
                amber += at(x, y).r > 0xC0 && at(x, y).b < 0x60 ? 1 : 0;
        for (float y = 222.0f; y < 260.0f; y += 1.0f)
            for (float x = 300.0f; x < 980.0f; x += 1.0f)
                white += at(x, y).r > 0xC0 && at(x, y).g > 0xC0 && at(x, y).b > 0xC0 ? 1 : 0;
        EXPECT_GT(amber, 50) << layout.width;
        EXPECT_GT(white, 50) << layout.width;
    }
}

} // namespace
} // namespace Kestrum
