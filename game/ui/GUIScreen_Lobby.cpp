// The lobby's states, modes, quick-match search and countdowns, and its join, back and kick flows.
#include "game/ui/GUIScreen_Lobby.h"

#include "game/ui/GUIFrontEnd.h"

#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "core/math/GlobalRandom.h"
#include "core/settings/IniSection.h"
#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/ProfilesInterface.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputManager.h"
#include "engine/sound/SoundManager.h"
#include "game/hud/HUDMovie.h"
#include "game/player/Player.h"
#include "game/services/CorvaneMatchmaker.h"
#include "game/services/GUIFormatKeys.h"
#include "game/services/GameServices.h"
#include "game/services/LobbyService.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerSettings.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Confirmation.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Null means the built-in platform. LobbyPlatform::Get reads this pointer on each call, so a
// platform set later is used from the next Get on.
LobbyPlatform* g_lobbyPlatform = nullptr;

// The button's instance name in the movie, used both to find its clip and to recognise a click on
// it: PerformSelect compares the clicked item with this same text.
constexpr const char* StartButton = "$lobby_start_game";
// Keys of the lobby's settings section. Initialize reads them into the two countdown delays, the
// search timeout and the query interval.
constexpr const char* DelayWhenFullKey = "QuickmatchDelayWhenFull";
constexpr const char* DelayNotFullKey = "QuickmatchDelayNotFull";
constexpr const char* SearchTimeoutKey = "QuickmatchSearchTimeout";
constexpr const char* SearchQueryIntervalKey = "QuickmatchSearchQueryInterval";

void OnQuitLobbyConfirmed(const std::int32_t answer)
{
    if (answer != ConfirmationConfirmed)
        return;
    // The flag must be set before the close: the destructor reads it to decide whether the paused
    // game sounds resume. The lobby is looked up here because it may have gone while the question
    // was open.
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->SetLeavingToMainMenu();
    CloseLobbyScreen();
    ShowMainMenu();
}

// The player the host asked to kick, as its row showed it.
struct KickTarget {
    std::int32_t index = -1;
    std::uint64_t platformUserId = 0;
    Net::NetworkGuid machine;
};

// The record at the index must still be the player the host saw: a player who left, or whose place another took, is not
// kicked in its stead.
void OnKickConfirmed(const std::int32_t answer, const KickTarget& target)
{
    if (answer != ConfirmationConfirmed)
        return;
    const LobbyPlatform& platform = LobbyPlatform::Get();
    const SessionInterface* const session = platform.GetSession();
    const SessionPlayerHandle player(target.index, session);
    // A new handle is built from the stored index and compared by machine and platform user id,
    // because an index alone says nothing about who holds the place now. If row 2's player left
    // and another took index 2, the ids differ and the kick is dropped. A local player is refused
    // as well.
    if (!session || !player.IsValid() || player.IsLocal() || player.GetMachineGUID() != target.machine ||
        player.GetPlatformUserId().value != target.platformUserId) {
        std::fprintf(stderr, "GUI: the player to kick has left the lobby; nobody is kicked\n");
        return;
    }
    platform.KickMachine(target.machine);
}

} // namespace

// ---- the platform ----

double LobbyPlatform::GetTime() const
{
    GameApp* const application = GameApp::GetInstance();
    return application ? application->GetEngine().GetTime() : 0.0;
}

float LobbyPlatform::GetRandomUnit() const
{
    return GlobalRandom::UniformRandomFloat32();
}

SessionInterface* LobbyPlatform::GetSession() const
{
    GameApp* const application = GameApp::GetInstance();
    return application ? application->GetEngine().GetSession() : nullptr;
}

ProfilesInterface* LobbyPlatform::GetProfiles() const
{
    GameApp* const application = GameApp::GetInstance();
    return application ? application->GetEngine().GetProfiles() : nullptr;
}

CorvaneMatchmaker* LobbyPlatform::GetMatchmaker() const
{
    return CorvaneMatchmaker::GetInstance();
}

// Without a network manager this machine counts as the server, so a lobby with no network keeps
// its start button and can start the game.
bool LobbyPlatform::IsServer() const
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return !network || network->IsServer();
}

std::uint32_t LobbyPlatform::GetConnectionCount() const
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return network ? network->GetConnectionCount() : 0u;
}

// Does nothing on a client, or when there is no application or game info; only the server passes
// the kick on.
void LobbyPlatform::KickMachine(const Net::NetworkGuid machine) const
{
    GameApp* const application = GameApp::GetInstance();
    GameInfo* const gameInfo = application ? application->GetEngine().GetGameInfo() : nullptr;
    if (gameInfo && IsServer())
        gameInfo->Kick(machine);
}

// Gives -1 when the handle is invalid or no character belongs to the session player, so callers
// must tell -1 from a real level.
std::int32_t LobbyPlatform::GetPlayerLevel(const SessionPlayerHandle& player) const
{
    const Player* const character = player.IsValid() ? Player::FindBySessionPlayerIndex(player.GetIndex()) : nullptr;
    return character ? static_cast<std::int32_t>(character->GetPlayerLevel()) : -1;
}

LobbyService* LobbyPlatform::GetApplication() const
{
    return GameServices::Lobby();
}

String LobbyPlatform::GetPlayerColor(const std::int32_t row) const
{
    // Stands in when there is no level service. It is declared outside the choice because the
    // reference below may bind to it and is read until the return.
    PlayerSettings defaults;
    const LevelService* const level = GameServices::Level();
    const PlayerSettings& settings = level ? level->GetLevelSettings().GetPlayerSettings() : defaults;
    switch (row) {
    case 0: return settings.hudColor0;
    case 1: return settings.hudColor1;
    case 2: return settings.hudColor2;
    // Row 3 ends here, and so does any row outside 0 to 3, so an unexpected row still gets a
    // colour.
    default: return settings.hudColor3;
    }
}

