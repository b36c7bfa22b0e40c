/*
 * Drives the controls screen through injected keys, mouse clicks and pad buttons, and checks what
 * its rows show, which keys end up in the player's file and which are in force. The fixture writes
 * the ini files first and then starts the managers that work from them; each test opens the
 * screen, acts on it and runs frames so that the input reaches it. Step turns short phrases into
 * such actions, so the table of cases reads as a list of what a player does. Stored keys are
 * compared after the screen is left. The screen's delay after a capture runs on a clock that
 * stands still until a test moves it.
 */
#include "tests/game/ui/DialogTestSupport.h"

#include "core/events/GameEventManager.h"
#include "engine/input/InputDeviceEnumerators.h"
#include "engine/input/InputManager.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreen_Controls.h"
#include "platform/input/InputInjection.h"
#include "platform/input/KeyNumbers.h"

#include <filesystem>
#include <map>
#include <sstream>

namespace Kestrum {
namespace {

namespace Keys = PlatformInput;
using Test::RecordingSavePrompts;

// The sample's bindings of the player's actions and of the menus.
constexpr const char* InputSettings = "[InputButtonBindings]\n"
                                      "Enter=UI.Select\n"
                                      "Backspace=UI.Back\n"
                                      "XboxB=UI.Back, Player.Dash\n"
                                      "Up=UI.Up\n"
                                      "Down=UI.Down\n"
                                      "Space=Player.Jump\n"
                                      "XboxA=UI.Select, Player.Jump\n"
                                      "A=Player.MoveLeft\n"
                                      "D=Player.MoveRight\n"
                                      "S=Player.MoveDown\n"
                                      "W=Player.MoveUp\n"
                                      "LeftShift=Player.Dash\n"
                                      "F=Player.Melee\n"
                                      "E=Player.Interact, Player.Use\n"
                                      "LeftControl=Player.Fire\n"
                                      "Q=Player.HangTime\n"
                                      "Tab=Player.NextWeapon\n";

// One action has a label because one case expects it inside the refusal message. Escape, Insert
// and PageDown are expected on their caps as "Esc", "Ins" and "PgDn", while End has no line here
// and is expected as "End".
constexpr const char* LocaleTexts = "controls_key_taken_format=That key is already used for %s.\n"
                                    "controls_label_move_left=Move left\n"
                                    "controls_save_failed=The keys could not be saved.\n"
                                    "help_controls_confirm_defaults=Put every key back?\n"
                                    "controls_inputbutton_display_Escape=Esc\n"
                                    "controls_inputbutton_display_Insert=Ins\n"
                                    "controls_inputbutton_display_PageDown=PgDn\n"
                                    "controls_inputbutton_display_Delete=Del\n";

// What the player keeps in the file besides the keys; every save must keep it.
constexpr const char* OtherUserSettings = "WindowWidth=320\r\n[Custom]\r\nFoo=1\r\n";

// The key-cap frames of the movie, in its frame order.
const std::vector<std::string> KeyCapLabels = {
    "singleletter", "generic_medium", "shift",     "control",    "alt",        "space",
    "tab",          "caps",           "backspace", "enter",      "arrowup",    "arrowdown",
    "arrowleft",    "arrowright",     "mouseleft", "mouseright", "mousemiddle", "requestinput"};

// In milliseconds, and global because SetClock is given a plain function, which cannot carry a
// fixture pointer. Running frames does not move it, so two actions happen at the same instant
// unless a test adds time between them.
double g_now = 0.0;
double Now()
{
    return g_now;
}

// The disk is needed for the ini and locale files the fixture writes, the package for the screens'
// movies.
void MountUIPackage(FileManager& files)
{
    files.MountDiskFileSystem();
    files.MountPackage(String(KESTRUM_CONTENT_DIR "/Data/PC_UI.sar"));
}

// The controls screen over the built UI package, with an input manager over the keyboard and the mouse (their state
// injected), the sample's bindings, the player's "gflconfig.ini" in the per-user folder, the dialogs, and a clock the
// test moves.
class ControlsScreenTest : public ::testing::Test {
protected:
    // The order matters: the files exist before anything reads them, and the paths come before the
    // file manager. An ASSERT that fails here leaves the function at once, so the flag set on the
    // last line tells TearDown whether everything was built.
    void SetUp() override
    {
        const std::filesystem::path base = m_folder.GetPath();
        Kestrum::Test::WriteTextFile(base / "Data" / "Config" / "input.ini", InputSettings);
        Kestrum::Test::WriteTextFile(base / "Data" / "Content" / "Loc" / "English" / "locale.inix",
                            std::string("[Strings]\n") + LocaleTexts);
        WriteUserConfig(OtherUserSettings);
        ASSERT_TRUE(GamePaths::CreateWithBaseDir(String(m_folder.GetBaseFolder().c_str())));
        ASSERT_TRUE(FileManager::Create(&MountUIPackage));
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(LocManager::Create());
        LocManager::GetInstance()->LoadStrings();
        SetMainThreadId(Thread::GetThisThreadId());
        m_jobs = new JobManager(2);
        m_content = new ContentLoadManager();
        ASSERT_TRUE(InputManager::Create());
        // The injected input is already in force here, since its member is constructed before
        // SetUp runs. No pad is injected at this point; a test that wants one connects it and asks
        // for another enumeration.
        DirectInputDeviceEnumerator keyboardAndMouse;
        XInputDeviceEnumerator pads;
        Input().EnumerateDevices(keyboardAndMouse);
        Input().EnumerateDevices(pads);
        m_gui = new GUIManagerD3D9(nullptr);
        ASSERT_TRUE(m_gui->Initialize());
        m_gui->RegisterScreen(String("Confirmation"), &CreateConfirmationScreen);
        RegisterGUIScreensAndEvents(String("Splasher"));
        m_services.savePrompts = &m_application;
        // The services are handed over by address, so they must be taken back before the fixture's
        // members are destroyed; TearDown does that.
        GameServices::Set(&m_services);
        // Each test starts from the same time, whatever an earlier one added to the clock.
        g_now = 100000.0;
        GUIScreen_Controls::SetClock(&Now);
        m_started = true;
    }

