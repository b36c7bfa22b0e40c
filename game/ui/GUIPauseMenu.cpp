/*
 * Shows the pause menu movie, wires its buttons and input bindings to GUI events, and carries out
 * what the player picks. ShowPauseMenu gives the buttons one shared select event; OnPauseSelect
 * reads the clicked clip's name and opens a prompt or another screen, or resumes the game through
 * OnPauseUnPause. The lobby prompt's answer comes back to OnQuitToLobbyAnswer, which acts through
 * the pause service. A counter shared by these handlers mutes select and unpause events for a
 * moment, so TickPauseInputBlock has to run every frame. CloseMoviesExcept stands apart and clears
 * the screen stack.
 */
#include "game/ui/GUIPauseMenu.h"

#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "engine/console/Console.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/modes/ObjectiveGameMode.h"
#include "game/services/GameServices.h"
#include "game/services/PauseService.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIFrontEnd.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreenLookups.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr const char* PauseMenuScreenName = "Pause";
constexpr std::uint32_t PauseMenuAnyDevice = 4;
// The highest row number that FillPauseObjectiveList fades out when there are fewer objectives:
// "objective1" to "objective4".
constexpr std::int32_t PauseObjectiveRows = 4;
constexpr std::int32_t PauseLeaderboardFilter = 1;
constexpr std::int32_t PauseFirstLeaderboard = -1;

// Ticks left in which select and unpause events are dropped. It stays between 0 and 2, and 0
// accepts input.
std::int32_t g_pauseInputBlock = 0;

GUIScreen* FindOpenPauseScreen()
{
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui ? gui->FindGUIScreen(String(PauseMenuScreenName)) : nullptr;
}

void ListenForPauseClick(Flash flash, const char* const button, const std::int32_t eventId)
{
    // An event that is not registered leaves the button without a listener instead of attaching an
    // invalid id.
    if (eventId != GameEventManager::InvalidEventId)
        flash.AddEventListener(String(button), String("click"), eventId);
}

// The host with at least one other machine in the game.
bool IsPauseHostWithConnections(const PauseService* const pause)
{
    return pause && pause->IsServer() && pause->GetConnectionCount() > 0;
}

std::uint32_t ToPauseDialogDevice(const std::int32_t device)
{
    // Slots 0 to 3 pass through and everything else becomes "any device": 2 stays 2, while -1 and
    // 7 both give 4. The sign is tested before the cast, which would turn -1 into a huge number.
    return device >= 0 && device < static_cast<std::int32_t>(PauseMenuAnyDevice) ? static_cast<std::uint32_t>(device)
                                                                         : PauseMenuAnyDevice;
}

void SetPauseAlpha(const FlashValue& clip, const std::int32_t alpha)
{
    // Flash measures _alpha in percent, so 0 is invisible and 100 is opaque. A value that is not a
    // clip is left alone.
    if (clip.IsObject())
        clip.SetMember("_alpha", FlashValue::MakeNumber(alpha));
}

// The objective game mode's objectives, numbered from 1, with their state; rows of the movie beyond them fade out.
// Other game modes hide the list.
void FillPauseObjectiveList(const Flash& flash, const PauseService* const pause)
{
    const FlashValue list = GetFlashMember(flash.GetRoot(), String("ObjectiveList"));
    if (!list.IsObject())
        return;
    GameMode* const mode = pause ? pause->GetGameMode() : nullptr;
    // The mode's name is compared in lower case, so its spelling may vary in case. Without a pause
    // service there is no mode, and the list is hidden as well.
    if (!mode || mode->GetName().ToLowerASCII() != "objective") {
        SetPauseAlpha(list, 0);
        return;
    }
    const auto* const objectives = dynamic_cast<const ObjectiveGameMode*>(mode);
    ObjectiveGameMode::EntryList entries;
    if (objectives)
        objectives->GetObjectiveEntries(entries);
    // Also reached when the cast above fails, since the entries then stay empty. The list keeps
    // the look the movie gave it.
    if (entries.IsEmpty())
        return;
    SetPauseAlpha(list, 100);
    char name[32];
    std::int32_t number = 1;
    for (const ObjectiveEntry& entry : entries) {
        // The number goes up before the row is looked up, so a row missing from the movie still
        // uses up its objective's number and the later ones stay in their own rows.
        std::snprintf(name, sizeof(name), "objective%d", number++);
        FlashValue row;
        if (!list.GetMember(name, &row) || !row.IsObject())
            continue;
        FlashValue text;
        if (row.GetMember("Objective", &text))
            text.SetText(entry.text.CStr());
        FlashValue checkbox;
        if (row.GetMember("checkbox", &checkbox))
            checkbox.GotoAndStop(std::string_view(entry.met ? "met" : "unmet"));
        SetPauseAlpha(row, 100);
    }
    // Continues from the first unused number. Two objectives leave it at 3, so rows 3 and 4 fade
    // out; with four or more the loop does not run.
    for (; number <= PauseObjectiveRows; ++number) {
        std::snprintf(name, sizeof(name), "objective%d", number);
        FlashValue row;
        if (list.GetMember(name, &row))
            SetPauseAlpha(row, 0);
    }
}

