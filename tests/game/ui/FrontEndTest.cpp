/*
 * Plays through the title screen, the main menu and the way into the lobby or tutorial on the real
 * GUI, with a recording service answering for the application. A test sets the service's answers,
 * calls a front-end function as the movie or platform would, and runs Frame so that queued screens
 * open and close. It then compares the recorded calls, the open screens and the dialog's message
 * with what it expects. Opening a menu records calls too, so the log is emptied with Take before
 * the step under test. Session requests and confirmation answers need their own update or dispatch
 * call before they have an effect.
 */
#include "game/services/FrontEndService.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIFrontEnd.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "tests/game/ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace Kestrum::Test {

namespace {

// The application as the front end sees it: every call that changes something is written down ("add 0",
// "create online", "join state 2", ...); the answers are the test's.
class RecordingFrontEnd final : public FrontEndService {
public:
    // The attempt is recorded even when it is refused, so "add 1" in a log does not mean that
    // device 1 joined.
    bool AddLocalPlayer(std::int32_t device, bool) override
    {
        Record("add " + std::to_string(device));
        return joinAllowed;
    }
    void ForgetLocalPlayer(std::int32_t device) override { Record("forget " + std::to_string(device)); }
    void SetPlayerJoinState(std::int32_t state) override { Record("join state " + std::to_string(state)); }
    void SetLocalPlayerSignedIn(std::int32_t device, bool signedIn) override
    {
        Record("signed " + std::string(signedIn ? "in " : "out ") + std::to_string(device));
    }
    void AcceptPlayWithoutSaving(std::int32_t device) override { Record("without saving " + std::to_string(device)); }
    void StartFrontEndMusic() override {}
    bool IsInVan() override { return inVan; }
    // The value is written even when the answer is false. A caller has to check the result first,
    // or a player without a save slot and with 0 experience would pass for a first-time player.
    bool GetCareerExperience(std::int32_t, std::uint32_t& value) override
    {
        value = experience;
        return hasSaveSlot;
    }
    bool LaunchesIntoTutorial() override { return tutorial; }
    // One flag answers both for a single device and for whether anyone is signed in, so the tests
    // cannot set these apart.
    bool IsLocalUserSignedIn(std::int32_t) override { return signedIn; }
    bool IsSignedInOnline(std::int32_t) override { return signedInOnline; }
    bool HasSignedInUsers() override { return signedIn; }
    std::int32_t GetMultiplayerPrivilege(std::int32_t) override { return privilege; }
    // Each device has its own user id, such as 101 for device 1, and 0 means that there is no
    // user. Setting lostDevice makes a known user vanish between two steps of a test.
    std::uint64_t GetPlatformUserId(std::int32_t device) override
    {
        return device == lostDevice ? 0u : 100u + static_cast<std::uint64_t>(device);
    }
    void CancelMatchmaker(bool) override {}
    void ResetPartyWipeCount() override {}
    void ResetQuickMatch() override {}
    void ClearHUDMessages() override {}
    void ReadHUDSettings() override {}
    // The three kinds draw their answers from the same queue, so the order of the fallbacks
    // decides which answer each one gets.
    std::int32_t CreateOnlineSession(std::int32_t) override { return Create("online"); }
    std::int32_t CreateOfflineSession(std::int32_t) override { return Create("offline"); }
    std::int32_t CreateServerSession(std::int32_t) override { return Create("server"); }
    std::int32_t GetSessionState() override { return sessionState; }
    double GetMilliseconds() override { return clock; }
    // This 5 is the board in the expected call "leaderboard 0 5 1".
    std::int32_t GetFirstLeaderboardId() override { return 5; }
    void ShowLeaderboardMenu(std::int32_t device, std::int32_t board, std::int32_t filter) override
    {
        Record("leaderboard " + std::to_string(device) + " " + std::to_string(board) + " " + std::to_string(filter));
    }
    bool ShowAchievements(std::int32_t) override { return false; }
    // A null key is recorded like an empty one, as "title " with the space at its end.
    void ReturnToTitleScreen(const char* key) override { Record(std::string("title ") + (key ? key : "")); }
    void Quit() override { Record("quit"); }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    bool joinAllowed = true;
    bool inVan = true;
    bool hasSaveSlot = true;
    std::uint32_t experience = 100;
    bool tutorial = false;
    bool signedIn = true;
    bool signedInOnline = true;
    // In the menu cases 2 lets quick match go on, 3 brings the sign-in message and 0 the account
    // message.
    std::int32_t privilege = 2;
    // What each creation answers, in turn; "created" once they run out.
    std::deque<std::int32_t> creations;
    // Holds the answer of the last creation. Tests also set it directly, to let a session finish
    // while it is being polled.
    std::int32_t sessionState = SessionNone;
    // Stands still unless a test moves it, so time-outs are checked without waiting.
    double clock = 0.0;
    // A device whose user the platform no longer knows.
    std::int32_t lostDevice = -1;
    std::vector<std::string> calls;

private:
    void Record(const std::string& call) { calls.push_back(call); }
    // Takes the next queued answer. With {Failed, None} the online attempt fails, the offline one
    // answers None, and the server one finds the queue empty and answers created.
    std::int32_t Create(const char* kind)
    {
        Record(std::string("create ") + kind);
        sessionState = SessionCreated;
        if (!creations.empty()) {
            sessionState = creations.front();
            creations.pop_front();
        }
        return sessionState;
    }
};

// Adds the front-end service to the dialog fixture, whose save-prompt recorder stays in place with
// a log of its own.
class FrontEndTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_services.frontEnd = &m_frontEnd;
    }
    void TearDown() override
    {
        // A pending request lives outside the fixture, so one left by a test that stopped early
        // would run on into the next. It is cancelled while the GUI manager and the services still
        // exist.
        CancelPlaySessionRequest();
        DialogFixture::TearDown();
    }

    // The calls of the front end's reset are not what these tests look at.
    std::vector<std::string> TakeWithoutReset()
    {
        // A search with rfind from position 0 can match only at the start, which makes it a prefix
        // test: "join state 2" is dropped and "add 0" is kept. The whole log is emptied, dropped
        // calls included.
        std::vector<std::string> calls;
        for (const std::string& call : m_frontEnd.Take()) {
            if (call.rfind("join state", 0) != 0 && call.rfind("forget", 0) != 0)
                calls.push_back(call);
        }
        return calls;
    }

    // Empty when no dialog box is open, so a case expecting "" also fails when an unexpected
    // message appears.
    std::string DialogMessage() const
    {
        const GUIScreen* const dialog = Find("DialogBox");
        return dialog ? Text(*dialog, "_root.message") : std::string();
    }

    RecordingFrontEnd m_frontEnd;
};

