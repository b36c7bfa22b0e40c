/*
 * Drives the pause menu's handlers and its movie against a fake application and checks what the
 * menu asked for and what it shows. The tests set fields on one RecordingPause, open the menu, act
 * on it, then compare the requests it wrote down, the screen stack or the movie's variables and
 * pixels. Actions reach the handlers as clicks at stage positions, as keys, or as event objects
 * passed in directly. Screen requests take a GUI frame to show, and confirmation answers wait for
 * their own dispatch. The input block belongs to the process, not to a fixture, so it has to be
 * ticked away between actions, cases and tests.
 */
#include "core/settings/CSVFile.h"
#include "engine/gui/GUIManager.h"
#include "game/modes/ObjectiveGameMode.h"
#include "game/services/PauseService.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIPauseMenu.h"
#include "platform/flash/PixelBufferRenderer.h"
#include "tests/game/ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The application as the pause menu sees it: the game's state the test sets, every request written down.
class RecordingPause final : public PauseService {
public:
    void Unpause() override { calls.push_back("unpause"); }
    void ExitToLobby() override { calls.push_back("exit to lobby"); }
    void StartVanMission() override { calls.push_back("van"); }
    bool IsInVan() const override { return inVan; }
    bool IsInTutorial() const override { return inTutorial; }
    GameMode* GetGameMode() const override { return mode; }
    bool IsServer() const override { return server; }
    std::uint32_t GetConnectionCount() const override { return connections; }
    bool IsQuickMatchGame() const override { return quickMatch; }
    // Exactly one device counts as signed in. The default of 4 matches neither device 0 nor device
    // 1, the two the tests pause with, so the pausing player is offline until a case sets 0.
    bool IsSignedInOnline(std::uint32_t device) const override { return device == onlineDevice; }
    // The match is exact and covers this one name. "HUD" and "CommandLine" get false here and
    // still survive the closing test, so that test also shows that their keeping does not depend
    // on this answer.
    bool IsKeptScreen(const String& name) const override { return name == "LoadingScreen"; }
    void ClearMovieKeepFlag() override { calls.push_back("clear keep"); }
    GUIScreen* GetSplashScreen() const override { return nullptr; }

    // Hands over the log and leaves it empty, so each comparison covers just the calls since the
    // previous Take. A call left untaken would show up in the next comparison.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    bool inVan = true;
    bool inTutorial = false;
    // Borrowed, not owned: the test that sets it keeps the mode alive for as long as a menu may
    // ask for it.
    GameMode* mode = nullptr;
    bool server = true;
    std::uint32_t connections = 0;
    bool quickMatch = false;
    std::uint32_t onlineDevice = 4;
    std::vector<std::string> calls;
};

class PauseMenuTest : public DialogFixture {
protected:
    void SetUp() override
    {
        // Every prompt gets its own text, so a test can tell from the displayed question which of
        // the four strings the handler picked.
        Start("quit_prompt_lobby_to_main_menu=Online quit\n"
              "quit_prompt_lobby_to_main_menu_offline=Offline quit\n"
              "quit_prompt_ingame_pause_to_lobby_online=Online lobby\n"
              "quit_prompt_ingame_pause_to_lobby_offline=Offline lobby\n"
              "lobby_invite_friends=Invite\n");
        m_services.pause = &pause;
        // The block left by an earlier test of the process runs out.
        TickPauseInputBlock();
        // An action blocks for two ticks, so two are enough whatever the earlier test left.
        // Ticking a block that is already open does no harm.
        TickPauseInputBlock();
    }

    // The pause menu of the device, pushed and set up by the GUI's frame.
    GUIScreen& Open(std::int32_t device = 0)
    {
        GUIScreen* const screen = ShowPauseMenu(device);
        EXPECT_NE(screen, nullptr);
        Frame();
        EXPECT_EQ(m_gui->GetTopScreen(), screen);
        return *screen;
    }

