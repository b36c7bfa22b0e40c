// The title screen's and the main menu's events.
#include "game/ui/GUIEventHandlers.h"

namespace Kestrum {

void OnMainMenuSelect(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.MainMenu.Select"); }
void OnTitleScreenAdvance(InputDevice*) { ReportPendingEvent("GUI.TitleScreen.Advance"); }
void OnMainMenuBack(InputDevice*) { ReportPendingEvent("GUI.MainMenu.Back"); }

} // namespace Kestrum
