// The options menu's and the settings screen's GUI events.
#include "game/ui/GUIEventHandlers.h"

namespace Kestrum {

void OnOptionsMenuSelect(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.OptionsMenu.Select"); }
void OnOptionsMenuBack(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.OptionsMenu.Back"); }
void OnOptionsSettingsMouseBack(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsSettings.MouseBack");
}
void OnOptionsSettingsMouseSelect(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsSettings.MouseSelect");
}
void OnOptionsSettingsSetSoundLevel(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsSettings.SetSoundLevel");
}
void OnOptionsSettingsSetMusicLevel(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsSettings.SetMusicLevel");
}
void OnOptionsSettingsDecreaseAudioLevel(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsSettings.DecreaseAudioLevel");
}
void OnOptionsSettingsIncreaseAudioLevel(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsSettings.IncreaseAudioLevel");
}
void OnOptionsSettingsChangeResolution(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsSettings.ChangeResolution");
}
void OnOptionsSettingsToggleFullscreen(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsSettings.ToggleFullscreen");
}
void OnOptionsSettingsToggleVSync(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.OptionsSettings.ToggleVSync");
}
void OnOptionsSettingsSelect(InputDevice*) { ReportPendingEvent("GUI.OptionsSettings.Select"); }

} // namespace Kestrum