void LobbyPlatform::PauseGameSounds(const bool paused) const
{
    if (SoundManager* const sound = SoundManager::GetInstance()) {
        sound->SetCategoryPaused(HString("sound/rvsound"), paused);
        sound->SetCategoryPaused(HString("music/rvmusic"), paused);
    }
}

// Each use in the lobby goes through here, so a platform given to Set replaces time, random
// numbers, session, matchmaker and services together. The static one is built on the first call.
LobbyPlatform& LobbyPlatform::Get()
{
    static LobbyPlatform game;
    return g_lobbyPlatform ? *g_lobbyPlatform : game;
}

// Only the pointer is kept: the platform must outlive its use, and whoever set it has to call
// Set(nullptr) before destroying it.
void LobbyPlatform::Set(LobbyPlatform* platform)
{
    g_lobbyPlatform = platform;
}

String GetPlayerSlotColor(const std::int32_t row)
{
    return LobbyPlatform::Get().GetPlayerColor(row);
}

// ---- the screen ----

GUIScreen_Lobby::GUIScreen_Lobby()
{
    // Needed because dialogs open over the lobby: the quick-match search and the privilege notice
    // are driven from Advance, which must keep running while another screen is on top.
    SetUpdatesWhenNotOnTop(true);
    m_startGameLabel = Localize(HString("lobby_start_game"));
    m_startMatchmakingLabel = Localize(HString("lobby_start_matchmaking"));
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    const std::int32_t joined = events->FindEvent(String(GameInfo::JoinedGameEventName));
    if (joined != GameEventManager::InvalidEventId)
        events->AddCallback(joined, this, &GUIScreen_Lobby::OnJoinedGame);
    for (const char* const name : {"LoginConnectionLost", "LoginConnectionEstablished"}) {
        const std::int32_t id = events->FindEvent(String(name));
        if (id != GameEventManager::InvalidEventId)
            events->AddCallback(id, this, &GUIScreen_Lobby::OnLoginConnectionChanged);
    }
    // Reached only when the event manager existed, so the destructor knows whether there are
    // callbacks to take back. An event that was not found is skipped here and there alike.
    m_listening = true;
}

GUIScreen_Lobby::~GUIScreen_Lobby()
{
    if (m_listening) {
        if (GameEventManager* const events = GameEventManager::GetInstance()) {
            // The callbacks hold a raw pointer to this screen, so each one added in the
            // constructor is removed with the same event, object and method; one left behind would
            // be called on a destroyed lobby.
            for (const char* const name :
                 {GameInfo::JoinedGameEventName, "LoginConnectionLost", "LoginConnectionEstablished"}) {
                const std::int32_t id = events->FindEvent(String(name));
                if (id == GameEventManager::InvalidEventId)
                    continue;
                if (name == GameInfo::JoinedGameEventName)
                    events->RemoveCallback(id, this, &GUIScreen_Lobby::OnJoinedGame);
                else
                    events->RemoveCallback(id, this, &GUIScreen_Lobby::OnLoginConnectionChanged);
            }
        }
    }
    // Initialize paused the game sounds; they resume here when the lobby closes for a game, but
    // stay paused on the way to the main menu.
    if (!m_leavingToMainMenu)
        LobbyPlatform::Get().PauseGameSounds(false);
    // A confirmation raised by the lobby makes no sense without it, so the request
    // CloseLobbyScreen makes for the lobby is made for the question too.
    if (GUIManager* const gui = GUIManager::GetInstance(); gui && gui->FindScreen(String("Confirmation")))
        gui->QueueScreenRequestByName(String("Confirmation"));
}

void GUIScreen_Lobby::OnLoginConnectionChanged()
{
}

void GUIScreen_Lobby::Initialize()
{
    GUIScreenModal::Initialize();
    const IniSection* settings = GetSettings();
    // The screen's own section goes first; the manager's section for the lobby's type is the
    // fallback. With neither, all four values keep their defaults.
    if (!settings)
        if (const GUIManager* const gui = GUIManager::GetInstance())
            settings = gui->GetSettingsSection(String(LobbyScreenType));
    if (settings) {
        // A value that is not a number, or a negative one, keeps the default; the query interval must be above 0.
        const struct {
            const char* key;
            float* value;
            bool positive;
        } tuning[] = {{DelayWhenFullKey, &m_delayWhenFull, false},
                      {DelayNotFullKey, &m_delayNotFull, false},
                      {SearchTimeoutKey, &m_searchTimeout, false},
                      {SearchQueryIntervalKey, &m_searchQueryInterval, true}};
        for (const auto& entry : tuning) {
            float value = 0.0f;
            // A delay of 0 is accepted and -2 is not. The interval must be above 0 because
            // TickQuickmatchSearch adds it to the timer after each query: adding 0 would leave the
            // timer negative and send a query every frame.
            if (settings->GetValue(String(entry.key), value) && std::isfinite(value) &&
                (entry.positive ? value > 0.0f : value >= 0.0f))
                *entry.value = value;
        }
    }
    LobbyPlatform::Get().PauseGameSounds(true);
    HUDMovie::SetVisible(At("searching"), false);
}

FlashValue GUIScreen_Lobby::At(const char* path) const
{
    return HUDMovie::Path(GetFlash().GetRoot(), path);
}

