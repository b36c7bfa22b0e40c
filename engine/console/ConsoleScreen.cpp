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
    if (m_console) {
        m_console->SetChangeCallback(Console::ChangeCallback());
    }
    GUIScreen::Shutdown();
}

String ConsoleScreen::BuildDescription(const Console& console)
{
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

void ConsoleScreen::Refresh()
{
    if (!m_console || !m_movie) {
        return;
    }
    const String description = BuildDescription(*m_console);
    const Flash flash(m_movie.get());
    flash.GetVariable(String("_root.commandText")).SetText(m_console->GetInputLine().CStr());
    const FlashValue descriptionText = flash.GetVariable(String("_root.descriptionText"));
    descriptionText.SetText(description.CStr());
    const FlashValue visible = MakeBool(!description.IsEmpty());
    descriptionText.SetMember("_visible", visible);
    flash.GetVariable(String("_root.descriptionBackground")).SetMember("_visible", visible);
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
