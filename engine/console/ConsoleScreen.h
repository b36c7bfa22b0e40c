#pragma once

#include "engine/gui/GUIScreen.h"

namespace Kestrum {

class Console;

// The "CommandLine" screen: shows the console's line with the cursor after it in the movie's
// "commandText" and, below it, the help of the command being typed or the names that complete the line in
// "descriptionText", with "descriptionText" and "descriptionBackground" visible only when that text is not
// empty. The last lines the commands printed are in "outputText", with "outputText" and
// "outputBackground" visible once there are any.
class ConsoleScreen final : public GUIScreen {
public:
    static constexpr const char* Cursor = "_";
    static constexpr std::uint32_t OutputLinesShown = 16;

    explicit ConsoleScreen(Console* console) : m_console(console) {}

    void Initialize() override;
    void Shutdown() override;
    // Shows what was printed since the last frame.
    void Advance(float seconds) override;
    // The whole stage at the top left of the viewport, so that the start of the line is never cut off,
    // whatever the back buffer's shape.
    void ApplyLayout() override;
    // Shows the console's present state.
    void Refresh();
    // The text shown under the line.
    static String BuildDescription(const Console& console);
    // The last OutputLinesShown lines printed, oldest first, one a line.
    static String BuildOutput(const Console& console);

    // The factory the engine registers under "CommandLine": a screen over the engine's console.
    static GUIScreenBase* Create();

private:
    void OnConsoleChanged(Console& console);
    // The text in the field, the field and its background visible only when it is not empty.
    static void ShowText(const Flash& flash, const char* textPath, const char* backgroundPath, const String& text);

    Console* m_console;
    std::uint32_t m_shownOutputSerial = 0;
};

} // namespace Kestrum
