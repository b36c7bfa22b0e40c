/*
 * Follows confirmation questions from opening to the delivery of their answers. A question opens
 * as a screen on top of the others, a click, key or pad button answers it, and the screen goes
 * when a frame runs. The answer then waits in a queue until DispatchConfirmationResults hands it
 * to the callback, so the tests run a frame and dispatch before they look. Callbacks append lines
 * such as "plain=0" to the running test's list, where 0 is yes and 1 is declined.
 */
#include "tests/game/ui/DialogTestSupport.h"

#include "game/ui/GUIScreen_Confirmation.h"
#include "tests/engine/input/InputManagerTestSupport.h"

namespace Kestrum {
namespace {

using Test::DialogFixture;

// Plain function callbacks have no object to write to, so they reach the running test's list
// through this pointer. It is null outside a test, and an answer must not be delivered then.
std::vector<std::string>* g_answers = nullptr;

// The callback is bound to this object's address, so a recorder has to live until its answer has
// been dispatched.
struct AnswerRecorder {
    void OnAnswer(std::int32_t answer) { g_answers->push_back(name + "=" + std::to_string(answer)); }
    std::string name;
};

void RecordPlainAnswer(std::int32_t answer)
{
    g_answers->push_back("plain=" + std::to_string(answer));
}

class ConfirmationTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        g_answers = &m_answers;
    }
    void TearDown() override
    {
        // The base is torn down while the list can still be reached, and only then is the pointer
        // cleared.
        DialogFixture::TearDown();
        g_answers = nullptr;
    }

    // Gives null both when no screen is open and when the top one is of another type, so tests
    // assert on it before using it.
    GUIScreen_Confirmation* Top() const
    {
        return dynamic_cast<GUIScreen_Confirmation*>(m_gui->GetTopScreen());
    }

    // Swapping empties the list, so each check sees only the answers delivered since the previous
    // one.
    std::vector<std::string> TakeAnswers()
    {
        std::vector<std::string> taken;
        taken.swap(m_answers);
        return taken;
    }

    // Stage points on the two buttons and their common height, used for the clicks and, shifted a
    // little, for the pixel samples.
    static constexpr float YesX = 525.0f;
    static constexpr float NoX = 755.0f;
    static constexpr float ButtonY = 444.0f;

    std::vector<std::string> m_answers;
};

// Answers reach their callbacks at the next dispatch, after the screen is gone, in the order they were given.
TEST_F(ConfirmationTest, AnswersAreDeliveredFirstInFirstOutAtTheNextDispatch)
{
    AnswerRecorder first{"first"};
    AnswerRecorder second{"second"};
    ShowConfirmationWithCallback(HString("quit_confirm"), ConfirmationCallback(&first, &AnswerRecorder::OnAnswer), 4,
                                 false);
    ShowConfirmation(HString("leave_confirm"), &RecordPlainAnswer, 4, false);
    ShowConfirmationWithCallback(HString("kick_confirm"), ConfirmationCallback(&second, &AnswerRecorder::OnAnswer), 4,
                                 false);
    Frame();
    ASSERT_NE(Top(), nullptr);
    // The question opened last is on top, so the answers are given in the reverse of the opening
    // order: second, plain, first.
    EXPECT_EQ(Text(*Top(), "_root.message"), "kick_confirm");
    // Top down: "no" by click, "yes" by Enter, "no" by Escape.
    Click(*Top(), NoX, ButtonY);
    // The click has been answered by now, but nothing may reach a callback before a dispatch.
    EXPECT_TRUE(TakeAnswers().empty());
    Frame();
    PressKey(KeyEnter);
    Frame();
    PressKey(KeyEscape);
    Frame();
    EXPECT_EQ(m_gui->FindScreen(String("Confirmation")), nullptr);
    // The screens are gone while their three answers still wait, so the queue does not depend on
    // the screens.
    EXPECT_EQ(GetPendingConfirmationResultCount(), 3u);
    DispatchConfirmationResults();
    EXPECT_EQ(TakeAnswers(), (std::vector<std::string>{"second=1", "plain=0", "first=1"}));
    // A second dispatch delivers nothing, which shows that the first one emptied the queue.
    DispatchConfirmationResults();
    EXPECT_TRUE(TakeAnswers().empty());
}

// Two clicks before the screen goes give one answer; the other confirmations open beneath do not answer.
TEST_F(ConfirmationTest, AClickAnswersOnlyItsOwnConfirmationAndOnlyOnce)
{
    AnswerRecorder below{"below"};
    AnswerRecorder above{"above"};
    ShowConfirmationWithCallback(HString("a"), ConfirmationCallback(&below, &AnswerRecorder::OnAnswer), 4, false);
    ShowConfirmationWithCallback(HString("b"), ConfirmationCallback(&above, &AnswerRecorder::OnAnswer), 4, false);
    Frame();
    Click(*Top(), YesX, ButtonY);
    // No frame runs between the clicks, so the second one still meets the same screen, which has
    // already answered.
    Click(*Top(), YesX, ButtonY);
    Frame();
    DispatchConfirmationResults();
    EXPECT_EQ(TakeAnswers(), std::vector<std::string>{"above=0"});
    ASSERT_NE(Top(), nullptr);
    EXPECT_FALSE(Top()->HasAnswered());
}