    void TearDown() override
    {
        // Done before the check of the flag, so the test's clock is removed even after a failed
        // start.
        GUIScreen_Controls::SetClock(nullptr);
        if (!m_started)
            return;
        // From here on things go in the reverse of the order in which SetUp made them: the screens
        // before the input and content they use, the paths last.
        m_gui->Shutdown();
        delete m_gui;
        ClearConfirmationResults();
        GameServices::Set(nullptr);
        InputManager::Destroy();
        m_content->UnloadContent(0xFFFFFFFFu);
        delete m_content;
        delete m_jobs;
        LocManager::Destroy();
        GameEventManager::Destroy();
        FileManager::Destroy();
        GamePaths::Destroy();
    }

    static InputManager& Input() { return *InputManager::GetInstance(); }
    std::filesystem::path UserConfig() const { return m_folder.GetPath() / "user-data" / "GFL" / "gflconfig.ini"; }
    void WriteUserConfig(const std::string& text) const { Kestrum::Test::WriteTextFile(UserConfig(), text); }
    std::string ReadUserConfig() const { return Kestrum::Test::ReadTextFile(UserConfig()); }

    // The input as the game reads it, then the screens' frame; answers of confirmations as the application delivers
    // them.
    void Frame()
    {
        // A confirmation answered during Advance is delivered at the end of the same frame, so the
        // screens can show its effect from the next frame on. Steps that answer a dialog therefore
        // run extra frames.
        Input().Tick(1.0f / 30.0f, false);
        m_gui->Advance(1.0f / 30.0f);
        DispatchConfirmationResults();
    }
    void Frames(int count)
    {
        while (count-- > 0)
            Frame();
    }
    void Press(std::uint8_t key)
    {
        // Key down and key up each get frames of their own. Injected together, the press could be
        // over before a Tick had seen it.
        Keys::InjectKey(key, true);
        Frames(2);
        Keys::InjectKey(key, false);
        Frames(2);
    }

