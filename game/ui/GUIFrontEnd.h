#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// The front end between the splash screen and the first level: the title screen ("TitleScreen"), which waits for a
// button, and the main menu ("MainMenu"). Device ids are local player slots 0 to 3; 4 means no or any device.

// Puts the game back into its menu state and shows the title screen.
void ShowTitleScreen();
// The title screen's advance pressed by the device: requested, then tried.
void OnTitleScreenAdvanceForDevice(std::int32_t device);
// Joins the device as a local player and leaves the title screen; false when the join was refused.
bool AdvanceTitleScreen(std::int32_t device);
// Repeats a requested title advance that a refused join left pending; nothing otherwise.
void RetryTitleScreenAdvance(std::int32_t device);
bool IsTitleScreenAdvanceRequested();
// The device that last left the title screen; 4 before one has.
std::int32_t GetFrontEndDevice();
// The joined device's next screen: the tutorial for a first-time player (when the game launches into it), else
// the main menu or the lobby.
void ContinueAfterJoin(std::int32_t device, bool toMainMenu);
// Puts the game back into its menu state and shows (or rebuilds) the main menu.
void ShowMainMenu();
// Unpauses, closes the open screens and shows the main menu.
void ReturnToMainMenu();
// Answer 0 of the quit-to-main-menu question returns to the main menu.
void OnReturnToMainMenuAnswer(std::int32_t answer);
// What a main-menu button does for the device, by the button's name.
void SelectMainMenuEntry(const String& name, std::int32_t device);
// The leaderboard menu for a device signed in online (filter 0 friends, 1 overall); false, showing nothing,
// otherwise.
bool ShowLeaderboardsForDevice(std::int32_t device, std::int32_t leaderboardId, std::int32_t filter);
void ShowAchievementsForDevice(std::int32_t device);
void ShowAccountLimitationMessage();

// Play and quick match create their session without holding the frame: the creation runs online, then offline,
// then as a server, each polled once a frame while it is still creating, and abandoned after the time-out with
// "could_not_connect_message". The application calls UpdatePlaySessionRequest every frame.
constexpr double PlaySessionTimeoutMs = 2500.0;
constexpr double ServerSessionTimeoutMs = 10000.0;
void UpdatePlaySessionRequest();
bool IsPlaySessionRequestPending();
// Forgets a running request (the front end's reset).
void CancelPlaySessionRequest();

// A sign-in change of the device's profile: the pending title advance goes on for a signing-in user, the lobby takes
// the user in, and a user signing out is asked whether to play on without saving ("data_will_not_be_saved_message").
void OnProfileSignInChanged(std::int32_t device, bool signedIn);
// Answer 1 forgets the user and returns to the title screen; another answer plays on without saving. The user is
// found again by the platform id; a user no longer there is left alone.
void OnDataWillNotBeSavedAnswer(std::int32_t answer, std::uint64_t platformUserId);
// The network's connection failures: back to the title screen with "could_not_connect_message".
void OnCouldNotConnect();

} // namespace Kestrum
