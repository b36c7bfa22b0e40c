/*
 * Runs a text console driven by button events. A press travels from OnButtonEvent() to EditLine(),
 * Enter passes the line to ExecuteLine(), and that calls the handler of the matching command,
 * whose output comes back through Print(); listeners are notified once the press has been handled.
 * Commands sit in one list sorted by name, which execution, help and completion all walk.
 * Initialize() subscribes to button events and Shutdown() undoes that. The network commands act on
 * a simulation pointer shared by all consoles, which has to be set beforehand.
 */
#include "engine/console/Console.h"

#include "core/events/GameEventManager.h"
#include "engine/console/NetworkSimulation.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputManager.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Not owned: nothing here deletes it. Whoever sets it has to set null before the object goes away.
NetworkSimulation* s_networkSimulation = nullptr;

struct EngineCommand {
    const char* name;
    const char* help;
};

// All entries get the same handler, which tells commands apart by name, so a name it compares
// against must be changed in both places.
const EngineCommand EngineCommands[] = {
    {"logstringstats",
     "Logs statistics about the lengths of all strings used in the engine to the log file. (Arguments: None)"},
    {"setgamespeed",
     "Used to simulate running the game faster or slower. The specified speed must be > 0.0. Examples: 1.0 "
     "(normal speed), 0.1 (one tenth normal speed), 5.0 (five times normal speed). (Arguments: Float)"},
    {"setpacketloss",
     "Sets the simulated packet loss for outgoing packets to the specified value. 0.0 means no packet loss and "
     "0.35 means 35% packet loss. Must be within the range [0.0, 1.0]. (Arguments: Float)"},
    {"setlatencyrange",
     "Sets the simulated latency in ms for outgoing packets to the specified range. The latency for each "
     "individual packet will be randomly chosen within this range. Arg1 is the minimum and Arg2 is the "
     "maximum. Arg1 must be <= Arg2. (Arguments: UShort UShort)"},
    {"startbandwidthcapture",
     "Start capturing periodic bandwidth data that can be written out to a csv file and used to see bandwidth "
     "usage over time.  Takes the sample frequency as an argument (Arguments: Float)"},
    {"stopbandwidthcapture",
     "Stop capturing periodic bandwidth data and optionally writes the result to a csv file.  Takes the sample "
     "whether or not to write the file as an argument (Arguments: true/false)"},
};

// The whole text as a number in the C locale; false for anything else.
bool ParseDouble(const String& text, double& value)
{
    const char* const begin = text.CStr();
    const char* const end = begin + text.GetSize();
    const auto result = std::from_chars(begin, end, value);
    // Both tests are needed: from_chars stops at the first character it cannot use, so "0.5x"
    // succeeds with 0.5 but leaves the pointer at the x. Empty text fails through the error code.
    // "nan" and "inf" do parse, so callers have to check the range.
    return result.ec == std::errc() && result.ptr == end;
}

// Whole decimal numbers only: "-5" passes, while "1.5", "+5" and values too large for 64 bits
// fail.
bool ParseInteger(const String& text, std::int64_t& value)
{
    const char* const begin = text.CStr();
    const char* const end = begin + text.GetSize();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// The first word of a line: the text before its first space.
String FirstWord(const String& line)
{
    const char* const text = line.CStr();
    std::uint32_t length = 0;
    // A line that starts with a space gives an empty word.
    while (length < line.GetSize() && text[length] != ' ') {
        ++length;
    }
    return String(std::string(text, length).c_str());
}

} // namespace

Console::~Console()
{
    // Removes the button callback, which would otherwise still point at the destroyed console.
    Shutdown();
}

void Console::Initialize()
{
    // The flag prevents a second subscription. Without an event manager it stays false, so a later
    // call can still subscribe.
    if (GameEventManager* const events = GameEventManager::GetInstance(); events && !m_subscribed) {
        m_subscribed = events->AddCallback(InputDevice::GetButtonEventId(), this, &Console::OnButtonEvent);
    }
    const Handler help = Handler::FromMember(this, &Console::OnHelp);
    RegisterCommand(String("help"), String(HelpText), help);
    RegisterCommand(String("?"), String(HelpText), help);
    RegisterCommand(String("commands"), String(HelpText), help);
}

