#include "game/ui/GUIEvents.h"

#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "engine/EnginePC.h"
#include "engine/console/Console.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/input/InputDevice.h"
#include "game/ui/GUIConsole.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIMovies.h"
#include "game/ui/GUISavePrompts.h"
#include "game/ui/GUIScreen_Controls.h"
#include "game/ui/GUIScreen_Credits.h"
#include "game/ui/GUIScreen_Inventory.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "game/ui/GUIScreen_Matchmaking.h"
#include "game/ui/GUIScreen_MetaMap.h"
#include "game/ui/GUIScreen_OptionsHowToPlay.h"
#include "game/ui/GUIScreen_Settings.h"
#include "game/ui/GUIScreen_TutorialCoOpPlayerJoin.h"
#include "game/ui/ShowFlows.h"

namespace Kestrum {

namespace {

template <class Screen>
GUIScreenBase* CreateMenuScreen()
{
    return new (MemoryBudgets::UI) Screen();
}

const GUIFlashCallEvent FlashCallEventTable[FlashCallEventCount] = {
    {"GUI.SplashScreen.SplashScreenIsDone", &OnSplashScreenIsDone},
    {"GUI.MetaMap.MouseBack", &OnMetaMapMouseBack},
    {"GUI.MetaMap.MouseViewLeaderboard", &OnMetaMapMouseViewLeaderboard},
    {"GUI.MetaMap.ChangeDifficultyNormal", &OnMetaMapChangeDifficultyNormal},
    {"GUI.MetaMap.ChangeDifficultyHard", &OnMetaMapChangeDifficultyHard},
    {"GUI.MetaMap.ChangeDifficultyInsane", &OnMetaMapChangeDifficultyInsane},
    {"GUI.MetaMap.MouseOver", &OnMetaMapMouseOver},
    {"GUI.MetaMap.MouseSelect", &OnMetaMapMouseSelect},
    {"GUI.MetaMap.AnalogStickNavigation", &OnMetaMapAnalogStickNavigation},
    {"GUI.MetaMap.PathNavigationComplete", &OnMetaMapPathNavigationComplete},
    {"GUI.MainMenu.Select", &OnMainMenuSelect},
    {"GUI.OptionsMenu.Select", &OnOptionsMenuSelect},
    {"GUI.OptionsMenu.Back", &OnOptionsMenuBack},
    {"GUI.OptionsSettings.MouseBack", &OnOptionsSettingsMouseBack},
    {"GUI.OptionsSettings.MouseSelect", &OnOptionsSettingsMouseSelect},
    {"GUI.OptionsSettings.SetSoundLevel", &OnOptionsSettingsSetSoundLevel},
    {"GUI.OptionsSettings.SetMusicLevel", &OnOptionsSettingsSetMusicLevel},
    {"GUI.OptionsSettings.DecreaseAudioLevel", &OnOptionsSettingsDecreaseAudioLevel},
    {"GUI.OptionsSettings.IncreaseAudioLevel", &OnOptionsSettingsIncreaseAudioLevel},
    {"GUI.OptionsSettings.ChangeResolution", &OnOptionsSettingsChangeResolution},
    {"GUI.OptionsSettings.ToggleFullscreen", &OnOptionsSettingsToggleFullscreen},
    {"GUI.OptionsSettings.ToggleVSync", &OnOptionsSettingsToggleVSync},
    {"GUI.OptionsHowToPlay.MouseBack", &OnOptionsHowToPlayMouseBack},
    {"GUI.OptionsHowToPlay.MouseClose", &OnOptionsHowToPlayMouseClose},
    {"GUI.OptionsHowToPlay.MouseSelect", &OnOptionsHowToPlayMouseSelect},
    {"GUI.LevelSelect.Select", &OnLevelSelectSelect},
    {"GUI.Tally.ItemUnlock", &OnTallyItemUnlock},
    {"GUI.TallyShowLeaderboardMouse", &OnTallyShowLeaderboardMouse},
    {"GUI.DialogBox.MouseAdvance", &OnDialogBoxMouseAdvance},
    {"GUI.DialogBox.MouseAdvanceTitleScreen", &OnDialogBoxMouseAdvanceTitleScreen},
    {"GUI.Pause.Select", &OnPauseSelect},
    {"GUI.Inventory.PlayerSelectedNewItem", &OnInventoryPlayerSelectedNewItem},
    {"GUI.Inventory.Scroll", &OnInventoryScroll},
    {"GUI.Inventory.EndScroll", &OnInventoryEndScroll},
    {"GUI.Inventory.TabSwitch", &OnInventoryTabSwitch},
    {"GUI.Inventory.Navigation", &OnInventoryNavigation},
    {"GUI.Inventory.SelectEquipped", &OnInventorySelectEquipped},
    {"GUI.Inventory.PurchaseSucceeded", &OnInventoryPurchaseSucceeded},
    {"GUI.Inventory.PurchaseFailed", &OnInventoryPurchaseFailed},
    {"GUI.Inventory.Equip", &OnInventoryEquip},
    {"GUI.Inventory.Close", &OnInventoryClose},
    {"GUI.Inventory.CloseNotEnoughNutsScreen", &OnInventoryCloseNotEnoughNutsScreen},
    {"GUI.Inventory.AttemptPurchase", &OnInventoryAttemptPurchase},
    {"GUI.Inventory.MouseSelect", &OnInventoryMouseSelect},
    {"GUI.Credits.MouseClose", &OnCreditsMouseClose},
    {"GUI.Lobby3.FocusIn", &OnLobby3FocusIn},
    {"GUI.Lobby3.Select", &OnLobby3Select},
    {"GUI.Lobby3.MouseBack", &OnLobby3MouseBack},
    {"GUI.Lobby3.SwitchToPublic", &OnLobby3SwitchToPublic},
    {"GUI.Lobby3.SwitchToPrivate", &OnLobby3SwitchToPrivate},
    {"GUI.Lobby3.SwitchToQuickmatch", &OnLobby3SwitchToQuickmatch},
    {"GUI.Lobby3.ShowInviteUI", &OnLobby3ShowInviteUI},
    {"GUI.Lobby3.FriendsListScroll", &OnLobby3FriendsListScroll},
    {"GUI.TutorialPlayerJoin.FocusIn", &OnTutorialPlayerJoinFocusIn},
    {"GUI.TutorialPlayerJoin.Select", &OnTutorialPlayerJoinSelect},
    {"GUI.Leaderboards.MouseBack", &OnLeaderboardsMouseBack},
    {"GUI.Leaderboards.NextLeaderboardMouse", &OnLeaderboardsNextLeaderboardMouse},
    {"GUI.Leaderboards.PrevLeaderboardMouse", &OnLeaderboardsPrevLeaderboardMouse},
    {"GUI.Leaderboards.NextLeaderboardAdventureMouse", &OnLeaderboardsNextLeaderboardAdventureMouse},
    {"GUI.Leaderboards.PrevLeaderboardAdventureMouse", &OnLeaderboardsPrevLeaderboardAdventureMouse},
    {"GUI.Leaderboards.NextPageMouse", &OnLeaderboardsNextPageMouse},
    {"GUI.Leaderboards.PrevPageMouse", &OnLeaderboardsPrevPageMouse},
    {"GUI.Leaderboards.NextFilterMouse", &OnLeaderboardsNextFilterMouse},
    {"GUI.Leaderboards.PrevFilterMouse", &OnLeaderboardsPrevFilterMouse},
    {"GUI.Leaderboards.NormalAdventures", &OnLeaderboardsNormalAdventures},
    {"GUI.Leaderboards.HardAdventures", &OnLeaderboardsHardAdventures},
    {"GUI.Leaderboards.InsaneAdventures", &OnLeaderboardsInsaneAdventures},
    {"GUI.Leaderboards.NextSelectionMouse", &OnLeaderboardsNextSelectionMouse},
    {"GUI.Leaderboards.PrevSelectionMouse", &OnLeaderboardsPrevSelectionMouse},
    {"GUI.Leaderboards.MouseSelect", &OnLeaderboardsMouseSelect},
    {"GUI.Leaderboards.Highlight", &OnLeaderboardsHighlight},
    {"GUI.DataCorrupt.Retry", &OnDataCorruptRetry},
    {"GUI.DataCorrupt.Wipe", &OnDataCorruptWipe},
    {"GUI.DataCorrupt.Continue", &OnDataCorruptContinue},
    {"GUI.SavingFailed.Retry", &OnSavingFailedRetry},
    {"GUI.SavingFailed.Quit", &OnSavingFailedQuit},
    {"GUI.SavingFailed.ContinueSettings", &OnSavingFailedContinueSettings},
    {"GUI.SavingFailed.ContinueSlot", &OnSavingFailedContinueSlot},
    {"GUI.MoreToCome.AnimDone", &OnMoreToComeAnimDone},
    {"GUI.HUD.TutorialPopupIsReadyForInput", &OnHUDTutorialPopupIsReadyForInput},
    {"GUI.WaitInProgress.Select", &OnWaitInProgressSelect},
};

const GUIDeviceEvent DeviceEventTable[DeviceEventCount] = {
    {"GUI.SplashScreen.SplashScreenAbort", &OnSplashScreenAbort},
    {"GUI.TitleScreen.Advance", &OnTitleScreenAdvance},
    {"GUI.MainMenu.Back", &OnMainMenuBack},
    {"GUI.OptionsSettings.Select", &OnOptionsSettingsSelect},
    {"GUI.OptionsHowToPlay.Back", &OnOptionsHowToPlayBack},
    {"GUI.OptionsHowToPlay.Select", &OnOptionsHowToPlaySelect},
    {"GUI.LevelSelect.Back", &OnLevelSelectBack},
    {"GUI.TallyAdvance", &OnTallyAdvance},
    {"GUI.TallyShowLeaderboard", &OnTallyShowLeaderboard},
    {"GUI.DialogBox.Advance", &OnDialogBoxAdvance},
    {"GUI.DialogBox.AdvanceTitleScreen", &OnDialogBoxAdvanceTitleScreen},
    {"GUI.MetaMap.Back", &OnMetaMapBack},
    {"GUI.MetaMap.ChangeDifficulty", &OnMetaMapChangeDifficulty},
    {"GUI.MetaMap.ViewLeaderboard", &OnMetaMapViewLeaderboard},
    {"GUI.MetaMap.Select", &OnMetaMapSelect},
    {"GUI.Lobby3.Back", &OnLobby3Back},
    {"GUI.Lobby3.FindPartyGamesUI", &OnLobby3FindPartyGamesUI},
    {"GUI.Lobby3.JoinGame", &OnLobby3JoinGame},
    {"GUI.Lobby3.InviteOrKick", &OnLobby3InviteOrKick},
    {"GUI.Lobby3.ShowReceivedInvites", &OnLobby3ShowReceivedInvites},
    {"GUI.TutorialPlayerJoin.Back", &OnTutorialPlayerJoinBack},
    {"GUI.Leaderboards.Back", &OnLeaderboardsBack},
    {"GUI.Leaderboards.NextLeaderboard", &OnLeaderboardsNextLeaderboard},
    {"GUI.Leaderboards.PrevLeaderboard", &OnLeaderboardsPrevLeaderboard},
    {"GUI.Leaderboards.NextLeaderboardAdventure", &OnLeaderboardsNextLeaderboardAdventure},
    {"GUI.Leaderboards.PrevLeaderboardAdventure", &OnLeaderboardsPrevLeaderboardAdventure},
    {"GUI.Leaderboards.NextPage", &OnLeaderboardsNextPage},
    {"GUI.Leaderboards.PrevPage", &OnLeaderboardsPrevPage},
    {"GUI.Leaderboards.NextFilter", &OnLeaderboardsNextFilter},
    {"GUI.Leaderboards.PrevFilter", &OnLeaderboardsPrevFilter},
    {"GUI.Leaderboards.NextSelection", &OnLeaderboardsNextSelection},
    {"GUI.Leaderboards.PrevSelection", &OnLeaderboardsPrevSelection},
    {"GUI.Leaderboards.Select", &OnLeaderboardsSelect},
    {"GUI.Inventory.Select", &OnInventorySelect},
    {"GUI.Credits.Close", &OnCreditsClose},
    {"GUI.WaitInProgress.Back", &OnWaitInProgressBack},
    {"GUI.Pause.UnPause", &OnPauseUnPause},
    {"GUI.MoreToCome.AnimSkipped", &OnMoreToComeAnimSkipped},
};

const GUIScreenType MenuScreenTypes[] = {
    {"Credits", &CreateMenuScreen<GUIScreen_Credits>},
    {"Inventory", &CreateMenuScreen<GUIScreen_Inventory>},
    {"MetaMap", &CreateMenuScreen<GUIScreen_MetaMap>},
    {"LeaderboardMain", &CreatePlainModalScreen},
    {"LevelSelect", &CreatePlainModalScreen},
    {"TallyScreen", &CreatePlainModalScreen},
    {"LocalLobby", &CreatePlainModalScreen},
    {"Lobby3", &CreateMenuScreen<GUIScreen_Lobby>},
    {"LobbyOptions", &CreatePlainModalScreen},
    {"Matchmaking", &CreateMenuScreen<GUIScreen_Matchmaking>},
    {"MainMenu", &CreatePlainModalScreen},
    {"OnlineMenu", &CreatePlainModalScreen},
    {"OptionsControls", &CreateMenuScreen<GUIScreen_Controls>},
    {"OptionsHowToPlay", &CreateMenuScreen<GUIScreen_OptionsHowToPlay>},
    {"OptionsMenu", &CreatePlainModalScreen},
    {"OptionsSettings", &CreateMenuScreen<GUIScreen_Settings>},
    {"Pause", &CreatePlainModalScreen},
    {"TitleScreen", &CreatePlainModalScreen},
    {"DialogBox", &CreatePlainModalScreen},
    {"ControllerDisconnectedDialogBox", &CreatePlainModalScreen},
    {"WaitInProgress", &CreatePlainModalScreen},
    {"EndGame", &CreatePlainModalScreen},
    {"MoreToCome", &CreatePlainModalScreen},
    {"TutorialCoOpPlayerJoin", &CreateMenuScreen<GUIScreen_TutorialCoOpPlayerJoin>},
};

void OnConsoleLineChanged(Console& console)
{
    UpdateConsoleCommandLine(console);
}

Console* GetEngineConsole()
{
    EnginePC* const engine = EnginePC::GetInstance();
    return engine ? engine->GetConsole() : nullptr;
}

template <typename Handler>
void BindGUIEvent(GameEventManager& events, const std::int32_t id, const Handler handler)
{
    if (id < 0)
        return;
    events.RemoveFunctionCallback(id, handler);
    events.AddFunctionCallback(id, handler);
}

template <typename Handler>
void UnbindGUIEvent(GameEventManager& events, const char* const name, const Handler handler)
{
    const std::int32_t id = events.FindEvent(String(name));
    if (id < 0)
        return;
    events.RemoveFunctionCallback(id, handler);
    events.UnregisterEvent(id);
}

} // namespace

std::span<const GUIFlashCallEvent> GetGUIFlashCallEvents()
{
    return FlashCallEventTable;
}

std::span<const GUIDeviceEvent> GetGUIDeviceEvents()
{
    return DeviceEventTable;
}

std::span<const GUIScreenType> GetGUIScreenTypes()
{
    return MenuScreenTypes;
}

GUIScreenBase* CreatePlainGUIScreen()
{
    return new (MemoryBudgets::UI) GUIScreen();
}

GUIScreenBase* CreatePlainModalScreen()
{
    return new (MemoryBudgets::UI) GUIScreenModal();
}

void RegisterGUIScreensAndEvents(const String& splashScreenName)
{
    if (GUIManager* const gui = GUIManager::GetInstance()) {
        gui->RegisterScreen(String("BlockingLoadAnimation"), &CreatePlainModalScreen);
        gui->RegisterScreen(splashScreenName, &CreatePlainModalScreen);
        for (const GUIScreenType& type : MenuScreenTypes)
            gui->RegisterScreen(String(type.name), type.factory);
        gui->RegisterScreen(GetInviteAcceptedScreenName(), &CreatePlainModalScreen);
    }
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        for (const GUIFlashCallEvent& event : FlashCallEventTable)
            BindGUIEvent(*events, events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(String(event.name)),
                         event.handler);
        for (const GUIDeviceEvent& event : DeviceEventTable)
            BindGUIEvent(*events, events->RegisterTypedEvent<InputDevice*>(String(event.name)), event.handler);
    }
    if (Console* const console = GetEngineConsole())
        console->SetOutputCallback(Console::ChangeCallback::FromFunction(&OnConsoleLineChanged));
    RegisterShowFlow(String("ShowModalDialogBox"), &ShowSampleModalDialogBox);
    RegisterShowFlow(String("ShowSaveCorruptDialog"), &ShowSampleSaveCorruptDialog);
}

void UnregisterGUIEvents()
{
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        for (const GUIFlashCallEvent& event : FlashCallEventTable)
            UnbindGUIEvent(*events, event.name, event.handler);
        for (const GUIDeviceEvent& event : DeviceEventTable)
            UnbindGUIEvent(*events, event.name, event.handler);
    }
    if (Console* const console = GetEngineConsole())
        console->SetOutputCallback(Console::ChangeCallback());
}

} // namespace Kestrum