    // Paths are given relative to the movie's root: "btnLobby" is looked up as "_root.btnLobby".
    static FlashValue At(const GUIScreen& screen, const std::string& path)
    {
        return screen.GetFlash().GetVariable(String(("_root." + path).c_str()));
    }
    static double Number(const GUIScreen& screen, const std::string& path, const char* member)
    {
        // A missing or non-numeric member comes back as -1, which is none of the values the tests
        // expect (0, 1, 2 and 100). A row that does not exist therefore fails its check instead of
        // passing as faded out.
        FlashValue value;
        At(screen, path).GetMember(member, &value);
        return value.IsNumber() ? value.GetNumber() : -1.0;
    }

    // The movie's event object of a click on the button, given straight to the handler.
    static void Select(const GUIScreen& screen, const char* button)
    {
        // Goes round the hit test that Click relies on: the handler gets a one-element argument
        // list whose "target" is the button's own clip. The button's place on the stage does not
        // matter here.
        FlashValue event;
        screen.GetMovie()->CreateObject(&event);
        event.SetMember("target", At(screen, button));
        OnPauseSelect(1, &event);
    }

    std::string TopName() const { return std::string(m_gui->GetTopScreenName().CStr()); }

    RecordingPause pause;
};

// Any handled action makes the menu deaf to select and unpause for two frames of the application; the third
// takes them again. The clicks go through the movie's own buttons.
TEST_F(PauseMenuTest, ASecondActionWithinTwoFramesIsIgnored)
{
    GUIScreen& screen = Open();
    Click(screen, 400.0f, 180.0f); // "btnReturnToGame"
    EXPECT_EQ(pause.Take(), std::vector<std::string>{"unpause"});
    EXPECT_TRUE(IsPauseInputBlocked());

    // Both ways in are tried twice, once right after the action and once after a single tick. The
    // one empty Take below covers all four attempts.
    Click(screen, 400.0f, 180.0f);
    OnPauseUnPause(nullptr);
    TickPauseInputBlock();
    Click(screen, 400.0f, 180.0f);
    OnPauseUnPause(nullptr);
    EXPECT_TRUE(pause.Take().empty()) << "still inside the two frames";

    // The second tick opens the block. The unpause that follows is accepted and starts a new block
    // of two, so after one more tick the last click is still ignored.
    TickPauseInputBlock();
    EXPECT_FALSE(IsPauseInputBlocked());
    OnPauseUnPause(nullptr);
    EXPECT_EQ(pause.Take(), std::vector<std::string>{"unpause"});
    TickPauseInputBlock();
    Click(screen, 400.0f, 180.0f);
    EXPECT_TRUE(pause.Take().empty()) << "the unpause blocked again";
}

