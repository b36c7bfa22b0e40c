/*
 * Tests the console from key events to the text its screen shows: command lookup and completion,
 * line editing, history, printed output and the network commands. The fixture builds the input,
 * job, content and GUI managers the screen needs, and writes a small movie file for it to load.
 * Tests type through Key and Type or set the line and run it directly, then read the console's
 * state or the movie's variables. Screen factory and command handler are plain functions, so they
 * reach the running test through two globals that SetUp fills.
 */
#include "engine/console/Console.h"
#include "engine/console/ConsoleScreen.h"
#include "engine/console/NetworkSimulation.h"

#include "core/content/ContentLoadManager.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "engine/gui/GUIManagerD3D9.h"
#include "tests/engine/input/InputManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

namespace Keys = PlatformInput;

// Set by SetUp before the screen is registered, because the factory below takes no argument that
// could carry the console.
Console* g_console = nullptr;

GUIScreenBase* MakeConsoleScreen()
{
    return new ConsoleScreen(g_console);
}

// Holds the fields the tests read as _root variables. Output and description start hidden, so a
// test that finds them visible knows the screen switched them on.
constexpr const char* CommandLineMovie = R"(kmovie 1
stage 640 100
rate 30
text commandText width=640 height=30
shape outputBackground y=30 width=640 height=70 color=#000000 visible=0
text outputText y=30 width=640 height=70 multiline=1 visible=0
shape descriptionBackground y=30 width=640 height=70 color=#000000 visible=0
text descriptionText y=30 width=640 height=70 multiline=1 visible=0
)";

struct Recorded {
    std::vector<std::string> calls;
};
Recorded* g_recorded = nullptr;

// Notes a call as the registered name and its arguments joined by bars, so typing "EcHo 0.2" is
// recorded as "echo|0.2".
void RecordCommand(const Console::Command& command, const Vector<String>& arguments)
{
    std::string call = command.name.CStr();
    for (const String& argument : arguments) {
        call += "|" + std::string(argument.CStr());
    }
    g_recorded->calls.push_back(call);
}

// Keeps the values that got through the console's checks. std::to_string prints six decimals, so a
// loss of 0.25 reads "loss 0.250000".
class RecordingNetwork final : public NetworkSimulation {
public:
    void SetSimulatedPacketLoss(float loss) override { calls.push_back("loss " + std::to_string(loss)); }
    void SetSimulatedLatencyRange(std::uint16_t minimum, std::uint16_t maximum) override
    {
        calls.push_back("latency " + std::to_string(minimum) + " " + std::to_string(maximum));
    }
    std::vector<std::string> calls;
};

class ConsoleTest : public Kestrum::Test::InputManagerFixture {
protected:
    void SetUp() override
    {
        // Binds the grave key to the toggle command, which PressToggle relies on.
        StartInput("[InputButtonBindings]\nGrave=UI.CommandLine.Toggle\n");
        // Has to be on disk before a test opens the screen, which loads its movie from there.
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "UI" / "CommandLine.gfx",
                                     CommandLineMovie);
        SetMainThreadId(Thread::GetThisThreadId());
        m_jobs = new JobManager(2);
        m_content = new ContentLoadManager();
        m_gui = new GUIManagerD3D9(nullptr);
        ASSERT_TRUE(m_gui->Initialize());
        g_console = &m_console;
        g_recorded = &m_recorded;
        // Opening the screen goes by this name, so the factory is registered before a test can
        // press the toggle.
        m_gui->RegisterScreen(String(Console::ScreenName), &MakeConsoleScreen);
        m_console.Initialize();
        m_console.RegisterEngineCommands();
    }
    void TearDown() override
    {
        // The pointer is static and outlives the fixture, while the network it may refer to was a
        // local of the test body and is already gone.
        Console::SetNetworkSimulation(nullptr);
        // Takes things down in reverse: console, GUI, content, and the job manager last.
        m_console.Shutdown();
        m_gui->Shutdown();
        delete m_gui;
        m_content->UnloadContent(0xFFFFFFFFu);
        delete m_content;
        delete m_jobs;
        g_console = nullptr;
        StopInput();
    }

    // Hands the event straight to the console, past the devices and bindings, so a grave key sent
    // this way is text and does not toggle the screen.
    void Key(ButtonCode code, ButtonEventType type = ButtonPressed)
    {
        m_console.OnButtonEvent(Input().GetDevice(0), code, type);
    }
    // Turns text into key presses, with shift held around each capital. Text may hold only
    // letters, digits, spaces and periods, since whatever else comes in is treated as a lower-case
    // letter. Letters and digits are found by their distance from KeyA and Key0: 'c' is KeyA + 2.
    void Type(const std::string& text)
    {
        for (const char c : text) {
            if (c == ' ') {
                Key(KeySpace);
            } else if (c >= '0' && c <= '9') {
                Key(static_cast<ButtonCode>(Key0 + (c - '0')));
            } else if (c == '.') {
                Key(KeyPeriod);
            } else if (c >= 'A' && c <= 'Z') {
                Key(LeftShift);
                Key(static_cast<ButtonCode>(KeyA + (c - 'A')));
                Key(LeftShift, ButtonReleased);
            } else {
                Key(static_cast<ButtonCode>(KeyA + (c - 'a')));
            }
        }
    }
    // Presses the toggle key through the input devices, as a player would.
    void PressToggle()
    {
        HoldKeysAlone({Keys::KeyGrave});
        ReleaseAllKeys();
        // The frame carries the key through the input system to the console, and advancing the GUI
        // by no time lets the screen open or close.
        Frame();
        m_gui->Advance(0.0f);
    }
    std::string Line() const { return m_console.GetInputLine().CStr(); }
    void Open()
    {
        PressToggle();
        ASSERT_NE(m_gui->FindScreen(String(Console::ScreenName)), nullptr);
    }

    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    GUIManagerD3D9* m_gui = nullptr;
    Console m_console;
    Recorded m_recorded;
};

