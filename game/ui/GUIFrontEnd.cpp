/*
 * Drives the menu flow from the title screen through the main menu to the lobby or the tutorial,
 * and handles sign-in changes and dialog answers along the way. Showing either screen first resets
 * the menu state, which also drops a pending play request. A device that advances the title screen
 * joins as a local player and moves on through ContinueAfterJoin. Play and quick match fill
 * g_playRequest, which steps through online, offline and server session creation.
 * UpdatePlaySessionRequest must be called repeatedly while that request waits, since nothing else
 * here checks its deadline.
 */
#include "game/ui/GUIFrontEnd.h"

#include "core/events/GameEventManager.h"
#include "core/text/HString.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/services/FrontEndService.h"
#include "game/services/GameServices.h"
#include "game/services/SavePromptService.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIPauseMenu.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "platform/flash/MovieView.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr const char* TitleScreenName = "TitleScreen";
constexpr const char* MainMenuScreenName = "MainMenu";
constexpr const char* MainMenuSizedClip = "main_menu_sized";
// Doubles as the number of device slots: valid devices are 0 to 3, and the loops over devices stop
// here.
constexpr std::int32_t NoDevice = 4;
// Quick match compares the multiplayer privilege with these two values; any other value gets the
// account limitation message.
constexpr std::int32_t MultiplayerAllowed = 2;
constexpr std::int32_t MultiplayerRefusedOnline = 3;
constexpr std::int32_t OverallFilter = 1;

// Title advance: set by the advance event, cleared by the title screen's reset.
bool g_advanceRequested = false;
// The device that last advanced the title screen with success; NoDevice until the first one does.
std::int32_t g_frontEndDevice = NoDevice;

// A Play or quick-match request whose session is being created.
enum class SessionStage : std::uint8_t { None, Online, Offline, Server };
struct PlaySessionRequest {
    SessionStage stage = SessionStage::None;
    std::int32_t device = NoDevice;
    bool quickmatch = false;
    // A point in time on the clock of FrontEndService::GetMilliseconds, not a duration; it is set
    // anew for each stage.
    double deadline = 0.0;
};
// There is one request at a time, and a stage of None means there is none; the other fields count
// only while the stage is set.
PlaySessionRequest g_playRequest;

// May be null, so callers test the result before they use it.
FrontEndService* GetFrontEnd()
{
    return GameServices::FrontEnd();
}

bool IsDevice(const std::int32_t device)
{
    return device >= 0 && device < NoDevice;
}

void ShowMessage(const char* const key)
{
    ShowModalDialogBox(HString(key), false);
}

void QueueRemoval(const char* const name)
{
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String(name));
}

// The menu state under both screens, in the title screen's order; the main menu cancels any matchmaker first and
// starts the music after the join state.
void ResetFrontEnd(FrontEndService& frontEnd, const bool title)
{
    // A request left over from an earlier visit would otherwise finish later and take the player
    // out of the freshly shown menu.
    CancelPlaySessionRequest();
    if (title) {
        frontEnd.CancelMatchmaker(true);
        frontEnd.ResetPartyWipeCount();
        g_advanceRequested = false;
        // With anyone signed in, all four slots are forgotten, including those without a user.
        if (frontEnd.HasSignedInUsers()) {
            for (std::int32_t device = 0; device < NoDevice; ++device)
                frontEnd.ForgetLocalPlayer(device);
        }
    } else {
        frontEnd.ResetPartyWipeCount();
        frontEnd.CancelMatchmaker(false);
    }
    frontEnd.ClearHUDMessages();
    frontEnd.SetPlayerJoinState(frontEnd.IsInVan() ? FrontEndService::JoinStateMenusInVan
                                                   : FrontEndService::JoinStateMenusAfterLevel);
    if (!title)
        frontEnd.StartFrontEndMusic();
    frontEnd.ResetQuickMatch();
}

// The offline stage shares the online stage's limit; only the server stage has its own.
double GetTimeoutFor(const SessionStage stage)
{
    return stage == SessionStage::Server ? ServerSessionTimeoutMs : PlaySessionTimeoutMs;
}

