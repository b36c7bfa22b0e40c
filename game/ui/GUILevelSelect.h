#pragma once

#include <cstdint>

namespace Kestrum {

class GUIScreen;
class MissionKey;
class Object;

// The level select ("LevelSelect"): 16 adventure buttons ("adventure_01" to "adventure_16"); only a device whose
// session record carries the world map's driver mark can click one.
constexpr std::int32_t LevelSelectButtonCount = 16;
constexpr const char* LevelSelectScreenName = "LevelSelect";
// The van's level-select terminal.
constexpr const char* LevelSelectTerminalName = "LevelSelectUI01";

// Pushes and fills the screen for the device (a local user 0 to 3); true when it opened. Nothing while a level
// select is open already.
bool ShowLevelSelect(std::int32_t device);
void FillLevelSelect(GUIScreen& screen, std::int32_t device);
// Closes the level select and the lobby, then asks for the mission.
void ChooseAdventure(const MissionKey& key);
// The first object named as the van's terminal; null when the level has none.
Object* FindLevelSelectTerminal();
// In the van only: switches the interaction of the terminal's player-interaction component.
void SetLevelSelectInteraction(bool enabled);
// The developer flow: the level select for local user 0.
void ShowLevelSelectForFirstUser();

// Whether the local user's session record carries the driver mark. Tests give their own; null goes back to the
// session's records.
using LevelSelectDriverMarkQuery = bool (*)(std::int32_t device);
void SetLevelSelectDriverMarkQueryForTests(LevelSelectDriverMarkQuery query);

} // namespace Kestrum