void Console::Shutdown()
{
    if (GameEventManager* const events = GameEventManager::GetInstance(); events && m_subscribed) {
        // Takes the same event, object and method as AddCallback() in Initialize(); keep the two
        // in step.
        events->RemoveCallback(InputDevice::GetButtonEventId(), this, &Console::OnButtonEvent);
    }
    m_subscribed = false;
}

void Console::RegisterCommand(const String& name, const String& help, const Handler& handler)
{
    std::uint32_t at = 0;
    // Passing equal names as well puts a duplicate after the earlier one. ExecuteLine() runs the
    // first match, so the first registration wins.
    while (at < m_commands.GetSize() && m_commands[at].name.CompareASCIICaseInsensitive(name) <= 0) {
        ++at;
    }
    // Insertion moves the records behind it, so no reference into m_commands may be held across a
    // registration.
    m_commands.Insert(m_commands.begin() + at, Command{name.ToLowerASCII(), help, handler});
}

void Console::RegisterEngineCommands()
{
    for (const EngineCommand& command : EngineCommands) {
        RegisterCommand(String(command.name), String(command.help),
                        Handler::FromMember(this, &Console::OnEngineCommand));
    }
}

String Console::GetCurrentCommandHelp() const
{
    if (m_inputLine.IsEmpty()) {
        return String();
    }
    // Only the first word counts, so the help stays available while arguments are typed:
    // "setpacketloss 0.5" still finds setpacketloss. The name must be complete, as a prefix finds
    // nothing.
    const String word = FirstWord(m_inputLine);
    for (const Command& command : m_commands) {
        if (command.name.CompareASCIICaseInsensitive(word) == 0) {
            return command.help;
        }
    }
    return String();
}

// Appends to names without clearing it, in the sorted order of the commands. The whole line is the
// prefix, so typing arguments after a name ends the matches.
void Console::CompleteCommand(Vector<String>& names) const
{
    if (m_inputLine.IsEmpty()) {
        return;
    }
    const std::uint32_t length = m_inputLine.GetSize();
    for (const Command& command : m_commands) {
        // Keeps the copy below from reading past the end of a shorter name.
        if (command.name.GetSize() < length) {
            continue;
        }
        const String start(std::string(command.name.CStr(), length).c_str());
        if (start.CompareASCIICaseInsensitive(m_inputLine) == 0) {
            names.PushBack(command.name);
        }
    }
}

void Console::ExecuteLine()
{
    if (m_inputLine.IsEmpty()) {
        return;
    }
    // -1 means no history entry is selected, so the next Up starts at the newest line.
    m_historyPosition = -1;
    // Newest first. Lines are recorded before they are looked up, so unknown commands can be
    // recalled too.
    m_history.Insert(m_history.begin(), m_inputLine);
    // One line is added per call, so removing one is enough to keep the limit.
    if (m_history.GetSize() > MaxHistory) {
        m_history.PopBack();
    }
    String echo("> ");
    echo.Append(m_inputLine);
    Print(echo);
    Vector<String> pieces;
    std::string piece;
    const char* const text = m_inputLine.CStr();
    // Running one step past the last character treats the end of the line as a space, which
    // flushes the final word. "setlatencyrange  20 50" gives three pieces, because the empty one
    // between the two spaces is dropped.
    for (std::uint32_t i = 0; i <= m_inputLine.GetSize(); ++i) {
        if (i == m_inputLine.GetSize() || text[i] == ' ') {
            if (!piece.empty()) {
                pieces.PushBack(String(piece.c_str()));
            }
            piece.clear();
        } else {
            piece += text[i];
        }
    }
    // A line of spaces is echoed and recorded but runs nothing.
    if (pieces.IsEmpty()) {
        return;
    }
    for (const Command& command : m_commands) {
        if (command.name.CompareASCIICaseInsensitive(pieces[0]) == 0) {
            // Drops the command name, so arguments[0] is the first real argument for a handler.
            pieces.Erase(pieces.begin());
            // A copy: the handler may register commands, which moves the records.
            const Command called = command;
            called.handler(called, pieces);
            // Leaving here is required as well as sufficient: the handler may have changed
            // m_commands, and the loop could not safely go on.
            return;
        }
    }
}

