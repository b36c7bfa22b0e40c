/*
 * Tests movie screens through the whole chain: injected keys, pad states and mouse moves go
 * through the input manager and the GUI manager to the top screen, and from there into the movie's
 * script. Each movie is small text written to a temporary content folder, and the key log movie
 * reports what it heard in a script variable that the tests read back and clear. The other
 * direction is covered as well, through events raised on button release, sounds and commands sent
 * by the script. Later tests cover modal input, shared focus events, layouts and the calls made
 * into a movie. A pushed screen needs one frame before it takes input, so many tests begin with an
 * empty one.
 */
#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/input/MouseDevice.h"

#include "core/content/ContentLoadManager.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "engine/sound/SoundManager.h"
#include "platform/sound/EventSystem.h"
#include "platform/sound/WaveData.h"
#include "platform/flash/PixelBufferRenderer.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowEvents.h"
#include "tests/engine/input/InputManagerTestSupport.h"
#include "tests/platform/window/HeadlessDrivers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

namespace Keys = PlatformInput;

// Logs every key the movie's key listeners hear ("d<code>:<character> " and "u<code> "), has both layouts on
// its root and a red panel over the whole stage, and answers the screen's calls.
constexpr const char* KeyLogMovie = R"(kmovie 1
stage 1280 720
rate 30
frames 2
label 1 wide
label 2 narrow
clip thescreen
  shape panel width=1280 height=720 color=#ff0000
end
text name width=200 height=30 input=true text=""
button ok x=600 y=300
  shape face width=80 height=40 color=#00ff00
end
script
_root.clicks = 0;
_root.ok.onRelease = function () { _root.clicks++; };
_root.log = "";
Key.addListener({
    onKeyDown: function () { _root.log += "d" + Key.getCode() + ":" + Key.getAscii() + " "; },
    onKeyUp: function () { _root.log += "u" + Key.getCode() + " "; }
});
_root.thescreen.initialize = function () { _root.initialized = true; };
_root.thescreen.shutdown = function () { _root.shutDown = true; };
_root.thescreen.join = function (a, b, c, d) { return a + "|" + b + "|" + c + "|" + d; };
_root.thescreen.title = function () { return "Title"; };
_root.thescreen.quit = function (how) { fscommand("quit", how); };
endscript
)";

// A blue background and a mark that is red in the "wide" layout and green in the "narrow" one.
constexpr const char* LayoutsMovie = R"(kmovie 1
stage 1280 720
background #0000ff
frames 2
label 1 wide
label 2 narrow
action 1
_root.wideMark._visible = true;
_root.narrowMark._visible = false;
endaction
action 2
_root.wideMark._visible = false;
_root.narrowMark._visible = true;
endaction
clip thescreen
end
shape wideMark x=440 y=160 width=400 height=400 color=#ff0000
shape narrowMark x=440 y=160 width=400 height=400 color=#00ff00 visible=false
script
_root.stop();
_root.thescreen.initialize = function () {};
_root.thescreen.shutdown = function () {};
endscript
)";

// Keyboard and pad share actions, so one action can arrive both as a key and as a binding.
// Player.Fire is the one binding outside the "UI." group, which the modal test needs.
constexpr const char* GuiScreenInputIni = R"([InputButtonBindings]
Enter=UI.Select
XboxA=UI.Select
XboxB=UI.Back
Home=UI.Y
Left=UI.Left
XboxDpadLeft=UI.Left
LeftControl=Player.Fire
[InputAxisBindings]
XboxLeftThumbstickX=UI.MovementX
XboxLeftThumbstickY=UI.MovementY
)";

// The menu plays one click for selecting, going back and moving the focus.
constexpr const char* GuiScreenSettings = R"([Menu]
MovieClassname=KeyLog
SelectEvent=(SoundProject=Sound/Menu.fev, SoundName=UI/Click)
BackEvent=(SoundProject=Sound/Menu.fev, SoundName=UI/Click)
FocusChangeEvent=(SoundProject=Sound/Menu.fev, SoundName=UI/Click)
[Silent]
MovieClassname=KeyLog
[Layouts]
MovieClassname=Layouts
SelectEvent=(SoundProject=Sound/Menu.fev, SoundName=UI/NoSuchEvent)
)";

// Set by the fixture for the length of a test; the screens come from a static factory and have no
// other way to reach it.
std::vector<std::string>* g_fsCommands = nullptr;