// Each button by name: what it opens or asks, and whether it starts the block.
TEST_F(PauseMenuTest, EachButtonDoesItsOwnActionAndOnlyTheClosingOnesBlock)
{
    struct Case {
        const char* button;
        bool server;
        std::uint32_t connections;
        // The screen on top after the GUI's next frame ("Pause": none opened; null: the front end's own answer).
        const char* screen;
        const char* message; // the confirmation's question
        std::vector<std::string> calls;
        bool blocks;
    };
    // The wording follows the connection count, not the role: a client with 0 connections gets the
    // offline main menu question just as a host does. The role matters for "btnLobby", where a
    // client gets no question and the game is merely unpaused.
    const Case cases[] = {
        {"btnReturnToGame", true, 0, "Pause", nullptr, {"unpause"}, true},
        {"btnHelp", true, 0, "OptionsMenu", nullptr, {}, false},
        {"btnMainMenu", true, 0, "Confirmation", "Offline quit", {}, false},
        {"btnMainMenu", true, 2, "Confirmation", "Online quit", {}, false},
        {"btnMainMenu", false, 0, "Confirmation", "Offline quit", {}, false},
        {"btnLobby", true, 0, "Confirmation", "Offline lobby", {}, false},
        {"btnLobby", true, 1, "Confirmation", "Online lobby", {}, false},
        {"btnLobby", false, 0, "Pause", nullptr, {"unpause"}, true},
        {"btnLeaderboards", true, 0, nullptr, nullptr, {}, false},
        {"btnAchievements", true, 0, nullptr, nullptr, {}, true},
        {"btnSendInvite", true, 0, "Pause", nullptr, {}, true},
        {"btnShowInvites", true, 0, "Pause", nullptr, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.server ? " host " : " client ") + std::to_string(c.connections));
        pause.server = c.server;
        pause.connections = c.connections;
        // Device 1 rather than the default 0, so a confirmation that lost the pausing device and
        // fell back to 0 would fail the check on its controlling device.
        GUIScreen& screen = Open(1);
        Select(screen, c.button);
        // Taken before the next GUI frame, so these are the calls the handler makes at once.
        // Opening another screen or a question is no request to the application, hence the empty
        // lists in those cases.
        EXPECT_EQ(pause.Take(), c.calls);
        EXPECT_EQ(IsPauseInputBlocked(), c.blocks);
        Frame();
        if (c.screen) {
            EXPECT_EQ(TopName(), c.screen);
        }
        if (c.message) {
            const GUIScreen* const confirmation = Find("Confirmation");
            ASSERT_NE(confirmation, nullptr);
            EXPECT_EQ(Text(*confirmation, "_root.message"), c.message);
            EXPECT_EQ(confirmation->GetControllingDevice(), 1) << "the device that paused answers";
        }
        // Back to a bare stack and an open block.
        for (const char* name : {"Confirmation", "OptionsMenu", "Pause"}) {
            // Asking for a screen that is already on the stack closes it, so only those found
            // there are asked for. The requests are carried out by the Frame after the loop.
            if (m_gui->FindScreen(String(name)))
                m_gui->QueueScreenRequestByName(String(name));
        }
        Frame();
        TickPauseInputBlock();
        TickPauseInputBlock();
        // The questions opened above were never answered. Clearing the results keeps anything from
        // one case from being dispatched in a later one.
        ClearConfirmationResults();
    }
}

// The quit-to-lobby answer: yes leaves for the van, no stays; the confirmation's answer arrives with the dispatch.
TEST_F(PauseMenuTest, OnlyAYesToTheLobbyQuestionLeavesTheMission)
{
    OnQuitToLobbyAnswer(ConfirmationDeclined);
    EXPECT_TRUE(pause.Take().empty());
    OnQuitToLobbyAnswer(ConfirmationConfirmed);
    EXPECT_EQ(pause.Take(), std::vector<std::string>{"exit to lobby"});

    // The same answer once more, now through the whole chain. The defaults make the player a host,
    // which is needed here: a client's lobby button would unpause without asking.
    GUIScreen& screen = Open();
    Select(screen, "btnLobby");
    Frame();
    PressKey(KeyEnter);
    // Enter on the fresh question picks yes, but the answer is only held until this call passes it
    // to the handler.
    DispatchConfirmationResults();
    EXPECT_EQ(pause.Take(), std::vector<std::string>{"exit to lobby"});
}