// One press on the main menu. An empty creations list means that the first session attempt
// succeeds, a null screen that no new screen is checked for, and an empty message that no dialog
// text is expected.
struct MenuCase {
    const char* label;
    const char* button;
    bool signedIn;
    std::int32_t privilege;
    std::vector<std::int32_t> creations;
    std::vector<std::string> calls;
    const char* screen;
    const char* message;
};

TEST_F(FrontEndTest, MainMenuButtonsDoWhatTheirNameSaysForTheDeviceAndItsSession)
{
    constexpr std::int32_t Failed = FrontEndService::SessionCreationFailed;
    constexpr std::int32_t None = FrontEndService::SessionNone;
    const std::vector<MenuCase> cases = {
        {"play, online session", "$main_menu_play_game", true, 2, {}, {"create online", "add 0"}, "Lobby3", ""},
        {"play falls back offline", "$main_menu_play_game", true, 2, {Failed},
         {"create online", "create offline", "add 0"}, "Lobby3", ""},
        {"play falls back to a server", "$main_menu_play_game", true, 2, {Failed, None},
         {"create online", "create offline", "create server", "add 0"}, "Lobby3", ""},
        {"play with no session at all", "$main_menu_play_game", true, 2, {Failed, Failed, Failed},
         {"create online", "create offline", "create server"}, nullptr, "not_signed_into_profile_message"},
        {"quick match", "$main_menu_quick_match", true, 2, {}, {"create online", "add 0"}, "Lobby3", ""},
        {"quick match without a session", "$main_menu_quick_match", true, 2, {Failed, Failed, Failed},
         {"create online", "create offline", "create server"}, nullptr,
         "feature_not_allowed_due_to_account_limitation"},
        {"quick match refused online", "$main_menu_quick_match", true, 3, {}, {}, nullptr,
         "not_signed_in_to_live_message"},
        {"quick match not signed in", "$main_menu_quick_match", false, 2, {}, {}, nullptr,
         "not_signed_in_to_live_message"},
        {"quick match not allowed", "$main_menu_quick_match", true, 0, {}, {}, nullptr,
         "feature_not_allowed_due_to_account_limitation"},
        {"leaderboards", "$main_menu_leadboards", true, 2, {}, {"leaderboard 0 5 1"}, nullptr, ""},
        {"options", "$main_menu_help_options", true, 2, {}, {}, "OptionsMenu", ""},
        {"options not signed in", "$main_menu_help_options", false, 2, {}, {}, nullptr,
         "not_signed_into_profile_message"},
        {"exit", "$main_menu_exit_game", true, 2, {}, {"quit"}, nullptr, ""},
        {"exit not signed in", "$main_menu_exit_game", false, 2, {}, {}, nullptr, "not_signed_into_profile_message"},
        // Any other name is a mistake of the movie: nothing quits.
        {"unknown button", "$main_menu_fly_away", true, 2, {}, {}, nullptr, ""},
    };
    for (const MenuCase& entry : cases) {
        SCOPED_TRACE(entry.label);
        ShowMainMenu();
        Frame();
        ASSERT_NE(Find("MainMenu"), nullptr);
        // Showing the menu records a join state of its own; emptying the log here leaves only what
        // the press causes.
        m_frontEnd.Take();
        m_frontEnd.signedIn = entry.signedIn;
        m_frontEnd.privilege = entry.privilege;
        // Replaces the whole queue, so answers that the previous case did not use cannot reach
        // this one.
        m_frontEnd.creations.assign(entry.creations.begin(), entry.creations.end());
        SelectMainMenuEntry(String(entry.button), 0);
        Frame();
        EXPECT_EQ(TakeWithoutReset(), entry.calls);
        EXPECT_EQ(DialogMessage(), entry.message);
        if (entry.screen) {
            EXPECT_NE(Find(entry.screen), nullptr);
        }
        // Only the lobby takes the main menu's place; the options and the messages leave it open.
        // The null check stands first because a std::string must not be built from a null pointer.
        EXPECT_EQ(Find("MainMenu") == nullptr, entry.screen && std::string(entry.screen) == "Lobby3");
        // Only screens that are open are queued, and the Frame below carries the queue out. A
        // dialog left over would give its message to the next case.
        for (const char* const name : {"Lobby3", "OptionsMenu", "DialogBox", "MainMenu"}) {
            if (Find(name))
                m_gui->QueueScreenRequestByName(String(name));
        }
        Frame();
    }
}

