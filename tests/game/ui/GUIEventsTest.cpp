/*
 * Raises GUI events by name through the event manager and checks what comes of them: texts
 * recorded by a fake menu service, screens queued or left alone, and movies requested from the
 * content loader. A fixture builds input, jobs, content, GUI and services for each test and takes
 * them down again, with the fake service reached through the GameServices pointer that the fixture
 * installs. Screen pushes are queued and move to the stack on Advance, so tests that count screens
 * must drain the queue first. The last two tests need no GUI and check the show flow registry and
 * the fixed movie lists directly.
 */
#include "game/ui/GUIEvents.h"

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "engine/console/Console.h"
#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/sound/SoundEvent.h"
#include "game/services/GameServices.h"
#include "game/services/MenuService.h"
#include "game/ui/GUIConsole.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIMovies.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Controls.h"
#include "game/ui/GUIScreen_Credits.h"
#include "game/ui/GUIScreen_Inventory.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "game/ui/GUIScreen_Matchmaking.h"
#include "game/ui/GUIScreen_MetaMap.h"
#include "game/ui/GUIScreen_OptionsHowToPlay.h"
#include "game/ui/GUIScreen_Settings.h"
#include "game/ui/GUIScreen_TutorialCoOpPlayerJoin.h"
#include "game/ui/ShowFlows.h"
#include "tests/engine/input/InputManagerTestSupport.h"
#include "tests/engine/input/TestPadDevice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Every call the handlers make, as text.
class RecordingMenus final : public MenuService {
public:
    void LeaderboardChangeBoard(std::uint32_t user, bool forward) override { Step("ChangeBoard", user, forward); }
    void LeaderboardChangeAdventure(std::uint32_t user, bool forward) override
    {
        Step("ChangeAdventure", user, forward);
    }
    void LeaderboardChangePage(std::uint32_t user, bool forward) override { Step("ChangePage", user, forward); }
    void LeaderboardChangeFilter(std::uint32_t user, bool forward) override { Step("ChangeFilter", user, forward); }
    // The flag here means up, not forward, so the text for a step to the next entry ends in
    // "false": NextSelection from pad 2 records "MoveSelection 2 false".
    void LeaderboardMoveSelection(std::uint32_t user, bool up) override { Step("MoveSelection", user, up); }
    void LeaderboardSetDifficulty(std::int32_t difficulty) override
    {
        // No user is recorded because the call carries none, which is why this text can turn up
        // even when an event is raised without a screen or a device.
        calls.push_back("SetDifficulty " + std::to_string(difficulty));
    }
    void LeaderboardSelectEntry(std::uint32_t user) override { calls.push_back("SelectEntry " + std::to_string(user)); }
    void LeaderboardHighlightEntry(const String& row) override
    {
        calls.push_back(std::string("HighlightEntry ") + row.CStr());
    }
    void CloseLeaderboardMenu() override { calls.push_back("CloseLeaderboardMenu"); }
    void AdvanceTally() override { calls.push_back("AdvanceTally"); }
    void ShowTallyLeaderboard(std::uint32_t user) override
    {
        calls.push_back("ShowTallyLeaderboard " + std::to_string(user));
    }
    void PlayTallyItemUnlockSound() override { calls.push_back("PlayTallyItemUnlockSound"); }
    // A query rather than an action, so it leaves no text in calls. With sessionUser at 1, pad 1
    // passes as a session player and pad 0 does not, which is what the tally cases rely on.
    bool IsLocalUserInSession(std::uint32_t user) const override { return user == sessionUser; }
    void SetTutorialPopupReadyForInput() override { calls.push_back("SetTutorialPopupReadyForInput"); }
    void OnSplashScreenDone() override { calls.push_back("OnSplashScreenDone"); }

    // Texts in the order the calls were made. The table-driven test clears this before each case,
    // because it compares the whole vector and leftovers would fail the next case.
    std::vector<std::string> calls;
    std::uint32_t sessionUser = 1;

private:
    // Builds "name user flag" in one fixed format, for example "ChangeBoard 2 true". The expected
    // texts in the tests are compared character for character, so a change of format here must be
    // made there too.
    void Step(const char* name, std::uint32_t user, bool flag)
    {
        calls.push_back(std::string(name) + " " + std::to_string(user) + (flag ? " true" : " false"));
    }
};

// Script values the handlers are handed: an object whose "name" is a number, and one whose "name" is a row.
constexpr const char* ArgumentsMovie = R"(kmovie 1
stage 1280 720
rate 30
script
_root.mistyped = {name: 5};
_root.row = {name: "row3"};
endscript
)";