// The van's frame and the lobby button's state: a client and a quick match cannot take the others back.
TEST_F(PauseMenuTest, TheMenuShowsWhereTheGameWasPausedAndWhoMayLeaveForTheLobby)
{
    struct Case {
        bool inVan;
        bool server;
        bool quickMatch;
        bool inTutorial;
        std::uint32_t onlineDevice;
        const char* pausedIn;
        bool lobbyDisabled;
        bool inviteDisabled;
    };
    // The fourth and fifth rows separate the two buttons: a quick match host loses the lobby
    // button but can still invite, while the tutorial takes away the invite and leaves the lobby.
    // In the third row the online device is 4 while device 0 pauses, so that player is not signed
    // in.
    const Case cases[] = {
        {true, true, false, false, 0, "van", false, false},
        {false, true, false, false, 0, "mission", false, false},
        {false, false, false, false, 4, "mission", true, true},
        {false, true, true, false, 0, "mission", true, false},
        {false, true, false, true, 0, "mission", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pausedIn) + (c.server ? " host" : " client") + (c.quickMatch ? " quick" : "") +
                     (c.inTutorial ? " tutorial" : ""));
        pause.inVan = c.inVan;
        pause.server = c.server;
        pause.quickMatch = c.quickMatch;
        pause.inTutorial = c.inTutorial;
        pause.onlineDevice = c.onlineDevice;
        GUIScreen& screen = Open(0);
        const FlashValue pausedIn = At(screen, "pausedIn");
        EXPECT_EQ(pausedIn.IsString() ? pausedIn.GetString() : std::string(), c.pausedIn);
        FlashValue disabled;
        // The lookup has to succeed first. Without that, an absent "disabled" member would read as
        // false and pass for an enabled button.
        ASSERT_TRUE(At(screen, "btnLobby").GetMember("disabled", &disabled));
        EXPECT_EQ(disabled.IsBool() && disabled.GetBool(), c.lobbyDisabled);
        ASSERT_TRUE(At(screen, "btnSendInvite").GetMember("disabled", &disabled));
        EXPECT_EQ(disabled.IsBool() && disabled.GetBool(), c.inviteDisabled);
        EXPECT_EQ(Text(screen, "_root.btnSendInvite.textField"), "Invite");
        EXPECT_EQ(screen.GetControllingDevice(), 0);
        // Closes the open menu, so the next case gets one that is set up anew from the changed
        // state.
        m_gui->QueueScreenRequest(&screen);
        Frame();
    }
}

// Objective levels list their objectives with their state; other modes hide the list.
class PauseObjectivesTest : public PauseMenuTest {
protected:
    // A mode with the named objectives of the level "yard" ("Interact" objectives, met by their event).
    std::unique_ptr<ObjectiveGameMode> MakeMode(const char* names)
    {
        auto mode = std::make_unique<ObjectiveGameMode>();
        Parse(mode->GetObjectiveDefinitionsTable(), 1,
              "Name,Verb,Type,Noun,Quantity,HowTo,Failure,Success,StringsReferToQuantity\n"
              "a,Interact,Event,A,,Pull lever A,Lost,Lever A pulled,No\n"
              "b,Interact,Event,B,,Pull lever B,Lost,Lever B pulled,No\n"
              "c,Interact,Event,C,,Pull lever C,Lost,Lever C pulled,No\n"
              "d,Interact,Event,D,,Pull lever D,Lost,Lever D pulled,No\n"
              "e,Interact,Event,E,,Pull lever E,Lost,Lever E pulled,No\n");
        // The names go into one cell, separated by semicolons: "a;b" gives two objectives, and an
        // empty string gives a level row with none. The first three columns are the row's keys,
        // which is why this table is parsed with 3 and the definitions with 1.
        const std::string levels = std::string("Level,Difficulty,Players,Objectives\nyard,Normal,1,") + names + "\n";
        Parse(mode->GetLevelObjectivesTable(), 3, levels.c_str());
        // Comes after both tables are filled, since the objectives are built from them. The
        // arguments have to fit the single row above: level "yard", its difficulty and one player.
        mode->CreateObjectives(String("yard"), 0, 1);
        return mode;
    }
    static void Parse(CSVTable& table, const std::uint32_t keys, const char* text)
    {
        CSVFile reader;
        // A fatal assertion needs a function returning void, so parsing sits in its own helper. A
        // failure leaves this helper only; MakeMode carries on.
        ASSERT_TRUE(reader.ParseText(table, text, static_cast<std::uint32_t>(std::strlen(text)), keys, 0,
                                     String("table.csv")));
    }
    std::string Row(const GUIScreen& screen, int number, const char* member) const
    {
        return Text(screen, ("_root.ObjectiveList.objective" + std::to_string(number) + "." + member).c_str());
    }
    double Alpha(const GUIScreen& screen, int number) const
    {
        return Number(screen, "ObjectiveList.objective" + std::to_string(number), "_alpha");
    }
    double CheckboxFrame(const GUIScreen& screen, int number) const
    {
        return Number(screen, "ObjectiveList.objective" + std::to_string(number) + ".checkbox", "_currentframe");
    }
};