void SetPauseButtonDisabled(const FlashValue& button, const bool disabled)
{
    button.SetMember("disabled", FlashValue::MakeBool(disabled));
}

void SetPauseButtonLabel(const FlashValue& button, const char* const key)
{
    button.SetMember("label", FlashValue::MakeString(Localize(HString(key)).CStr()));
}

} // namespace

bool IsPauseInputBlocked()
{
    return g_pauseInputBlock > 0;
}

void BlockPauseInput()
{
    // Set to the full count rather than added to, so blocking twice in one frame lasts no longer
    // than blocking once.
    g_pauseInputBlock = 2;
}

void TickPauseInputBlock()
{
    if (g_pauseInputBlock > 0)
        --g_pauseInputBlock;
}

GUIScreen* ShowPauseMenu(const std::int32_t device)
{
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen* const screen = gui ? PushGUIScreen(*gui, String(PauseMenuScreenName)) : nullptr;
    if (!screen || !screen->GetMovie()) {
        ReportMissingScreen(PauseMenuScreenName);
        return screen;
    }
    const PauseService* const pause = GameServices::Pause();
    screen->SetLeftRightAsUpDown(true);
    const Flash flash = screen->GetFlash();
    const FlashValue root = flash.GetRoot();
    const std::int32_t select = FindGUIEvent("GUI.Pause.Select");
    // The frame decides which buttons exist. The jump and the advance by zero seconds come before
    // the button lookups below, so keep that order.
    root.GotoAndStop(std::string_view(pause && pause->IsInVan() ? "RVNoAchievements" : "ingameNoAchievements"));
    screen->GetMovie()->Advance(0.0f);

    for (const char* const button : {"btnReturnToGame", "btnHelp", "btnLeaderboards"})
        ListenForPauseClick(flash, button, select);
    if (root.HasMember("btnAchievements"))
        ListenForPauseClick(flash, "btnAchievements", select);
    FlashValue lobby;
    if (root.GetMember("btnLobby", &lobby) && lobby.IsObject()) {
        // Only the server of a game that is not a quick match can return to the lobby. For others
        // the button is greyed out and gets no listener.
        if (pause && pause->IsServer() && !pause->IsQuickMatchGame())
            ListenForPauseClick(flash, "btnLobby", select);
        else
            SetPauseButtonDisabled(lobby, true);
    }
    if (root.HasMember("btnMainMenu"))
        ListenForPauseClick(flash, "btnMainMenu", select);

    FillPauseObjectiveList(flash, pause);

    // "UI.Pause" is this game's start button: it closes the menu it opened.
    for (const char* const binding : {"UI.Back", "UI.Start", "UI.Pause"})
        RegisterGUIEventCallback(*screen, binding, "GUI.Pause.UnPause");

    FlashValue sendInvite;
    if (root.GetMember("btnSendInvite", &sendInvite) && sendInvite.IsObject()) {
        SetPauseButtonLabel(sendInvite, "lobby_invite_friends");
        ListenForPauseClick(flash, "btnSendInvite", select);
        // The sign is tested before the cast, so a negative device counts as offline. Sending
        // invites needs an online user and is also off in the tutorial.
        const bool online = pause && device >= 0 && pause->IsSignedInOnline(static_cast<std::uint32_t>(device));
        SetPauseButtonDisabled(sendInvite, !online || (pause && pause->IsInTutorial()));
    }
    FlashValue showInvites;
    if (root.GetMember("btnShowInvites", &showInvites) && showInvites.IsObject()) {
        SetPauseButtonLabel(showInvites, "lobby_invites");
        ListenForPauseClick(flash, "btnShowInvites", select);
        SetPauseButtonDisabled(showInvites, false);
    }
    // The quit prompts read this device back from the open screen, so that they answer to the
    // player who paused.
    screen->SetControllingDevice(device);
    return screen;
}