// Gives each test a working GUI with its movies on disk and the recording menus installed. The
// three managers are plain owning pointers so that SetUp and TearDown decide when they are created
// and destroyed; the GUI manager is made last and deleted first.
class GUIEventsTest : public Kestrum::Test::InputManagerFixture {
protected:
    void SetUp() override
    {
        StartInput("");
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "UI" / "Arguments.gfx", ArgumentsMovie);
        // The command line movie is copied from the packages directory instead of being written by
        // hand, so the console test runs against the real script and breaks if its variable names
        // change.
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "UI" / "CommandLine.gfx",
                            Kestrum::Test::ReadTextFile(KESTRUM_SCRIPTS_DIR "/../packages/UI/UI/CommandLine.gfx"));
        // A movie for every menu screen but "EndGame", whose type then makes no screen.
        for (const GUIScreenType& type : GetGUIScreenTypes()) {
            if (std::string(type.name) != "EndGame")
                Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "UI" /
                                                 (std::string(type.name) + ".gfx"),
                                             "kmovie 1\nstage 1280 720\n");
        }
        // Marks the thread that runs the test as the main thread before the job, content and GUI
        // managers are created.
        SetMainThreadId(Thread::GetThisThreadId());
        m_jobs = new JobManager(2);
        m_content = new ContentLoadManager();
        m_gui = new GUIManagerD3D9(nullptr);
        // A fatal failure here ends SetUp and skips the test body, but gtest still runs TearDown.
        // All three managers exist by now, so TearDown has valid pointers to work on.
        ASSERT_TRUE(m_gui->Initialize());
        m_services.menus = &m_menus;
        // Installs a pointer to a member of the fixture, so TearDown has to reset it before the
        // fixture is destroyed.
        GameServices::Set(&m_services);
        RegisterGUIScreensAndEvents(String("Splasher"));
        // Both names get the plain screen factory, so a test can push them and read or change
        // script variables without any behaviour of a special screen class.
        m_gui->RegisterScreen(String("Arguments"), &CreatePlainGUIScreen);
        m_gui->RegisterScreen(String(Console::ScreenName), &CreatePlainGUIScreen);
    }
    void TearDown() override
    {
        // Takes things down in the reverse of the set-up order: events go first, while the GUI
        // manager is still alive, and the content loader goes before the job manager that was
        // created ahead of it.
        UnregisterGUIEvents();
        GameServices::Set(nullptr);
        m_gui->Shutdown();
        delete m_gui;
        // The mask has all 32 bits set, so it covers every content group, whatever groups the
        // test's preloads created.
        m_content->UnloadContent(0xFFFFFFFFu);
        delete m_content;
        delete m_jobs;
        StopInput();
    }

    static GameEventManager& Events() { return *GameEventManager::GetInstance(); }
    // Raises a Flash call event, by default with no arguments. The assertion returns from this
    // helper alone: an unknown name marks the test as failed, but the caller carries on with its
    // next statement.
    void Raise(const char* name, std::uint32_t count = 0, const FlashValue* args = nullptr)
    {
        const std::int32_t id = Events().FindEvent(String(name));
        ASSERT_GE(id, 0) << name;
        Events().TriggerEvent(id, count, args);
    }
    // The overload for device events, whose handlers take a single InputDevice pointer. A null
    // device is passed on as it is, which the tests use on purpose.
    void Raise(const char* name, InputDevice* device)
    {
        const std::int32_t id = Events().FindEvent(String(name));
        ASSERT_GE(id, 0) << name;
        Events().TriggerEvent(id, device);
    }
    // Reads a script value from the "Arguments" movie, pushing its screen on first use and finding
    // it again afterwards. The push leaves an operation in the GUI's queue, so a test that checks
    // the queue must call Advance after this.
    FlashValue ArgumentsMember(const char* path)
    {
        auto* screen = dynamic_cast<GUIScreen*>(m_gui->FindScreen(String("Arguments")));
        if (!screen)
            screen = static_cast<GUIScreen*>(m_gui->PushScreen(String("Arguments")));
        return screen->GetFlash().GetVariable(String(path));
    }

    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    GUIManagerD3D9* m_gui = nullptr;
    RecordingMenus m_menus;
    GameServices m_services;
};

// Compares a registered event's argument types with Args through their type codes.
// HasSignature<InputDevice*> is true for an entry with one argument that has that pointer's code.
// At least one type is needed, since the array of codes cannot be empty.
template <typename... Args>
bool HasSignature(const GameEventManager::EventEntry& entry)
{
    const std::int32_t codes[] = {EventArgumentCode<Args>...};
    // The count is compared first so that the loop below looks at no more argument types than the
    // entry has.
    if (entry.argumentCount != static_cast<std::int32_t>(sizeof...(Args)))
        return false;
    for (std::size_t index = 0; index < sizeof...(Args); ++index) {
        if (entry.argumentTypes[index] != codes[index])
            return false;
    }
    return true;
}

