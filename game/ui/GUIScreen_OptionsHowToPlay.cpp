#include "game/ui/GUIScreen_OptionsHowToPlay.h"

#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreenLookups.h"

namespace Kestrum {

void ShowOptionsHowToPlay(std::int32_t)
{
    ReportMissingScreen(OptionsHowToPlayScreenType);
}

void OnOptionsHowToPlayMouseBack(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsHowToPlay.MouseBack");
}
void OnOptionsHowToPlayMouseClose(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsHowToPlay.MouseClose");
}
void OnOptionsHowToPlayMouseSelect(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsHowToPlay.MouseSelect");
}
void OnOptionsHowToPlayBack(InputDevice*) { ReportPendingEvent("GUI.OptionsHowToPlay.Back"); }
void OnOptionsHowToPlaySelect(InputDevice*) { ReportPendingEvent("GUI.OptionsHowToPlay.Select"); }

} // namespace Kestrum