// A pressing device that cannot be found again stops the flow: nothing is created, joined or quit for device 4.
TEST_F(FrontEndTest, AMenuPressOfNoKnownDeviceStopsWithAMessage)
{
    ShowMainMenu();
    Frame();
    m_frontEnd.Take();
    for (const char* const button : {"$main_menu_play_game", "$main_menu_exit_game", "$main_menu_leadboards"}) {
        // The title screen forgets devices 0 to 3, so 4 is the first number past the known ones.
        SelectMainMenuEntry(String(button), 4);
        Frame();
        EXPECT_EQ(TakeWithoutReset(), std::vector<std::string>{}) << button;
        EXPECT_EQ(DialogMessage(), "not_signed_into_profile_message") << button;
    }
    // The title refuses the device as well, and does so before any attempt to join: no "add 4" is
    // recorded.
    EXPECT_FALSE(AdvanceTitleScreen(4));
    EXPECT_EQ(TakeWithoutReset(), std::vector<std::string>{});
}

// A session still creating is polled each frame without holding it; its time-out shows the connection message.
TEST_F(FrontEndTest, ASessionStillCreatingIsPolledEachFrameAndGivenUpAfterItsTimeOut)
{
    constexpr std::int32_t Creating = FrontEndService::SessionCreating;
    ShowMainMenu();
    Frame();
    m_frontEnd.Take();
    // The single queued answer leaves the session state at creating, and it stays there until the
    // test changes it.
    m_frontEnd.creations = {Creating};
    SelectMainMenuEntry(String("$main_menu_play_game"), 0);
    EXPECT_TRUE(IsPlaySessionRequestPending());
    // A second press while it runs starts nothing more.
    SelectMainMenuEntry(String("$main_menu_play_game"), 0);
    // One creation for two presses, and no "add 0" yet: the device joins only once the session
    // exists.
    EXPECT_EQ(TakeWithoutReset(), std::vector<std::string>{"create online"});
    // The request began at clock 0, so half the time-out has passed and it must still be waiting.
    m_frontEnd.clock = PlaySessionTimeoutMs / 2.0;
    UpdatePlaySessionRequest();
    EXPECT_TRUE(IsPlaySessionRequestPending());
    // Created in the meantime: the device joins and the lobby comes.
    m_frontEnd.sessionState = FrontEndService::SessionCreated;
    UpdatePlaySessionRequest();
    Frame();
    EXPECT_FALSE(IsPlaySessionRequestPending());
    EXPECT_EQ(TakeWithoutReset(), std::vector<std::string>{"add 0"});
    EXPECT_NE(Find("Lobby3"), nullptr);

    // The second half starts over from the main menu, with the lobby queued away and the log
    // emptied.
    m_gui->QueueScreenRequestByName(String("Lobby3"));
    ShowMainMenu();
    Frame();
    m_frontEnd.Take();
    // The clock goes back before the press, so the wait below comes to the full time-out plus 1.
    // Left at half the time-out, the wait would be only half plus 1 and the request would still be
    // pending.
    m_frontEnd.clock = 0.0;
    m_frontEnd.creations = {Creating};
    SelectMainMenuEntry(String("$main_menu_play_game"), 0);
    m_frontEnd.clock = PlaySessionTimeoutMs + 1.0;
    UpdatePlaySessionRequest();
    Frame();
    EXPECT_FALSE(IsPlaySessionRequestPending());
    // Unlike a failed creation, a time-out does not fall back to an offline or server session.
    EXPECT_EQ(TakeWithoutReset(), std::vector<std::string>{"create online"});
    EXPECT_EQ(DialogMessage(), "could_not_connect_message");
    EXPECT_NE(Find("MainMenu"), nullptr);
}