TEST_F(PauseObjectivesTest, FiveObjectivesFillTheFourRowsWithTheirState)
{
    std::unique_ptr<ObjectiveGameMode> mode = MakeMode("a;b;c;d;e");
    ASSERT_EQ(mode->GetObjectives().GetSize(), 5u);
    // Indices count from 0 and rows from 1, so 1 and 3 are "b" and "d" in rows 2 and 4. That is
    // why the even rows below expect the success text and checkbox frame 2, while the odd ones
    // keep the how-to text.
    mode->GetObjectives()[1]->OnInteractEvent();
    mode->GetObjectives()[3]->OnInteractEvent();
    pause.inVan = false;
    pause.mode = mode.get();
    const GUIScreen& screen = Open();
    EXPECT_EQ(Number(screen, "ObjectiveList", "_alpha"), 100.0);
    const char* const texts[] = {"Pull lever A", "Lever B pulled", "Pull lever C", "Lever D pulled"};
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(Row(screen, number, "Objective"), texts[number - 1]);
        EXPECT_EQ(Alpha(screen, number), 100.0);
        EXPECT_EQ(CheckboxFrame(screen, number), number % 2 == 0 ? 2.0 : 1.0) << "met on frame 2, unmet on 1";
    }
    EXPECT_FALSE(At(screen, "ObjectiveList.objective5").IsObject()) << "the fifth has no row and changes nothing";
}

TEST_F(PauseObjectivesTest, RowsBeyondTheObjectivesFadeAndOtherModesHideTheList)
{
    // Picks names that are not neighbours in the definitions: "e" has to appear in row 2, so rows
    // follow the level's list and not the order of the definitions table.
    std::unique_ptr<ObjectiveGameMode> two = MakeMode("c;e");
    pause.mode = two.get();
    GUIScreen& screen = Open();
    EXPECT_EQ(Row(screen, 2, "Objective"), "Pull lever E");
    EXPECT_EQ(Alpha(screen, 1), 100.0);
    EXPECT_EQ(Alpha(screen, 2), 100.0);
    EXPECT_EQ(Alpha(screen, 3), 0.0);
    EXPECT_EQ(Alpha(screen, 4), 0.0);
    m_gui->QueueScreenRequest(&screen);
    Frame();

    // No objectives: the list stays as the movie has it. Another mode or none: hidden.
    std::unique_ptr<ObjectiveGameMode> none = MakeMode("");
    TraversalGameMode traversal;
    struct Case {
        GameMode* mode;
        double alpha;
    };
    // An objective mode with an empty list is not the same as no objective mode: the first keeps
    // the list at alpha 100, the other two bring it to 0.
    for (const Case& c : {Case{none.get(), 100.0}, Case{&traversal, 0.0}, Case{nullptr, 0.0}}) {
        pause.mode = c.mode;
        GUIScreen& other = Open();
        EXPECT_EQ(Number(other, "ObjectiveList", "_alpha"), c.alpha);
        m_gui->QueueScreenRequest(&other);
        Frame();
    }
}