// The format must take exactly one unsigned number. "friend%u" needs at most 17 bytes with its
// terminator, and snprintf cuts a longer name rather than writing past the buffer.
FlashValue GUIScreen_Lobby::Row(const char* format, const std::uint32_t index) const
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return HUDMovie::Child(GetFlash().GetRoot(), name);
}

// A row past the last gives a default handle instead of reading outside the array, so callers
// check IsValid rather than the row number.
SessionPlayerHandle GUIScreen_Lobby::GetRowPlayer(const std::uint32_t row) const
{
    return row < PlayerRowCount ? m_rowPlayers[row] : SessionPlayerHandle();
}

bool GUIScreen_Lobby::IsLocalUserInSession(const std::uint32_t device) const
{
    const SessionInterface* const session = LobbyPlatform::Get().GetSession();
    return session && session->IsLocalPlayerUser(device);
}

// Pending means asked to join but not yet a player: once the session counts the user as a local
// player this turns false, so adding the pending and joined counts never counts one user twice.
bool GUIScreen_Lobby::IsLocalUserPending(const std::uint32_t device) const
{
    const SessionInterface* const session = LobbyPlatform::Get().GetSession();
    return session && device < SessionInterface::LocalUserCount && !session->IsLocalPlayerUser(device) &&
           session->IsLocalUserWaitingToJoin(static_cast<std::int32_t>(device));
}

std::uint32_t GUIScreen_Lobby::CountLocalUsersInSession() const
{
    const SessionInterface* const session = LobbyPlatform::Get().GetSession();
    return session ? session->CountLocalPlayerUsers() : 0u;
}

std::uint32_t GUIScreen_Lobby::CountPendingLocalUsers() const
{
    std::uint32_t count = 0;
    for (std::uint32_t device = 0; device < SessionInterface::LocalUserCount; ++device)
        count += IsLocalUserPending(device) ? 1u : 0u;
    return count;
}

// True as soon as one local player in the session is signed in online; a device that is signed in
// but has not joined does not count.
bool GUIScreen_Lobby::AnyLocalUserOnline() const
{
    const SessionInterface* const session = LobbyPlatform::Get().GetSession();
    if (!session)
        return false;
    for (std::uint32_t device = 0; device < SessionInterface::LocalUserCount; ++device)
        if (session->IsLocalPlayerUser(device) &&
            session->GetUserSignInState(device) == SessionInterface::SignedInOnline)
            return true;
    return false;
}

void GUIScreen_Lobby::Advance(const float seconds)
{
    // A dialog over the lobby takes the input, except the lobby's own privilege notice; the search and the countdowns
    // go on under it.
    const bool steering = IsTakingInput();
    // One frame of input is dropped when this flag is set, then the flag clears itself; the movie,
    // search and notice below still run in that frame.
    if (m_skipNextInput) {
        m_skipNextInput = false;
    } else if (steering) {
        // Every local player in the lobby steers it; with none in yet, any device does, so Back always answers.
        TranslateInputOfPlayers([this](const std::uint32_t device) { return IsLocalUserInSession(device); });
    }
    m_directKeyDowns.reset();
    m_directKeyUps.reset();
    if (m_movie)
        m_movie->Advance(seconds);

    // A device whose user is not in the session may be left out of the translation above, so its
    // select button is read straight from the input manager here. That is how a further local
    // player joins.
    if (const InputManager* const input = steering ? InputManager::GetInstance() : nullptr) {
        InputDevice* device = nullptr;
        if (input->WasBindingReleased(String("UI.Select"), AnyDeviceId, &device) && device)
            TryJoinLocalUser(device->GetDeviceId());
    }
    // Set-up waits for the first Advance unless SwitchToQuickmatch has already done it. Privileges
    // are read first because the refresh of the start button, later in this same call, picks the
    // session's privacy from them.
    if (!m_setUpDone) {
        ReadPrivileges();
        SetUpMovie();
    }
    // Runs after the movie has advanced, so a click recorded by OnSelect is acted on here and not
    // inside the movie's event. The flag is cleared last, so a click recorded during PerformSelect
    // itself would be dropped.
    if (m_selectPending) {
        PerformSelect();
        m_selectPending = false;
    }
    if (m_refreshStartButtonPending) {
        RefreshStartButton();
        m_refreshStartButtonPending = false;
    }
    if (m_state == LobbyState::Searching) {
        // One connection is enough to end the search early; the countdown that follows leaves time
        // for more players.
        if (LobbyPlatform::Get().GetConnectionCount() > 0)
            EndQuickmatchSearch();
        else
            TickQuickmatchSearch(seconds);
    }
    const std::uint32_t inSession = CountLocalUsersInSession();
    // A local player joining or leaving can change what the session as a whole may do, so the
    // privileges are read again only when the count changes, not every frame.
    if (inSession != m_signedInDeviceCount) {
        m_signedInDeviceCount = inSession;
        ReadPrivileges();
    }
    UpdatePrivilegeNotice();
}

// The notice that online play is denied stays on top, and the lobby's players go on steering it: they can still leave.
bool GUIScreen_Lobby::IsTakingInput() const
{
    if (HasFocus())
        return true;
    // The lobby keeps the input only under a timed dialog that is also the top screen, and only
    // while play is denied; under any other dialog, such as the quit question, the lobby must not
    // react to the same buttons.
    const GUIManager* const gui = GUIManager::GetInstance();
    const String dialog("DialogBox");
    return m_privilegeDenied && gui && gui->GetTopScreenName() == dialog && gui->IsTimedScreenActive() &&
           gui->GetTimedScreenName() == dialog;
}

