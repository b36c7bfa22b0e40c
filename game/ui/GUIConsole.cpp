/*
 * Mirrors the developer console's state into its Flash screen. The overload without arguments
 * finds the engine's console and passes it to the other, which rewrites the input line, the
 * description and their visibility from scratch on each call, so no state is kept between calls.
 */
#include "game/ui/GUIConsole.h"

#include "core/containers/Vector.h"
#include "engine/EnginePC.h"
#include "engine/console/Console.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"

namespace Kestrum {

void UpdateConsoleCommandLine(const Console& console)
{
    const GUIManager* const gui = GUIManager::GetInstance();
    const GUIScreen* const screen = gui ? gui->FindGUIScreen(String(Console::ScreenName)) : nullptr;
    if (!screen)
        return;
    String description = console.GetCurrentCommandHelp();
    // Completions are a fallback, gathered only when there is no help text. With neither, the
    // description stays empty and both of its clips are hidden below.
    if (description.IsEmpty()) {
        Vector<String> names;
        console.CompleteCommand(names);
        for (const String& name : names) {
            description.Append(name);
            description.Append("\n");
        }
    }
    const Flash flash = screen->GetFlash();
    flash.GetVariable(String("_root.commandText")).SetText(console.GetInputLine().CStr());
    const FlashValue text = flash.GetVariable(String("_root.descriptionText"));
    text.SetText(description.CStr());
    const FlashValue visible = MakeBool(!description.IsEmpty());
    text.SetMember("_visible", visible);
    flash.GetVariable(String("_root.descriptionBackground")).SetMember("_visible", visible);
}

void UpdateConsoleCommandLine()
{
    const EnginePC* const engine = EnginePC::GetInstance();
    // A missing engine and a missing console both end as null here, so either way nothing is
    // drawn.
    if (const Console* const console = engine ? engine->GetConsole() : nullptr)
        UpdateConsoleCommandLine(*console);
}

} // namespace Kestrum
