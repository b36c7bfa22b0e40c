#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIScreen_MetaMap.h"

namespace Kestrum {

void OnMetaMapMouseBack(std::uint32_t, const FlashValue*) {}
void OnMetaMapMouseViewLeaderboard(std::uint32_t, const FlashValue*) {}
void OnMetaMapChangeDifficultyNormal(std::uint32_t, const FlashValue*) {}
void OnMetaMapChangeDifficultyHard(std::uint32_t, const FlashValue*) {}
void OnMetaMapChangeDifficultyInsane(std::uint32_t, const FlashValue*) {}
void OnMetaMapMouseOver(std::uint32_t, const FlashValue*) {}
void OnMetaMapMouseSelect(std::uint32_t, const FlashValue*) {}
void OnMetaMapAnalogStickNavigation(std::uint32_t, const FlashValue*) {}
void OnMetaMapPathNavigationComplete(std::uint32_t, const FlashValue*) {}
void OnMetaMapBack(InputDevice*) {}
void OnMetaMapChangeDifficulty(InputDevice*) {}
void OnMetaMapViewLeaderboard(InputDevice*) {}
void OnMetaMapSelect(InputDevice*) {}

} // namespace Kestrum