TEST_F(FrontEndTest, ARefusedTitleAdvanceStaysRequestedAndARetryJoinsWithoutANewPress)
{
    ShowTitleScreen();
    Frame();
    ASSERT_NE(Find("TitleScreen"), nullptr);
    // The join is refused at first, so the press is remembered while the title screen stays open.
    m_frontEnd.joinAllowed = false;
    OnTitleScreenAdvanceForDevice(1);
    Frame();
    EXPECT_EQ(TakeWithoutReset(), std::vector<std::string>{"add 1"});
    EXPECT_NE(Find("TitleScreen"), nullptr);
    EXPECT_TRUE(IsTitleScreenAdvanceRequested());
    m_frontEnd.joinAllowed = true;
    // The retry tries to join device 1 again, and the title gives way to the main menu without
    // another press.
    RetryTitleScreenAdvance(1);
    Frame();
    EXPECT_EQ(TakeWithoutReset(), std::vector<std::string>{"add 1"});
    EXPECT_EQ(Find("TitleScreen"), nullptr);
    EXPECT_NE(Find("MainMenu"), nullptr);
    // The device that got past the title is kept as the one in charge of the front end.
    EXPECT_EQ(GetFrontEndDevice(), 1);
    // Back on the main menu returns to the title screen with no advance pending: a retry does nothing.
    OnMainMenuBack(nullptr);
    Frame();
    EXPECT_EQ(Find("MainMenu"), nullptr);
    EXPECT_NE(Find("TitleScreen"), nullptr);
    EXPECT_FALSE(IsTitleScreenAdvanceRequested());
    m_frontEnd.Take();
    RetryTitleScreenAdvance(1);
    EXPECT_EQ(TakeWithoutReset(), std::vector<std::string>{});
}

// The tutorial needs all three: a launch into it, a save slot and an experience of 0. Each later
// case breaks one of these conditions.
struct JoinCase {
    const char* label;
    bool tutorial;
    bool hasSaveSlot;
    std::uint32_t experience;
    bool toTutorial;
};