// The session is there: the device joins and the menu gives way to the lobby (or the tutorial).
void FinishPlaySession(const PlaySessionRequest& request)
{
    FrontEndService* const frontEnd = GetFrontEnd();
    // When the player can't be added, nothing is queued or shown and the main menu stays; the
    // request is already cleared by then, so Play can be pressed again.
    if (!frontEnd || !frontEnd->AddLocalPlayer(request.device, true))
        return;
    QueueRemoval(MainMenuScreenName);
    if (request.quickmatch)
        ShowLobby(false, true);
    else
        ContinueAfterJoin(request.device, false);
}

// A timeout gives the connection message for both kinds of request. Otherwise quick match blames
// the account's limits and Play the missing sign-in.
void FailPlaySession(const PlaySessionRequest& request, const bool timedOut)
{
    if (timedOut) {
        std::fprintf(stderr, "Corvane: no session could be created in time for device %d\n", request.device);
        ShowMessage("could_not_connect_message");
    } else {
        ShowMessage(request.quickmatch ? "feature_not_allowed_due_to_account_limitation"
                                       : "not_signed_into_profile_message");
    }
}

// One step of the creation: a finished state moves the request on (or ends it), a running one waits.
void StepPlaySession(FrontEndService& frontEnd, std::int32_t state)
{
    // Loops because a creation call may report its result at once. If online creation fails and
    // the offline call returns SessionCreated, the second pass finishes the request within the
    // same call. The stage only moves forward, from Online to Offline to Server, so the loop ends.
    for (;;) {
        if (state == FrontEndService::SessionCreating)
            return;
        SessionStage next = SessionStage::None;
        if (state == FrontEndService::SessionCreated) {
            // Copied and cleared before the follow-up, so that no request counts as pending while
            // the next screens are shown and the reference passed on stays intact.
            const PlaySessionRequest done = g_playRequest;
            g_playRequest = PlaySessionRequest();
            FinishPlaySession(done);
            return;
        }
        // Only an outright failure online leads to the offline attempt. Any other unfinished state
        // online, and any unsuccessful state offline, goes straight to the server stage; after the
        // server stage next stays None.
        if (g_playRequest.stage == SessionStage::Online && state == FrontEndService::SessionCreationFailed)
            next = SessionStage::Offline;
        else if (g_playRequest.stage != SessionStage::Server)
            next = SessionStage::Server;
        // The server stage was the last resort, so the request fails here, though not through a
        // timeout.
        if (next == SessionStage::None) {
            const PlaySessionRequest failed = g_playRequest;
            g_playRequest = PlaySessionRequest();
            FailPlaySession(failed, false);
            return;
        }
        g_playRequest.stage = next;
        // The deadline is set before the creation call, so time spent inside that call counts
        // against the stage.
        g_playRequest.deadline = frontEnd.GetMilliseconds() + GetTimeoutFor(next);
        state = next == SessionStage::Offline ? frontEnd.CreateOfflineSession(g_playRequest.device)
                                              : frontEnd.CreateServerSession(g_playRequest.device);
    }
}

void StartPlaySession(const std::int32_t device, const bool quickmatch)
{
    FrontEndService* const frontEnd = GetFrontEnd();
    // A second press while a request is pending is ignored; it neither restarts the request nor
    // changes its device.
    if (!frontEnd || g_playRequest.stage != SessionStage::None)
        return;
    g_playRequest.stage = SessionStage::Online;
    g_playRequest.device = device;
    g_playRequest.quickmatch = quickmatch;
    g_playRequest.deadline = frontEnd->GetMilliseconds() + PlaySessionTimeoutMs;
    // This may already finish or fail the request, which is why the stage is tested again before
    // the waiting box is shown.
    StepPlaySession(*frontEnd, frontEnd->CreateOnlineSession(device));
    // The menu stays while the platform creates the session; the box says why nothing happens yet.
    if (g_playRequest.stage != SessionStage::None)
        ShowTimedDialogBox(HString("main_menu_creating_session"), static_cast<float>(PlaySessionTimeoutMs / 1000.0));
}

void AnswerDataWillNotBeSaved(const std::int32_t answer, const std::uint64_t& platformUserId)
{
    OnDataWillNotBeSavedAnswer(answer, platformUserId);
}