// Keeps the modal screen's behaviour and only notes the commands its movie sends, as the command
// and its arguments with a space between.
class RecordingScreen final : public GUIScreenModal {
public:
    void OnFSCommand(const String& command, const String& arguments) override
    {
        if (g_fsCommands)
            g_fsCommands->push_back(std::string(command.CStr()) + " " + arguments.CStr());
    }
    static GUIScreenBase* Create() { return new RecordingScreen(); }
};

std::vector<std::uint32_t>* g_raisedDevices = nullptr;
void OnGuiScreenTestBack(InputDevice* device)
{
    // A null device is noted as 99, which differs from the ids 0 and 2 that the tests expect.
    if (g_raisedDevices)
        g_raisedDevices->push_back(device ? device->GetDeviceId() : 99u);
}

// A device window that letterboxes a 1280 x 720 back buffer to 4:3, as the render device does under
// "FixedAspectRatio".
class LetterboxedWindow final : public DeviceWindow {
public:
    Windowing::Window* GetWindow() override { return nullptr; }
    bool IsWindowed() const override { return true; }
    bool IsWidescreen() const override { return false; }
    void ToggleFullscreen() override {}
    bool IsMinimized() const override { return false; }
    void SetMinimized(bool) override {}
    void UpdateWindowRect() override {}
    bool GetFullscreenOnMaximize() const override { return false; }
    void DestroyDeviceWindow() override {}
    bool GetSceneViewport(SceneViewport& viewport) const override
    {
        // At 4:3 a height of 720 gives a width of 960, and the remaining 320 pixels are split into
        // bars of 160 on each side. The scene therefore covers x 160 to 1120.
        viewport = SceneViewport{1280, 720, 160, 0, 960, 720};
        return true;
    }
};

// Sets up input, content, sound, a headless window and the manager, with one registered screen
// class. Screen names pick the settings section, and that section names the movie.
class GuiScreenTest : public Kestrum::Test::InputManagerFixture {
protected:
    void SetUp() override
    {
        // The drivers must be chosen before the window is created further down.
        Kestrum::Test::ChooseHeadlessDrivers();
        StartInput(GuiScreenInputIni);
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Config" / "gui.ini", GuiScreenSettings);
        const std::filesystem::path sound = m_folder.GetPath() / "Data" / "Content" / "Sound";
        Kestrum::Test::WriteTextFile(sound / "Menu.fev", "[Project]\nName=Menu\n[Category sfx]\n[Event UI/Click]\n"
                                                         "Category=sfx\nWave=click.wav\nMode=2D\n");
        const std::vector<std::uint8_t> wave = Audio::EncodeWave(1, 8000, 16, std::vector<float>(800, 0.5f));
        // The temporary stream closes at the end of this statement, so the whole wave is on disk
        // before the sound manager exists.
        std::ofstream(sound / "click.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "UI" / "KeyLog.gfx", KeyLogMovie);
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "UI" / "Layouts.gfx", LayoutsMovie);
        SetMainThreadId(Thread::GetThisThreadId());
        m_jobs = new JobManager(2);
        m_content = new ContentLoadManager();
        // The sound test counts live instances and expects each new sound to add one, so sounds
        // already started must still be there when the next is counted.
        m_sound = new SoundManager(SoundManager::Output::Manual);
        ASSERT_TRUE(m_window.Create("gui screen test", 0, 0, 1280, 720, nullptr, true));
        // The manager receives the address of the fixture's window, so TearDown deletes the
        // manager before it destroys the window.
        m_gui = new GUIManagerD3D9(&m_window);
        ASSERT_TRUE(m_gui->Initialize());
        m_gui->RegisterScreen(String("Recording"), &RecordingScreen::Create);
        g_fsCommands = &m_fsCommands;
        g_raisedDevices = &m_raised;
    }
    void TearDown() override
    {
        // Cleared first, so nothing a screen does during shutdown is noted.
        g_fsCommands = nullptr;
        g_raisedDevices = nullptr;
        m_gui->Shutdown();
        delete m_gui;
        delete m_sound;
        m_content->UnloadContent(0xFFFFFFFFu);
        delete m_content;
        delete m_jobs;
        m_window.Destroy();
        StopInput();
    }

    // Queues a screen named "Menu", whose section selects the KeyLog movie. The movie is loaded on
    // return, but the screen is on the stack only after the next advance. The cast holds because
    // the "Recording" factory makes a GUIScreen subclass.
    GUIScreen* PushMenu()
    {
        auto* const screen = static_cast<GUIScreen*>(m_gui->PushScreen(String("Recording"), String("Menu")));
        // ASSERT macros return without a value and can't be used in a function that returns one,
        // so the callers check for null again.
        EXPECT_NE(screen, nullptr);
        EXPECT_NE(screen ? screen->GetMovie() : nullptr, nullptr);
        return screen;
    }