// Commands are kept sorted by name and may share one. Completion returns each name that begins
// with the typed text, in that order.
TEST_F(ConsoleTest, CommandsStaySortedAndCompleteInOrder)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < m_console.GetCommandCount(); ++i) {
        names.push_back(m_console.GetCommand(i).name.CStr());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"?", "commands", "help", "logstringstats", "setgamespeed",
                                               "setlatencyrange", "setpacketloss", "startbandwidthcapture",
                                               "stopbandwidthcapture"}));
    // The name is stored in lower case and, being equal to an existing one, goes in behind it: the
    // built-in help stays at 2 and this one lands at 3.
    m_console.RegisterCommand(String("HELP"), String("second"), Console::Handler::FromFunction(&RecordCommand));
    EXPECT_EQ(std::string(m_console.GetCommand(3).name.CStr()), "help");
    EXPECT_EQ(std::string(m_console.GetCommand(3).help.CStr()), "second");

    // Empty text completes to nothing rather than to everything, case does not matter, and text
    // longer than a name does not match it. The "h" case shows that both commands named help are
    // listed.
    const struct {
        const char* line;
        std::vector<std::string> completions;
    } cases[] = {
        {"", {}},
        {"set", {"setgamespeed", "setlatencyrange", "setpacketloss"}},
        {"SETP", {"setpacketloss"}},
        {"setpacketlossx", {}},
        {"h", {"help", "help"}},
    };
    for (const auto& c : cases) {
        m_console.SetInputLine(String(c.line));
        Vector<String> found;
        m_console.CompleteCommand(found);
        std::vector<std::string> got;
        for (const String& name : found) {
            got.push_back(name.CStr());
        }
        EXPECT_EQ(got, c.completions) << c.line;
    }
    // Help is looked up by the first word, so an argument already typed does not hide it.
    m_console.SetInputLine(String("startbandwidthcapture 2"));
    EXPECT_NE(std::string(m_console.GetCurrentCommandHelp().CStr()).find("bandwidth usage over time.  Takes"),
              std::string::npos);
    m_console.SetInputLine(String("nothing"));
    EXPECT_TRUE(m_console.GetCurrentCommandHelp().IsEmpty());
}