// ShowMainMenu installs this as the menu's layout callback, so each time it is called the reset,
// the callbacks and the button listeners are done again.
void FillMainMenuAfterLayout(GUIScreen&)
{
    ShowMainMenu();
}

} // namespace

void ShowTitleScreen()
{
    FrontEndService* const frontEnd = GetFrontEnd();
    GUIManager* const gui = GUIManager::GetInstance();
    if (!frontEnd || !gui)
        return;
    // Runs before the screen is looked up, so the state is reset even if the title screen turns
    // out to be missing.
    ResetFrontEnd(*frontEnd, true);
    GUIScreen* const screen = FindOrPushGUIScreen(*gui, String(TitleScreenName));
    if (!screen) {
        ReportMissingScreen(TitleScreenName);
        return;
    }
    RegisterGUIEventCallback(*screen, "UI.Continue", "GUI.TitleScreen.Advance");
    std::fprintf(stderr, "GUI: title screen shown\n");
    frontEnd->StartFrontEndMusic();
    frontEnd->ReadHUDSettings();
}

bool AdvanceTitleScreen(const std::int32_t device)
{
    FrontEndService* const frontEnd = GetFrontEnd();
    if (!IsDevice(device)) {
        std::fprintf(stderr, "Corvane: the title screen's advance came from no known device\n");
        return false;
    }
    // If the player is refused, the title screen stays and g_advanceRequested keeps its value, so
    // a later retry or sign-in can complete the advance.
    if (!frontEnd || !frontEnd->AddLocalPlayer(device, true))
        return false;
    g_frontEndDevice = device;
    QueueRemoval(TitleScreenName);
    ContinueAfterJoin(device, true);
    return true;
}

// Does nothing unless the title screen is still there and an advance was asked for, so a late call
// can't pull the player out of another screen.
void RetryTitleScreenAdvance(const std::int32_t device)
{
    const GUIManager* const gui = GUIManager::GetInstance();
    if (gui && gui->FindScreen(String(TitleScreenName)) && g_advanceRequested)
        AdvanceTitleScreen(device);
}

bool IsTitleScreenAdvanceRequested()
{
    return g_advanceRequested;
}

std::int32_t GetFrontEndDevice()
{
    return g_frontEndDevice;
}

void OnTitleScreenAdvanceForDevice(const std::int32_t device)
{
    // Set before the attempt, so that the wish outlives a failed join.
    g_advanceRequested = true;
    AdvanceTitleScreen(device);
}

void ContinueAfterJoin(const std::int32_t device, const bool toMainMenu)
{
    FrontEndService* const frontEnd = GetFrontEnd();
    if (!frontEnd)
        return;
    std::uint32_t experience = 0;
    // A failed read of the experience counts as a returning player, so only a career known to be
    // at 0 goes to the tutorial.
    const bool firstTime = frontEnd->GetCareerExperience(device, experience) && experience == 0;
    if (firstTime && frontEnd->LaunchesIntoTutorial()) {
        // Coming from Play there is already a session, which is kept; coming from the title screen
        // there may be none, and the tutorial then gets an offline one.
        const std::int32_t state = frontEnd->GetSessionState();
        if (state == FrontEndService::SessionNone || state == FrontEndService::SessionCreationFailed)
            frontEnd->CreateOfflineSession(device);
        frontEnd->SetPlayerJoinState(FrontEndService::JoinStateTutorial);
    } else if (toMainMenu) {
        ShowMainMenu();
    } else {
        ShowLobby(false, false);
    }
}

