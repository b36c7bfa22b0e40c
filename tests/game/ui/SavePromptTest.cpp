/*
 * Drives the save prompts against a test application that records each request as a line of text,
 * such as "slot 2 on". A test shows a prompt, runs a frame so that it is on screen, clicks it or
 * triggers an event, runs another frame and compares the recorded lines. Those lines are compared
 * as whole lists, so an extra request or a changed order fails as well. Texts are compared by
 * their keys, not by translated wording.
 */
#include "tests/game/ui/DialogTestSupport.h"

#include "engine/SessionPlayer.h"
#include "game/ui/GUIScreen_ButtonDialog.h"
#include "game/ui/GUIScreen_Confirmation.h"

namespace Kestrum {
namespace {

using Test::DialogFixture;

class SavePromptTest : public DialogFixture {
protected:
    // Looks the prompt up anew on each call, so after a frame it gives the prompt open now, or
    // null when there is none. Buttons() dereferences the result, so a test asserts that it is not
    // null first.
    GUIScreen_ButtonDialog* Dialog() const { return FindButtonDialogScreen(*m_gui); }

    // The shown buttons' labels, "-" for a hidden one.
    std::vector<std::string> Buttons() const
    {
        std::vector<std::string> labels;
        for (const char* button : {"_root.btn1", "_root.btn2", "_root.btn3"}) {
            const FlashValue value = Dialog()->GetFlash().GetVariable(String(button));
            labels.push_back(GetBool(GetFlashMember(value, String("_visible")))
                                 ? GetString(GetFlashMember(value, String("label"))).CStr()
                                 : "-");
        }
        return labels;
    }

