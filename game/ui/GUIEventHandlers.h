#pragma once

#include "engine/gui/Flash.h"

#include <cstdint>

namespace Kestrum {

class GUIScreen;
class InputDevice;

// The handlers of the GUI events (GUIEvents.cpp binds each to its event), except the dialogs' and the save
// prompts' (GUIDialogs.h, GUISavePrompts.h). A Flash-call handler gets the script call's arguments (null when
// the count is 0); a device handler gets the input device that released the binding (may be null). Handlers
// whose screen has not come yet (GUIEventHandlersPending.cpp) log once that the event has no screen.

// Flash-call events.
void OnSplashScreenIsDone(std::uint32_t count, const FlashValue* args);
void OnMetaMapMouseBack(std::uint32_t count, const FlashValue* args);
void OnMetaMapMouseViewLeaderboard(std::uint32_t count, const FlashValue* args);
void OnMetaMapChangeDifficultyNormal(std::uint32_t count, const FlashValue* args);
void OnMetaMapChangeDifficultyHard(std::uint32_t count, const FlashValue* args);
void OnMetaMapChangeDifficultyInsane(std::uint32_t count, const FlashValue* args);
void OnMetaMapMouseOver(std::uint32_t count, const FlashValue* args);
void OnMetaMapMouseSelect(std::uint32_t count, const FlashValue* args);
void OnMetaMapAnalogStickNavigation(std::uint32_t count, const FlashValue* args);
void OnMetaMapPathNavigationComplete(std::uint32_t count, const FlashValue* args);
void OnMainMenuSelect(std::uint32_t count, const FlashValue* args);
void OnOptionsMenuSelect(std::uint32_t count, const FlashValue* args);
void OnOptionsMenuBack(std::uint32_t count, const FlashValue* args);
void OnOptionsSettingsMouseBack(std::uint32_t count, const FlashValue* args);
void OnOptionsSettingsMouseSelect(std::uint32_t count, const FlashValue* args);
void OnOptionsSettingsSetSoundLevel(std::uint32_t count, const FlashValue* args);
void OnOptionsSettingsSetMusicLevel(std::uint32_t count, const FlashValue* args);
void OnOptionsSettingsDecreaseAudioLevel(std::uint32_t count, const FlashValue* args);
void OnOptionsSettingsIncreaseAudioLevel(std::uint32_t count, const FlashValue* args);
void OnOptionsSettingsChangeResolution(std::uint32_t count, const FlashValue* args);
void OnOptionsSettingsToggleFullscreen(std::uint32_t count, const FlashValue* args);
void OnOptionsSettingsToggleVSync(std::uint32_t count, const FlashValue* args);
void OnOptionsHowToPlayMouseBack(std::uint32_t count, const FlashValue* args);
void OnOptionsHowToPlayMouseClose(std::uint32_t count, const FlashValue* args);
void OnOptionsHowToPlayMouseSelect(std::uint32_t count, const FlashValue* args);
void OnLevelSelectSelect(std::uint32_t count, const FlashValue* args);
void OnTallyItemUnlock(std::uint32_t count, const FlashValue* args);
void OnTallyShowLeaderboardMouse(std::uint32_t count, const FlashValue* args);
void OnPauseSelect(std::uint32_t count, const FlashValue* args);
void OnInventoryPlayerSelectedNewItem(std::uint32_t count, const FlashValue* args);
void OnInventoryScroll(std::uint32_t count, const FlashValue* args);
void OnInventoryEndScroll(std::uint32_t count, const FlashValue* args);
void OnInventoryTabSwitch(std::uint32_t count, const FlashValue* args);
void OnInventoryNavigation(std::uint32_t count, const FlashValue* args);
void OnInventorySelectEquipped(std::uint32_t count, const FlashValue* args);
void OnInventoryPurchaseSucceeded(std::uint32_t count, const FlashValue* args);
void OnInventoryPurchaseFailed(std::uint32_t count, const FlashValue* args);
void OnInventoryEquip(std::uint32_t count, const FlashValue* args);
void OnInventoryClose(std::uint32_t count, const FlashValue* args);
void OnInventoryCloseNotEnoughNutsScreen(std::uint32_t count, const FlashValue* args);
void OnInventoryAttemptPurchase(std::uint32_t count, const FlashValue* args);
void OnInventoryMouseSelect(std::uint32_t count, const FlashValue* args);
void OnCreditsMouseClose(std::uint32_t count, const FlashValue* args);
void OnLobbyFocusIn(std::uint32_t count, const FlashValue* args);
void OnLobbySelect(std::uint32_t count, const FlashValue* args);
void OnLobbyMouseBack(std::uint32_t count, const FlashValue* args);
void OnLobbySwitchToPublic(std::uint32_t count, const FlashValue* args);
void OnLobbySwitchToPrivate(std::uint32_t count, const FlashValue* args);
void OnLobbySwitchToQuickmatch(std::uint32_t count, const FlashValue* args);
void OnLobbyShowInviteUI(std::uint32_t count, const FlashValue* args);
void OnLobbyFriendsListScroll(std::uint32_t count, const FlashValue* args);
void OnTutorialPlayerJoinFocusIn(std::uint32_t count, const FlashValue* args);
void OnTutorialPlayerJoinSelect(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsMouseBack(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsNextLeaderboardMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsPrevLeaderboardMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsNextLeaderboardAdventureMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsPrevLeaderboardAdventureMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsNextPageMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsPrevPageMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsNextFilterMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsPrevFilterMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsNormalAdventures(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsHardAdventures(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsInsaneAdventures(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsNextSelectionMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsPrevSelectionMouse(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsMouseSelect(std::uint32_t count, const FlashValue* args);
void OnLeaderboardsHighlight(std::uint32_t count, const FlashValue* args);
void OnMoreToComeAnimDone(std::uint32_t count, const FlashValue* args);
void OnHUDTutorialPopupIsReadyForInput(std::uint32_t count, const FlashValue* args);

// Device events.
void OnSplashScreenAbort(InputDevice* device);
void OnTitleScreenAdvance(InputDevice* device);
void OnMainMenuBack(InputDevice* device);
void OnOptionsSettingsSelect(InputDevice* device);
void OnOptionsHowToPlayBack(InputDevice* device);
void OnOptionsHowToPlaySelect(InputDevice* device);
void OnLevelSelectBack(InputDevice* device);
void OnTallyAdvance(InputDevice* device);
void OnTallyShowLeaderboard(InputDevice* device);
void OnMetaMapBack(InputDevice* device);
void OnMetaMapChangeDifficulty(InputDevice* device);
void OnMetaMapViewLeaderboard(InputDevice* device);
void OnMetaMapSelect(InputDevice* device);
void OnLobbyBack(InputDevice* device);
void OnLobbyFindPartyGamesUI(InputDevice* device);
void OnLobbyJoinGame(InputDevice* device);
void OnLobbyInviteOrKick(InputDevice* device);
void OnLobbyShowReceivedInvites(InputDevice* device);
void OnTutorialPlayerJoinBack(InputDevice* device);
void OnLeaderboardsBack(InputDevice* device);
void OnLeaderboardsNextLeaderboard(InputDevice* device);
void OnLeaderboardsPrevLeaderboard(InputDevice* device);
void OnLeaderboardsNextLeaderboardAdventure(InputDevice* device);
void OnLeaderboardsPrevLeaderboardAdventure(InputDevice* device);
void OnLeaderboardsNextPage(InputDevice* device);
void OnLeaderboardsPrevPage(InputDevice* device);
void OnLeaderboardsNextFilter(InputDevice* device);
void OnLeaderboardsPrevFilter(InputDevice* device);
void OnLeaderboardsNextSelection(InputDevice* device);
void OnLeaderboardsPrevSelection(InputDevice* device);
void OnLeaderboardsSelect(InputDevice* device);
void OnInventorySelect(InputDevice* device);
void OnCreditsClose(InputDevice* device);
void OnWaitInProgressBack(InputDevice* device);
void OnPauseUnPause(InputDevice* device);
void OnMoreToComeAnimSkipped(InputDevice* device);

// The leaderboard screen's movie, whose screen the mouse versions of the leaderboard events take their user from.
constexpr const char* LeaderboardScreenName = "LeaderboardMain";
constexpr const char* TallyScreenName = "TallyScreen";
// The show flow "ShowLeaderboardMenu": the leaderboard menu for device 0 on the first board, overall.
void ShowSampleLeaderboardMenu();

// The log line of an event whose screen has not come yet, written once per event name.
void ReportPendingEvent(const char* eventName);
// The log line of a flow whose screen has not come yet, written once per screen name.
void ReportMissingScreen(const char* screenName);
// The id of the GUI event of that name; the invalid id when it or the event manager is missing.
std::int32_t FindGUIEvent(const char* name);
// The screen raises the GUI event of that name when the binding is released on it; nothing without the event.
void RegisterGUIEventCallback(GUIScreen& screen, const char* binding, const char* eventName);

} // namespace Kestrum