// A first-time player (a save slot with no career experience) goes to the tutorial when the game launches into it.
TEST_F(FrontEndTest, AFirstTimePlayerGoesToTheTutorialOthersToTheMainMenu)
{
    const JoinCase cases[] = {
        {"fresh profile", true, true, 0, true},
        {"experienced profile", true, true, 250, false},
        {"no save slot", true, false, 0, false},
        {"no tutorial launch", false, true, 0, false},
    };
    for (const JoinCase& entry : cases) {
        SCOPED_TRACE(entry.label);
        ShowTitleScreen();
        Frame();
        m_frontEnd.tutorial = entry.tutorial;
        m_frontEnd.hasSaveSlot = entry.hasSaveSlot;
        m_frontEnd.experience = entry.experience;
        // The first case creates an offline session, which leaves the state at created; without
        // this reset the later cases would start with a session.
        m_frontEnd.sessionState = FrontEndService::SessionNone;
        m_frontEnd.Take();
        ASSERT_TRUE(AdvanceTitleScreen(0));
        Frame();
        // Takes the unfiltered log, because the expected "join state 9" is one of the calls that
        // TakeWithoutReset drops.
        const std::vector<std::string> calls = m_frontEnd.Take();
        const std::vector<std::string> tutorial = {"add 0", "create offline", "join state 9"};
        if (entry.toTutorial) {
            EXPECT_EQ(calls, tutorial);
            EXPECT_EQ(Find("MainMenu"), nullptr);
        } else {
            // Compares the first call only, as opening the main menu records a join state after
            // it.
            EXPECT_EQ(calls.front(), "add 0");
            EXPECT_NE(Find("MainMenu"), nullptr);
            m_gui->QueueScreenRequestByName(String("MainMenu"));
        }
        Frame();
    }
}

TEST_F(FrontEndTest, TheMenusStoreTheJoinStateOfWhereTheGameIs)
{
    // In the van the title screen stores state 2, after forgetting all four devices; outside it
    // the main menu stores 3. No Frame is needed, since these calls are recorded while the screen
    // is only queued.
    m_frontEnd.inVan = true;
    ShowTitleScreen();
    EXPECT_EQ(m_frontEnd.Take(), (std::vector<std::string>{"forget 0", "forget 1", "forget 2", "forget 3",
                                                           "join state 2"}));
    m_frontEnd.inVan = false;
    ShowMainMenu();
    EXPECT_EQ(m_frontEnd.Take(), std::vector<std::string>{"join state 3"});
    // A lost connection goes back to the title screen and hands over the key of the message to
    // show there.
    OnCouldNotConnect();
    EXPECT_EQ(m_frontEnd.Take(), std::vector<std::string>{"title could_not_connect_message"});
}

// Play opens the lobby; leaving it behind its confirmation comes back to the main menu.
TEST_F(FrontEndTest, TheLobbyLeftBehindItsConfirmationGoesBackToTheMainMenu)
{
    ShowMainMenu();
    Frame();
    SelectMainMenuEntry(String("$main_menu_play_game"), 0);
    Frame();
    GUIScreen_Lobby* const lobby = FindOpenLobbyScreen();
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(Find("MainMenu"), nullptr);
    // Going back does not close the lobby at once; it opens a confirmation, and the lobby waits
    // for the answer.
    lobby->OnBack(0);
    Frame();
    ASSERT_NE(Find("Confirmation"), nullptr);
    PressKey(KeyEnter);
    Frame();
    // The answer is only stored when the confirmation closes. This call hands it to the lobby, and
    // the next Frame carries out the change of screens.
    DispatchConfirmationResults();
    Frame();
    EXPECT_EQ(FindOpenLobbyScreen(), nullptr);
    EXPECT_NE(Find("MainMenu"), nullptr);
}