// Each event of both tables is registered with its signature and holds its own handler, once; the tables are
// in their order, with their counts, and name every event once.
TEST_F(GUIEventsTest, EveryTableEntryIsRegisteredWithItsSignatureAndItsHandler)
{
    // These are fatal assertions because front() and back() below need tables that are not empty.
    // Adding or removing an event means changing the count here.
    ASSERT_EQ(GetGUIFlashCallEvents().size(), 81u);
    ASSERT_EQ(GetGUIDeviceEvents().size(), 38u);
    EXPECT_STREQ(GetGUIFlashCallEvents().front().name, "GUI.SplashScreen.SplashScreenIsDone");
    EXPECT_STREQ(GetGUIFlashCallEvents().back().name, "GUI.WaitInProgress.Select");
    EXPECT_STREQ(GetGUIDeviceEvents().front().name, "GUI.SplashScreen.SplashScreenAbort");
    EXPECT_STREQ(GetGUIDeviceEvents().back().name, "GUI.MoreToCome.AnimSkipped");
    std::set<std::string> names;
    // The handler is a generic parameter because the two tables hold different function types;
    // flashCall then picks the signature to expect. A failed assertion inside leaves the lambda,
    // and the loops go on with the next event.
    const auto check = [&](const char* name, auto handler, bool flashCall) {
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        // Starting rfind at position 0 lets it match only at the very beginning, so this is a
        // prefix test: the result is 0 for "GUI.Pause.UnPause" and npos for a name with "GUI."
        // further in.
        EXPECT_EQ(std::string(name).rfind("GUI.", 0), 0u) << name;
        const std::int32_t id = Events().FindEvent(String(name));
        ASSERT_GE(id, 0) << name;
        // Held by reference, so the callback count read after each removal below is the current
        // one, while before keeps the count from the start.
        const GameEventManager::EventEntry& entry = *Events().GetEntry(id);
        EXPECT_EQ(entry.state, GameEventManager::Registered) << name;
        const bool signature =
            flashCall ? HasSignature<std::uint32_t, const FlashValue*>(entry) : HasSignature<InputDevice*>(entry);
        EXPECT_TRUE(signature) << name;
        // The handler is bound to the event: removing it takes exactly one callback away.
        const std::uint32_t before = entry.callbacks.GetSize();
        // With one binding the count goes from 1 to 0 and the second removal finds nothing, so
        // size + 1 stays equal to before. With two bindings it would go 2, 1, 0 and the second
        // check would compare 1 with 2. Adding 1 to the size also avoids an unsigned wrap if
        // before were 0.
        Events().RemoveFunctionCallback(id, handler);
        EXPECT_EQ(entry.callbacks.GetSize() + 1, before) << name;
        Events().RemoveFunctionCallback(id, handler);
        EXPECT_EQ(entry.callbacks.GetSize() + 1, before) << name << " holds its handler once";
        // Puts the handler back, so that the repeated registration further down starts from a
        // complete set of events.
        EXPECT_TRUE(Events().AddFunctionCallback(id, handler));
    };
    for (const GUIFlashCallEvent& event : GetGUIFlashCallEvents())
        check(event.name, event.handler, true);
    for (const GUIDeviceEvent& event : GetGUIDeviceEvents())
        check(event.name, event.handler, false);

    // The show flows are filled in by the same registration call as the screens and events, so
    // their names must be listed by now.
    const std::string flows = ListShowFlows().CStr();
    EXPECT_NE(flows.find("ShowModalDialogBox"), std::string::npos) << flows;
    EXPECT_NE(flows.find("ShowSaveCorruptDialog"), std::string::npos) << flows;

    // Registering again reuses every event and keeps one handler each.
    RegisterGUIScreensAndEvents(String("Splasher"));
    const std::int32_t pause = Events().FindEvent(String("GUI.Pause.UnPause"));
    ASSERT_GE(pause, 0);
    // A second registration that added its handler again would give 2 here.
    EXPECT_EQ(Events().GetEntry(pause)->callbacks.GetSize(), 1u);
}

