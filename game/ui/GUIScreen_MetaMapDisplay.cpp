#include "game/ui/GUIScreen_MetaMap.h"

namespace Kestrum {

void GUIScreen_MetaMap::DrawWorldMap()
{
    m_pendingPathDraw = true;
    m_initialised = true;
}
void GUIScreen_MetaMap::DrawPathToSelection() {}
void GUIScreen_MetaMap::ShowPaths(bool) {}
void GUIScreen_MetaMap::ShowAdventureIcons(bool) {}
void GUIScreen_MetaMap::UpdateDifficultyAndLegend() {}
void GUIScreen_MetaMap::ShowMissionView(bool) {}
void GUIScreen_MetaMap::UpdateMissionNodes() {}
void GUIScreen_MetaMap::ShowTutorialPopup(const char*, const char*, const char*) {}
void GUIScreen_MetaMap::HideTutorialPopup() {}
void GUIScreen_MetaMap::EnableNavigation(bool) {}
bool GUIScreen_MetaMap::HasProgressBeyondFirstMission() const
{
    return false;
}

} // namespace Kestrum