// While online play is denied the message stays up and the lobby's visibility is left alone: the session hears of it
// once per change into the denied state, and the message is shown again only once its dialog has gone.
void GUIScreen_Lobby::UpdatePrivilegeNotice()
{
    // Values other than 0 and 3 end the notice, but that is not the same as permission: quick
    // match, the friend rows and kicking ask for exactly 2.
    const bool denied = m_onlinePlayPrivilege == 0 || m_onlinePlayPrivilege == 3;
    if (!denied) {
        m_privilegeDenied = false;
        return;
    }
    const GUIManager* const gui = GUIManager::GetInstance();
    if (gui && !gui->FindScreen(String("DialogBox")))
        ShowTimedDialogBox(HString("feature_not_allowed_due_to_account_limitation"), PrivilegeMessageSeconds);
    // The flag is still the previous frame's here, so the session is told once on entering the
    // denied state. Setting it before this test would mean the session is never told.
    if (!m_privilegeDenied)
        SetSessionPrivacy(0, 2, 4);
    m_privilegeDenied = true;
}

void GUIScreen_Lobby::ReadPrivileges()
{
    ProfilesInterface* const profiles = LobbyPlatform::Get().GetProfiles();
    if (!profiles)
        return;
    m_onlinePlayPrivilege = profiles->GetSessionMultiplayerPrivilege();
    m_socialPrivilegeA = profiles->GetSessionSocialPrivilege();
    m_socialPrivilegeB = profiles->GetSessionFriendsPrivilege();
}

void GUIScreen_Lobby::SetUpMovie()
{
    FlashValue searching = At("searching");
    HUDMovie::SetVisible(searching, false);
    HUDMovie::StopAt(searching, "start");

    Flash flash = GetFlash();
    const std::int32_t focusIn = FindGUIEvent("GUI.Lobby3.FocusIn");
    const std::int32_t select = FindGUIEvent("GUI.Lobby3.Select");
    const char* const items[] = {StartButton, "player0", "player1", "player2", "player3"};
    for (const auto& [type, eventId] : {std::pair{"focusIn", focusIn}, std::pair{"click", select}}) {
        // An event the manager does not know is skipped on its own, so a missing focus event does
        // not cost the lobby its clicks.
        if (eventId == GameEventManager::InvalidEventId)
            continue;
        for (const char* const item : items)
            flash.AddEventListener(String("_root.") + String(item), String(type), eventId);
        // Every friend row answers, with either of its two buttons.
        for (std::uint32_t row = 0; row < FriendRowCount; ++row) {
            for (const char* const part : {"user", "$lobby_join"}) {
                String path;
                path.Printf("_root.friend%u.%s", row, part);
                flash.AddEventListener(path, String(type), eventId);
            }
        }
    }
    for (std::uint32_t row = 0; row < FriendRowCount; ++row)
        HUDMovie::Child(Row("friend%u", row), "user").SetMember("disabled", FlashValue::MakeBool(true));
    m_friendRowsDirty = true;

    Refresh();
    // Set-up resets the mode to open, so it must finish before anyone chooses another mode;
    // SwitchToQuickmatch runs it first for that reason.
    m_mode = LobbyMode::Open;
    UpdateModeMarks();
    FlashValue start = At(StartButton);
    if (m_focusPlayerAtSetUp) {
        At("player0").SetMember("focused", FlashValue::MakeBool(true));
    } else {
        start.SetMember("focused", FlashValue::MakeBool(true));
        HUDMovie::Play(start, "over");
    }
    if (!LobbyPlatform::Get().IsServer()) {
        // A client's button is hidden by its alpha, not its visibility, because SetLobbyState
        // makes the button visible again whenever the lobby is idle. RefreshStartButton also tests
        // the alpha, so the hidden button does not take the focus back from player0.
        HUDMovie::SetAlpha(start, 0.0);
        At("player0").SetMember("focused", FlashValue::MakeBool(true));
        HUDMovie::SetAlpha(At("waiting_chief_message"), 100.0);
    }
    // RefreshStartButton is put off to Advance: in the same call when Advance ran the set-up,
    // otherwise on the next one. It sets the label and the session's privacy.
    m_refreshStartButtonPending = true;
    m_setUpDone = true;
}

void GUIScreen_Lobby::SetFocusPlayerAtSetUp(const bool focus)
{
    m_focusPlayerAtSetUp = focus;
}

