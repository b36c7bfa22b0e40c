#include "game/ui/GUIScreen_TutorialCoOpPlayerJoin.h"

#include "game/ui/GUIEventHandlers.h"

namespace Kestrum {

void RefreshTutorialCoOpPlayerJoin() {}

void OnTutorialPlayerJoinFocusIn(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.TutorialPlayerJoin.FocusIn");
}
void OnTutorialPlayerJoinSelect(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.TutorialPlayerJoin.Select");
}
void OnTutorialPlayerJoinBack(InputDevice*) { ReportPendingEvent("GUI.TutorialPlayerJoin.Back"); }

} // namespace Kestrum