    // One game frame: the input is read (keys go to the top screen), then the screens advance.
    void GameFrame()
    {
        Frame();
        m_gui->Advance(1.0f / 30.0f);
    }

    // Holds exactly these keys and the pads' states for one frame.
    void Hold(std::initializer_list<std::uint8_t> keys, const Keys::PadState& pad0 = Keys::PadState(),
              const Keys::PadState& pad2 = Keys::PadState())
    {
        // Everything is let go first, so the arguments are the full state: Hold({}) releases all
        // keys and centres both pads.
        ReleaseAllKeys();
        for (const std::uint8_t key : keys)
            Keys::InjectKey(key, true);
        ConnectPad(0, pad0);
        ConnectPad(2, pad2);
        GameFrame();
    }

    // Reads the movie's log and resets it to an empty string, so the next read holds only newer
    // entries.
    static std::string TakeLog(GUIScreen& screen)
    {
        const std::string log = GetString(screen.GetFlash().GetVariable(String("_root.log"))).CStr();
        screen.GetMovie()->SetVariable("_root.log", Movie::Value::MakeString(""));
        return log;
    }

    // Button flags may be combined with the or operator; x and y are the left stick, with negative
    // values for left and down.
    static Keys::PadState Pad(std::uint16_t buttons, std::int16_t x = 0, std::int16_t y = 0)
    {
        Keys::PadState state;
        state.buttons = buttons;
        state.thumbLX = x;
        state.thumbLY = y;
        return state;
    }

    Windowing::Window m_window;
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    SoundManager* m_sound = nullptr;
    GUIManagerD3D9* m_gui = nullptr;
    std::vector<std::string> m_fsCommands;
    std::vector<std::uint32_t> m_raised;
};