// FindEvent answers a negative number for an unknown name. The closing search by substring also
// catches a GUI event that was registered but is in neither table. TearDown unregisters a second
// time, so unregistering must also work when nothing is left.
TEST_F(GUIEventsTest, UnregisteringLeavesNoGUIEvent)
{
    UnregisterGUIEvents();
    for (const GUIFlashCallEvent& event : GetGUIFlashCallEvents())
        EXPECT_LT(Events().FindEvent(String(event.name)), 0) << event.name;
    for (const GUIDeviceEvent& event : GetGUIDeviceEvents())
        EXPECT_LT(Events().FindEvent(String(event.name)), 0) << event.name;
    EXPECT_LT(Events().FindEventContaining(String("GUI.")), 0);
}

// Empty, undefined and mistyped arguments, a null device and a device of no local player: nothing opens or
// closes, and only the calls that take no user and no argument reach the menus (where the application ignores
// them while nothing is open).
TEST_F(GUIEventsTest, RaisingEveryEventWithMissingOrMistypedArgumentsChangesNothing)
{
    const FlashValue mistypedMember = ArgumentsMember("_root.mistyped");
    ASSERT_TRUE(mistypedMember.IsObject());
    // Carries out the push made by ArgumentsMember, so that its screen is part of the count below
    // and the queue is empty before the first event is raised.
    m_gui->Advance(0.0f);
    const std::uint32_t screens = m_gui->GetScreenCount();
    const FlashValue undefined;
    const FlashValue number = FlashValue::MakeNumber(3.0);
    const FlashValue text = FlashValue::MakeString("row3");
    const FlashValue undefinedAndNumber[] = {undefined, number};
    Kestrum::Test::TestPadDevice outsider(7);
    testing::internal::CaptureStderr();
    for (const GUIFlashCallEvent& event : GetGUIFlashCallEvents()) {
        // Five forms for each Flash call event: no argument, an undefined one, undefined followed
        // by a number, a bare string, and an object whose "name" is a number where a row text
        // would be a string.
        Raise(event.name);
        Raise(event.name, 1, &undefined);
        Raise(event.name, 2, undefinedAndNumber);
        Raise(event.name, 1, &text);
        Raise(event.name, 1, &mistypedMember);
    }
    for (const GUIDeviceEvent& event : GetGUIDeviceEvents()) {
        Raise(event.name, static_cast<InputDevice*>(nullptr));
        Raise(event.name, &outsider);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // Counts how often the report appears, resuming one character after each hit. The bound is at
    // most one, so the check also passes if the event reports nothing at all.
    std::size_t lines = 0;
    for (std::size_t at = log.find("GUI: GUI.Pause.UnPause has no screen yet"); at != std::string::npos;
         at = log.find("GUI: GUI.Pause.UnPause has no screen yet", at + 1))
        ++lines;
    EXPECT_LE(lines, 1u) << "an event without its screen is reported once";
    // Checked before Advance, because an opening and a closing in the same queue could cancel out
    // and leave the screen count unchanged.
    EXPECT_EQ(m_gui->GetQueuedOperationCount(), 0u);
    m_gui->Advance(0.0f);
    EXPECT_EQ(m_gui->GetScreenCount(), screens);
    // The set drops order and repeats: "SetDifficulty 0" is recorded again on every raise of its
    // event but counts once. What matters is which calls got through, not how often.
    const std::set<std::string> reached(m_menus.calls.begin(), m_menus.calls.end());
    EXPECT_EQ(reached, (std::set<std::string>{"OnSplashScreenDone", "CloseLeaderboardMenu", "SetDifficulty 0",
                                              "SetDifficulty 1", "SetDifficulty 2", "PlayTallyItemUnlockSound",
                                              "SetTutorialPopupReadyForInput"}));
}

// The menus' forwarders: the mouse versions take the leaderboard screen's controlling device, the key versions
// the device's own; nothing without the screen, without a device or for a device without a session player.
TEST_F(GUIEventsTest, LeaderboardTallyAndHUDEventsReachTheMenuService)
{
    // The number given to a pad is the user the menus should see, so pad 2 leads to texts such as
    // "ChangePage 2 true". Pad 1 matches the recorder's session user and pad 0 does not.
    Kestrum::Test::TestPadDevice pad2(2);
    Kestrum::Test::TestPadDevice pad1(1);
    Kestrum::Test::TestPadDevice pad0(0);
    const FlashValue row = ArgumentsMember("_root.row");
    // One row per raise: the event, the device or argument it gets, and the full list of calls
    // expected. An empty list means that nothing may reach the menus, as with the mouse versions
    // while their screens are closed.
    const struct {
        const char* event;
        InputDevice* device;
        const FlashValue* argument;
        std::vector<std::string> calls;
    } cases[] = {
        {"GUI.Leaderboards.NextLeaderboard", &pad2, nullptr, {"ChangeBoard 2 true"}},
        {"GUI.Leaderboards.PrevLeaderboard", &pad2, nullptr, {"ChangeBoard 2 false"}},
        {"GUI.Leaderboards.NextLeaderboardAdventure", &pad2, nullptr, {"ChangeAdventure 2 true"}},
        {"GUI.Leaderboards.PrevLeaderboardAdventure", &pad2, nullptr, {"ChangeAdventure 2 false"}},
        {"GUI.Leaderboards.NextPage", &pad2, nullptr, {"ChangePage 2 true"}},
        {"GUI.Leaderboards.PrevPage", &pad2, nullptr, {"ChangePage 2 false"}},
        {"GUI.Leaderboards.NextFilter", &pad2, nullptr, {"ChangeFilter 2 true"}},
        {"GUI.Leaderboards.PrevFilter", &pad2, nullptr, {"ChangeFilter 2 false"}},
        {"GUI.Leaderboards.NextSelection", &pad2, nullptr, {"MoveSelection 2 false"}},
        {"GUI.Leaderboards.PrevSelection", &pad2, nullptr, {"MoveSelection 2 true"}},
        {"GUI.Leaderboards.Select", &pad2, nullptr, {"SelectEntry 2"}},
        {"GUI.Leaderboards.Back", &pad2, nullptr, {"CloseLeaderboardMenu"}},
        {"GUI.Leaderboards.NextPage", nullptr, nullptr, {}},
        {"GUI.Leaderboards.NextLeaderboardMouse", nullptr, nullptr, {}},
        {"GUI.Leaderboards.MouseSelect", nullptr, nullptr, {}},
        {"GUI.Leaderboards.Highlight", nullptr, &row, {"HighlightEntry row3"}},
        {"GUI.TallyAdvance", &pad1, nullptr, {"AdvanceTally"}},
        {"GUI.TallyAdvance", &pad0, nullptr, {}},
        {"GUI.TallyAdvance", nullptr, nullptr, {}},
        {"GUI.TallyShowLeaderboard", &pad1, nullptr, {"ShowTallyLeaderboard 1"}},
        {"GUI.TallyShowLeaderboard", &pad0, nullptr, {}},
        {"GUI.TallyShowLeaderboardMouse", nullptr, nullptr, {}},
        {"GUI.Tally.ItemUnlock", nullptr, nullptr, {"PlayTallyItemUnlockSound"}},
        {"GUI.HUD.TutorialPopupIsReadyForInput", nullptr, nullptr, {"SetTutorialPopupReadyForInput"}},
        {"GUI.SplashScreen.SplashScreenAbort", &pad0, nullptr, {"OnSplashScreenDone"}},
    };
    for (const auto& c : cases) {
        m_menus.calls.clear();
        const std::int32_t id = Events().FindEvent(String(c.event));
        ASSERT_GE(id, 0) << c.event;
        // The argument count tells the two kinds of event apart: device events take one argument,
        // Flash call events take two, a count and a pointer. For a Flash call event the row's
        // device is therefore ignored.
        if (Events().GetEntry(id)->argumentCount == 1)
            Raise(c.event, c.device);
        else
            Raise(c.event, c.argument ? 1u : 0u, c.argument);
        EXPECT_EQ(m_menus.calls, c.calls) << c.event;
    }

    // With the screens open, the mouse versions find their user there.
    auto* const leaderboard = static_cast<GUIScreen*>(m_gui->PushScreen(String(LeaderboardScreenName)));
    ASSERT_NE(leaderboard, nullptr);
    // User 3 differs from all the pads above, so a 3 in the recorded text can only have come from
    // the screen's controlling device.
    leaderboard->SetControllingDevice(3);
    // The tally screen is given no controlling device here, and its mouse case below expects user
    // 4.
    ASSERT_NE(m_gui->PushScreen(String(TallyScreenName)), nullptr);
    const struct {
        const char* event;
        std::vector<std::string> calls;
    } mouseCases[] = {
        {"GUI.Leaderboards.NextLeaderboardMouse", {"ChangeBoard 3 true"}},
        {"GUI.Leaderboards.PrevLeaderboardAdventureMouse", {"ChangeAdventure 3 false"}},
        {"GUI.Leaderboards.NextSelectionMouse", {"MoveSelection 3 false"}},
        {"GUI.Leaderboards.PrevSelectionMouse", {"MoveSelection 3 true"}},
        {"GUI.Leaderboards.MouseSelect", {"SelectEntry 3"}},
        {"GUI.Leaderboards.MouseBack", {"CloseLeaderboardMenu"}},
        {"GUI.Leaderboards.HardAdventures", {"SetDifficulty 1"}},
        {"GUI.TallyShowLeaderboardMouse", {"ShowTallyLeaderboard 4"}},
    };
    for (const auto& c : mouseCases) {
        m_menus.calls.clear();
        Raise(c.event);
        EXPECT_EQ(m_menus.calls, c.calls) << c.event;
    }
    // A leaderboard screen without a controlling device gives no user.
    leaderboard->SetControllingDevice(4);
    m_menus.calls.clear();
    Raise("GUI.Leaderboards.NextPageMouse");
    EXPECT_TRUE(m_menus.calls.empty());
}

// Every factory makes a screen of its class; the Find forms give null for a screen of another class or a name
// that is not open.
TEST_F(GUIEventsTest, FactoriesAndLookupsGiveScreensOfTheirClass)
{
    // CreateScreen neither queues nor shows the screen, so the test owns the result and deletes
    // it. The dynamic_cast also gives null for a null pointer, so one check covers both a failed
    // creation and a wrong class.
    GUIScreenBase* const splash = m_gui->CreateScreen(String("Splasher"), String("Splasher"));
    EXPECT_NE(dynamic_cast<GUIScreenModal*>(splash), nullptr);
    delete splash;
    for (const GUIScreenType& type : GetGUIScreenTypes()) {
        GUIScreenBase* const screen = m_gui->CreateScreen(String(type.name), String(type.name));
        EXPECT_NE(dynamic_cast<GUIScreenModal*>(screen), nullptr) << type.name;
        delete screen;
    }
    ASSERT_EQ(GetGUIScreenTypes().size(), 26u);
    EXPECT_STREQ(GetGUIScreenTypes().front().name, "BlockingLoadAnimation");
    EXPECT_STREQ(GetGUIScreenTypes().back().name, "InviteAccepted");

    EXPECT_EQ(FindLobbyScreen(*m_gui), nullptr);
    GUIScreen_Lobby* const lobby = PushLobbyScreen(*m_gui);
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(FindLobbyScreen(*m_gui), lobby);
    // The same screen must come back with and without its name. The two lookups after this use the
    // name of an open screen but ask for another class, so they must give null instead of a
    // wrongly cast pointer.
    EXPECT_EQ(FindLobbyScreen(*m_gui, String("Lobby3")), lobby);
    EXPECT_EQ(FindInventoryScreen(*m_gui, String("Lobby3")), nullptr);
    EXPECT_EQ(FindSettingsScreen(*m_gui, String("Lobby3")), nullptr);

    GUIScreen_Inventory* const inventory = PushInventoryScreen(*m_gui);
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(FindInventoryScreen(*m_gui), inventory);
    EXPECT_EQ(FindLobbyScreen(*m_gui, String("Inventory")), nullptr);
    GUIScreen_Settings* const settings = PushSettingsScreen(*m_gui);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(FindSettingsScreen(*m_gui), settings);
    GUIScreen_TutorialCoOpPlayerJoin* const join = PushTutorialCoOpPlayerJoinScreen(*m_gui);
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(FindTutorialCoOpPlayerJoinScreen(*m_gui), join);
    EXPECT_NE(PushControlsScreen(*m_gui), nullptr);
    EXPECT_NE(PushCreditsScreen(*m_gui), nullptr);
    EXPECT_NE(PushOptionsHowToPlayScreen(*m_gui), nullptr);
    EXPECT_NE(PushMetaMapScreen(*m_gui), nullptr);
    EXPECT_NE(PushGUIScreen(*m_gui, String("MainMenu")), nullptr);
    EXPECT_EQ(PushGUIScreen(*m_gui, String("NoSuchScreen")), nullptr);
    // Up to this point the pushed screens were found while still queued. Advance moves them to the
    // stack, and the lookup must then return the same object.
    m_gui->Advance(0.0f);
    EXPECT_EQ(FindInventoryScreen(*m_gui), inventory) << "found on the stack as well as in the queue";
}

// The command line shows the matching commands under a partial name, a command's help after its full name and a
// space (in any letter case), and hides the description and its background for an empty line.
TEST_F(GUIEventsTest, ConsoleCommandLineShowsCompletionsAndHelp)
{
    Console console;
    // An empty handler is enough, since the test never presses Return and so runs no command.
    const Console::Handler none;
    console.RegisterCommand(String("equip_item"), String("Equip the given item."), none);
    console.RegisterCommand(String("equip_weapon"), String("Equip the given weapon."), none);
    console.RegisterCommand(String("reload_items"), String("Reload the items."), none);
    // The lambda captures nothing and passes on just the console, so UpdateConsoleCommandLine has
    // to find the screen itself. Registering it before any key is pressed lets every change reach
    // the movie.
    console.SetOutputCallback(
        Console::ChangeCallback::FromFunction([](Console& changed) { UpdateConsoleCommandLine(changed); }));
    auto* const screen = static_cast<GUIScreen*>(m_gui->PushScreen(String(Console::ScreenName)));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetMovie(), nullptr);
    InputDevice* const keyboard = Input().GetDevice(0);
    const auto key = [&](ButtonCode code, ButtonEventType type = ButtonPressed) {
        console.OnButtonEvent(keyboard, code, type);
    };
    // Takes lower-case letters a to z and relies on their key codes being consecutive: 'c' becomes
    // KeyA + 2. Upper case comes from holding Shift around the call, not from the string.
    const auto typeLetters = [&](const std::string& letters) {
        for (const char letter : letters)
            key(static_cast<ButtonCode>(KeyA + (letter - 'a')));
    };
    // Types "_" as Shift with the key whose code follows KeyGrave. Shift is released at the end,
    // or the letters typed afterwards would come out in upper case.
    const auto underscore = [&] {
        key(LeftShift);
        key(static_cast<ButtonCode>(KeyGrave + 1));
        key(LeftShift, ButtonReleased);
    };
    const auto read = [&](const char* path) {
        std::string text;
        screen->GetFlash().GetVariable(String(path)).GetText(&text);
        return text;
    };
    const auto visible = [&](const char* path) {
        return GetBool(GetFlashMember(screen->GetFlash().GetVariable(String(path)), String("_visible")));
    };

    typeLetters("equip");
    underscore();
    EXPECT_EQ(read("_root.commandText"), "equip_");
    // Both commands that start with "equip_" are listed, each ended by a line break.
    // "reload_items" does not start that way and stays out.
    EXPECT_EQ(read("_root.descriptionText"), "equip_item\nequip_weapon\n");
    EXPECT_TRUE(visible("_root.descriptionText"));
    EXPECT_TRUE(visible("_root.descriptionBackground"));

    key(LeftShift);
    typeLetters("item");
    key(LeftShift, ButtonReleased);
    key(KeySpace);
    EXPECT_EQ(read("_root.commandText"), "equip_ITEM ");
    EXPECT_EQ(read("_root.descriptionText"), "Equip the given item.");

    // Eleven presses remove exactly "equip_ITEM ": six characters for "equip_", four for "ITEM"
    // and one for the space.
    for (int count = 0; count < 11; ++count)
        key(KeyBackspace);
    EXPECT_EQ(read("_root.commandText"), "");
    EXPECT_EQ(read("_root.descriptionText"), "");
    EXPECT_FALSE(visible("_root.descriptionText"));
    EXPECT_FALSE(visible("_root.descriptionBackground"));
}

