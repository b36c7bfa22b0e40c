#include "game/ui/GUIScreen_Controls.h"

#include "engine/gui/GUIManager.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreenLookups.h"

namespace Kestrum {

void ShowOptionsControls(const std::int32_t device)
{
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen_Controls* const screen = gui ? PushControlsScreen(*gui) : nullptr;
    if (!screen) {
        ReportMissingScreen(ControlsScreenType);
        return;
    }
    if (device >= 0 && device < 4)
        screen->SetControllingDevice(device);
}

} // namespace Kestrum