bool Console::IsScreenOpen() const
{
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui && gui->FindScreen(String(ScreenName)) != nullptr;
}

void Console::ToggleScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui) {
        return;
    }
    if (IsScreenOpen()) {
        gui->QueueScreenRequestByName(String(ScreenName));
    } else {
        gui->PushScreen(String(ScreenName), String());
    }
}

void Console::OnButtonEvent(InputDevice* /*device*/, ButtonCode code, ButtonEventType type)
{
    // Handled before the other tests so that a release is seen even while the screen is closed;
    // otherwise shift would seem held when it reopens.
    if (code == LeftShift || code == RightShift) {
        m_shiftHeld = type != ButtonReleased;
        return;
    }
    if (type != ButtonPressed) {
        return;
    }
    const InputManager* const input = InputManager::GetInstance();
    // Tested before editing, so the key that toggles the screen is not also typed into the line.
    if (input && input->WasBindingPressed(String(ToggleAction))) {
        ToggleScreen();
    } else {
        if (!IsScreenOpen()) {
            return;
        }
        EditLine(code);
    }
    // Reached after a toggle or after any key press with the screen open, including keys that
    // EditLine() ignores.
    NotifyChange();
}

void Console::NotifyChange()
{
    if (m_outputCallback.IsBound()) {
        m_outputCallback(*this);
    }
    if (m_changeCallback.IsBound()) {
        m_changeCallback(*this);
    }
}

void Console::Print(const String& text)
{
    const char* const characters = text.CStr();
    std::uint32_t start = 0;
    // The end of the text counts as a line break: "a\nb" gives two lines, "a\n" gives "a" and an
    // empty line, and empty text gives one empty line.
    for (std::uint32_t i = 0; i <= text.GetSize(); ++i) {
        if (i < text.GetSize() && characters[i] != '\n') {
            continue;
        }
        const std::string line(characters + start, i - start);
        // The text is passed as an argument, not as the format, so percent signs in it print as
        // they are.
        std::fprintf(stderr, "Console: %s\n", line.c_str());
        m_output.PushBack(String(line.c_str()));
        start = i + 1;
    }
    // A loop, because one call can add many lines; the oldest go first.
    while (m_output.GetSize() > MaxOutputLines) {
        m_output.Erase(m_output.begin());
    }
    // Rises once per call, not per line. It shows that output changed even when the line count
    // stays at its limit. No callback is made from here; that is left to NotifyChange().
    ++m_outputSerial;
}

void Console::EditLine(ButtonCode code)
{
    // Indexed by the digit itself, so the string starts with the character for 0: Shift+3 gives
    // '#'.
    static const char* const shiftedDigits = ")!@#$%^&*(";
    // This string and the next are indexed by the distance from KeyGrave. Each holds 11 characters
    // in the order of the button codes up to KeySlash, so a code added to that range needs a
    // character in both.
    static const char* const plainPunctuation = "`-=[]\\;',./";
    static const char* const shiftedPunctuation = "~_+{}|:\"<>?";
    if (code >= KeyA && code <= KeyZ) {
        const char letter = static_cast<char>('A' + (code - KeyA));
        // 32 is the ASCII distance from upper to lower case: 'A' is 65 and 'a' is 97.
        const char typed = m_shiftHeld ? letter : static_cast<char>(letter + 32);
        m_inputLine.Append(&typed, 1);
    } else if (code >= Key0 && code <= Key0 + 9) {
        const std::int32_t digit = code - Key0;
        const char typed = m_shiftHeld ? shiftedDigits[digit] : static_cast<char>('0' + digit);
        m_inputLine.Append(&typed, 1);
    } else if (code == KeySpace) {
        m_inputLine.Append(" ");
    } else if (code >= KeyGrave && code <= KeySlash) {
        const std::int32_t index = code - KeyGrave;
        const char typed = m_shiftHeld ? shiftedPunctuation[index] : plainPunctuation[index];
        m_inputLine.Append(&typed, 1);
    } else if (code == KeyTab) {
        Vector<String> names;
        CompleteCommand(names);
        if (!names.IsEmpty()) {
            // Takes the first match in sorted order and replaces the whole line; with the engine
            // commands registered, "set" becomes "setgamespeed".
            m_inputLine = names[0];
        }
    } else if (code == KeyBackspace) {
        // On an empty line the size minus one would wrap around to a huge length.
        if (!m_inputLine.IsEmpty()) {
            m_inputLine = String(std::string(m_inputLine.CStr(), m_inputLine.GetSize() - 1).c_str());
        }
    } else if (code == KeyEnter) {
        ExecuteLine();
        // Cleared only afterwards, since ExecuteLine() reads the line from this member.
        m_inputLine = String();
    } else if (code == KeyUp) {
        if (!m_history.IsEmpty()) {
            // Moves toward older lines and stops at the oldest: with three entries the position
            // goes -1, 0, 1, 2 and stays at 2. The recalled line replaces unfinished text, which
            // is not kept.
            m_historyPosition = std::min(m_historyPosition + 1, static_cast<std::int32_t>(m_history.GetSize()) - 1);
            m_inputLine = m_history[static_cast<std::uint32_t>(m_historyPosition)];
        }
    } else if (code == KeyDown) {
        if (!m_history.IsEmpty()) {
            // Moves toward newer lines. Stepping from 0 reaches -1, which empties the line;
            // pressing Down at -1 empties it as well.
            m_historyPosition = std::max(m_historyPosition - 1, -1);
            if (m_historyPosition == -1) {
                m_inputLine = String();
            } else {
                m_inputLine = m_history[static_cast<std::uint32_t>(m_historyPosition)];
            }
        }
    }
}