    GUIScreen_Controls* Screen() const
    {
        // Looked up afresh on each call, so the result is null once the screen has been left.
        // Tests compare it with the pointer they got from Open before using that pointer again.
        return dynamic_cast<GUIScreen_Controls*>(m_gui->FindScreen(String(GUIScreen_Controls::ScreenName)));
    }
    // The screen of device 0, up and filled.
    GUIScreen_Controls* Open()
    {
        ShowOptionsControls(0);
        Frames(2);
        GUIScreen_Controls* const screen = Screen();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // one to return. Callers check the pointer themselves.
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(screen && screen->IsPopulated());
        return screen;
    }
    // A mouse click on a button of the movie, at the middle of its face.
    static void ClickAt(const GUIScreen& screen, const std::string& name, float width, float height)
    {
        // A failed ASSERT in here ends this function but not its caller; the missing click then
        // shows up in the caller's later checks.
        const FlashValue clip = screen.GetFlash().GetVariable(String(("_root." + name).c_str()));
        ASSERT_TRUE(clip.IsObject()) << name;
        FlashValue x;
        FlashValue y;
        ASSERT_TRUE(clip.GetMember("_x", &x) && clip.GetMember("_y", &y));
        Movie::MovieView* const movie = screen.GetMovie();
        // The click uses the clip's own coordinates as viewport pixels, so the viewport size has
        // to agree with the movie's. A clip at (100, 200) with a face of 440 by 60 is clicked at
        // (320, 230).
        movie->SetViewport(1280, 720, 0, 0, 1280, 720);
        Movie::InputEvent event;
        event.x = static_cast<float>(x.GetNumber()) + width / 2.0f;
        event.y = static_cast<float>(y.GetNumber()) + height / 2.0f;
        // The pointer is moved there first, so that the button is already under it when the press
        // arrives.
        event.type = Movie::InputEvent::Type::MouseMove;
        movie->HandleEvent(event);
        event.type = Movie::InputEvent::Type::MouseDown;
        movie->HandleEvent(event);
        event.type = Movie::InputEvent::Type::MouseUp;
        movie->HandleEvent(event);
    }
    static std::string Text(const GUIScreen& screen, const std::string& path)
    {
        std::string text;
        screen.GetFlash().GetVariable(String(path.c_str())).GetText(&text);
        return text;
    }
    static std::vector<ButtonBinding> Buttons(const char* name)
    {
        ButtonBindingList list;
        std::vector<ButtonBinding> result;
        if (Input().GetBindingButtons(String(name), list))
            result.assign(list.begin(), list.end());
        // Sorted by code, so the comparison does not depend on the order in which bindings were
        // added. Expected lists must be written in the same order, which is why the keyboard key
        // stands before the pad's button. An action without bindings gives an empty list.
        std::sort(result.begin(), result.end(),
                  [](const ButtonBinding& a, const ButtonBinding& b) { return a.code < b.code; });
        return result;
    }
    // The "Player." lines of the file, sorted, joined with spaces.
    std::string StoredKeys() const
    {
        std::vector<std::string> keys;
        std::istringstream lines(ReadUserConfig());
        for (std::string line; std::getline(lines, line);) {
            // The file's lines end in "\r\n" and getline removes just the "\n"; left in, the "\r"
            // would spoil every comparison.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // True when the line begins with "Player.", so window settings and the custom section
            // are left out. The lines "Player.MoveLeft=Z" and "Player.Jump=A" come out as
            // "Player.Jump=A Player.MoveLeft=Z".
            if (line.rfind("Player.", 0) == 0)
                keys.push_back(line);
        }
        std::sort(keys.begin(), keys.end());
        std::string joined;
        for (const std::string& key : keys)
            joined += (joined.empty() ? "" : " ") + key;
        return joined;
    }
    // One step of the player's: "click <control>", "key <letter>", "wait" (the 800 ms pass), "defaults yes",
    // "defaults no" (answered with Backspace), "back" (Backspace), "okay" or "cancel" (clicked).
    void Step(const std::string& step)
    {
        // The screen must still be up for every step, so a step that leaves it has to be the last
        // one.
        GUIScreen_Controls* const screen = Screen();
        ASSERT_NE(screen, nullptr) << step;
        // A step of one word has no space; find then gives npos and substr takes the whole text.
        // "click jump" splits into "click" and "jump".
        const std::string word = step.substr(0, step.find(' '));
        const std::string rest = step.find(' ') == std::string::npos ? "" : step.substr(step.find(' ') + 1);
        if (word == "click") {
            ClickAt(*screen, rest, 440.0f, 60.0f);
            Frame();
        } else if (word == "key") {
            static const std::map<std::string, std::uint8_t> letters = {
                {"A", Keys::KeyA}, {"J", Keys::KeyJ}, {"K", Keys::KeyK}, {"Z", Keys::KeyZ}, {"E", Keys::KeyE}};
            // A letter missing from the map makes at() throw, so a new letter in a case needs an
            // entry here too.
            Press(letters.at(rest));
            // Lets a capture finish before the next step. It ends at once when nothing was being
            // captured, as after a click that came too early, and the limit of 10 keeps a stuck
            // capture from hanging the test.
            for (int frame = 0; frame < 10 && screen->IsCaptureBusy(); ++frame)
                Frame();
        } else if (word == "wait") {
            // Adds exactly the delay and nothing more, so a click must be accepted as soon as the
            // time passed equals it.
            g_now += GUIScreen_Controls::DefaultCaptureDelay;
        } else if (word == "defaults") {
            ClickAt(*screen, "$options_controls_defaults", 180.0f, 48.0f);
            Frames(2);
            // Checked before answering, because without the dialog on top the Backspace of
            // "defaults no" would go to the controls screen and leave it.
            ASSERT_EQ(m_gui->GetTopScreenName(), String("Confirmation")) << step;
            Press(rest == "yes" ? Keys::KeyReturn : Keys::KeyBack);
            Frames(3);
        } else if (word == "back") {
            Press(Keys::KeyBack);
        } else if (word == "okay" || word == "cancel") {
            ClickAt(*screen, word == "okay" ? "$helpbar_okay" : "$options_controls_cancel", 180.0f, 48.0f);
            Frames(2);
        } else {
            FAIL() << "unknown step " << step;
        }
    }