TEST_F(GuiScreenTest, KeysCharactersAndTheStickReachTheMovieAsKeyCodes)
{
    GUIScreen* const screen = PushMenu();
    ASSERT_NE(screen, nullptr);
    Hold({});
    // Each row gives an input and the exact log for its press and its release. "d65:97 " is a
    // key-down with code 65 and character 97, a lower case a; with Shift held the same key gives
    // character 65. Keys without a character log 0.
    const struct {
        const char* what;
        // Shift goes down a frame before the key, as a typist's does.
        bool shift;
        std::vector<std::uint8_t> keys;
        Keys::PadState pad;
        // When set, the left and right actions reach the movie as Up and Down, codes 38 and 40, in
        // place of 37 and 39.
        bool leftRightAsUpDown;
        const char* pressed;
        const char* released;
    } cases[] = {
        {"letter", false, {Keys::KeyA}, {}, false, "d65:97 ", "u65 "},
        {"shift", false, {Keys::KeyLeftShift}, {}, false, "d16:0 ", "u16 "},
        {"shifted letter", true, {Keys::KeyA}, {}, false, "d65:65 ", "u65 u16 "},
        {"shifted digit", true, {Keys::Key2}, {}, false, "d50:64 ", "u50 u16 "},
        {"shifted numpad digit", true, {Keys::KeyNumpad5}, {}, false, "d101:0 ", "u16 u101 "},
        {"shifted quote", true, {Keys::KeyApostrophe}, {}, false, "d222:34 ", "u222 u16 "},
        {"function key", false, {Keys::KeyF1}, {}, false, "d112:0 ", "u112 "},
        {"key without a code", false, {Keys::KeyGrave}, {}, false, "", ""},
        // A key bound to the action of its own code reaches the movie once.
        {"Enter bound to UI.Select", false, {Keys::KeyReturn}, {}, false, "d13:0 ", "u13 "},
        {"Home bound to UI.Y", false, {Keys::KeyHome}, {}, false, "d36:0 ", "u36 "},
        {"pad UI.Select", false, {}, Pad(Keys::PadA), false, "d13:0 ", "u13 "},
        {"stick right, then centre", false, {}, Pad(0, 30000, 0), false, "d39:0 ", "u39 "},
        {"stick down-left, mostly left", false, {}, Pad(0, -30000, -20000), false, "d37:0 ", "u37 "},
        {"stick diagonal, equal", false, {}, Pad(0, 25000, 25000), false, "d38:0 ", "u38 "},
        {"stick down", false, {}, Pad(0, 0, -30000), false, "d40:0 ", "u40 "},
        {"pad UI.Left as up", false, {}, Pad(Keys::PadDpadLeft), true, "d38:0 ", "u38 "},
        {"stick right as down", false, {}, Pad(0, 30000, 0), true, "d40:0 ", "u40 "},
        // The key goes as itself, the action as Up.
        {"keyboard Left as up", false, {Keys::KeyLeft}, {}, true, "d37:0 d38:0 ", "u37 u38 "},
    };
    for (const auto& c : cases) {
        screen->SetLeftRightAsUpDown(c.leftRightAsUpDown);
        if (c.shift)
            Hold({Keys::KeyLeftShift});
        // Drops the key-down of Shift from the frame before, so the pressed column holds only the
        // key itself.
        TakeLog(*screen);
        // Input is read in GameFrame, so a Shift that is released and injected again before it
        // counts as held throughout, and the log shows no second press of it.
        ReleaseAllKeys();
        if (c.shift)
            Keys::InjectKey(Keys::KeyLeftShift, true);
        for (const std::uint8_t key : c.keys)
            Keys::InjectKey(key, true);
        ConnectPad(0, c.pad);
        GameFrame();
        EXPECT_EQ(TakeLog(*screen), c.pressed) << c.what;
        // Held: nothing more.
        GameFrame();
        EXPECT_EQ(TakeLog(*screen), "") << c.what;
        // Lets go of Shift as well, which is why the shifted rows expect a "u16" among their
        // releases.
        Hold({});
        EXPECT_EQ(TakeLog(*screen), c.released) << c.what;
    }

    // Going from right straight to left lifts Right and presses Left.
    screen->SetLeftRightAsUpDown(false);
    // The stick jumps from one side to the other without a centred frame between. The movie must
    // hear the old key go up before the new one goes down, or Right would stay pressed.
    Hold({}, Pad(0, 30000, 0));
    Hold({}, Pad(0, -30000, 0));
    EXPECT_EQ(TakeLog(*screen), "d39:0 u39 d37:0 ");
    Hold({});
    EXPECT_EQ(TakeLog(*screen), "u37 ");

    // A held key's repeats go as further key-downs.
    m_gui->OnButtonEvent(Input().GetDevice(0), KeyA, ButtonRepeat);
    // These calls go straight to the manager, so they add key-downs without any key being held and
    // no release follows.
    m_gui->OnButtonEvent(Input().GetDevice(0), KeyA, ButtonRepeat);
    EXPECT_EQ(TakeLog(*screen), "d65:97 d65:97 ");

    // A focused input field takes what the keys type.
    const FlashValue field = screen->GetFlash().GetVariable(String("_root.name"));
    // Gives the text field the focus from outside, through the movie's own Selection object.
    ASSERT_TRUE(screen->GetMovie()->Invoke("_global.Selection.setFocus", nullptr, &field, 1));
    for (const auto& keys : std::vector<std::vector<std::uint8_t>>{
             {Keys::KeyLeftShift}, {Keys::KeyLeftShift, Keys::KeyH}, {}, {Keys::KeyI}, {Keys::KeyLeftShift},
             {Keys::KeyLeftShift, Keys::Key1}, {}, {Keys::KeyF1}, {Keys::KeyGrave}, {}}) {
        ReleaseAllKeys();
        for (const std::uint8_t key : keys)
            Keys::InjectKey(key, true);
        GameFrame();
    }
    EXPECT_EQ(std::string(GetString(screen->GetFlash().GetVariable(String("_root.name.text"))).CStr()), "Hi!");
}

