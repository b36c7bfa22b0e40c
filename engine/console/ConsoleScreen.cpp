/*
 * Shows the console's state in a Flash movie. Refresh pulls the line, the help or completions and
 * the recent output from the console and writes them into the movie's fields. It runs at start-up,
 * from the console's change callback when the line changes, and from Advance when the output
 * serial has moved on.
 */
#include "engine/console/ConsoleScreen.h"

#include "core/memory/MemoryManager.h"
#include "engine/EnginePC.h"
#include "engine/console/Console.h"

namespace Kestrum {

void ConsoleScreen::Initialize()
{
    GUIScreen::Initialize();
    if (m_console) {
        m_console->SetChangeCallback(Console::ChangeCallback::FromMember(this, &ConsoleScreen::OnConsoleChanged));
    }
    Refresh();
}

void ConsoleScreen::Shutdown()
{
    // The console holds a callback bound to this screen, so it is replaced by an empty one here;
    // otherwise a later key press would call into a screen already shut down.
    if (m_console) {
        m_console->SetChangeCallback(Console::ChangeCallback());
    }
    GUIScreen::Shutdown();
}

String ConsoleScreen::BuildDescription(const Console& console)
{
    // Help wins over completion: names are listed only while the first word names no command with
    // a help text.
    String description = console.GetCurrentCommandHelp();
    if (!description.IsEmpty()) {
        return description;
    }
    Vector<String> names;
    console.CompleteCommand(names);
    for (const String& name : names) {
        description.Append(name);
        description.Append("\n");
    }
    return description;
}

String ConsoleScreen::BuildOutput(const Console& console)
{
    String output;
    const std::uint32_t count = console.GetOutputLineCount();
    // Starts 16 lines from the end: 20 lines give indices 4 to 19, 5 lines give 0 to 4. The
    // comparison keeps the unsigned subtraction from wrapping.
    for (std::uint32_t index = count > OutputLinesShown ? count - OutputLinesShown : 0; index < count; ++index) {
        if (!output.IsEmpty()) {
            output.Append("\n");
        }
        output.Append(console.GetOutputLine(index));
    }
    return output;
}

void ConsoleScreen::ApplyLayout()
{
    GUIScreen::ApplyLayout();
    if (m_movie) {
        m_movie->SetViewScaleMode(Movie::ScaleMode::ShowAll);
        m_movie->SetViewAlignment(Movie::Alignment::TopLeft);
    }
}

void ConsoleScreen::Advance(const float seconds)
{
    // Several prints between two frames cost one refresh, done before the movie advances.
    if (m_console && m_console->GetOutputSerial() != m_shownOutputSerial) {
        Refresh();
    }
    GUIScreen::Advance(seconds);
}

void ConsoleScreen::Refresh()
{
    if (!m_console || !m_movie) {
        return;
    }
    const Flash flash(m_movie.get());
    // A copy, so that the cursor never becomes part of the console's own line.
    String line(m_console->GetInputLine());
    line.Append(Cursor);
    flash.GetVariable(String("_root.commandText")).SetText(line.CStr());
    ShowText(flash, "_root.descriptionText", "_root.descriptionBackground", BuildDescription(*m_console));
    ShowText(flash, "_root.outputText", "_root.outputBackground", BuildOutput(*m_console));
    m_shownOutputSerial = m_console->GetOutputSerial();
}

void ConsoleScreen::ShowText(const Flash& flash, const char* textPath, const char* backgroundPath, const String& text)
{
    const FlashValue field = flash.GetVariable(String(textPath));
    field.SetText(text.CStr());
    const FlashValue visible = MakeBool(!text.IsEmpty());
    field.SetMember("_visible", visible);
    flash.GetVariable(String(backgroundPath)).SetMember("_visible", visible);
}

void ConsoleScreen::OnConsoleChanged(Console& /*console*/)
{
    Refresh();
}

GUIScreenBase* ConsoleScreen::Create()
{
    EnginePC* const engine = EnginePC::GetInstance();
    return new (MemoryBudgets::UI) ConsoleScreen(engine ? engine->GetConsole() : nullptr);
}

} // namespace Kestrum
