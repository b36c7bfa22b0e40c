#pragma once

#include "engine/gui/GUIScreen.h"

namespace Kestrum {

class Console;

// The "CommandLine" screen: shows the console's line in the movie's "commandText" and, below it, the help
// of the command being typed or the names that complete the line in "descriptionText", with
// "descriptionText" and "descriptionBackground" visible only when that text is not empty.
class ConsoleScreen final : public GUIScreen {
public:
    explicit ConsoleScreen(Console* console) : m_console(console) {}

    void Initialize() override;
    void Shutdown() override;
    // Shows the console's present state.
    void Refresh();
    // The text shown under the line.
    static String BuildDescription(const Console& console);

    // The factory the engine registers under "CommandLine": a screen over the engine's console.
    static GUIScreenBase* Create();

private:
    void OnConsoleChanged(Console& console);

    Console* m_console;
};

} // namespace Kestrum
