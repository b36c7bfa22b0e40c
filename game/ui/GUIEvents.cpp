/*
 * Connects the game's menus to the engine: it tells the GUI manager how to create each screen by
 * name, binds each GUI event name to its handler, and hooks up the console line, the developer
 * show flows and the screen openers. Three constant tables hold the screens, the events raised
 * from Flash and the events raised by input devices, and the loops below walk them.
 * RegisterGUIScreensAndEvents needs the managers and the engine to exist already, as it silently
 * skips those that are missing; UnregisterGUIEvents takes back the events, the console callback
 * and the openers.
 */
#include "game/ui/GUIEvents.h"

#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "engine/EnginePC.h"
#include "engine/console/Console.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/input/InputDevice.h"
#include "game/services/ScreenRequests.h"
#include "game/ui/GUIConsole.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIHoldingScreens.h"
#include "game/ui/GUILevelSelect.h"
#include "game/ui/GUIMovies.h"
#include "game/ui/GUIOptionsFlows.h"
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

#include <iterator>

namespace Kestrum {

namespace {

// The menus' screen types in registration order; the splash screen comes after the first.
constexpr const char* MenuScreenNames[] = {"BlockingLoadAnimation",
                                           "Credits",
                                           "Inventory",
                                           "MetaMap",
                                           "LeaderboardMain",
                                           "LevelSelect",
                                           "TallyScreen",
                                           "LocalLobby",
                                           "Lobby3",
                                           "LobbyOptions",
                                           "Matchmaking",
                                           "MainMenu",
                                           "OnlineMenu",
                                           "OptionsControls",
                                           "OptionsHowToPlay",
                                           "OptionsMenu",
                                           "OptionsSettings",
                                           "Pause",
                                           "TitleScreen",
                                           "DialogBox",
                                           "ControllerDisconnectedDialogBox",
                                           "WaitInProgress",
                                           "EndGame",
                                           "MoreToCome",
                                           "TutorialCoOpPlayerJoin",
                                           "InviteAccepted"};

// The screen of a menu type, under the "UI" budget; a movie the package lacks is a failed load that names it.
template <class Screen, std::size_t NameIndex>
GUIScreenBase* CreateMenuScreen()
{
    // Allocated from the UI budget and returned as a raw pointer, so the caller takes it over. The
    // index does not enter the body; it only gives each table row its own instantiation.
    return new (MemoryBudgets::UI) Screen();
}

// Events whose handlers take the Flash call's argument count and arguments. The names are a
// contract: other code finds an event by the same text, as ShowModalDialogBox does with
// "GUI.DialogBox.MouseAdvance", so a renamed row breaks that link without a compile error. The
// size comes from FlashCallEventCount: one row too many does not compile, while one too few does
// and leaves an empty row at the end that the loops would still try to register. Change the
// constant together with the rows.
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
    {"GUI.Lobby3.FocusIn", &OnLobbyFocusIn},
    {"GUI.Lobby3.Select", &OnLobbySelect},
    {"GUI.Lobby3.MouseBack", &OnLobbyMouseBack},
    {"GUI.Lobby3.SwitchToPublic", &OnLobbySwitchToPublic},
    {"GUI.Lobby3.SwitchToPrivate", &OnLobbySwitchToPrivate},
    {"GUI.Lobby3.SwitchToQuickmatch", &OnLobbySwitchToQuickmatch},
    {"GUI.Lobby3.ShowInviteUI", &OnLobbyShowInviteUI},
    {"GUI.Lobby3.FriendsListScroll", &OnLobbyFriendsListScroll},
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

// Events whose handlers take the input device instead. Many actions have a row in both tables, one
// for the mouse and one for a device binding: "GUI.DialogBox.MouseAdvance" above and
// "GUI.DialogBox.Advance" here both end in CloseDialogBox. They need separate names because an
// event is registered with one argument type. DeviceEventCount has to follow the number of rows,
// as in the table above.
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
    {"GUI.Lobby3.Back", &OnLobbyBack},
    {"GUI.Lobby3.FindPartyGamesUI", &OnLobbyFindPartyGamesUI},
    {"GUI.Lobby3.JoinGame", &OnLobbyJoinGame},
    {"GUI.Lobby3.InviteOrKick", &OnLobbyInviteOrKick},
    {"GUI.Lobby3.ShowReceivedInvites", &OnLobbyShowReceivedInvites},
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

// Pairs each name with the class created for it; row 8, for example, makes "Lobby3" a
// GUIScreen_Lobby. Rows with GUIScreenModal are menus without a class of their own here. Both
// numbers in a row are positions in MenuScreenNames, so a name inserted in the middle shifts the
// later ones, and every following row must be renumbered or its class goes to the wrong screen.
// The array has no fixed size, so the registration loop follows the rows by itself.
const GUIScreenType MenuScreenTypes[] = {
    {MenuScreenNames[0], &CreateMenuScreen<GUIScreenModal, 0>},
    {MenuScreenNames[1], &CreateMenuScreen<GUIScreen_Credits, 1>},
    {MenuScreenNames[2], &CreateMenuScreen<GUIScreen_Inventory, 2>},
    {MenuScreenNames[3], &CreateMenuScreen<GUIScreen_MetaMap, 3>},
    {MenuScreenNames[4], &CreateMenuScreen<GUIScreenModal, 4>},
    {MenuScreenNames[5], &CreateMenuScreen<GUIScreenModal, 5>},
    {MenuScreenNames[6], &CreateMenuScreen<GUIScreenModal, 6>},
    {MenuScreenNames[7], &CreateMenuScreen<GUIScreenModal, 7>},
    {MenuScreenNames[8], &CreateMenuScreen<GUIScreen_Lobby, 8>},
    {MenuScreenNames[9], &CreateMenuScreen<GUIScreenModal, 9>},
    {MenuScreenNames[10], &CreateMenuScreen<GUIScreen_Matchmaking, 10>},
    {MenuScreenNames[11], &CreateMenuScreen<GUIScreenModal, 11>},
    {MenuScreenNames[12], &CreateMenuScreen<GUIScreenModal, 12>},
    {MenuScreenNames[13], &CreateMenuScreen<GUIScreen_Controls, 13>},
    {MenuScreenNames[14], &CreateMenuScreen<GUIScreen_OptionsHowToPlay, 14>},
    {MenuScreenNames[15], &CreateMenuScreen<GUIScreenModal, 15>},
    {MenuScreenNames[16], &CreateMenuScreen<GUIScreen_Settings, 16>},
    {MenuScreenNames[17], &CreateMenuScreen<GUIScreenModal, 17>},
    {MenuScreenNames[18], &CreateMenuScreen<GUIScreenModal, 18>},
    {MenuScreenNames[19], &CreateMenuScreen<GUIScreenModal, 19>},
    {MenuScreenNames[20], &CreateMenuScreen<GUIScreenModal, 20>},
    {MenuScreenNames[21], &CreateMenuScreen<GUIScreenModal, 21>},
    {MenuScreenNames[22], &CreateMenuScreen<GUIScreenModal, 22>},
    {MenuScreenNames[23], &CreateMenuScreen<GUIScreenModal, 23>},
    {MenuScreenNames[24], &CreateMenuScreen<GUIScreen_TutorialCoOpPlayerJoin, 24>},
    {MenuScreenNames[25], &CreateMenuScreen<GUIScreenModal, 25>},
};

// Adapts the console's callback, which passes a mutable Console, to the overload that takes a
// const one. The console arrives as the argument, so the engine is not asked for it again.
void OnConsoleLineChanged(Console& console)
{
    UpdateConsoleCommandLine(console);
}

// Looked up anew at each call rather than stored, so that registering and unregistering each see
// the engine as it is at that moment. Null when the engine or its console is missing.
Console* GetGUIEventsConsole()
{
    EnginePC* const engine = EnginePC::GetInstance();
    return engine ? engine->GetConsole() : nullptr;
}

// Handler is deduced from the table row, so this one template serves both handler signatures.
template <typename Handler>
void BindGUIEvent(GameEventManager& events, const std::int32_t id, const Handler handler)
{
    // A negative id means that the registration failed; the event is then left without a handler
    // and the loop goes on with the next.
    if (id < 0)
        return;
    // Removing before adding makes a repeated registration harmless: without it, running
    // RegisterGUIScreensAndEvents twice would leave the handler bound twice, and one click would
    // run it twice.
    events.RemoveFunctionCallback(id, handler);
    events.AddFunctionCallback(id, handler);
}

// The ids given at registration are not kept, so the event is found again by its name. An event
// that was never registered, or is gone already, is skipped, which makes a second call do nothing.
template <typename Handler>
void UnbindGUIEvent(GameEventManager& events, const char* const name, const Handler handler)
{
    const std::int32_t id = events.FindEvent(String(name));
    if (id < 0)
        return;
    // The handler comes off first, while the id still belongs to a registered event.
    events.RemoveFunctionCallback(id, handler);
    events.UnregisterEvent(id);
}

} // namespace

std::span<const GUIFlashCallEvent> GetGUIFlashCallEvents()
{
    // The span points into a constant table with static lifetime, so callers may keep it and
    // nothing is copied.
    return FlashCallEventTable;
}

std::span<const GUIDeviceEvent> GetGUIDeviceEvents()
{
    return DeviceEventTable;
}

std::span<const GUIScreenType> GetGUIScreenTypes()
{
    // The rows come in registration order but without the splash screen, whose name is known only
    // when RegisterGUIScreensAndEvents is called.
    return MenuScreenTypes;
}

GUIScreenBase* CreatePlainGUIScreen()
{
    return new (MemoryBudgets::UI) GUIScreen();
}

// Also the factory of the splash screen, which therefore behaves as a plain modal screen under
// whatever name the caller gives it.
GUIScreenBase* CreatePlainModalScreen()
{
    return new (MemoryBudgets::UI) GUIScreenModal();
}

// Each part is guarded by itself, so a missing GUI manager does not keep the events from being
// bound, nor a missing event manager the console from being hooked up. The show flows and openers
// need none of the three and are set in any case.
void RegisterGUIScreensAndEvents(const String& splashScreenName)
{
    if (GUIManager* const gui = GUIManager::GetInstance()) {
        for (std::size_t index = 0; index < std::size(MenuScreenTypes); ++index) {
            gui->RegisterScreen(String(MenuScreenTypes[index].name), MenuScreenTypes[index].factory);
            // Placed inside the loop to keep the splash screen second: 26 table rows and this one
            // give 27 registrations, with "BlockingLoadAnimation" first and "Credits" third.
            if (index == 0)
                gui->RegisterScreen(splashScreenName, &CreatePlainModalScreen);
        }
    }
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        // The types named at registration have to match the parameters of the handlers in this
        // table, a count and a pointer to the arguments; the next loop registers with InputDevice*
        // for the same reason.
        for (const GUIFlashCallEvent& event : FlashCallEventTable)
            BindGUIEvent(*events, events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(String(event.name)),
                         event.handler);
        for (const GUIDeviceEvent& event : DeviceEventTable)
            BindGUIEvent(*events, events->RegisterTypedEvent<InputDevice*>(String(event.name)), event.handler);
    }
    // From here on the console itself triggers the redraw of its command line, so no code has to
    // poll it.
    if (Console* const console = GetGUIEventsConsole())
        console->SetOutputCallback(Console::ChangeCallback::FromFunction(&OnConsoleLineChanged));
    // Show flows are developer shortcuts that open a screen by name. ShowSampleModalDialogBox
    // takes no arguments and brings its own sample message, since a flow has no caller to supply
    // one. UnregisterGUIEvents does not take the flows back.
    RegisterShowFlow(String("ShowModalDialogBox"), &ShowSampleModalDialogBox);
    RegisterShowFlow(String("ShowSaveCorruptDialog"), &ShowSampleSaveCorruptDialog);
    RegisterShowFlow(String("ShowLeaderboardMenu"), &ShowSampleLeaderboardMenu);
    RegisterShowFlow(String("ShowOptionsMenu"), &ShowOptionsMenu);
    RegisterShowFlow(String("ShowOptionsSettings"), &ShowOptionsSettingsOfFirstUser);
    RegisterShowFlow(String("ShowCredits"), &ShowCreditsForAnyDevice);
    RegisterShowFlow(String("ShowOptionsHowToPlay"), &ShowOptionsHowToPlayForAnyDevice);
    RegisterShowFlow(String("ShowMetaMapScreen"), &ShowMetaMapScreenForFirstUser);
    RegisterShowFlow(String("ShowLevelSelect"), &ShowLevelSelectForFirstUser);
    RegisterShowFlow(String("ShowMoreToCome"), &ShowMoreToComeForDeveloper);
    RegisterShowFlow(String("ShowInventoryScreen"), &ShowInventoryScreenForFirstUser);
    // Openers are plain function pointers kept under a screen name. UnregisterGUIEvents sets the
    // same three names to null, so an opener added here needs its line there as well.
    SetScreenOpener("Inventory", &ShowInventoryScreen);
    SetScreenOpener("MetaMap", &ShowMetaMapScreen);
    SetScreenOpener("LevelSelect", &ShowLevelSelect);
}

// The counterpart for shutdown. Screen types stay registered with the GUI manager; only what could
// call back into the handlers, the console line or the openers is cut. A modal dialog box shown
// afterwards finds no event for its button and gets no click listener.
void UnregisterGUIEvents()
{
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        for (const GUIFlashCallEvent& event : FlashCallEventTable)
            UnbindGUIEvent(*events, event.name, event.handler);
        for (const GUIDeviceEvent& event : DeviceEventTable)
            UnbindGUIEvent(*events, event.name, event.handler);
    }
    // An empty callback replaces OnConsoleLineChanged, so later changes of the input line no
    // longer reach the Flash screen.
    if (Console* const console = GetGUIEventsConsole())
        console->SetOutputCallback(Console::ChangeCallback());
    // Null withdraws the opener, so that no pointer set by the registration stays behind; the
    // order of the three does not matter.
    SetScreenOpener("MetaMap", nullptr);
    SetScreenOpener("LevelSelect", nullptr);
    SetScreenOpener("Inventory", nullptr);
}

} // namespace Kestrum