// The one place that changes m_state. It also shows or hides the start button, locks the friend
// rows outside Idle, and resets the timers and countdown end for the new state, so writing m_state
// directly would leave these out of step.
void GUIScreen_Lobby::SetLobbyState(const LobbyState state)
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    m_state = state;
    const bool idle = state == LobbyState::Idle;
    HUDMovie::SetVisible(At(StartButton), idle);
    if (m_onlinePlayPrivilege == 2) {
        const FlashValue root = GetFlash().GetRoot();
        // The friends heading is looked for first because a movie may not have it; the rows below
        // are addressed without that test.
        if (HUDMovie::Has(root, "$lobby_friends_playing"))
            HUDMovie::SetVisible(HUDMovie::Child(root, "$lobby_friends_playing"), idle);
        for (std::uint32_t row = 0; row < FriendRowCount; ++row) {
            const FlashValue friendRow = Row("friend%u", row);
            HUDMovie::Child(friendRow, "user").SetMember("disabled", FlashValue::MakeBool(!idle));
            HUDMovie::Child(friendRow, "$lobby_join").SetMember("disabled", FlashValue::MakeBool(!idle));
        }
        m_friendRowsDirty = true;
    }
    switch (state) {
    case LobbyState::Searching: {
        // The first query goes out on the first tick, later ones at a random phase, so peers do not query in step.
        m_nextQueryTimer = -platform.GetRandomUnit() * m_searchQueryInterval;
        m_searchTimeLeft = m_searchTimeout;
        m_countdownEnd = -1.0;
        At("player0").SetMember("focused", FlashValue::MakeBool(true));
        m_searchingDevice = static_cast<std::uint32_t>(GetLastInputDevice());
        FlashValue searching = At("searching");
        HUDMovie::SetVisible(searching, true);
        HUDMovie::Play(searching, "start");
        break;
    }
    case LobbyState::WaitingForHost:
        m_nextQueryTimer = 0.0f;
        m_searchTimeLeft = m_searchTimeout;
        m_countdownEnd = -1.0;
        break;
    case LobbyState::CountdownNotFull:
        // The end is a point in time, not a remainder to tick down: with time 100 and a delay of
        // 10 it is 110, whatever the frame rate. A negative end means no countdown.
        m_countdownEnd = platform.GetTime() + m_delayNotFull;
        At("player0").SetMember("focused", FlashValue::MakeBool(true));
        m_searchingDevice = static_cast<std::uint32_t>(GetLastInputDevice());
        HUDMovie::SetVisible(At("searching"), false);
        break;
    case LobbyState::CountdownFull:
        m_countdownEnd = platform.GetTime() + m_delayWhenFull;
        // Once full there is no backing out.
        HUDMovie::SetVisible(At("b_button"), false);
        break;
    case LobbyState::Idle: m_countdownEnd = -1.0; break;
    }
    // Sent after the switch, when m_state and m_countdownEnd already describe the new countdown.
    // Only the server sends it; a client in the same state does not.
    if ((state == LobbyState::CountdownNotFull || state == LobbyState::CountdownFull) && platform.IsServer())
        if (LobbyService* const application = platform.GetApplication())
            application->SendQuickmatchCountdown();
    UpdateDescription();
}

void GUIScreen_Lobby::TickQuickmatchSearch(const float seconds)
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    CorvaneMatchmaker* const matchmaker = platform.GetMatchmaker();
    // A missing or failed matchmaker ends the search the same way a timeout does: the lobby goes
    // on to its countdown or waits for the host instead of searching for ever.
    if (!matchmaker || matchmaker->HasFailed()) {
        EndQuickmatchSearch();
        return;
    }
    if (matchmaker->GetState() == CorvaneMatchmaker::Idle)
        matchmaker->StartSearch(static_cast<std::int32_t>(m_searchingDevice));
    m_searchTimeLeft -= seconds;
    // The timeout is tested before the query, so with a timeout of 0 the first tick that has any
    // length ends the search without one.
    if (m_searchTimeLeft < 0.0f) {
        EndQuickmatchSearch();
        return;
    }
    m_nextQueryTimer -= seconds;
    SessionInterface* const session = platform.GetSession();
    // A refused query is tried again on the next frame.
    if (m_nextQueryTimer < 0.0f && session && session->StartSessionSearch(m_searchingDevice, SessionCallback()))
        m_nextQueryTimer += m_searchQueryInterval;
}

// The server owns the countdown and starts it at once, after stopping the matchmaker; a client has
// nothing to count yet and waits until OnJoinedGame moves it on.
void GUIScreen_Lobby::EndQuickmatchSearch()
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    if (platform.IsServer()) {
        if (CorvaneMatchmaker* const matchmaker = platform.GetMatchmaker())
            matchmaker->StopSearch();
        SetLobbyState(LobbyState::CountdownNotFull);
    } else {
        SetLobbyState(LobbyState::WaitingForHost);
    }
}

// Only a client waiting for the host starts its countdown here. In any other state the event just
// hides the search clip, so a running countdown is not restarted.
void GUIScreen_Lobby::OnJoinedGame()
{
    HUDMovie::SetVisible(At("searching"), false);
    if (m_state == LobbyState::WaitingForHost)
        SetLobbyState(LobbyState::CountdownNotFull);
}

// Puts a client into quick match without SwitchToQuickmatch's checks of state and privilege. A
// second call changes nothing, because the mode is already set, so the wait is not reset.
void GUIScreen_Lobby::EnterClientQuickmatch()
{
    if (LobbyPlatform::Get().IsServer() || m_mode == LobbyMode::Quickmatch)
        return;
    m_mode = LobbyMode::Quickmatch;
    SetLobbyState(LobbyState::WaitingForHost);
    RefreshStartButton();
}

void GUIScreen_Lobby::SetCountdownRemaining(const float seconds)
{
    // The time comes from another machine: only a finite, non-negative one moves the end.
    if (!std::isfinite(seconds) || seconds < 0.0f)
        return;
    m_countdownEnd = LobbyPlatform::Get().GetTime() + static_cast<double>(seconds);
}

// -1 stands for no countdown. Past the end the result is negative too: with an end of 110 and a
// time of 110.5 it is -0.5, so callers should treat anything below 0 as nothing left to show.
float GUIScreen_Lobby::GetCountdownRemaining() const
{
    if (m_countdownEnd < 0.0)
        return -1.0f;
    return static_cast<float>(m_countdownEnd - LobbyPlatform::Get().GetTime());
}

bool GUIScreen_Lobby::IsHostCountingDown() const
{
    return LobbyPlatform::Get().IsServer() && m_mode == LobbyMode::Quickmatch &&
           (m_state == LobbyState::CountdownNotFull || m_state == LobbyState::CountdownFull);
}

