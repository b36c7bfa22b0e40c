#include "game/ui/GUIScreen_Credits.h"

#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreenLookups.h"

namespace Kestrum {

void ShowCredits(std::int32_t)
{
    ReportMissingScreen(CreditsScreenType);
}

void OnCreditsMouseClose(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.Credits.MouseClose"); }
void OnCreditsClose(InputDevice*) { ReportPendingEvent("GUI.Credits.Close"); }

} // namespace Kestrum
