#include "game/ui/GUILevelSelect.h"

#include "game/progress/MissionKey.h"
#include "game/ui/GUIEventHandlers.h"

namespace Kestrum {

bool ShowLevelSelect(std::int32_t)
{
    return false;
}

void FillLevelSelect(GUIScreen&, std::int32_t) {}

void ChooseAdventure(const MissionKey&) {}

void SetLevelSelectInteraction(bool) {}

void ShowLevelSelectForFirstUser()
{
    ShowLevelSelect(0);
}

void OnLevelSelectSelect(std::uint32_t, const FlashValue*) {}
void OnLevelSelectBack(InputDevice*) {}

} // namespace Kestrum