void GUIScreen_Lobby::CheckQuickmatchProgress()
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    // Only the server starts the game, and only with a countdown end set; a client whose own
    // countdown runs out stays in the lobby.
    if (m_onlinePlayPrivilege == 2 && platform.IsServer() && m_countdownEnd > 0.0 &&
        platform.GetTime() >= m_countdownEnd) {
        StartQuickmatchGame();
        return;
    }
    const SessionInterface* const session = platform.GetSession();
    // A lobby that fills up swaps the longer or shorter wait for the full-lobby delay, counted
    // from now. CountdownFull is not in this test, so the delay is not begun again each time this
    // is called.
    if ((m_state == LobbyState::Searching || m_state == LobbyState::CountdownNotFull) && session &&
        session->CountOccupiedPlayerSlots() >= SessionInterface::PlayerSlotCount)
        SetLobbyState(LobbyState::CountdownFull);
    UpdateDescription();
}

void GUIScreen_Lobby::StartQuickmatchGame()
{
    // The countdown is spent: the session starts once.
    m_countdownEnd = -1.0;
    if (LobbyService* const application = LobbyPlatform::Get().GetApplication())
        application->ResetQuickMatch(true);
    LaunchSession();
}

// The start by hand: unlike StartQuickmatchGame it cancels the matchmaker first, since no search
// should bring in players once the host has decided to begin.
void GUIScreen_Lobby::StartGame()
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    if (CorvaneMatchmaker* const matchmaker = platform.GetMatchmaker())
        matchmaker->Cancel();
    if (LobbyService* const application = platform.GetApplication())
        application->ResetQuickMatch(false);
    LaunchSession();
}

void GUIScreen_Lobby::LaunchSession()
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    if (CorvaneMatchmaker* const matchmaker = platform.GetMatchmaker())
        matchmaker->Reset();
    HUDMovie::SetVisible(At("searching"), false);
    SessionInterface* const session = platform.GetSession();
    if (!session)
        return;
    // Only a session that is merely created is started; one already starting or started is taken
    // as it is. In any other resulting state the lobby stays open, so the players are not left
    // without a screen.
    SessionState state = session->GetState();
    if (state == SessionState::Created)
        state = session->StartSession(SessionCallback());
    std::fprintf(stderr, "GUI: the lobby starts the session (state %d)\n", static_cast<int>(state));
    if (state == SessionState::Starting || state == SessionState::Started)
        CloseLobbyScreen();
}

void GUIScreen_Lobby::SetSessionPrivacy(const std::int32_t publicSlots, const std::int32_t privateSlots,
                                        const std::int32_t privacy)
{
    if (SessionInterface* const session = LobbyPlatform::Get().GetSession())
        session->SetSessionPrivacy(publicSlots, privateSlots, privacy, SessionCallback());
}

void GUIScreen_Lobby::RefreshStartButton()
{
    FlashValue start = At(StartButton);
    const bool visible = HUDMovie::IsVisible(start);
    const double alpha = HUDMovie::GetNumber(start, "_alpha");
    const String& label = m_mode == LobbyMode::Quickmatch ? m_startMatchmakingLabel : m_startGameLabel;
    start.SetMember("label", FlashValue::MakeString(std::string_view(label.CStr(), label.GetSize())));
    // Focus goes to the button only if it can be seen: SetLobbyState hides it outside Idle, and a
    // client's has alpha 0.
    if (visible && alpha > 0.0)
        start.SetMember("focused", FlashValue::MakeBool(true));
    UpdateModeMarks();
    UpdateDescription();
    // Without the full privilege the mode does not matter and no public slots are offered.
    // Otherwise open and quick match both give 4 public slots and differ only in the privacy
    // value, while invite-only gives 4 private ones.
    if (m_onlinePlayPrivilege != 2)
        SetSessionPrivacy(0, 2, 4);
    else if (m_mode == LobbyMode::Open)
        SetSessionPrivacy(4, 0, 1);
    else if (m_mode == LobbyMode::InviteOnly)
        SetSessionPrivacy(0, 4, 3);
    else
        SetSessionPrivacy(4, 0, 0);
}

void GUIScreen_Lobby::UpdateModeMarks()
{
    HUDMovie::SetVisible(At("$lobby_mode_open.lobbyMode_dot"), m_mode == LobbyMode::Open);
    HUDMovie::SetVisible(At("$lobby_mode_invite.lobbyMode_dot"), m_mode == LobbyMode::InviteOnly);
    HUDMovie::SetVisible(At("$lobby_quick_match.lobbyMode_dot"), m_mode == LobbyMode::Quickmatch);
}

// An active matchmaker holds the lobby in quick match, and SwitchToOpen and SwitchToInviteOnly
// then do nothing; OnBack is the way out, as it cancels the matchmaker. With no matchmaker there
// is nothing to wait for.
bool GUIScreen_Lobby::CanLeaveQuickmatch() const
{
    const CorvaneMatchmaker* const matchmaker = LobbyPlatform::Get().GetMatchmaker();
    return !matchmaker || !matchmaker->IsActive();
}

void GUIScreen_Lobby::SwitchToOpen()
{
    if (m_mode == LobbyMode::Open || (m_mode == LobbyMode::Quickmatch && !CanLeaveQuickmatch()))
        return;
    m_mode = LobbyMode::Open;
    RefreshStartButton();
}

void GUIScreen_Lobby::SwitchToInviteOnly()
{
    if (m_mode == LobbyMode::InviteOnly || (m_mode == LobbyMode::Quickmatch && !CanLeaveQuickmatch()))
        return;
    m_mode = LobbyMode::InviteOnly;
    RefreshStartButton();
}

