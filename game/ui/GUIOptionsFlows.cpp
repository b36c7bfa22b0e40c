/*
 * Opens the options menu and the settings screen, wires their movies to GUI events, and carries
 * out what those events ask for. Opening a screen attaches listeners; the event handlers then call
 * the confirm, leave and resolution functions here, and these may raise a confirmation whose
 * answer returns through one of the callbacks at the end. No screen pointer is kept between these
 * steps: each function finds the settings screen again and copes with its absence. A resolution
 * change leaves a restart mark on the screen, which the confirm step reads later.
 */
#include "game/ui/GUIOptionsFlows.h"

#include "core/containers/Vector.h"
#include "core/events/GameEventManager.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/services/GameServices.h"
#include "game/services/OptionsService.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Settings.h"
#include "render/device/RenderDevice.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr const char* OptionsMenuScreenName = "OptionsMenu";
constexpr const char* OptionsMenuSizedClip = "options_menu_sized";
// One past the last single device, 0 to 3, so it also serves as the upper limit in
// GetSettingsConfirmationDevice.
constexpr std::uint32_t OptionsAnyDevice = 4;
constexpr float OptionsWindowSaveFailedSeconds = 4.0f;

// An event name that is not registered gives the invalid id; skipping it leaves that one control
// without a listener while the rest of the screen works.
void ListenForOptionsEvent(Flash flash, const char* const path, const char* const type, const std::int32_t eventId)
{
    if (eventId != GameEventManager::InvalidEventId)
        flash.AddEventListener(String(path), String(type), eventId);
}

// Runs the whole setup again after a layout. ShowOptionsMenu finds the menu that is already open,
// so this does not push a second one.
void FillOptionsMenuAfterLayout(GUIScreen&)
{
    ShowOptionsMenu();
}

GUIScreen_Settings* FindOpenSettingsScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    return gui ? FindSettingsScreen(*gui) : nullptr;
}

void RemoveOptionsSettingsScreen()
{
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String(SettingsScreenType));
}

std::uint32_t GetSettingsConfirmationDevice(const GUIScreen& screen)
{
    const std::int32_t device = screen.GetControllingDevice();
    // Device 2 stays 2, while -1 or 4 becomes 4, so a screen that no single device controls gets a
    // question any device can answer. The sign is tested before the cast to unsigned.
    return device >= 0 && device < static_cast<std::int32_t>(OptionsAnyDevice) ? static_cast<std::uint32_t>(device)
                                                                               : OptionsAnyDevice;
}

} // namespace

RenderDevice* GetOptionsRenderDevice()
{
    return RenderDevice::GetCurrent();
}

void ShowOptionsMenu()
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui)
        return;
    GUIScreen* const menu = FindOrPushGUIScreen(*gui, String(OptionsMenuScreenName));
    if (!menu) {
        ReportMissingScreen(OptionsMenuScreenName);
        return;
    }
    // Set before the movie is tested, so that a menu without a movie yet can still be filled in
    // when its layout callback comes.
    menu->SetLayoutCallback(GUIScreen::LayoutCallback::FromFunction(&FillOptionsMenuAfterLayout));
    menu->SetLeftRightAsUpDown(true);
    Movie::MovieView* const movie = menu->GetMovie();
    if (!movie)
        return;
    // Advancing by zero seconds lets the movie build its current frame without moving time on, so
    // that the clip can be found below.
    movie->Advance(0.0f);
    const Flash flash = menu->GetFlash();
    const FlashValue clip = GetFlashMember(flash.GetRoot(), String(OptionsMenuSizedClip));
    const std::int32_t select = FindGUIEvent("GUI.OptionsMenu.Select");
    if (clip.IsObject())
        clip.GotoAndStop(std::string_view("cannotSelectDevice"));
    // A second zero advance lets the frame chosen by GotoAndStop take effect before listeners are
    // attached to the buttons in it.
    movie->Advance(0.0f);
    // Builds paths such as options_menu_sized.credits. All four share one event, and
    // OnOptionsMenuSelect tells them apart by the target's name, so a new button needs an entry in
    // both places.
    for (const char* const button : {"howToPlay", "controls", "settings", "credits"}) {
        String path(OptionsMenuSizedClip);
        path.Append(".");
        path.Append(button);
        ListenForOptionsEvent(flash, path.CStr(), "click", select);
    }
    ListenForOptionsEvent(flash, "options_menu_sized.$helpbar_back", "click", FindGUIEvent("GUI.OptionsMenu.Back"));
}