// A preload requests every movie of its list, each under the list's group.
TEST_F(GUIEventsTest, PreloadsRequestEveryMovieOfTheirListUnderItsGroup)
{
    LoadPersistentGUIMovies();
    const HString gui(GUIManager::ContentTypeName);
    // Any state but Unknown shows that the movie was requested. The check does not ask whether
    // loading succeeded, so it holds without waiting for the loader.
    EXPECT_NE(m_content->GetState(gui, ContentId(GetGUIMovieFilePath(String("Inventory")))), ContentState::Unknown);
    EXPECT_NE(m_content->GetState(gui, ContentId(GetGUIMovieFilePath(String("TallyScreen")))), ContentState::Unknown);
    EXPECT_NE(m_content->GetState(gui, ContentId(GetGUIMovieFilePath(String("HUD")))), ContentState::Unknown);
    // Unloading by the group's mask alone must make the movie unknown again, which proves that it
    // was requested under that group.
    m_content->UnloadContent(GetContentGroupMask(HString(PersistentGUIMovieGroup)));
    EXPECT_EQ(m_content->GetState(gui, ContentId(GetGUIMovieFilePath(String("Inventory")))), ContentState::Unknown);

    Vector<String> names;
    names.PushBack(String("Credits"));
    LoadGUIMovies(names);
    EXPECT_NE(m_content->GetState(gui, ContentId(GetGUIMovieFilePath(String("Credits")))), ContentState::Unknown);
    // A mask other than 0 shows that a group named after the movie itself now exists, in contrast
    // to the shared group of the persistent list.
    EXPECT_NE(GetContentGroupMask(HString("Credits")), 0u) << "the movie's own group";
}