// The packed movie as shown, both layouts: the menu's first button in blue, the objective list over the game with a
// ticked box for the met objective and an empty one for the other; the arrows and Enter reach the second button.
TEST_F(PauseObjectivesTest, ThePackedMovieDrawsTheMenuAndTheObjectivesInBothLayouts)
{
    std::unique_ptr<ObjectiveGameMode> mode = MakeMode("a;b");
    mode->GetObjectives()[1]->OnInteractEvent();
    pause.inVan = false;
    pause.mode = mode.get();
    GUIScreen& screen = Open();
    // One open menu is drawn at 16:9 and at 4:3. The sample points are stage coordinates, so the
    // same numbers serve both sizes.
    for (const std::uint32_t width : {1280u, 1024u}) {
        SCOPED_TRACE(width);
        Movie::PixelBufferRenderer target(width, width == 1280u ? 720u : 768u);
        Draw(screen, target);
        const Movie::Rgba button = StagePixel(target, 204.0f, 163.0f);
        EXPECT_EQ(button.r, 0x30);
        EXPECT_EQ(button.b, 0xE0);
        // The checkbox samples lie 64 units apart, one row each: 162 is the unmet "a", 226 the met
        // "b", and 290 the third row, which has no objective.
        const Movie::Rgba unticked = StagePixel(target, 686.0f, 162.0f);
        EXPECT_EQ(unticked.r, 0x3A);
        EXPECT_EQ(unticked.g, 0x45);
        const Movie::Rgba ticked = StagePixel(target, 686.0f, 226.0f);
        EXPECT_EQ(ticked.g, 0xB5);
        const Movie::Rgba emptyRow = StagePixel(target, 686.0f, 290.0f);
        EXPECT_NEAR(emptyRow.r, 0x1D, 3) << "the third row is faded out: the list's panel shows";
        EXPECT_NEAR(emptyRow.b, 0x3A, 4);
    }
    pause.mode = nullptr;
    m_gui->QueueScreenRequest(&screen);
    Frame();
    GUIScreen& plain = Open();
    Movie::PixelBufferRenderer target(1280u, 720u);
    Draw(plain, target);
    // The same point as the ticked box above, where green was 0xB5. A value below 0x20 shows that
    // the box is gone along with the list.
    const Movie::Rgba hidden = StagePixel(target, 686.0f, 226.0f);
    EXPECT_LT(hidden.g, 0x20) << "no list without objectives: the shade over the game";

    // One step down from the first button lands on the help button, and Enter there opens the
    // options menu.
    PressKey(KeyDown);
    PressKey(KeyEnter);
    Frame();
    EXPECT_EQ(TopName(), "OptionsMenu");
}

// Clearing the stack: the kept screens (the HUD, the loading screens, the developer's console) stay, the named one
// too; a name other than "Pause" forgets the keep flag; in the tutorial the van starts.
TEST_F(PauseMenuTest, ClosingTheMoviesKeepsTheKeptOnesAndTheNamedOne)
{
    struct Case {
        const char* keep;
        bool inTutorial;
        std::vector<std::string> left;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"Pause", false, {"HUD", "LoadingScreen", "CommandLine", "Pause"}, {}},
        {nullptr, false, {"HUD", "LoadingScreen", "CommandLine"}, {}},
        {"OptionsMenu", false, {"HUD", "LoadingScreen", "CommandLine", "OptionsMenu"}, {"clear keep"}},
        {nullptr, true, {"HUD", "LoadingScreen", "CommandLine"}, {"van"}},
    };
    // Plain screens are enough for these three names, because the test looks only at which names
    // remain on the stack.
    m_gui->RegisterScreen(String("HUD"), []() -> GUIScreenBase* { return new (MemoryBudgets::UI) GUIScreen(); });
    for (const char* const name : {"LoadingScreen", "CommandLine"})
        m_gui->RegisterScreen(String(name), []() -> GUIScreenBase* { return new (MemoryBudgets::UI) GUIScreen(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep ? c.keep : "(none)");
        pause.inTutorial = c.inTutorial;
        for (const char* name : {"HUD", "LoadingScreen", "CommandLine", "Pause", "OptionsMenu", "DialogBox"}) {
            // Screens that survived the previous case are still on the stack, so only the missing
            // ones are pushed. The kept three stay at the bottom in their first order, which the
            // expected lists rely on, as the comparison includes the order.
            if (!m_gui->FindScreen(String(name))) {
                ASSERT_NE(m_gui->PushScreen(String(name)), nullptr) << name;
            }
        }
        Frame();
        CloseMoviesExcept(c.keep);
        Frame();
        std::vector<std::string> left;
        for (GUIScreenBase* const screen : m_gui->GetScreenStack())
            left.push_back(screen->GetName().CStr());
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(pause.Take(), c.calls);
    }
}

} // namespace
} // namespace Kestrum::Test