void ShowMainMenu()
{
    FrontEndService* const frontEnd = GetFrontEnd();
    GUIManager* const gui = GUIManager::GetInstance();
    if (!frontEnd || !gui)
        return;
    ResetFrontEnd(*frontEnd, false);
    GUIScreen* const menu = FindOrPushGUIScreen(*gui, String(MainMenuScreenName));
    if (!menu) {
        ReportMissingScreen(MainMenuScreenName);
        return;
    }
    // The callback leads back to ShowMainMenu, so everything here has to stand being run again on
    // a menu that already exists.
    menu->SetLayoutCallback(GUIScreen::LayoutCallback::FromFunction(&FillMainMenuAfterLayout));
    menu->SetLeftRightAsUpDown(true);
    RegisterGUIEventCallback(*menu, "UI.Back", "GUI.MainMenu.Back");
    Movie::MovieView* const movie = menu->GetMovie();
    if (!movie)
        return;
    movie->Advance(0.0f);
    Flash flash = menu->GetFlash();
    const std::int32_t select = FindGUIEvent("GUI.MainMenu.Select");
    // Without the select event there is nothing to attach the buttons to; the menu is still shown.
    if (select == GameEventManager::InvalidEventId)
        return;
    for (const char* const button :
         {"$main_menu_play_game", "$main_menu_leadboards", "$main_menu_help_options", "$main_menu_exit_game"}) {
        // Builds paths such as "main_menu_sized.$main_menu_play_game". The buttons share one
        // event, so SelectMainMenuEntry tells them apart by name.
        String path(MainMenuSizedClip);
        path.Append(".");
        path.Append(button);
        flash.AddEventListener(path, String("click"), select);
    }
}

void SelectMainMenuEntry(const String& name, const std::int32_t device)
{
    FrontEndService* const frontEnd = GetFrontEnd();
    if (!frontEnd)
        return;
    if (!IsDevice(device)) {
        std::fprintf(stderr, "Corvane: main menu \"%s\" pressed by no known device\n", name.CStr());
        ShowMessage("not_signed_into_profile_message");
        return;
    }
    // While a session is being created every entry is ignored, not only the two that would start
    // another request.
    if (IsPlaySessionRequestPending())
        return;
    if (name == "$main_menu_play_game") {
        StartPlaySession(device, false);
    } else if (name == "$main_menu_quick_match") {
        // The sign-in test comes before the allowed case, so a privilege of 2 is not enough for a
        // user who is signed out.
        const std::int32_t privilege = frontEnd->GetMultiplayerPrivilege(device);
        if (privilege == MultiplayerRefusedOnline || !frontEnd->IsLocalUserSignedIn(device))
            ShowMessage("not_signed_in_to_live_message");
        else if (privilege == MultiplayerAllowed)
            StartPlaySession(device, true);
        else
            ShowMessage("feature_not_allowed_due_to_account_limitation");
    } else if (name == "$main_menu_leadboards") {
        ShowLeaderboardsForDevice(device, frontEnd->GetFirstLeaderboardId(), OverallFilter);
    } else if (name == "$main_menu_achievements") {
        // Names that belong to no button are sorted out next, which lets the last two entries
        // share one sign-in test.
        ShowAchievementsForDevice(device);
    } else if (name != "$main_menu_help_options" && name != "$main_menu_exit_game") {
        std::fprintf(stderr, "Corvane: the main menu has no button \"%s\"\n", name.CStr());
    } else if (!frontEnd->IsLocalUserSignedIn(device)) {
        ShowMessage("not_signed_into_profile_message");
    } else if (name == "$main_menu_help_options") {
        ShowOptionsMenu();
    } else {
        frontEnd->Quit();
    }
}

void ReturnToMainMenu()
{
    if (SavePromptService* const prompts = GameServices::SavePrompts())
        prompts->Unpause();
    // Spares the main menu, so that ShowMainMenu can reuse it if it is still there.
    CloseMoviesExcept(MainMenuScreenName);
    ShowMainMenu();
}

void OnReturnToMainMenuAnswer(const std::int32_t answer)
{
    // Answer 0 confirms the return; any other answer leaves the game as it is.
    if (answer == 0)
        ReturnToMainMenu();
}

// Returns false and shows nothing unless the device is valid and its user is signed in online, a
// stricter test than the local sign-in used for achievements.
bool ShowLeaderboardsForDevice(const std::int32_t device, const std::int32_t leaderboardId, const std::int32_t filter)
{
    FrontEndService* const frontEnd = GetFrontEnd();
    if (!frontEnd || !IsDevice(device) || !frontEnd->IsSignedInOnline(device))
        return false;
    frontEnd->ShowLeaderboardMenu(device, leaderboardId, filter);
    return true;
}