// The end of the game requests its movie and the difficulty's music that "audio.ini" names; a difficulty without a
// key, or out of range, leaves the music unset.
TEST_F(GUIEventsTest, EndGameContentTakesTheDifficultysMusic)
{
    // Names music for one difficulty only, and is written before the first LoadEndGameContent call
    // of the test. Difficulty 1 is the one that reads the "Hard" key.
    Kestrum::Test::WriteTextFile(
        m_folder.GetPath() / "Data" / "Config" / "audio.ini",
        "[Audio]\nHardEndGameMusic=(SoundProject=Sound\\EndGame.fev, SoundName=endgame/hard)\n");
    LoadEndGameContent(1);
    EXPECT_TRUE(GetEndGameMusic().IsValid());
    EXPECT_EQ(std::string(GetEndGameMusic().eventName.CStr()), "endgame/hard");
    const ContentId movie(GetGUIMovieFilePath(String(EndGameMovieName)));
    EXPECT_NE(m_content->GetState(HString(GUIManager::ContentTypeName), movie), ContentState::Unknown);
    for (const std::int32_t difficulty : {0, 2, 3, -1}) {
        // The valid music set by the call for difficulty 1 is still there when the loop starts, so
        // this also checks that a call which finds no music clears the earlier one.
        LoadEndGameContent(difficulty);
        EXPECT_FALSE(GetEndGameMusic().IsValid()) << difficulty;
    }
}