void OnPauseSelect(const std::uint32_t count, const FlashValue* const args)
{
    // Drops clicks that arrive while an earlier action is still settling, before any screen is
    // looked up.
    if (IsPauseInputBlocked())
        return;
    GUIScreen* const screen = FindOpenPauseScreen();
    String name;
    if (!screen || !ReadFlashEventTargetName(count, args, name))
        return;
    const PauseService* const pause = GameServices::Pause();
    if (name == "btnMainMenu") {
        ShowQuitToMainMenuPrompt(IsPauseHostWithConnections(pause));
        return;
    }
    if (name == "btnHelp") {
        ShowOptionsMenu();
        return;
    }
    if (name == "btnLobby" && pause && pause->IsServer()) {
        ShowQuitToLobbyPrompt();
        return;
    }
    if (name == "btnLeaderboards") {
        // Uses the device that gave the last input, not the controlling one set when the menu was
        // opened.
        ShowLeaderboardsForDevice(screen->GetLastInputDevice(), PauseFirstLeaderboard, PauseLeaderboardFilter);
        return;
    }
    if (name == "btnAchievements")
        ShowAchievementsForDevice(screen->GetLastInputDevice());
    else if (name != "btnShowInvites" && name != "btnSendInvite")
        OnPauseUnPause(nullptr);
    // Comes after the unpause call on purpose: OnPauseUnPause ignores events while the block is
    // up, so blocking first would keep "btnReturnToGame" from resuming the game.
    BlockPauseInput();
}

// Only the open pause menu is closed: without it the event changes nothing.
void OnPauseUnPause(InputDevice*)
{
    if (IsPauseInputBlocked() || !FindOpenPauseScreen())
        return;
    // Three bindings lead to this event, so the block goes up before the game resumes and a second
    // press within the next two ticks is dropped.
    BlockPauseInput();
    if (PauseService* const pause = GameServices::Pause())
        pause->Unpause();
}

void ShowQuitToLobbyPrompt()
{
    const GUIScreen* const screen = FindOpenPauseScreen();
    // Only a host with others connected gets the online text; a client gets the offline one.
    // Without an open pause menu the prompt accepts any device.
    const char* const message = IsPauseHostWithConnections(GameServices::Pause())
                                    ? "quit_prompt_ingame_pause_to_lobby_online"
                                    : "quit_prompt_ingame_pause_to_lobby_offline";
    ShowConfirmation(HString(message), &OnQuitToLobbyAnswer,
                     screen ? ToPauseDialogDevice(screen->GetControllingDevice()) : PauseMenuAnyDevice, false);
}

void OnQuitToLobbyAnswer(const std::int32_t answer)
{
    if (answer != ConfirmationConfirmed)
        return;
    if (PauseService* const pause = GameServices::Pause())
        pause->ExitToLobby();
}

void ShowQuitToMainMenuPrompt(const bool online)
{
    // Unlike the lobby prompt, the caller chooses the text, so the prompt does not look at the
    // connections itself.
    const GUIScreen* const screen = FindOpenPauseScreen();
    const std::uint32_t device = screen ? ToPauseDialogDevice(screen->GetControllingDevice()) : PauseMenuAnyDevice;
    ShowConfirmation(HString(online ? "quit_prompt_lobby_to_main_menu" : "quit_prompt_lobby_to_main_menu_offline"),
                     &OnReturnToMainMenuAnswer, device, false);
}

void CloseMoviesExcept(const char* const screenName)
{
    // The tutorial's van mission starts here, before any screen is removed and even when there is
    // no GUI manager.
    PauseService* const pause = GameServices::Pause();
    if (pause && pause->IsInTutorial())
        pause->StartVanMission();
    const String keep(screenName ? screenName : "");
    // Naming a screen other than the pause menu clears the keep flag. This is done before the walk
    // below asks the service which screens to keep.
    if (screenName && keep != PauseMenuScreenName && pause)
        pause->ClearMovieKeepFlag();
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui)
        return;
    // Collected first: the queue is applied at the manager's next frame, but a copy keeps the walk plain.
    Vector<GUIScreenBase*, MemoryBudgets::UI> remove;
    const Vector<GUIScreenBase*>& stack = gui->GetScreenStack();
    // Walks from the last entry to the first. Counting i from the size down to 1 and reading i - 1
    // keeps the unsigned index from wrapping; three screens are read as 2, 1, 0 and an empty stack
    // as none.
    for (std::uint32_t i = stack.GetSize(); i > 0; --i) {
        GUIScreenBase* const screen = stack[i - 1];
        const String& name = screen->GetName();
        // The developer's screens stay, the console's line among them.
        if (name == "HUD" || name == "DebugInfo" || name == "ObjectVariables" || name == Console::ScreenName)
            continue;
        if (gui->IsTimedScreenActive() && name == gui->GetTimedScreenName())
            continue;
        // The pointer is tested again because null means that no screen is spared by name.
        if ((pause && pause->IsKeptScreen(name)) || (screenName && name == keep))
            continue;
        remove.PushBack(screen);
    }
    for (GUIScreenBase* const screen : remove)
        gui->QueueScreenRequest(screen);
}

} // namespace Kestrum