void GUIScreen_Lobby::SwitchToQuickmatch()
{
    // ShowLobby can ask for quick match before the first Advance. The set-up is done now, since
    // doing it later would put the mode back to open, and the privileges are read first for the
    // test below.
    if (!m_setUpDone) {
        ReadPrivileges();
        SetUpMovie();
    }
    if (m_mode == LobbyMode::Quickmatch || m_state != LobbyState::Idle || m_onlinePlayPrivilege != 2)
        return;
    m_mode = LobbyMode::Quickmatch;
    RefreshStartButton();
}

// The clicked item's name; a click on a friend row's parts counts as one on the row.
static String GetEventItemName(const FlashValue* arguments, const std::uint32_t count)
{
    FlashValue event;
    FlashValue target;
    FlashValue nameValue;
    String name;
    // Any unreadable step gives an empty name, which matches no item, so PerformSelect then does
    // nothing with it.
    if (!ReadFlashArgument(count, arguments, 0, event) || !ReadFlashMember(event, "target", target) ||
        !ReadFlashMember(target, "_name", nameValue) || !ReadFlashString(nameValue, name))
        return String();
    // Both parts have the same names in every friend row, so the name alone does not tell the row.
    // A click on _root.friend2.user therefore returns "friend2", the parent's name.
    if (name == "user" || name == "$lobby_join") {
        FlashValue parent;
        String parentName;
        if (ReadFlashMember(target, "_parent", parent) && ReadFlashMember(parent, "_name", nameValue) &&
            ReadFlashString(nameValue, parentName))
            return parentName;
        return String();
    }
    return name;
}

// Only records the click; Advance performs it. A second click before then replaces the first.
void GUIScreen_Lobby::OnSelect(const FlashValue* arguments, const std::uint32_t count)
{
    m_selectedItem = GetEventItemName(arguments, count);
    m_selectPending = true;
}

void GUIScreen_Lobby::OnFocusIn(const FlashValue* arguments, const std::uint32_t count)
{
    m_focusedItem = GetEventItemName(arguments, count);
    UpdateDescription();
    UpdateKickButton();
}

void GUIScreen_Lobby::PerformSelect()
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    const auto device = static_cast<std::uint32_t>(GetLastInputDevice());
    // A click from a device that is neither in the session nor waiting to join is a request to
    // join, never a press of the item, so an outsider cannot start the game. The item is cleared
    // so it is not acted on later.
    if (!IsLocalUserInSession(device) && !IsLocalUserPending(device)) {
        if (m_state == LobbyState::Idle)
            TryJoinLocalUser(device);
        m_selectedItem.Clear();
        return;
    }
    if (m_selectedItem == StartButton) {
        if (m_mode == LobbyMode::Quickmatch) {
            if (m_onlinePlayPrivilege != 2)
                ShowModalDialogBox(HString("xbox_live_disabled"), false);
            else if (m_state == LobbyState::Idle)
                SetLobbyState(LobbyState::Searching);
        } else if (m_state == LobbyState::Idle && platform.IsServer()) {
            StartGame();
        }
    } else if (m_selectedItem.GetSize() == 7 && m_selectedItem.StartsWith(String("player")) &&
               m_selectedItem[6] >= '0' && m_selectedItem[6] <= '3') {
        // The player the row shows, not the one whose place has the row's number.
        const SessionPlayerHandle player = m_rowPlayers[m_selectedItem[6] - '0'];
        ProfilesInterface* const profiles = platform.GetProfiles();
        if (player.IsValid() && profiles)
            profiles->ShowPlayerProfile(device, player.GetPlatformUserId().value);
    } else if (m_selectedItem.StartsWith(String("friend"))) {
        SelectFriendRow(device, m_selectedItem);
    }
    m_selectedItem.Clear();
}

bool GUIScreen_Lobby::TryJoinLocalUser(const std::uint32_t device)
{
    // A device id of -1 turned into an unsigned number is 4294967295 and ends here as well, before
    // it reaches the session or the lobby service.
    if (device >= SessionInterface::LocalUserCount)
        return false;
    // Users still waiting to join count towards the limit, so several quick presses cannot ask for
    // more than MaxLocalPlayers. A user already in or waiting skips the block and gets true, even
    // during a search.
    if (CountLocalUsersInSession() + CountPendingLocalUsers() < MaxLocalPlayers && !IsLocalUserInSession(device) &&
        !IsLocalUserPending(device)) {
        const LobbyPlatform& platform = LobbyPlatform::Get();
        const CorvaneMatchmaker* const matchmaker = platform.GetMatchmaker();
        if (matchmaker && matchmaker->IsSearchingOrHosting())
            return false;
        if (LobbyService* const application = platform.GetApplication())
            application->AddLocalPlayer(device);
    }
    return IsLocalUserInSession(device) || IsLocalUserPending(device);
}

