// The title screen's and the main menu's events.
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputDevice.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIFrontEnd.h"

namespace Kestrum {

void OnMainMenuSelect(const std::uint32_t count, const FlashValue* const args)
{
    String name;
    if (!ReadFlashEventTargetName(count, args, name))
        return;
    const GUIManager* const gui = GUIManager::GetInstance();
    const GUIScreen* const menu = gui ? gui->FindGUIScreen(String("MainMenu")) : nullptr;
    std::int32_t device = menu ? menu->GetLastInputDevice() : 4;
    // A click reaches the menu without a device: the player who joined at the title pressed it.
    if (device < 0 || device >= 4)
        device = GetFrontEndDevice();
    SelectMainMenuEntry(name, device);
}

void OnTitleScreenAdvance(InputDevice* const device)
{
    OnTitleScreenAdvanceForDevice(device ? static_cast<std::int32_t>(device->GetDeviceId()) : 4);
}

void OnMainMenuBack(InputDevice*)
{
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String("MainMenu"));
    ShowTitleScreen();
}

} // namespace Kestrum