void Console::OnHelp(const Command& /*command*/, const Vector<String>& /*arguments*/)
{
    // Prints in sorted order, one entry per command, including the help names themselves.
    for (const Command& command : m_commands) {
        String line(command.name);
        line.Append(": ");
        line.Append(command.help);
        Print(line);
    }
}

void Console::OnEngineCommand(const Command& command, const Vector<String>& arguments)
{
    if (command.name.CompareASCIICaseInsensitive("setpacketloss") == 0) {
        if (arguments.IsEmpty()) {
            return;
        }
        double loss = 0.0;
        // Written as a negated range so that NaN, which ParseDouble() accepts, is refused: it
        // fails both comparisons.
        if (!ParseDouble(arguments[0], loss) || !(loss >= 0.0 && loss <= 1.0)) {
            const std::string message =
                "setpacketloss: \"" + std::string(arguments[0].CStr()) + "\" is not a number in [0, 1]";
            Print(String(message.c_str()));
            return;
        }
        // Tested after the argument, so a bad number is reported even when no simulation is set.
        if (!s_networkSimulation) {
            Print(String("setpacketloss: no network manager"));
            return;
        }
        s_networkSimulation->SetSimulatedPacketLoss(static_cast<float>(loss));
    } else if (command.name.CompareASCIICaseInsensitive("setlatencyrange") == 0) {
        if (arguments.GetSize() < 2) {
            return;
        }
        std::int64_t minimum = 0;
        std::int64_t maximum = 0;
        // The limits are checked on the 64-bit values because the casts below would wrap: 70000
        // would become 4464. Equal ends are allowed, so "50 50" is a valid range.
        if (!ParseInteger(arguments[0], minimum) || !ParseInteger(arguments[1], maximum) || minimum < 0 ||
            maximum < 0 || minimum > 65535 || maximum > 65535 || minimum > maximum) {
            const std::string message = "setlatencyrange: \"" + std::string(arguments[0].CStr()) + " " +
                                        arguments[1].CStr() + "\" is not a range of two numbers from 0 to 65535";
            Print(String(message.c_str()));
            return;
        }
        if (!s_networkSimulation) {
            Print(String("setlatencyrange: no network manager"));
            return;
        }
        s_networkSimulation->SetSimulatedLatencyRange(static_cast<std::uint16_t>(minimum),
                                                      static_cast<std::uint16_t>(maximum));
    }
}

void Console::SetNetworkSimulation(NetworkSimulation* simulation)
{
    // Replaces the target for every console at once; with null, the network commands print a
    // message instead of acting.
    s_networkSimulation = simulation;
}

NetworkSimulation* Console::GetNetworkSimulation()
{
    return s_networkSimulation;
}

} // namespace Kestrum
