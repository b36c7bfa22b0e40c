#pragma once

#include <cstdint>

namespace Kestrum {

class GUIScreen;

// The pause menu ("Pause") of the player who paused, and the clearing of the screen stack when a game is left.
// Device ids are local player slots 0 to 3; 4 means any device.

// Pushes the pause menu for the device; null when it cannot be shown.
GUIScreen* ShowPauseMenu(std::int32_t device);

// After each handled action the menu ignores its select and unpause events for two frames.
bool IsPauseInputBlocked();
void BlockPauseInput();
// Once per frame, from the application's update.
void TickPauseInputBlock();

void ShowQuitToLobbyPrompt();
// Answer 0 leaves the game for the lobby.
void OnQuitToLobbyAnswer(std::int32_t answer);
// Asks whether to quit to the main menu (with the online text when others are connected).
void ShowQuitToMainMenuPrompt(bool online);

// Removes every screen but the kept ones (HUD, debug, the timed screen, the loading screens) and the named one (null:
// none).
void CloseMoviesExcept(const char* screenName);

} // namespace Kestrum