    // Heights at which a click at x 640 hits the first and the second button of the prompt.
    static constexpr float FirstButtonY = 402.0f;
    static constexpr float SecondButtonY = 456.0f;
};

TEST_F(SavePromptTest, EachPromptShowsTheTextsAndButtonsOfItsCase)
{
    using R = SaveGameResult;
    struct Case {
        const char* name;
        void (*show)();
        const char* title;
        const char* text;
        std::vector<std::string> buttons;
    };
    // The save result picks the title and text: WrongUser and OpenFailed share the title
    // "save_data_invalid" but explain it differently, while VersionMismatch counts as
    // "save_corrupt". For a failed write the first button offers another device instead of a wipe.
    // The third button stays hidden in these cases.
    const Case cases[] = {
        {"corrupt 13", [] { ShowSaveCorruptDialog(1, R::WrongUser); }, "save_data_invalid",
         "save_data_wrong_user_explanation", {"save_corrupt_wipe", "save_corrupt_continue", "-"}},
        {"corrupt 4", [] { ShowSaveCorruptDialog(1, R::OpenFailed); }, "save_data_invalid",
         "save_data_new_explanation", {"save_corrupt_wipe", "save_corrupt_continue", "-"}},
        {"corrupt 7", [] { ShowSaveCorruptDialog(1, R::VersionMismatch); }, "save_corrupt", "save_corrupt_explanation",
         {"save_corrupt_wipe", "save_corrupt_continue", "-"}},
        {"settings write", [] { ShowSavingFailedForResult(1, R::OutOfSpace, SaveKind::Settings); }, "saving_failed",
         "save_out_of_space", {"options_choose_save_device", "save_corrupt_continue", "-"}},
        {"slot write", [] { ShowSavingFailedForResult(1, R::DeviceRemoved, SaveKind::Profile); }, "saving_failed",
         "save_device_removed", {"options_choose_save_device", "save_corrupt_continue", "-"}},
    };
    for (const Case& c : cases) {
        c.show();
        Frame();
        ASSERT_NE(Dialog(), nullptr) << c.name;
        // The prompt belongs to the user it was shown for, here 1, and its buttons act for that
        // user.
        EXPECT_EQ(Dialog()->GetControllingDevice(), 1) << c.name;
        EXPECT_STREQ(Dialog()->GetTitle().CStr(), c.title) << c.name;
        EXPECT_STREQ(Dialog()->GetText().CStr(), c.text) << c.name;
        EXPECT_EQ(Buttons(), c.buttons) << c.name;
        m_gui->QueueScreenRequest(Dialog());
        Frame();
    }
}

// The prompts' buttons, each clicked on a prompt of user 2: what the application is asked to do.
TEST_F(SavePromptTest, EachButtonTellsTheApplicationWhatToDoForTheDialogsUser)
{
    struct Case {
        const char* name;
        void (*show)();
        float y;
        std::vector<std::string> calls;
    };
    // Without a SaveKind the corrupt prompt acts on the slot; with SaveKind::Settings it acts on
    // the settings. Wiping switches saving on before it saves, and continuing switches it off
    // before playing on without saving. The write failures also have "pause 2" in front and
    // "unpause" at the end, which the corrupt prompts do not.
    const Case cases[] = {
        {"corrupt slot, wipe", [] { ShowSaveCorruptDialog(2, SaveGameResult::VersionMismatch); }, FirstButtonY,
         {"slot 2 on", "save profile 2 animated"}},
        {"corrupt slot, continue", [] { ShowSaveCorruptDialog(2, SaveGameResult::VersionMismatch); }, SecondButtonY,
         {"slot 2 off", "without saving 2"}},
        {"corrupt settings, wipe",
         [] { ShowSaveCorruptDialog(2, SaveGameResult::VersionMismatch, SaveKind::Settings); }, FirstButtonY,
         {"settings 2 on", "save settings 2"}},
        {"corrupt settings, continue",
         [] { ShowSaveCorruptDialog(2, SaveGameResult::VersionMismatch, SaveKind::Settings); }, SecondButtonY,
         {"settings 2 off", "without saving 2"}},
        {"settings write, continue",
         [] { ShowSavingFailedDialog(2, HString("save_out_of_space"), SaveKind::Settings); }, SecondButtonY,
         {"pause 2", "settings 2 off", "without saving 2", "unpause"}},
        {"slot write, continue", [] { ShowSavingFailedDialog(2, HString("save_out_of_space"), SaveKind::Profile); },
         SecondButtonY, {"pause 2", "slot 2 off", "without saving 2", "unpause"}},
    };
    for (const Case& c : cases) {
        // The flag is reset for each case, so that a pause left by an earlier one cannot change
        // whether "pause 2" is recorded.
        m_application.paused = false;
        c.show();
        Frame();
        ASSERT_NE(Dialog(), nullptr) << c.name;
        Click(*Dialog(), 640.0f, c.y);
        Frame();
        EXPECT_EQ(Dialog(), nullptr) << c.name;
        EXPECT_EQ(m_application.Take(), c.calls) << c.name;
    }
}

// Choosing a device and then saying "no" to saving there brings the same prompt back; "yes" saves and unpauses.
TEST_F(SavePromptTest, AfterChoosingADeviceNoShowsTheSamePromptAgainAndYesSaves)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    // The event is registered with the argument types that the triggers below pass: a user index
    // and a bool.
    const std::int32_t deviceState =
        events.RegisterTypedEvent<LocalUserIndex, bool>(String("DeviceStateChangedEvent"));
    // "No" goes first and brings the prompt back, so that round has to clear it away at its end
    // before "yes" starts with a new one.
    for (const bool yes : {false, true}) {
        m_application.paused = false;
        ShowSavingFailedDialog(1, HString("save_out_of_space"), SaveKind::Settings);
        Frame();
        // Drops what showing the prompt recorded, and in the second round also what the "no"
        // answer left, so the list checked below holds only the requests of "yes".
        m_application.Take();
        // Another user's device choice is not this prompt's.
        events.TriggerEvent(deviceState, LocalUserIndex(3), true);
        Frame();
        ASSERT_NE(Dialog(), nullptr);
        // The same event for the prompt's own user, 1, replaces the prompt with the question
        // whether to save on the new device.
        events.TriggerEvent(deviceState, LocalUserIndex(1), true);
        Frame();
        EXPECT_EQ(Dialog(), nullptr);
        auto* const question = dynamic_cast<GUIScreen_Confirmation*>(m_gui->FindScreen(String("Confirmation")));
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(Text(*question, "_root.message"), "save_new_device");
        EXPECT_EQ(question->GetControllingDevice(), 1);
        // The two answers lie side by side at height 444: "yes" at x 525, "no" at x 755.
        Click(*question, yes ? 525.0f : 755.0f, 444.0f);
        Frame();
        // The click only closes the question; its answer is handed on here, and the frame after it
        // lets a prompt that was shown again reach the screen.
        DispatchConfirmationResults();
        Frame();
        if (yes) {
            EXPECT_EQ(Dialog(), nullptr);
            EXPECT_EQ(m_application.Take(), (std::vector<std::string>{"save settings 1", "unpause"}));
        } else {
            ASSERT_NE(Dialog(), nullptr);
            EXPECT_STREQ(Dialog()->GetText().CStr(), "save_out_of_space");
            EXPECT_EQ(Dialog()->GetControllingDevice(), 1);
            m_gui->QueueScreenRequest(Dialog());
            Frame();
        }
        // The device choice was heard once: a later one changes nothing.
        events.TriggerEvent(deviceState, LocalUserIndex(1), true);
        Frame();
        EXPECT_EQ(m_gui->FindScreen(String("Confirmation")), nullptr);
    }
}

// Device 4 is no user: no prompt or request goes out for it.
TEST_F(SavePromptTest, NothingIsShownOrAskedForDevice4)
{
    ShowSaveCorruptDialog(4, SaveGameResult::VersionMismatch);
    ShowSavingFailedDialog(4, HString("save_out_of_space"), SaveKind::Profile);
    EXPECT_FALSE(RequestSaveDevice(4));
    RequestSignIn(4);
    Frame();
    EXPECT_EQ(m_gui->GetScreenCount(), 0u);
    EXPECT_TRUE(m_application.Take().empty());
    // A handler whose dialog is gone has no user to act for.
    OnDataCorruptWipe(0, nullptr);
    OnSavingFailedContinueSlot(0, nullptr);
    // Two handlers ran but one request came out: with no dialog neither switches saving on or off
    // nor saves, yet continuing after a failed write still lifts the pause, so the game cannot
    // stay stopped.
    EXPECT_EQ(m_application.Take(), std::vector<std::string>{"unpause"});
    EXPECT_EQ(GetRequiredSaveSpace(), 131072u);
}

} // namespace
} // namespace Kestrum