// A user signing in at the title goes on with the pending advance; one signing out is asked whether to play on
// without saving, and the answer reaches the same user again, or nobody when the user is gone.
TEST_F(FrontEndTest, SignInChangesGoOnWithTheTitleOrAskAboutSaving)
{
    ShowTitleScreen();
    Frame();
    // A refused join leaves the advance of device 2 pending, which is what the sign-in below picks
    // up. Joining is allowed again before that, so the second attempt succeeds.
    m_frontEnd.joinAllowed = false;
    OnTitleScreenAdvanceForDevice(2);
    m_frontEnd.joinAllowed = true;
    m_frontEnd.Take();
    OnProfileSignInChanged(2, true);
    Frame();
    // The sign-in is passed on before the join is tried again.
    EXPECT_EQ(TakeWithoutReset(), (std::vector<std::string>{"signed in 2", "add 2"}));
    EXPECT_EQ(Find("TitleScreen"), nullptr);

    // Answer 0 is given with Enter and plays on without saving; 1 is given with Escape and returns
    // to the title. A lostDevice of -1 means that every user is still known.
    struct AnswerCase {
        std::int32_t answer;
        std::int32_t lostDevice;
        std::vector<std::string> calls;
    };
    const AnswerCase cases[] = {
        {1, -1, {"forget 1", "title "}},
        {0, -1, {"without saving 1"}},
        {1, 1, {}},
    };
    for (const AnswerCase& entry : cases) {
        SCOPED_TRACE(entry.answer);
        OnProfileSignInChanged(1, false);
        Frame();
        ASSERT_NE(Find("Confirmation"), nullptr);
        EXPECT_EQ(Text(*Find("Confirmation"), "_root.message"), "data_will_not_be_saved_message");
        // Changed only after the question is on screen: the user id of device 1 was 101 when it
        // was asked and is 0 by the time the answer arrives, so the third case expects no calls.
        m_frontEnd.lostDevice = entry.lostDevice;
        m_frontEnd.Take();
        PressKey(entry.answer == 0 ? KeyEnter : KeyEscape);
        Frame();
        DispatchConfirmationResults();
        Frame();
        // The unfiltered log is needed here, since "forget 1" is part of what leaving for the
        // title does.
        EXPECT_EQ(m_frontEnd.Take(), entry.calls);
        // Makes the user known again before the next case and the clean-up.
        m_frontEnd.lostDevice = -1;
        for (const char* const name : {"DialogBox", "MainMenu"}) {
            if (Find(name))
                m_gui->QueueScreenRequestByName(String(name));
        }
        Frame();
    }
}

// The packed movies as the game draws them: the title's prompt on its panel, and the main menu's focused button at
// full strength with the arrows moving the highlight.
TEST_F(FrontEndTest, ThePackedTitleAndMainMenuMoviesShowTheirPromptAndMoveTheHighlight)
{
    ShowTitleScreen();
    Frame();
    const GUIScreen* const title = Find("TitleScreen");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(Text(*title, "_root.prompt.promptText"), "loc_title_screen_press_continue");
    Movie::PixelBufferRenderer target(1280u, 720u);
    Draw(*title, target);
    // This point lies on the prompt's panel, which is more blue than red. The point at 100, 100
    // lies outside it and must stay nearly black.
    const Movie::Rgba prompt = StagePixel(target, 350.0f, 485.0f);
    EXPECT_GT(prompt.b, prompt.r);
    EXPECT_LT(StagePixel(target, 100.0f, 100.0f).b, 0x10);

    m_gui->QueueScreenRequestByName(String("TitleScreen"));
    ShowMainMenu();
    Frame();
    const GUIScreen* const menu = Find("MainMenu");
    ASSERT_NE(menu, nullptr);
    // The buttons' faces: Play at the top, Quick Match below it, Exit in red at the bottom.
    const auto face = [&](const float y) {
        // Draws the menu anew for each sample, so the colour shows the current focus. The buffer
        // is as large as the stage, so y is also the pixel row.
        Draw(*menu, target);
        return StagePixel(target, 450.0f, y);
    };
    // Play has the focus at first; each Down moves it one button on. The focused face is the menus' full blue, the
    // others dimmed.
    const float rows[] = {185.0f, 253.0f, 321.0f};
    // The rows are read before Down is pressed, so step 0 sees the focus the menu opens with, step
    // 1 the second button and step 2 the third.
    for (int step = 0; step < 3; ++step) {
        for (int row = 0; row < 3; ++row) {
            const Movie::Rgba colour = face(rows[row]);
            // Comparing the two conditions checks both ways: the row in focus must have exactly
            // this blue and green, and the other two must not.
            EXPECT_EQ(colour.b == 0xe0 && colour.g == 0xa0, row == step) << "step " << step << ", row " << row;
        }
        PressKey(KeyDown);
        Frame();
    }
    // The exit button is told by its hue, more red than blue, and not by an exact colour as the
    // rows above are.
    const Movie::Rgba exit = face(530.0f);
    EXPECT_GT(exit.r, exit.b);
}

} // namespace

} // namespace Kestrum::Test