// Follows one line through typing, editing and running, then walks the history in both directions
// and past its limit.
TEST_F(ConsoleTest, TypingEditingHistoryAndExecution)
{
    m_console.RegisterCommand(String("echo"), String("Echo."), Console::Handler::FromFunction(&RecordCommand));
    Type("echo");
    EXPECT_EQ(Line(), "") << "keys typed while the screen is closed do not reach the line";
    Open();
    Type("EcHo 0.2  x");
    EXPECT_EQ(Line(), "EcHo 0.2  x");
    // Repeat and release events of a letter add nothing, so the one backspace removes the x.
    Key(KeyA, ButtonRepeat);
    Key(KeyA, ButtonReleased);
    Key(KeyBackspace);
    EXPECT_EQ(Line(), "EcHo 0.2  ");
    Key(KeyEnter);
    EXPECT_EQ(Line(), "");
    // The spaces around the argument are dropped, with no empty argument left, and the command is
    // found whatever its case.
    EXPECT_EQ(m_recorded.calls, std::vector<std::string>{"echo|0.2"});

    // While shift is held, 1, slash and grave give !, ? and ~; after its release grave gives a
    // plain backquote.
    Key(LeftShift);
    Key(static_cast<ButtonCode>(Key0 + 1));
    Key(KeySlash);
    Key(KeyGrave);
    Key(LeftShift, ButtonReleased);
    Key(KeyGrave);
    EXPECT_EQ(Line(), "!?~`");
    // Three commands begin with "set", and Tab takes the first in order.
    m_console.SetInputLine(String("set"));
    Key(KeyTab);
    EXPECT_EQ(Line(), "setgamespeed");
    m_console.SetInputLine(String());
    Key(KeyTab);
    EXPECT_EQ(Line(), "");

    // History: Up walks back to the oldest and stays; Down from the newest empties the line.
    for (const char* line : {"one", "two", "three"}) {
        m_console.SetInputLine(String(line));
        Key(KeyEnter);
    }
    // Lines are kept as typed, trailing spaces and unknown commands included. The fourth Up
    // reaches the oldest line and the fifth stays there.
    const char* const ups[] = {"three", "two", "one", "EcHo 0.2  ", "EcHo 0.2  "};
    for (const char* expected : ups) {
        Key(KeyUp);
        EXPECT_EQ(Line(), expected);
    }
    Key(KeyDown);
    EXPECT_EQ(Line(), "one");
    Key(KeyDown);
    Key(KeyDown);
    EXPECT_EQ(Line(), "three");
    Key(KeyDown);
    EXPECT_EQ(Line(), "");
    Key(KeyDown);
    EXPECT_EQ(Line(), "");

    // Runs line0 to line200. The oldest line left is line1, so the limit is 200 and line0 was the
    // one dropped.
    for (std::uint32_t i = 0; i < 201; ++i) {
        m_console.SetInputLine(String(("line" + std::to_string(i)).c_str()));
        m_console.ExecuteLine();
    }
    EXPECT_EQ(m_console.GetHistorySize(), Console::MaxHistory);
    EXPECT_EQ(std::string(m_console.GetHistoryLine(Console::MaxHistory - 1).CStr()), "line1");

    m_console.SetInputLine(String("  help  "));
    m_console.ExecuteLine();
    m_console.SetInputLine(String("unknown command"));
    m_console.ExecuteLine();
    EXPECT_EQ(std::string(m_console.GetHistoryLine(0).CStr()), "unknown command");
}

// Reads the movie's variables to see what the player would see: the line with its cursor, matching
// commands or help below it, and the output once a command has run.
TEST_F(ConsoleTest, ToggleOpensAndClosesTheScreenWhichShowsTheLineAndHelp)
{
    Open();
    GUIScreen* const screen = m_gui->FindGUIScreen(String(Console::ScreenName));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetMovie(), nullptr);
    const Flash flash = screen->GetFlash();
    Type("setp");
    // The underscore is the cursor, added for display and not part of the input line.
    EXPECT_EQ(std::string(GetString(flash.GetVariable(String("_root.commandText.text"))).CStr()), "setp_");
    EXPECT_FALSE(GetBool(flash.GetVariable(String("_root.outputBackground._visible"))));
    EXPECT_EQ(std::string(GetString(flash.GetVariable(String("_root.descriptionText.text"))).CStr()),
              "setpacketloss\n");
    EXPECT_TRUE(GetBool(flash.GetVariable(String("_root.descriptionBackground._visible"))));
    Key(KeyTab);
    EXPECT_NE(std::string(GetString(flash.GetVariable(String("_root.descriptionText.text"))).CStr())
                  .find("Sets the simulated packet loss"),
              std::string::npos);
    // "zz" is set without a key event, so the Z press that follows makes the screen look again;
    // nothing matches "zzz" and the description is hidden.
    m_console.SetInputLine(String("zz"));
    Key(KeyZ);
    EXPECT_FALSE(GetBool(flash.GetVariable(String("_root.descriptionText._visible"))));

    // A command's output under the line: the line run, then what it printed; the last lines only.
    m_console.SetInputLine(String("help"));
    Key(KeyEnter);
    EXPECT_EQ(std::string(GetString(flash.GetVariable(String("_root.commandText.text"))).CStr()), "_");
    EXPECT_TRUE(GetBool(flash.GetVariable(String("_root.outputText._visible"))));
    EXPECT_TRUE(GetBool(flash.GetVariable(String("_root.outputBackground._visible"))));
    const std::string output = GetString(flash.GetVariable(String("_root.outputText.text"))).CStr();
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the echoed line.
    EXPECT_EQ(output.rfind("> help\n?: Prints all console commands", 0), 0u) << output;
    EXPECT_NE(output.find("\nsetgamespeed: Used to simulate running the game faster"), std::string::npos);
    EXPECT_EQ(output.substr(output.rfind('\n') + 1).rfind("stopbandwidthcapture: ", 0), 0u);
    // Repeats help until the output is longer than the screen shows. Text of n lines has n - 1
    // line breaks, which is why the count is one less than the limit.
    for (int i = 0; i < 3; ++i) {
        m_console.SetInputLine(String("help"));
        Key(KeyEnter);
    }
    const std::string last = GetString(flash.GetVariable(String("_root.outputText.text"))).CStr();
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), static_cast<long>(ConsoleScreen::OutputLinesShown) - 1);
    EXPECT_EQ(last.substr(last.rfind('\n') + 1).rfind("stopbandwidthcapture: ", 0), 0u);
    // Printed between two key events, it shows at the screen's next frame.
    m_console.Print(String("from the game\nsecond line"));
    m_gui->Advance(0.0f);
    const std::string printed = GetString(flash.GetVariable(String("_root.outputText.text"))).CStr();
    // The expected tail is 25 characters: 13 for the first line, one break and 11 for the second.
    EXPECT_EQ(printed.substr(printed.size() - 25), "from the game\nsecond line");

    PressToggle();
    EXPECT_EQ(m_gui->FindScreen(String(Console::ScreenName)), nullptr);
}

