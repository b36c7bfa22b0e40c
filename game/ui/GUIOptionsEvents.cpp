// The options menu's and the settings screen's GUI events. A Flash-call event's first argument is the component's event
// object; values read from it are checked, so a missing or mistyped one changes nothing.
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Settings.h"
#include "render/device/RenderDevice.h"

namespace Kestrum {

namespace {

// Takes one named member from the event object in the first argument. The chain stops at the first
// failure, so a member is never sought in an event that was not read, and out counts only after
// true.
bool ReadOptionsEventMember(const std::uint32_t count, const FlashValue* const args, const char* const name,
                            FlashValue& out)
{
    FlashValue event;
    return ReadFlashArgument(count, args, 0, event) && ReadFlashMember(event, name, out);
}

// Looked up anew for each event and never stored, because the screen may have been closed since
// the last one. Null covers both a missing GUI manager and a missing screen.
GUIScreen_Settings* FindSettingsScreenOfEvent()
{
    GUIManager* const gui = GUIManager::GetInstance();
    return gui ? FindSettingsScreen(*gui) : nullptr;
}

// The slider's value as the movie holds it after its change.
void ReadSettingsSliderLevel(const char* const sliderPath, void (GUIScreen_Settings::*const set)(float))
{
    GUIScreen_Settings* const screen = FindSettingsScreenOfEvent();
    if (!screen)
        return;
    float level = 0.0f;
    // The level is taken from the movie's variable and not from the event's arguments, which is
    // why the slider handlers ignore theirs. If the variable is no number, the setter is not
    // called and the 0 above never reaches the screen.
    if (ReadFlashNumber(screen->GetFlash().GetVariable(String(sliderPath)), level))
        (screen->*set)(level);
}

// The shared body of the decrease and increase handlers, which differ only in the method they
// pass. The category text goes to the screen unchecked beyond being a string, so telling known
// from unknown categories is left to that method.
void StepSettingsAudioLevel(const std::uint32_t count, const FlashValue* const args,
                            void (GUIScreen_Settings::*const step)(const String&))
{
    GUIScreen_Settings* const screen = FindSettingsScreenOfEvent();
    FlashValue member;
    String category;
    if (screen && ReadOptionsEventMember(count, args, "category", member) && ReadFlashString(member, category))
        (screen->*step)(category);
}

} // namespace

// Chooses the screen to open by the name of the clicked clip. These names have to match the
// buttons on which ShowOptionsMenu listens; a name outside the four opens nothing.
void OnOptionsMenuSelect(const std::uint32_t count, const FlashValue* const args)
{
    String name;
    if (!ReadFlashEventTargetName(count, args, name))
        return;
    const GUIManager* const gui = GUIManager::GetInstance();
    const GUIScreen* const menu = gui ? gui->FindGUIScreen(String("OptionsMenu")) : nullptr;
    // The screen opened next is given to the device that last used the menu. Without a menu it is
    // 4, the value that stands for any device in the options flows.
    const std::int32_t device = menu ? menu->GetLastInputDevice() : 4;
    if (name == "controls")
        ShowOptionsControls(device);
    else if (name == "settings")
        ShowOptionsSettings(device);
    else if (name == "credits")
        ShowCredits(device);
    else if (name == "howToPlay")
        ShowOptionsHowToPlay(device);
}

void OnOptionsMenuBack(std::uint32_t, const FlashValue*)
{
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String("OptionsMenu"));
}

void OnOptionsSettingsSelect(InputDevice*)
{
    // ConfirmOptionsSettings saves the window settings even when it finds no settings screen, so
    // this test keeps a press without that screen from writing them.
    if (FindSettingsScreenOfEvent())
        ConfirmOptionsSettings();
}

void OnOptionsSettingsMouseSelect(std::uint32_t, const FlashValue*)
{
    ConfirmOptionsSettings();
}

// Leaving may only raise a question: with unsaved changes the screen stays until the answer
// arrives in OnQuitSettingsConfirmed.
void OnOptionsSettingsMouseBack(std::uint32_t, const FlashValue*)
{
    LeaveOptionsSettings();
}

void OnOptionsSettingsSetSoundLevel(std::uint32_t, const FlashValue*)
{
    ReadSettingsSliderLevel("_root.sounds_slider.value", &GUIScreen_Settings::SetSoundLevel);
}

void OnOptionsSettingsSetMusicLevel(std::uint32_t, const FlashValue*)
{
    ReadSettingsSliderLevel("_root.music_slider.value", &GUIScreen_Settings::SetMusicLevel);
}

void OnOptionsSettingsDecreaseAudioLevel(const std::uint32_t count, const FlashValue* const args)
{
    StepSettingsAudioLevel(count, args, &GUIScreen_Settings::DecreaseAudioLevel);
}

void OnOptionsSettingsIncreaseAudioLevel(const std::uint32_t count, const FlashValue* const args)
{
    StepSettingsAudioLevel(count, args, &GUIScreen_Settings::IncreaseAudioLevel);
}

void OnOptionsSettingsChangeResolution(const std::uint32_t count, const FlashValue* const args)
{
    FlashValue member;
    std::int32_t index = -1;
    // Only the type is checked here; ChangeOptionsResolution checks the range against the device's
    // list. Its result is not needed, since a refused index leaves screen and device as they were.
    if (ReadOptionsEventMember(count, args, "index", member) && ReadFlashInt(member, index))
        ChangeOptionsResolution(index);
}

void OnOptionsSettingsToggleFullscreen(std::uint32_t, const FlashValue*)
{
    RenderDevice* const device = GetOptionsRenderDevice();
    // The screen is looked up only as a condition: the toggle acts on the device at once and does
    // not wait for the settings to be confirmed.
    if (device && FindSettingsScreenOfEvent())
        device->ToggleFullscreen();
}

void OnOptionsSettingsToggleVSync(std::uint32_t, const FlashValue*)
{
    RenderDevice* const device = GetOptionsRenderDevice();
    if (device && FindSettingsScreenOfEvent())
        device->ToggleVSync();
}

} // namespace Kestrum