TEST_F(ConfirmationTest, ClosedWithoutAnAnswerItDeclinesOnlyWhenAsked)
{
    AnswerRecorder declines{"declines"};
    AnswerRecorder silent{"silent"};
    // The last argument asks for a "declined" answer if the screen is closed unanswered. Only this
    // question sets it, so only "declines=1" is expected.
    ShowConfirmationWithCallback(HString("a"), ConfirmationCallback(&declines, &AnswerRecorder::OnAnswer), 4, true);
    ShowConfirmationWithCallback(HString("b"), ConfirmationCallback(&silent, &AnswerRecorder::OnAnswer), 4, false);
    Frame();
    CloseAllConfirmations();
    Frame();
    EXPECT_EQ(m_gui->FindScreen(String("Confirmation")), nullptr);
    DispatchConfirmationResults();
    EXPECT_EQ(TakeAnswers(), std::vector<std::string>{"declines=1"});
}

// Opens a new question from inside the dispatch that is delivering this answer, so the queue has
// to cope with being used while it is emptied.
void AskAgainOnDecline(std::int32_t answer)
{
    g_answers->push_back("again=" + std::to_string(answer));
    if (answer == ConfirmationDeclined)
        ShowConfirmation(HString("sure_confirm"), &RecordPlainAnswer, 4, false);
}

// A callback may ask again: the new question opens, and its answer waits for a later dispatch.
TEST_F(ConfirmationTest, ACallbackMayOpenAnotherConfirmation)
{
    ShowConfirmation(HString("quit_confirm"), &AskAgainOnDecline, 4, false);
    Frame();
    PressKey(KeyEscape);
    Frame();
    // Delivers only the first answer. The follow-up question needs a frame to appear, then its own
    // answer and another dispatch.
    DispatchConfirmationResults();
    EXPECT_EQ(TakeAnswers(), std::vector<std::string>{"again=1"});
    Frame();
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Text(*Top(), "_root.message"), "sure_confirm");
    PressKey(KeyEnter);
    Frame();
    DispatchConfirmationResults();
    EXPECT_EQ(TakeAnswers(), std::vector<std::string>{"plain=0"});
}

class ConfirmationWithoutScreenTest : public ConfirmationTest {
protected:
    // Starts the GUI itself instead of calling the parent's SetUp, so it has to set the answer
    // list too. The inherited TearDown clears it again.
    void SetUp() override
    {
        Start(std::string(), false);
        g_answers = &m_answers;
    }
};

// A flow waiting for an answer is never left waiting: without a confirmation screen the answer is "declined".
TEST_F(ConfirmationWithoutScreenTest, WhenTheScreenCannotBeShownTheAnswerIsDeclined)
{
    // The last argument is false, so the "declined" answer comes from the failed opening and not
    // from the close-without-answer option.
    ShowConfirmation(HString("a"), &RecordPlainAnswer, 0, false);
    Frame();
    EXPECT_EQ(m_gui->GetScreenCount(), 0u);
    DispatchConfirmationResults();
    EXPECT_EQ(TakeAnswers(), std::vector<std::string>{"plain=1"});
}

TEST_F(ConfirmationTest, OpenedDuringPlayItPausesTheGameUntilItGoes)
{
    // The application's state before the question opens, and the pause calls expected by the time
    // it has gone.
    struct Case {
        bool paused;
        bool pauseRequested;
        std::vector<std::string> calls;
    };
    // An already paused game is left alone unless a pause is also requested. In that case the
    // question takes over the pause and releases it at the end. The 4 in "pause 4" matches the
    // device given to the question.
    const Case cases[] = {
        {false, false, {"pause 4", "unpause"}},
        // From the pause menu: the pause is the menu's.
        {true, false, {}},
        {true, true, {"pause 4", "unpause"}},
    };
    for (const Case& c : cases) {
        m_application.paused = c.paused;
        m_application.pauseRequested = c.pauseRequested;
        ShowConfirmation(HString("a"), &RecordPlainAnswer, 4, false);
        Frame();
        ASSERT_NE(Top(), nullptr);
        EXPECT_EQ(Top()->PausedTheGame(), !c.calls.empty());
        Click(*Top(), YesX, ButtonY);
        Frame();
        EXPECT_EQ(m_application.Take(), c.calls) << c.paused << c.pauseRequested;
        // Matters for the last case, which starts with a request: it must have been used up by the
        // time the question goes.
        EXPECT_FALSE(m_application.pauseRequested);
    }
}

// The device given is the confirmation's controlling device, whose UI actions alone answer it.
TEST_F(ConfirmationTest, AConfirmationForADeviceIsControlledByIt)
{
    ShowConfirmation(HString("a"), &RecordPlainAnswer, 2, false);
    ShowConfirmation(HString("b"), &RecordPlainAnswer, 4, false);
    Frame();
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->GetControllingDevice(), 4);
    // Index 0 is the bottom of the screen stack, so this is the question opened first, for device
    // 2.
    auto* const below = dynamic_cast<GUIScreen_Confirmation*>(m_gui->GetScreen(0));
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->GetControllingDevice(), 2);
}