// Follows a binding from press to release: the event comes on the release, once, and only if this
// screen heard the press from a device it listens to. It goes on to the mouse and the choice of
// the last input device.
TEST_F(GuiScreenTest, ReleasedBindingsRaiseTheirEventsOnTheControllingDeviceOnly)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t back = events->RegisterTypedEvent<InputDevice*>(String("GUI.Test.Back"));
    ASSERT_TRUE(events->AddFunctionCallback(back, &OnGuiScreenTestBack));

    // Held while the screen is pushed: its first frame reads no input, and the held button is no press later.
    Hold({}, Pad(Keys::PadA));
    GUIScreen* const screen = PushMenu();
    ASSERT_NE(screen, nullptr);
    // Connects the action with the event id; on release the screen triggers that event and passes
    // the device along.
    screen->RegisterCallback(String("UI.Back"), back);
    EXPECT_TRUE(screen->IsSkippingNextInput());
    // The first frame uses up the skipped input. Button A is still down in the next one too, and
    // neither may show up as an Enter press, code 13.
    Hold({}, Pad(Keys::PadA));
    EXPECT_FALSE(screen->IsSkippingNextInput());
    Hold({}, Pad(Keys::PadA));
    EXPECT_EQ(TakeLog(*screen).find("d13"), std::string::npos);
    Hold({});
    TakeLog(*screen);

    // A release raises the event once, with the device.
    Hold({}, Pad(Keys::PadB));
    // Pressing alone raises nothing yet.
    EXPECT_TRUE(m_raised.empty());
    Hold({});
    // One more empty frame shows that the event isn't raised a second time.
    Hold({});
    EXPECT_EQ(m_raised, std::vector<std::uint32_t>{0});
    // The back action reaches the movie as Escape, code 27.
    EXPECT_EQ(TakeLog(*screen), "d27:0 u27 ");
    EXPECT_EQ(screen->GetLastInputDevice(), 0);

    // A press that took the focus away (it opened another screen) is forgotten: its release here raises nothing.
    m_raised.clear();
    Hold({}, Pad(Keys::PadB));
    // Calls both focus methods directly, which stands for another screen opening and closing while
    // B is held.
    screen->OnLoseFocus();
    screen->OnGainFocus();
    Hold({});
    Hold({});
    EXPECT_TRUE(m_raised.empty());
    TakeLog(*screen);

    // Only device 2 answers now; the keyboard still reaches the movie directly.
    screen->SetControllingDevice(2);
    m_raised.clear();
    // Pad 0 holds two buttons and pushes the stick, so buttons and movement are both shown to be
    // ignored.
    Hold({}, Pad(Keys::PadB | Keys::PadA, 30000, 0));
    Hold({});
    EXPECT_TRUE(m_raised.empty());
    EXPECT_EQ(TakeLog(*screen), "");
    Hold({Keys::KeyA});
    Hold({});
    EXPECT_EQ(TakeLog(*screen), "d65:97 u65 ");
    // The second argument leaves pad 0 idle, and B is held on pad 2 only.
    Hold({}, Keys::PadState(), Pad(Keys::PadB));
    Hold({});
    EXPECT_EQ(m_raised, std::vector<std::uint32_t>{2});
    EXPECT_EQ(TakeLog(*screen), "d27:0 u27 ");
    EXPECT_EQ(screen->GetLastInputDevice(), 2);

    // The mouse takes the last input device when it moves over the button, not while it rests there.
    const auto mouseAt = [&](std::int32_t x, std::int32_t y) {
        // Posts a mouse move and dispatches the window's messages until none are left, so the
        // mouse device knows its position. Then both axes are handed to the manager by hand.
        EXPECT_TRUE(Windowing::SimulateMouseMotion(m_window, x, y));
        Windowing::Message message;
        while (Windowing::PeekMessage(message))
            Windowing::DispatchMessage(message);
        MouseDevice* const mouse = Input().FindMouse(0);
        ASSERT_NE(mouse, nullptr);
        m_gui->OnAxisEvent(mouse, mouse->FindAxis(MouseX));
        m_gui->OnAxisEvent(mouse, mouse->FindAxis(MouseY));
    };
    // The window and the stage are both 1280 x 720, so pixels are stage units. The button covers x
    // 600 to 680 and y 300 to 340, and (640, 320) is its centre.
    mouseAt(640, 320);
    EXPECT_EQ(screen->GetLastInputDevice(), 0);
    // A press on pad 2 makes it the last device again, so the next two moves can tell resting from
    // moving.
    Hold({}, Keys::PadState(), Pad(Keys::PadA));
    Hold({});
    EXPECT_EQ(screen->GetLastInputDevice(), 2);
    // Same position as before, so the mouse must not take over; the 10 pixels of the next move,
    // still on the button, are enough.
    mouseAt(640, 320);
    EXPECT_EQ(screen->GetLastInputDevice(), 2);
    mouseAt(650, 320);
    EXPECT_EQ(screen->GetLastInputDevice(), 0);
    // The left button clicks where the pointer is; its repeats do nothing.
    m_gui->OnButtonEvent(Input().FindMouse(0), MouseLeftButton, ButtonPressed);
    m_gui->OnButtonEvent(Input().FindMouse(0), MouseLeftButton, ButtonRepeat);
    m_gui->OnButtonEvent(Input().FindMouse(0), MouseLeftButton, ButtonReleased);
    // The script counts in onRelease, so press, repeat and release together make one click.
    EXPECT_EQ(GetInt(screen->GetFlash().GetVariable(String("_root.clicks"))), 1);

    // Out of range: every device again.
    screen->SetControllingDevice(7);
    EXPECT_EQ(screen->GetControllingDevice(), 4);
    // Undoes the registration made at the start of the test.
    events->RemoveFunctionCallback(back, &OnGuiScreenTestBack);
}