// A global counter, because a show flow is registered here as a plain function without any state
// of its own.
std::uint32_t g_sampleFlowRuns = 0;
void RunSampleFlow() { ++g_sampleFlowRuns; }

TEST(ShowFlowsTest, AFlowRunsByNameAndAnUnknownNameRunsNothing)
{
    // The registry is shared by the whole process and the GUI fixture's registration fills it too,
    // so it is emptied first to get "(none)", and again at the end so that no sample flow is left
    // for later tests.
    ClearShowFlows();
    EXPECT_EQ(std::string(ListShowFlows().CStr()), "(none)");
    EXPECT_TRUE(RegisterShowFlow(String("ShowSample"), &RunSampleFlow));
    EXPECT_FALSE(RegisterShowFlow(String("showsample"), &RunSampleFlow)) << "a name is taken whatever its case";
    EXPECT_FALSE(RegisterShowFlow(String(""), &RunSampleFlow));
    EXPECT_FALSE(RegisterShowFlow(String("Nothing"), nullptr));
    // Reset right before the run, so that the count of 1 proves both that the name was matched in
    // another letter case and that the flow ran once.
    g_sampleFlowRuns = 0;
    EXPECT_TRUE(RunShowFlow(String("SHOWSAMPLE")));
    EXPECT_EQ(g_sampleFlowRuns, 1u);
    // An unknown name is reported on stderr together with the names that do exist, so the log must
    // hold both the wrong name and "ShowSample".
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RunShowFlow(String("ShowNothing")));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"ShowNothing\""), std::string::npos) << log;
    EXPECT_NE(log.find("ShowSample"), std::string::npos) << log;
    EXPECT_EQ(g_sampleFlowRuns, 1u);
    ClearShowFlows();
}

