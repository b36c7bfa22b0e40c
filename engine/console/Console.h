#pragma once

#include "core/containers/Delegate.h"
#include "core/containers/Vector.h"
#include "core/text/String.h"
#include "engine/input/ButtonNames.h"
#include "engine/input/InputDevice.h"

#include <cstdint>

namespace Kestrum {

class NetworkSimulation;

// The developer console: a one-line prompt shown as the GUI screen "CommandLine". It reads every key
// through "Input.ButtonEvent", opens and closes on "UI.CommandLine.Toggle", edits its line while its screen
// is open, keeps the last 200 lines, completes command names and runs the command a line names with the
// line's other words. What the commands print (and each line run) is kept for the screen and written to
// the log. Main thread only.
class Console {
public:
    struct Command;
    using Handler = Delegate<void(const Command&, const Vector<String>&)>;
    using ChangeCallback = Delegate<void(Console&)>;

    struct Command {
        String name; // lower case
        String help;
        Handler handler;
    };

    static constexpr std::uint32_t MaxHistory = 200;
    static constexpr std::uint32_t MaxOutputLines = 200;
    static constexpr const char* ScreenName = "CommandLine";
    static constexpr const char* ToggleAction = "UI.CommandLine.Toggle";
    static constexpr const char* HelpText =
        "Prints all console commands and their descriptions to the log. (Arguments: None)";

    Console() = default;
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Subscribes to key events and registers "help", "?" and "commands".
    void Initialize();
    void Shutdown();
    // Sorted by name ignoring ASCII case; an equal name goes after the ones already there.
    void RegisterCommand(const String& name, const String& help, const Handler& handler);
    void RegisterEngineCommands();

    const String& GetInputLine() const { return m_inputLine; }
    // The help of the command the line's first word names; "" when none.
    String GetCurrentCommandHelp() const;
    // Appends, in command order, every name that starts with the whole line (ignoring ASCII case).
    void CompleteCommand(Vector<String>& names) const;
    void ExecuteLine();
    // The console's screen follows the line through the change callback; the application's output callback
    // is called before it, whenever the line changes.
    void SetChangeCallback(const ChangeCallback& callback) { m_changeCallback = callback; }
    void SetOutputCallback(const ChangeCallback& callback) { m_outputCallback = callback; }
    // Writes the text to the log and keeps its lines (the last MaxOutputLines) for the screen.
    void Print(const String& text);
    std::uint32_t GetOutputLineCount() const { return m_output.GetSize(); }
    // Oldest first.
    const String& GetOutputLine(std::uint32_t index) const { return m_output[index]; }
    // Changes whenever something is printed.
    std::uint32_t GetOutputSerial() const { return m_outputSerial; }

    void OnButtonEvent(InputDevice* device, ButtonCode code, ButtonEventType type);

    std::uint32_t GetCommandCount() const { return m_commands.GetSize(); }
    const Command& GetCommand(std::uint32_t index) const { return m_commands[index]; }
    std::uint32_t GetHistorySize() const { return m_history.GetSize(); }
    const String& GetHistoryLine(std::uint32_t index) const { return m_history[index]; }
    void SetInputLine(const String& line) { m_inputLine = line; }

    // Where "setpacketloss" and "setlatencyrange" go; none installed, they report and change nothing.
    static void SetNetworkSimulation(NetworkSimulation* simulation);
    static NetworkSimulation* GetNetworkSimulation();

private:
    void EditLine(ButtonCode code);
    bool IsScreenOpen() const;
    void ToggleScreen();
    void NotifyChange();
    void OnHelp(const Command& command, const Vector<String>& arguments);
    void OnEngineCommand(const Command& command, const Vector<String>& arguments);

    Vector<Command> m_commands;
    String m_inputLine;
    bool m_shiftHeld = false;
    ChangeCallback m_changeCallback;
    ChangeCallback m_outputCallback;
    Vector<String> m_history; // newest first
    std::int32_t m_historyPosition = -1;
    bool m_subscribed = false;
    Vector<String> m_output; // oldest first
    std::uint32_t m_outputSerial = 0;
};

} // namespace Kestrum