TEST_F(GuiScreenTest, SelectBackAndFocusSoundsPlayOnTheControllingDeviceAndTheFocusedScreen)
{
    // Counts event instances, so the checks compare with a baseline and not with a fixed number.
    const auto playing = [this] { return m_sound->GetEventSystem()->GetInstanceCount(); };
    GUIScreen* const first = PushMenu();
    ASSERT_NE(first, nullptr);
    // Puts the screen on the stack and uses up its skipped frame, so that the next press counts.
    Hold({});
    const std::uint32_t before = playing();
    Hold({}, Pad(Keys::PadA));
    Hold({});
    EXPECT_EQ(playing(), before + 1);
    Hold({}, Pad(Keys::PadB));
    Hold({});
    EXPECT_EQ(playing(), before + 2);
    first->SetControllingDevice(2);
    // Pad 0 presses both buttons, but the screen now listens to device 2, so the count must stay.
    Hold({}, Pad(Keys::PadA | Keys::PadB));
    Hold({});
    EXPECT_EQ(playing(), before + 2);

    // Both screens of the name hear the shared focus event; only the one with the focus plays.
    GUIScreen* const second = PushMenu();
    ASSERT_NE(second, nullptr);
    // This frame gives the second screen the focus. The count is expected to rise by one after the
    // trigger below, so taking the focus must not play a sound itself.
    Hold({});
    ASSERT_TRUE(second->HasFocus());
    // Raises the event by hand with no arguments: a count of 0 and a null value list.
    GameEventManager::GetInstance()->TriggerEvent(second->GetFocusChangedEventId(), 0u,
                                                  static_cast<const FlashValue*>(nullptr));
    EXPECT_EQ(playing(), before + 3);

    // A reference to an event the project lacks leaves the screen silent.
    auto* const silent = static_cast<GUIScreen*>(m_gui->PushScreen(String("Recording"), String("Silent")));
    ASSERT_NE(silent, nullptr);
    Hold({});
    Hold({}, Pad(Keys::PadA));
    Hold({});
    EXPECT_EQ(playing(), before + 3);
}

TEST_F(GuiScreenTest, AModalScreenSilencesEveryBindingOutsideTheUiOnes)
{
    // Shows first that the binding works when no screen is open.
    Hold({Keys::KeyLeftControl});
    EXPECT_TRUE(Input().IsBindingDown(String("Player.Fire")));
    GUIScreen* const screen = PushMenu();
    ASSERT_NE(screen, nullptr);
    Hold({Keys::KeyLeftControl});
    EXPECT_FALSE(Input().IsBindingDown(String("Player.Fire")));
    // Silencing a held binding must not look like letting go of it, or game code that acts on
    // release would fire.
    EXPECT_FALSE(Input().WasBindingReleased(String("Player.Fire")));
    m_gui->QueueScreenRequest(screen);
    // The key is still held and the queued removal runs in this frame, after which the binding
    // reads as down again.
    Hold({Keys::KeyLeftControl});
    EXPECT_TRUE(Input().IsBindingDown(String("Player.Fire")));
}

// Screens with the same name use one event id, but each adds its own callback. The event has to
// live until the last of them is gone.
TEST_F(GuiScreenTest, ScreensOfOneNameShareTheirFocusEventAndEachKeepsItsOwnCallback)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    GUIScreen* const first = PushMenu();
    GUIScreen* const second = PushMenu();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::int32_t id = first->GetFocusChangedEventId();
    ASSERT_GE(id, 0);
    EXPECT_EQ(second->GetFocusChangedEventId(), id);
    EXPECT_EQ(events->FindEvent(String("GUIScreen.Menu.FocusChanged")), id);
    // One callback for each of the two screens, registered already at the push, before any
    // advance.
    EXPECT_EQ(events->GetEntry(id)->callbacks.GetSize(), 2u);
    // A screen without a section has no focus event.
    auto* const plain = static_cast<GUIScreen*>(m_gui->PushScreen(String("Recording"), String("KeyLog")));
    ASSERT_NE(plain, nullptr);
    // The settings have no "KeyLog" section, so -1 is reported as the id.
    EXPECT_EQ(plain->GetFocusChangedEventId(), -1);
    m_gui->Advance(0.0f);

    m_gui->QueueScreenRequest(first);
    m_gui->Advance(0.0f);
    ASSERT_TRUE(events->IsEventRegistered(id));
    EXPECT_EQ(events->GetEntry(id)->callbacks.GetSize(), 1u);
    EXPECT_EQ(second->GetFocusChangedEventId(), id);
    // Triggers the event after the first screen was deleted: only the second may be called, and a
    // leftover callback would reach a destroyed object.
    events->TriggerEvent(id, 0u, static_cast<const FlashValue*>(nullptr));

    m_gui->QueueScreenRequest(second);
    m_gui->Advance(0.0f);
    // With its last screen gone, the event itself is taken out.
    EXPECT_FALSE(events->IsEventRegistered(id));
}