// The lists are compared as whole vectors, so order counts as well as content. "OptionsControls"
// is in both the persistent and the meta list, and "InviteAccepted" is both a persistent movie and
// the name of the invite screen.
TEST(GUIMoviesTest, PreloadListsAndMoviePaths)
{
    const std::vector<std::string> persistent = [] {
        std::vector<std::string> names;
        for (const String& name : GetPersistentGUIMovieNames())
            names.push_back(name.CStr());
        return names;
    }();
    EXPECT_EQ(persistent, (std::vector<std::string>{"BlockingLoadAnimation", "ButtonDialog", "Confirmation",
                                                    "DialogBox", "HUD", "Inventory", "LeaderboardMain",
                                                    "OptionsControls", "OptionsHowToPlay", "OptionsMenu",
                                                    "OptionsSettings", "Pause", "TallyScreen", "LoadingScreen",
                                                    "InviteAccepted", "WaitInProgress"}));
    std::vector<std::string> meta;
    for (const String& name : GetMetaGUIMovieNames())
        meta.push_back(name.CStr());
    EXPECT_EQ(meta, (std::vector<std::string>{"OptionsControls", "Credits", "LevelSelect", "Lobby3", "LobbyOptions",
                                              "MainMenu", "MetaMap", "TitleScreen"}));
    EXPECT_EQ(std::string(GetInviteAcceptedScreenName().CStr()), "InviteAccepted");
}

} // namespace
} // namespace Kestrum