void ShowAchievementsForDevice(const std::int32_t device)
{
    FrontEndService* const frontEnd = GetFrontEnd();
    if (!frontEnd || !IsDevice(device))
        return;
    // Sign-in is requested only if the achievements could not be shown and the user is signed out;
    // a signed-in user gets no prompt.
    if (!frontEnd->ShowAchievements(device) && !frontEnd->IsLocalUserSignedIn(device))
        RequestSignIn(static_cast<std::uint32_t>(device));
}

void ShowAccountLimitationMessage()
{
    ShowMessage("feature_not_allowed_due_to_account_limitation");
}

void UpdatePlaySessionRequest()
{
    FrontEndService* const frontEnd = GetFrontEnd();
    if (!frontEnd || g_playRequest.stage == SessionStage::None)
        return;
    const std::int32_t state = frontEnd->GetSessionState();
    // The deadline counts only while creation is still running, so a session that is ready on a
    // late update is still accepted.
    if (state == FrontEndService::SessionCreating && frontEnd->GetMilliseconds() >= g_playRequest.deadline) {
        const PlaySessionRequest failed = g_playRequest;
        g_playRequest = PlaySessionRequest();
        FailPlaySession(failed, true);
        return;
    }
    StepPlaySession(*frontEnd, state);
}

bool IsPlaySessionRequestPending()
{
    return g_playRequest.stage != SessionStage::None;
}

// Forgets the request only; no call goes to the service, so a creation already under way is not
// stopped here.
void CancelPlaySessionRequest()
{
    g_playRequest = PlaySessionRequest();
}

void OnProfileSignInChanged(const std::int32_t device, const bool signedIn)
{
    FrontEndService* const frontEnd = GetFrontEnd();
    const GUIManager* const gui = GUIManager::GetInstance();
    if (!frontEnd || !IsDevice(device))
        return;
    frontEnd->SetLocalPlayerSignedIn(device, signedIn);
    const bool title = gui && gui->FindScreen(String(TitleScreenName));
    // Signing in on the title screen completes an advance that was asked for earlier, but doesn't
    // start one by itself.
    if (title && signedIn) {
        if (g_advanceRequested)
            AdvanceTitleScreen(device);
    } else if (gui && gui->GetTopScreenName() == "Lobby3") {
        frontEnd->AddLocalPlayer(device, false);
    }
    if (!signedIn) {
        const std::uint64_t id = frontEnd->GetPlatformUserId(device);
        // The answer is tied to the platform user rather than the slot, because that user may sit
        // at another device, or at none, by the time the box is answered.
        ShowConfirmationWithCallback(HString("data_will_not_be_saved_message"),
                                     ConfirmationCallback::WithWords(&AnswerDataWillNotBeSaved, id),
                                     static_cast<std::uint32_t>(device), false);
    }
}

void OnDataWillNotBeSavedAnswer(const std::int32_t answer, const std::uint64_t platformUserId)
{
    FrontEndService* const frontEnd = GetFrontEnd();
    if (!frontEnd)
        return;
    std::int32_t device = NoDevice;
    for (std::int32_t candidate = 0; candidate < NoDevice && device == NoDevice; ++candidate) {
        // An id of 0 never matches, otherwise it could pick a slot that has no user. The loop
        // stops at the first match.
        if (platformUserId != 0 && frontEnd->GetPlatformUserId(candidate) == platformUserId)
            device = candidate;
    }
    if (device == NoDevice) {
        std::fprintf(stderr, "Corvane: the user who signed out is gone; nothing to forget or save\n");
        ShowMessage("not_signed_into_profile_message");
        return;
    }
    // Answer 1 gives up the player and goes back to the title screen; any other answer means
    // playing on without saving.
    if (answer == 1) {
        frontEnd->ForgetLocalPlayer(device);
        frontEnd->ReturnToTitleScreen(nullptr);
    } else {
        frontEnd->AcceptPlayWithoutSaving(device);
    }
}

void OnCouldNotConnect()
{
    if (FrontEndService* const frontEnd = GetFrontEnd())
        frontEnd->ReturnToTitleScreen("could_not_connect_message");
}

} // namespace Kestrum
