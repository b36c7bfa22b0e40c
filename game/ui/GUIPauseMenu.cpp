#include "game/ui/GUIPauseMenu.h"

#include "game/ui/GUIEventHandlers.h"

namespace Kestrum {

namespace {

std::int32_t g_pauseInputBlock = 0;

} // namespace

bool IsPauseInputBlocked()
{
    return g_pauseInputBlock > 0;
}

void BlockPauseInput()
{
    g_pauseInputBlock = 2;
}

void TickPauseInputBlock()
{
    if (g_pauseInputBlock > 0)
        --g_pauseInputBlock;
}

GUIScreen* ShowPauseMenu(std::int32_t)
{
    ReportMissingScreen("Pause");
    return nullptr;
}

void ShowQuitToLobbyPrompt() {}

void OnQuitToLobbyAnswer(std::int32_t) {}

void ShowQuitToMainMenuPrompt(bool) {}

void CloseMoviesExcept(const char*) {}

void OnPauseSelect(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.Pause.Select"); }
void OnPauseUnPause(InputDevice*) { ReportPendingEvent("GUI.Pause.UnPause"); }

} // namespace Kestrum