TEST_F(GuiScreenTest, TheLayoutFollowsTheBackBufferShapeAndTheSceneViewport)
{
    int layouts = 0;
    // The layout callback is bound to a member function, so the counter needs an object that stays
    // alive as long as the screen may call it.
    struct Counter {
        int* count;
        void OnLayout(GUIScreen&) { ++*count; }
    } counter{&layouts};
    GUIScreen* const screen = PushMenu();
    ASSERT_NE(screen, nullptr);
    m_gui->Advance(0.0f);
    EXPECT_TRUE(GetBool(screen->GetFlash().GetVariable(String("_root.initialized"))));
    // The movie labels frame 1 "wide" and frame 2 "narrow", so the frame number tells which layout
    // is active.
    const auto frame = [&] { return GetInt(screen->GetFlash().GetVariable(String("_root._currentframe"))); };
    EXPECT_EQ(frame(), 1);
    // Set after the first layout, so only the two window changes below are counted.
    screen->SetLayoutCallback(GUIScreen::LayoutCallback::FromMember(&counter, &Counter::OnLayout));

    // 1024 x 768 is 4:3 and selects the narrow frame; 1280 x 720 is 16:9 and selects the wide one.
    m_window.SetClientSize(1024, 768);
    m_gui->ApplyLayoutToScreens();
    EXPECT_EQ(frame(), 2);
    // At 30 frames a second a playing movie would run through both frames many times in one
    // second. It must stay on the frame the layout chose.
    m_gui->Advance(1.0f);
    EXPECT_EQ(frame(), 2);
    m_window.SetClientSize(1280, 720);
    m_gui->ApplyLayoutToScreens();
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(layouts, 2);

    // A fixed 4:3 scene inside the 16:9 back buffer: the movie is drawn into that part only.
    LetterboxedWindow letterboxed;
    // From here the shape comes from the scene viewport, 960 x 720, and not from the wide back
    // buffer around it.
    m_gui->SetDeviceWindow(&letterboxed);
    m_gui->ApplyLayoutToScreens();
    EXPECT_EQ(frame(), 2);
    Movie::PixelBufferRenderer target(1280, 720);
    // Starts from black, so a pixel the movie leaves alone reads 0 in red.
    target.Clear(Movie::Rgba{0, 0, 0, 255});
    m_gui->SetRenderer(&target);
    m_gui->Render(0.0f);
    m_gui->SetRenderer(nullptr);
    // The movie's red panel fills its whole stage, so red marks where the movie is drawn. 100 and
    // 1180 lie in the bars, while 200 and 1100 lie inside 160 to 1120.
    EXPECT_EQ(target.GetPixel(100, 360).r, 0);
    EXPECT_EQ(target.GetPixel(200, 360).r, 255);
    EXPECT_EQ(target.GetPixel(1100, 360).r, 255);
    EXPECT_EQ(target.GetPixel(1180, 360).r, 0);
    // The letterboxed window is local to this test, so the manager gives it up before it goes out
    // of scope.
    m_gui->SetDeviceWindow(nullptr);
}