void GUIScreen_Lobby::OnBack(const std::uint32_t device)
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    if (m_state == LobbyState::Idle) {
        const SessionInterface* const session = platform.GetSession();
        const bool linked = session && device < SessionInterface::LocalUserCount &&
                            session->FindLinkedUser(static_cast<std::int32_t>(device)) != LocalUserIndex::None;
        // Leaving the lobby is offered to a linked user or to the last local player; with others
        // still here, an unlinked user's Back only sends that user's session data and the lobby
        // stays.
        if (linked || CountLocalUsersInSession() <= 1) {
            ShowQuitConfirmation();
        } else if (LobbyService* const application = platform.GetApplication()) {
            if (device < SessionInterface::LocalUserCount)
                application->SendLocalUserSessionData(device);
        }
        return;
    }
    if (platform.GetConnectionCount() > 0) {
        ShowQuitConfirmation();
        return;
    }
    CorvaneMatchmaker* const matchmaker = platform.GetMatchmaker();
    // With nobody connected yet, an active search can simply be undone: Back returns to an idle
    // lobby still in quick match, ready to search again. Once a connection exists, the block above
    // asks before leaving instead.
    if (matchmaker && !CanLeaveQuickmatch()) {
        matchmaker->Cancel();
        HUDMovie::SetVisible(At("searching"), false);
        m_mode = LobbyMode::Quickmatch;
        // Goes before RefreshStartButton, which gives focus only to a visible button: it is this
        // change to Idle that shows the button again.
        SetLobbyState(LobbyState::Idle);
        RefreshStartButton();
        return;
    }
    ShowQuitConfirmation();
}

void GUIScreen_Lobby::ShowQuitConfirmation()
{
    ShowConfirmationWithCallback(HString("quit_prompt_lobby_to_main_menu"), ConfirmationCallback(&OnQuitLobbyConfirmed),
                                 4, false);
}

void GUIScreen_Lobby::OnInviteOrKick(std::uint32_t)
{
    // m_kickAvailable and the target must both hold, as the trigger can be pressed with any item
    // focused. During a search or countdown nobody can be kicked from here.
    if (m_state != LobbyState::Idle || m_onlinePlayPrivilege != 2 || !m_kickAvailable || !m_kickTarget.IsValid())
        return;
    ShowKickConfirmation(m_kickTarget);
}

void GUIScreen_Lobby::ShowKickConfirmation(const SessionPlayerHandle& target)
{
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen_Confirmation* const screen = gui ? PushConfirmationScreen(*gui) : nullptr;
    if (!screen)
        return;
    screen->SetMessage(FormatGUIText(HString("lobby_kick_confirm_format"), target.GetName()));
    KickTarget words;
    // Index, user id and machine go along instead of the handle, so that OnKickConfirmed can check
    // at the time of the answer that the place still belongs to this player.
    words.index = target.GetIndex();
    words.platformUserId = m_kickTargetPlatformId;
    words.machine = m_kickTargetMachine;
    screen->SetAnswerCallback(ConfirmationCallback::WithWords(&OnKickConfirmed, words));
}

void GUIScreen_Lobby::SetLeavingToMainMenu()
{
    m_leavingToMainMenu = true;
}

void ShowLobby(const bool focusPlayerAtSetUp, const bool quickmatch)
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui)
        return;
    if (gui->FindScreen(String("InviteAccepted")))
        gui->QueueScreenRequestByName(String("InviteAccepted"));
    if (LobbyService* const application = LobbyPlatform::Get().GetApplication())
        application->ResetQuickMatch(false);
    // An open lobby is used again rather than stacked a second time; a new one is pushed only when
    // none is found.
    GUIScreen_Lobby* lobby = FindLobbyScreen(*gui);
    if (!lobby)
        lobby = PushLobbyScreen(*gui);
    if (!lobby) {
        std::fprintf(stderr, "GUI: the lobby cannot be shown\n");
        return;
    }
    if (Movie::MovieView* const movie = lobby->GetMovie())
        movie->Advance(0.0f);
    RegisterGUIEventCallback(*lobby, "UI.Back", "GUI.Lobby3.Back");
    // The kick button of a focused row shows the right trigger: it asks to kick that row's player.
    RegisterGUIEventCallback(*lobby, "UI.TriggerRight", "GUI.Lobby3.InviteOrKick");
    Flash flash = lobby->GetFlash();
    const struct {
        const char* item;
        const char* event;
    } clicks[] = {{"$lobby_back_main_menu", "GUI.Lobby3.MouseBack"},
                  {"searching.$helpbar_back", "GUI.Lobby3.MouseBack"},
                  {"$lobby_mode_open", "GUI.Lobby3.SwitchToPublic"},
                  {"$lobby_mode_invite", "GUI.Lobby3.SwitchToPrivate"},
                  {"$lobby_quick_match", "GUI.Lobby3.SwitchToQuickmatch"},
                  {"$lobby_helpbar_invite", "GUI.Lobby3.ShowInviteUI"},
                  {"up", "GUI.Lobby3.FriendsListScroll"},
                  {"down", "GUI.Lobby3.FriendsListScroll"}};
    for (const auto& click : clicks) {
        const std::int32_t eventId = FindGUIEvent(click.event);
        if (eventId != GameEventManager::InvalidEventId)
            flash.AddEventListener(String("_root.") + String(click.item), String("click"), eventId);
    }
    // Must come before SwitchToQuickmatch, which may run the set-up at once and read this flag. On
    // a lobby already set up it no longer has an effect.
    lobby->SetFocusPlayerAtSetUp(focusPlayerAtSetUp);
    if (quickmatch)
        lobby->SwitchToQuickmatch();
    std::fprintf(stderr, "GUI: lobby shown%s\n", quickmatch ? " for a quick match" : "");
}

void CloseLobbyScreen()
{
    // Asks only when a lobby is there, so it may be called without checking first.
    if (GUIManager* const gui = GUIManager::GetInstance(); gui && FindLobbyScreen(*gui))
        gui->QueueScreenRequestByName(String(LobbyScreenType));
}

GUIScreen_Lobby* FindOpenLobbyScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    return gui ? FindLobbyScreen(*gui) : nullptr;
}

} // namespace Kestrum