void ShowOptionsSettings(const std::int32_t device)
{
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen_Settings* const screen = gui ? PushSettingsScreen(*gui) : nullptr;
    if (!screen) {
        ReportMissingScreen(SettingsScreenType);
        return;
    }
    // This binds the select input to its own event, while a mouse click on the select clip below
    // has another; both end in ConfirmOptionsSettings.
    RegisterGUIEventCallback(*screen, "UI.Select", "GUI.OptionsSettings.Select");
    const Flash flash = screen->GetFlash();
    ListenForOptionsEvent(flash, "select", "click", FindGUIEvent("GUI.OptionsSettings.MouseSelect"));
    ListenForOptionsEvent(flash, "$helpbar_back", "click", FindGUIEvent("GUI.OptionsSettings.MouseBack"));
    ListenForOptionsEvent(flash, "_root.sounds_slider", "change",
                          FindGUIEvent("GUI.OptionsSettings.SetSoundLevel"));
    ListenForOptionsEvent(flash, "_root.music_slider", "change", FindGUIEvent("GUI.OptionsSettings.SetMusicLevel"));
    ListenForOptionsEvent(flash, "_root.goScreen", "IncreaseAudioLevel",
                          FindGUIEvent("GUI.OptionsSettings.IncreaseAudioLevel"));
    ListenForOptionsEvent(flash, "_root.goScreen", "DecreaseAudioLevel",
                          FindGUIEvent("GUI.OptionsSettings.DecreaseAudioLevel"));
    ListenForOptionsEvent(flash, "_root.dm", "change", FindGUIEvent("GUI.OptionsSettings.ChangeResolution"));
    ListenForOptionsEvent(flash, "_root.enablefullscreen", "click",
                          FindGUIEvent("GUI.OptionsSettings.ToggleFullscreen"));
    ListenForOptionsEvent(flash, "_root.enablevsync", "click", FindGUIEvent("GUI.OptionsSettings.ToggleVSync"));
    screen->SetDevice(device);

    const RenderDevice* const renderDevice = GetOptionsRenderDevice();
    // Without a render device the screen still opens with its other controls wired, but its
    // resolution list stays empty and the movie is not told that filling is done.
    if (!renderDevice)
        return;
    // A copy: the list may change while the movie takes it.
    const Vector<String, MemoryBudgets::Rendering> names = renderDevice->GetResolutionNames();
    // The names go in the device's own order because the movie's index comes back to
    // ChangeOptionsResolution as an index into that same list. Sorting or skipping entries here
    // would select the wrong mode.
    for (const String& name : names) {
        const FlashValue text = MakeString(name);
        screen->InvokeValues("AddAvailableResolution", nullptr, &text, 1);
    }
    // Signed, so that a mode the list lacks arrives as -1.
    const FlashValue current = MakeNumber(static_cast<std::int32_t>(renderDevice->GetCurrentDisplayModeIndex()));
    // Sent after the last name, so that the current index refers to an entry the movie already
    // has.
    screen->InvokeValues("OnDropdownFilled", nullptr, &current, 1);
}

void ShowOptionsSettingsOfFirstUser()
{
    ShowOptionsSettings(0);
}

// Changed settings are applied only after the overwrite question is answered; an unchanged screen
// is applied at once. Window settings and the restart question are handled apart from that, so
// they follow even when nothing else was changed.
void ConfirmOptionsSettings()
{
    GUIScreen_Settings* const screen = FindOpenSettingsScreen();
    if (screen && screen->HasChanged())
        ShowConfirmation(HString("help_settings_overwrite_settings"), &OnOverwriteSettingsConfirmed,
                         GetSettingsConfirmationDevice(*screen), false);
    else if (screen)
        screen->ApplySettings();
    // The window settings are written whatever the answer will be.
    RenderDevice* const device = GetOptionsRenderDevice();
    // A missing device is no failure: the dialog appears only when a save was tried and refused.
    if (device && !device->SaveWindowSettings()) {
        std::fprintf(stderr, "Options: the window settings could not be saved\n");
        ShowTimedDialogBox(HString("help_settings_window_save_failed"), OptionsWindowSaveFailedSeconds);
    }
    // This depends on the mark from ChangeOptionsResolution and not on HasChanged, so a new
    // resolution alone is enough to raise the question.
    if (screen && screen->IsRestartNeeded())
        ShowConfirmation(HString("help_settings_restart_now"), &OnRestartConfirmed, OptionsAnyDevice, false);
}

void LeaveOptionsSettings()
{
    GUIScreen_Settings* const screen = FindOpenSettingsScreen();
    if (screen && screen->HasChanged()) {
        static const HString question("help_settings_quit_without_saving");
        // Nothing is removed yet. The return leaves the screen open, so any answer but a
        // confirmation brings the user back to the unsaved changes.
        ShowConfirmation(question, &OnQuitSettingsConfirmed, GetSettingsConfirmationDevice(*screen), false);
        return;
    }
    RemoveOptionsSettingsScreen();
}

bool ChangeOptionsResolution(const std::int32_t index)
{
    GUIScreen_Settings* const screen = FindOpenSettingsScreen();
    RenderDevice* const device = GetOptionsRenderDevice();
    // Screen and device are tested first because the size check uses the device. With 12 names, 0
    // to 11 pass and 12 is refused.
    if (!screen || !device || index < 0 || static_cast<std::uint32_t>(index) >= device->GetResolutionNames().GetSize())
        return false;
    // The restart mark comes only after the device has taken the mode, so a refused one raises no
    // restart question later.
    if (!device->SetDisplayMode(index))
        return false;
    screen->SetRestartNeeded();
    std::fprintf(stderr, "Options: resolution %d (%s) chosen\n", index,
                 device->GetResolutionNames()[static_cast<std::uint32_t>(index)].CStr());
    return true;
}

// The screen is looked up again because it may have closed while the question was open. Any other
// answer leaves the changes unapplied and the screen as it is.
void OnOverwriteSettingsConfirmed(const std::int32_t answer)
{
    if (answer != ConfirmationConfirmed)
        return;
    if (GUIScreen_Settings* const screen = FindOpenSettingsScreen())
        screen->ApplySettings();
}

void OnQuitSettingsConfirmed(const std::int32_t answer)
{
    if (answer == ConfirmationConfirmed)
        RemoveOptionsSettingsScreen();
}

void OnRestartConfirmed(const std::int32_t answer)
{
    if (answer != ConfirmationConfirmed)
        return;
    // Without the options service a confirmed restart is dropped silently.
    if (OptionsService* const options = GameServices::Options())
        options->RequestRestart();
}

} // namespace Kestrum