// The packed movie as shown, both layouts: the question in white, "yes" highlighted in blue, "no" dimmed red.
TEST_F(ConfirmationTest, ThePackedMovieDrawsTheQuestionAndBothAnswersInBothLayouts)
{
    ShowConfirmation(HString("quit_confirm"), &RecordPlainAnswer, 4, false);
    Frame();
    ASSERT_NE(Top(), nullptr);
    for (const std::uint32_t width : {1280u, 1024u}) {
        Movie::PixelBufferRenderer target(width, width == 1280u ? 720u : 768u);
        Draw(*Top(), target);
        // Samples stage point (455, 424), up and to the left of the click point. The highlighted
        // face has exact colours to compare, while the dimmed one below is only held to a range.
        const Movie::Rgba yes = StagePixel(target, YesX - 70.0f, ButtonY - 20.0f);
        EXPECT_EQ(yes.r, 0x30) << width;
        EXPECT_EQ(yes.b, 0xE0) << width;
        const Movie::Rgba no = StagePixel(target, NoX - 70.0f, ButtonY - 20.0f);
        EXPECT_GT(no.r, 0x60) << width;
        EXPECT_LT(no.r, 0xC0) << width;
        EXPECT_GT(CountWhite(target, 330.0f, 260.0f, 950.0f, 400.0f), 50) << width;
    }
    // The arrows move the highlight to "no", which Enter then answers.
    PressKey(KeyRight);
    // Enter answers whichever button is highlighted. That is "yes" when the question opens, so the
    // expected 1 shows that the arrow key moved it.
    PressKey(KeyEnter);
    Frame();
    DispatchConfirmationResults();
    EXPECT_EQ(TakeAnswers(), std::vector<std::string>{"plain=1"});
}

// The confirmation with the input manager reading two pads whose A is "UI.Select".
class ConfirmationPadTest : public ConfirmationTest {
protected:
    void SetUp() override
    {
        // The binding file is written before the base set-up and the input manager start, so it is
        // in place for whatever reads it. The folder is a fixture member and exists before SetUp
        // runs.
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Config" / "input.ini",
                            "[InputButtonBindings]\nXboxA=UI.Select\n");
        ConfirmationTest::SetUp();
        ASSERT_TRUE(InputManager::Create());
        DirectInputDeviceEnumerator keyboardAndMouse;
        XInputDeviceEnumerator pads;
        InputManager::GetInstance()->EnumerateDevices(keyboardAndMouse);
        InputManager::GetInstance()->EnumerateDevices(pads);
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse, so the input manager goes before the GUI that was started
        // ahead of it.
        InputManager::Destroy();
        ConfirmationTest::TearDown();
    }

    // One game frame with pad 0 and pad 2 holding these buttons: the input is read, then the screens advance.
    void HoldPads(std::uint16_t pad0, std::uint16_t pad2)
    {
        // Both pads are set on each call, so passing 0 releases whatever that pad held in the
        // frame before.
        for (const auto& [slot, buttons] : {std::pair{0u, pad0}, std::pair{2u, pad2}}) {
            PlatformInput::PadState state;
            state.buttons = buttons;
            PlatformInput::InjectPadState(slot, state);
            PlatformInput::InjectPadConnected(slot, true);
        }
        InputManager::GetInstance()->Tick(1.0f / 60.0f, false);
        Frame();
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so injection covers
    // the device enumeration and the whole test.
    PlatformInput::ScopedInputInjection m_injection;
};

TEST_F(ConfirmationPadTest, OnlyTheControllingDevicesSelectAnswers)
{
    ShowConfirmation(HString("a"), &RecordPlainAnswer, 2, false);
    Frame();
    ASSERT_NE(Top(), nullptr);
    // Frames without buttons come first, so the later A starts from a released state and counts as
    // a new press.
    HoldPads(0, 0);
    HoldPads(0, 0);
    HoldPads(PlatformInput::PadA, 0);
    HoldPads(0, 0);
    HoldPads(0, 0);
    // Dispatching here makes the check meaningful: an answer wrongly given to pad 0 would
    // otherwise just be waiting in the queue.
    DispatchConfirmationResults();
    EXPECT_TRUE(TakeAnswers().empty());
    ASSERT_NE(Top(), nullptr);
    // The same button on the pad in slot 2, the controlling device, closes the question and
    // answers yes.
    HoldPads(0, PlatformInput::PadA);
    HoldPads(0, 0);
    HoldPads(0, 0);
    EXPECT_EQ(m_gui->FindScreen(String("Confirmation")), nullptr);
    DispatchConfirmationResults();
    EXPECT_EQ(TakeAnswers(), std::vector<std::string>{"plain=0"});
}

} // namespace
} // namespace Kestrum