// Right after a layout change, before any further advance, the screen shows the new layout's frame, and never the
// movie's background: the game shows around the movie's shapes.
TEST_F(GuiScreenTest, ALayoutChangeShowsItsFrameAtOnceWithoutTheMoviesBackground)
{
    auto* const screen = static_cast<GUIScreen*>(m_gui->PushScreen(String("Recording"), String("Layouts")));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetMovie(), nullptr);
    m_gui->Advance(0.0f);
    // The movie asks for a blue background, but a screen's movie must be see-through.
    EXPECT_EQ(screen->GetMovie()->GetBackgroundAlpha(), 0.0f);
    // The window starts at 1280 x 720, so each row is a real change: to narrow (green), back to
    // wide (red) and to narrow again.
    const struct {
        std::int32_t width;
        std::int32_t height;
        Movie::Rgba mark;
    } layouts[] = {{1024, 768, {0, 255, 0, 255}}, {1280, 720, {255, 0, 0, 255}}, {1024, 768, {0, 255, 0, 255}}};
    for (const auto& layout : layouts) {
        m_window.SetClientSize(layout.width, layout.height);
        // No advance follows before the render, so the frame's script, which shows one mark and
        // hides the other, must already have run.
        m_gui->ApplyLayoutToScreens();
        Movie::PixelBufferRenderer target(static_cast<std::uint32_t>(layout.width),
                                          static_cast<std::uint32_t>(layout.height));
        target.Clear(Movie::Rgba{0, 0, 0, 255});
        m_gui->SetRenderer(&target);
        m_gui->Render(0.0f);
        m_gui->SetRenderer(nullptr);
        // Both marks are centred on the stage, 440 to 840 across and 160 to 560 down, so the
        // middle pixel shows whichever one is visible.
        const Movie::Rgba middle = target.GetPixel(static_cast<std::uint32_t>(layout.width / 2),
                                                   static_cast<std::uint32_t>(layout.height / 2));
        EXPECT_EQ(middle.r, layout.mark.r) << layout.width;
        EXPECT_EQ(middle.g, layout.mark.g) << layout.width;
        const Movie::Rgba corner = target.GetPixel(20, 20);
        // The marks don't reach this corner, so any blue here could only come from the movie's
        // background.
        EXPECT_EQ(corner.b, 0) << layout.width;
    }
}

TEST_F(GuiScreenTest, MovieCallsAddressTheScreenObjectAndFsCommandsReachTheScreen)
{
    GUIScreen* const screen = PushMenu();
    ASSERT_NE(screen, nullptr);
    FlashValue result;
    // Each format letter takes one argument, and %b turns the 1 into true. The call works before
    // the first advance, as the movie is loaded by the push.
    ASSERT_TRUE(screen->InvokeFormat("join", &result, "%d %s %f %b", -3, "two", 1.5, 1));
    EXPECT_EQ(std::string(GetString(result).CStr()), "-3|two|1.5|true");
    // A comma between the formats is accepted as well as a space. The wide string arrives as
    // UTF-8, and the two parameters that get no argument are undefined in the script.
    EXPECT_EQ(std::string(screen->InvokeForString("join", "%u, %ls", 7u, L"w\u00e9").CStr()),
              "7|w\xc3\xa9|undefined|undefined");
    EXPECT_EQ(std::string(screen->InvokeMethod("title").CStr()), "Title");
    const FlashValue values[] = {MakeNumber(1), MakeString("b"), MakeBool(false), MakeNumber(2.5f)};
    EXPECT_EQ(std::string(screen->InvokeValuesForString("join", values, 4).CStr()), "1|b|false|2.5");
    // An unknown format letter or a function the movie lacks makes the call fail, and the variant
    // that returns a string gives an empty one.
    EXPECT_FALSE(screen->InvokeFormat("join", &result, "%q", 1));
    EXPECT_FALSE(screen->InvokeFormat("missing", &result, ""));
    EXPECT_EQ(std::string(screen->InvokeMethod("missing").CStr()), "");

    // No result is wanted, so null is passed. The script's fscommand reaches OnFSCommand during
    // this call, with no frame in between.
    screen->InvokeFormat("quit", nullptr, "%s", "now");
    EXPECT_EQ(m_fsCommands, std::vector<std::string>{"quit now"});
}

TEST_F(GuiScreenTest, TheManagerReportsItsStackAndTimedScreen)
{
    GUIScreen* const screen = PushMenu();
    m_gui->Advance(0.0f);
    ASSERT_EQ(m_gui->GetScreenStack().GetSize(), 1u);
    EXPECT_EQ(m_gui->GetScreenStack()[0], screen);
    EXPECT_FALSE(m_gui->IsTimedScreenActive());
    // Without a timed screen the name is empty.
    EXPECT_EQ(std::string(m_gui->GetTimedScreenName().CStr()), "");
    m_gui->ShowTimedScreen(String("Menu"), 60.0f);
    // Unlike a push, this takes effect at once and needs no advance.
    EXPECT_TRUE(m_gui->IsTimedScreenActive());
    EXPECT_EQ(std::string(m_gui->GetTimedScreenName().CStr()), "Menu");
}

} // namespace
} // namespace Kestrum