    Kestrum::Test::EngineContentFolder m_folder;
    // Constructed before SetUp and destroyed after TearDown, so the devices see injected state for
    // the whole life of the input manager.
    PlatformInput::ScopedInputInjection m_injection;
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    GUIManagerD3D9* m_gui = nullptr;
    RecordingSavePrompts m_application;
    GameServices m_services;
    // Set once SetUp has got to its end; until then TearDown leaves the managers alone.
    bool m_started = false;
};

// Key codes of letters follow one another, so J is KeyA + 9. These are the codes used in bindings;
// the numbers to inject are the separate ones in Keys, and the two must not be mixed.
constexpr std::int32_t KeyJ = KeyA + ('J' - 'A');
constexpr std::int32_t KeyK = KeyA + ('K' - 'A');
constexpr std::int32_t KeyZ = KeyA + ('Z' - 'A');
constexpr std::int32_t KeyE = KeyA + ('E' - 'A');

// Rebinding, step by step: what the rows show and hold pending while the screen is open, then, once it is left, the
// keys in the file (whose other settings stay) and the keys in force.
TEST_F(ControlsScreenTest, RebindingReplacesTheKeyRefusesATakenOneAndSavesOnlyOnLeaving)
{
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::map<std::string, std::int32_t> shown;
        // Counts changes, not controls: rebinding "jump" to J and then to K leaves two entries, of
        // which the later one is stored.
        std::size_t pending;
        const char* message;
        const char* leave;
        const char* stored;
        std::map<std::string, std::vector<ButtonBinding>> inForce;
    };
    // In the third case "move_left" goes to Z first, which frees A for "jump", so both changes
    // stay pending. In the fifth, E belongs to both Player.Use and Player.Interact; taking it
    // again for "beer" is no conflict, and it is stored although it equals the sample's key. Left
    // Control carries its own modifier in the sample's binding, hence ModifierControl in the
    // sixth.
    const Case cases[] = {
        {"a new key replaces the keyboard key; the pad's button stays",
         {"click jump", "key J"}, {{"jump", KeyJ}}, 1, "", "back", "Player.Jump=J",
         {{"Player.Jump", {{KeyJ, 0}, {XboxA, 0}}}}},
        {"a key another action uses is refused and named",
         {"click jump", "key A"}, {{"jump", KeySpace}, {"move_left", KeyA}}, 0,
         "That key is already used for Move left.", "okay", "",
         {{"Player.Jump", {{KeySpace, 0}, {XboxA, 0}}}, {"Player.MoveLeft", {{KeyA, 0}}}}},
        {"a key moved away from one action is free for another",
         {"click move_left", "key Z", "wait", "click jump", "key A"}, {{"move_left", KeyZ}, {"jump", KeyA}}, 2, "",
         "okay", "Player.Jump=A Player.MoveLeft=Z",
         {{"Player.Jump", {{KeyA, 0}, {XboxA, 0}}}, {"Player.MoveLeft", {{KeyZ, 0}}}}},
        {"the same control twice: the later key is the one kept",
         {"click jump", "key J", "wait", "click jump", "key K"}, {{"jump", KeyK}}, 2, "", "back", "Player.Jump=K",
         {{"Player.Jump", {{KeyK, 0}, {XboxA, 0}}}}},
        {"a key the action shares with another is its own to take again",
         {"click beer", "key E"}, {{"beer", KeyE}}, 1, "", "back", "Player.Use=E",
         {{"Player.Use", {{KeyE, 0}}}, {"Player.Interact", {{KeyE, 0}}}}},
        {"a click within 800 ms of the last capture does nothing",
         {"click jump", "key J", "click shoot", "key K"}, {{"jump", KeyJ}, {"shoot", LeftControl}}, 1, "", "back",
         "Player.Jump=J", {{"Player.Fire", {{LeftControl, ModifierControl}}}}},
        {"defaults drop the pending keys",
         {"click jump", "key J", "defaults yes"}, {{"jump", KeySpace}}, 0, "", "back", "",
         {{"Player.Jump", {{KeySpace, 0}, {XboxA, 0}}}}},
        {"defaults declined with Back keep the keys and the screen",
         {"click jump", "key J", "defaults no"}, {{"jump", KeyJ}}, 1, "", "back", "Player.Jump=J",
         {{"Player.Jump", {{KeyJ, 0}, {XboxA, 0}}}}},
        {"cancel drops the keys", {"click jump", "key J"}, {{"jump", KeyJ}}, 1, "", "cancel", "",
         {{"Player.Jump", {{KeySpace, 0}, {XboxA, 0}}}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The cases share one fixture, so the file is put back and then loaded again, in that
        // order, to drop the keys the previous case left in force.
        WriteUserConfig(OtherUserSettings);
        Input().LoadSettings();
        // Far more than the delay of 800 ms, so a capture at the end of one case cannot make the
        // next case's first click count as too early.
        g_now += 10000.0;
        GUIScreen_Controls* const screen = Open();
        ASSERT_NE(screen, nullptr);
        for (const std::string& step : test.steps)
            Step(step);
        ASSERT_EQ(Screen(), screen);
        for (const auto& [control, key] : test.shown) {
            const ControlBinding* const row = screen->FindControl(String(control.c_str()));
            ASSERT_NE(row, nullptr) << control;
            EXPECT_EQ(row->key, key) << control;
            // The row must show what GetKeyText gives for its key, which is empty for Space; the
            // texts themselves are checked against fixed ones in the key-cap test.
            EXPECT_EQ(Text(*screen, "_root." + control + ".keys.keyText"), GUIScreen_Controls::GetKeyText(key).CStr())
                << control;
        }
        EXPECT_EQ(screen->GetPendingChanges().GetSize(), test.pending);
        EXPECT_EQ(Text(*screen, "_root.message"), test.message);
        // A capture still under way would swallow the step that leaves the screen.
        EXPECT_TRUE(screen->IsAccepting());

        Step(test.leave);
        EXPECT_EQ(Screen(), nullptr);
        EXPECT_EQ(StoredKeys(), test.stored);
        const std::string file = ReadUserConfig();
        // The setting has to stay on the first line: after "[Custom]" it would belong to that
        // section.
        EXPECT_EQ(file.rfind("WindowWidth=320\r\n", 0), 0u) << file;
        EXPECT_NE(file.find("[Custom]"), std::string::npos) << file;
        EXPECT_NE(file.find("Foo=1"), std::string::npos) << file;
        for (const auto& [action, buttons] : test.inForce)
            EXPECT_EQ(Buttons(action.c_str()), buttons) << action;
        // An empty name means no screen is up at all, so the save has raised no error dialog.
        EXPECT_EQ(m_gui->GetTopScreenName(), String()) << "no dialog";
    }
}

// Each group of the key-name table shows its own cap: the row's "keys" clip stops at the cap's frame and shows its
// text.
TEST_F(ControlsScreenTest, KeyCapsShowTheFrameAndTextOfEachGroupOfKeys)
{
    // An empty text belongs to caps told apart by their frame alone. The numpad's 0 has a wider
    // cap than its 5, so both are listed.
    const struct {
        std::int32_t key;
        const char* label;
        const char* text;
    } cases[] = {
        {KeyJ, "singleletter", "J"},          {Key0 + 7, "singleletter", "7"},
        {KeyF1 + 11, "singleletter", "F12"},  {KeyEscape, "singleletter", "Esc"},
        {KeyPause, "singleletter", "Pause"},  {KeyGrave, "singleletter", "`"},
        {KeyBackslash, "singleletter", "\\"}, {KeyNumpadTimes, "singleletter", "*"},
        {KeyNumpad0 + 5, "singleletter", "5"}, {KeyNumpad0, "generic_medium", "0"},
        {KeyDelete, "generic_medium", "Delete"}, {KeyNumpadDelete, "generic_medium", "Del"},
        {KeyInsert, "generic_medium", "Ins"}, {KeyEnd, "generic_medium", "End"},
        {KeyPageDown, "generic_medium", "PgDn"}, {RightShift, "shift", ""},
        {LeftControl, "control", ""},         {RightAlt, "alt", ""},
        {KeySpace, "space", ""},              {KeyTab, "tab", ""},
        {KeyCapsLock, "caps", ""},            {KeyBackspace, "backspace", ""},
        {KeyNumpadEnter, "enter", ""},        {KeyUp, "arrowup", ""},
        {KeyLeft, "arrowleft", ""},           {MouseLeftButton, "mouseleft", ""},
        {MouseRightButton, "mouseright", ""}, {MouseWheelDown, "mousemiddle", ""},
    };
    for (const auto& test : cases) {
        const std::string name = GetKeyName(test.key).CStr();
        SCOPED_TRACE(name);
        // Nothing reloads the input settings between this and Open, so the row shows the key only
        // if opening the screen brings in the file's current content.
        WriteUserConfig("Player.Jump=" + name + "\r\n");
        GUIScreen_Controls* const screen = Open();
        ASSERT_NE(screen, nullptr);
        EXPECT_STREQ(GUIScreen_Controls::GetKeyFrameLabel(test.key), test.label);
        EXPECT_EQ(GUIScreen_Controls::GetKeyText(test.key), String(test.text));
        const FlashValue keys = screen->GetFlash().GetVariable(String("_root.jump.keys"));
        FlashValue frame;
        ASSERT_TRUE(keys.GetMember("_currentframe", &frame));
        const auto label = std::find(KeyCapLabels.begin(), KeyCapLabels.end(), test.label);
        // Flash counts frames from 1, so "singleletter" at index 0 is frame 1 and "shift" is frame
        // 3. A label missing from the list would give 19, one past the last frame, and fail.
        EXPECT_EQ(frame.GetNumber(), static_cast<double>(label - KeyCapLabels.begin() + 1));
        EXPECT_EQ(Text(*screen, "_root.jump.keys.keyText"), test.text);
        // Leaves without saving, so that the next key gets a newly opened screen.
        Step("cancel");
    }
    // An action bound only to pad buttons, or to nothing, asks for a key.
    WriteUserConfig("");
    GUIScreen_Controls* const screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->FindControl(String("pause"))->key, GUIScreen_Controls::NoKey);
    FlashValue frame;
    screen->GetFlash().GetVariable(String("_root.pause.keys")).GetMember("_currentframe", &frame);
    // The last of the 18 labels is "requestinput", the cap that asks for a key.
    EXPECT_EQ(frame.GetNumber(), static_cast<double>(KeyCapLabels.size()));
}

// While waiting, the Enter that pressed the control, a held Windows key and Print Screen are passed over; "A" pressed
// while Print Screen is still down is taken. Captured Backspace does not leave the screen when it is let go; pressed
// again, it does, and the screen's events go with it.
TEST_F(ControlsScreenTest, WaitingPassesOverReservedKeysAndTheCapturedKeyDoesNotLeave)
{
    GUIScreen_Controls* const screen = Open();
    ASSERT_NE(screen, nullptr);
    // Injected directly instead of through Press, so that Enter is still down while the screen
    // waits and has to be passed over.
    Keys::InjectKey(Keys::KeyReturn, true); // "move_left" has the focus
    Frames(3);
    ASSERT_TRUE(screen->IsWaitingForKey());
    EXPECT_EQ(screen->GetCurrentControl(), String("move_left"));
    EXPECT_FALSE(screen->IsAccepting());
    EXPECT_EQ(Text(*screen, "_root.move_left.keys.keyText"), "");
    Keys::InjectKey(Keys::KeyLeftWindows, true);
    Frames(3);
    // The keys pile up: Enter and the Windows key are still held here. The capture must therefore
    // look for a newly pressed usable key and not expect a single one to be down.
    Keys::InjectKey(Keys::KeySysRq, true);
    Frames(3);
    EXPECT_TRUE(screen->IsWaitingForKey());
    Keys::InjectKey(Keys::KeyA, true);
    Frames(3);
    EXPECT_FALSE(screen->IsWaitingForKey());
    EXPECT_EQ(screen->FindControl(String("move_left"))->key, KeyA);
    // An empty state lets go of all the held keys at once; after that the screen accepts input
    // again.
    Keys::InjectKeyboardState(Keys::KeyboardState());
    Frames(2);
    EXPECT_TRUE(screen->IsAccepting());

    // The clock has stood still since A was captured, so without this the click on "jump" would be
    // ignored.
    g_now += GUIScreen_Controls::DefaultCaptureDelay;
    Step("click jump");
    ASSERT_TRUE(screen->IsWaitingForKey());
    Press(Keys::KeyBack);
    Frames(2);
    // Backspace is also the key for going back, so its release, or the same press read a second
    // time, could have closed the screen.
    ASSERT_EQ(Screen(), screen) << "the Backspace that was captured";
    EXPECT_EQ(screen->FindControl(String("jump"))->key, KeyBackspace);
    GameEventManager& events = *GameEventManager::GetInstance();
    // Shows that the event exists while the screen is up, which gives the check after leaving its
    // meaning.
    EXPECT_GE(events.FindEvent(String(GUIScreen_Controls::ControlSelectEventName)), 0);
    Press(Keys::KeyBack);
    EXPECT_EQ(Screen(), nullptr);
    // A is stored for moving left although it is the sample's key as well: choosing the same key
    // again still counts as a change.
    EXPECT_EQ(StoredKeys(), "Player.Jump=Backspace Player.MoveLeft=A");
    for (const char* name : {GUIScreen_Controls::ControlSelectEventName, GUIScreen_Controls::BackEventName,
                             GUIScreen_Controls::MouseBackEventName, GUIScreen_Controls::MouseCancelEventName,
                             GUIScreen_Controls::MouseDefaultsEventName})
        EXPECT_FALSE(events.IsEventNameRegistered(String(name))) << name;
}

// A mouse button pressed while waiting is the new key; an extra button or the wheel is not.
TEST_F(ControlsScreenTest, AMouseButtonIsTakenButNotTheWheel)
{
    GUIScreen_Controls* const screen = Open();
    ASSERT_NE(screen, nullptr);
    Step("click shoot");
    ASSERT_TRUE(screen->IsWaitingForKey());
    Keys::InjectMouseMovement(0, 0, 120);
    Frames(2);
    // This extra button stays down while the right one is pressed, so an ignored button that is
    // held must not block the capture.
    Keys::InjectMouseButton(3, true);
    Frames(2);
    EXPECT_TRUE(screen->IsWaitingForKey());
    Keys::InjectMouseButton(1, true);
    Frames(3);
    Keys::InjectMouseButton(1, false);
    Keys::InjectMouseButton(3, false);
    Frames(3);
    EXPECT_EQ(screen->FindControl(String("shoot"))->key, MouseRightButton);
    Step("okay");
    EXPECT_EQ(StoredKeys(), "Player.Fire=Right Mouse Button");
    // The old binding had the control modifier along with Left Control; the new one must not
    // inherit it, or the mouse button would work only with Control held.
    EXPECT_EQ(Buttons("Player.Fire"), (std::vector<ButtonBinding>{{MouseRightButton, 0}}));
}

// The screen rebinds the keyboard and the mouse: a pad's button gives up the wait and the action keeps its key. The
// pad's B (Back) that did so does not leave the screen; pressed again, it leaves.
TEST_F(ControlsScreenTest, APadButtonGivesUpTheWait)
{
    Keys::InjectPadConnected(0, true);
    // The devices were enumerated in SetUp, before this pad was connected. The new enumeration has
    // to happen before the wait starts, and the frames run by Open give it time.
    Input().RequestDeviceEnumeration();
    GUIScreen_Controls* const screen = Open();
    ASSERT_NE(screen, nullptr);
    Step("click jump");
    ASSERT_TRUE(screen->IsWaitingForKey());
    // Pressed for two frames and then released by an empty pad state. In the sample, B is both
    // UI.Back and Player.Dash, so a press that is not used up by the wait leaves the screen.
    const auto pressPadB = [this] {
        Keys::PadState pad;
        pad.buttons = Keys::PadB;
        Keys::InjectPadState(0, pad);
        Frames(2);
        Keys::InjectPadState(0, Keys::PadState());
        Frames(3);
    };
    pressPadB();
    ASSERT_EQ(Screen(), screen);
    EXPECT_FALSE(screen->IsCaptureBusy());
    EXPECT_TRUE(screen->IsAccepting());
    EXPECT_EQ(screen->GetCurrentControl(), String());
    EXPECT_EQ(screen->FindControl(String("jump"))->key, KeySpace);
    // Empty because the cap of Space has no text. That the wait is over is shown by the checks
    // above, since a waiting row would be empty too.
    EXPECT_EQ(Text(*screen, "_root.jump.keys.keyText"), "");
    EXPECT_TRUE(screen->GetPendingChanges().IsEmpty());
    pressPadB();
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_EQ(StoredKeys(), "");
}

// When "gflconfig.ini" cannot be written, leaving says so in a dialog; the keys stay in force for the session.
TEST_F(ControlsScreenTest, AFailedSaveIsShown)
{
    std::filesystem::remove(UserConfig());
    // A folder in the file's place makes the write fail even for a user with full rights, and the
    // folder inside it keeps it from being simply removed or replaced. The file has to go first,
    // as a folder cannot be created over it.
    std::filesystem::create_directories(UserConfig() / "blocked");
    GUIScreen_Controls* const screen = Open();
    ASSERT_NE(screen, nullptr);
    Step("click jump");
    Step("key J");
    Step("back");
    EXPECT_EQ(Screen(), nullptr);
    // The dialog appears once the controls screen is gone, so the player has left and is told of
    // the failure afterwards.
    ASSERT_EQ(m_gui->GetTopScreenName(), String("DialogBox"));
    const auto* const dialog = dynamic_cast<const GUIScreen*>(m_gui->GetTopScreen());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(*dialog, "_root.message"), "The keys could not be saved.");
    // J replaces Space in the running game without having reached the file, and the pad's button
    // is kept as in a successful save.
    EXPECT_EQ(Buttons("Player.Jump"), (std::vector<ButtonBinding>{{KeyJ, 0}, {XboxA, 0}}));
}

} // namespace
} // namespace Kestrum
