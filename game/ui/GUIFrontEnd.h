#pragma once

#include <cstdint>

namespace Kestrum {

// The front end between the splash screen and the first level: the title screen ("TitleScreen"), which waits for a
// button, and the main menu ("MainMenu"). Device ids are local player slots 0 to 3; 4 means no or any device.

// Puts the game back into its menu state and shows the title screen.
void ShowTitleScreen();
// Joins the device as a local player and leaves the title screen; false when the join was refused.
bool AdvanceTitleScreen(std::int32_t device);
// Repeats a requested title advance that a refused join left pending; nothing otherwise.
void RetryTitleScreenAdvance(std::int32_t device);
// Puts the game back into its menu state and shows (or rebuilds) the main menu.
void ShowMainMenu();
// Unpauses, closes the open screens and shows the main menu.
void ReturnToMainMenu();
// Answer 0 of the quit-to-main-menu question returns to the main menu.
void OnReturnToMainMenuAnswer(std::int32_t answer);
// The leaderboard menu for a device signed in online (filter 0 friends, 1 overall); false, showing nothing,
// otherwise.
bool ShowLeaderboardsForDevice(std::int32_t device, std::int32_t leaderboardId, std::int32_t filter);
void ShowAchievementsForDevice(std::int32_t device);
void ShowAccountLimitationMessage();

} // namespace Kestrum