// A command checks its arguments before calling the network, so the recorded calls are exactly the
// accepted ones and each refusal leaves a printed line.
TEST_F(ConsoleTest, NetworkCommandsRefuseValuesOutOfRange)
{
    RecordingNetwork network;
    // No network is set yet, so this line must fail with a message instead of a call.
    m_console.SetInputLine(String("setpacketloss 0.5"));
    m_console.ExecuteLine();
    EXPECT_TRUE(network.calls.empty());
    Console::SetNetworkSimulation(&network);
    // Three lines are valid: 0.25, 10 to 200, and 65535 twice, where both ends equal the upper
    // limit. The others are out of range, reversed, not numbers or short of an argument; "nan" is
    // refused although it can be parsed as a float.
    const char* const lines[] = {
        "setpacketloss 0.25", "setpacketloss 1.5",      "setpacketloss -0.1",     "setpacketloss abc",
        "setpacketloss nan",  "setpacketloss",          "setlatencyrange 10 200", "setlatencyrange 300 200",
        "setlatencyrange 0 70000", "setlatencyrange -1 5", "setlatencyrange 5",   "SetLatencyRange 65535 65535",
    };
    for (const char* line : lines) {
        m_console.SetInputLine(String(line));
        m_console.ExecuteLine();
    }
    EXPECT_EQ(network.calls, (std::vector<std::string>{"loss 0.250000", "latency 10 200", "latency 65535 65535"}));
    // Refusals are printed where the user sees them.
    std::vector<std::string> printed;
    for (std::uint32_t i = 0; i < m_console.GetOutputLineCount(); ++i) {
        printed.push_back(m_console.GetOutputLine(i).CStr());
    }
    EXPECT_NE(std::find(printed.begin(), printed.end(), "setpacketloss: no network manager"), printed.end());
    EXPECT_NE(std::find(printed.begin(), printed.end(), "setpacketloss: \"1.5\" is not a number in [0, 1]"),
              printed.end());
    EXPECT_NE(std::find(printed.begin(), printed.end(),
                        "setlatencyrange: \"300 200\" is not a range of two numbers from 0 to 65535"),
              printed.end());
}

// Print splits its text at line breaks, and an empty text still makes one line, so these two calls
// leave three.
TEST_F(ConsoleTest, PrintedLinesAreKeptUpToTheLimit)
{
    m_console.Print(String("a\nb"));
    m_console.Print(String(""));
    ASSERT_EQ(m_console.GetOutputLineCount(), 3u);
    EXPECT_EQ(std::string(m_console.GetOutputLine(1).CStr()), "b");
    EXPECT_EQ(std::string(m_console.GetOutputLine(2).CStr()), "");
    // Printing as many lines as fit pushes out the three earlier ones, which leaves "0" as the
    // oldest.
    for (std::uint32_t i = 0; i < Console::MaxOutputLines; ++i) {
        m_console.Print(String(std::to_string(i).c_str()));
    }
    ASSERT_EQ(m_console.GetOutputLineCount(), Console::MaxOutputLines);
    EXPECT_EQ(std::string(m_console.GetOutputLine(0).CStr()), "0");
}

} // namespace
} // namespace Kestrum
