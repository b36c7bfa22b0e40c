/*
 * Runs the online side of the application object, from binding the remote calls to carrying a
 * level through its start, its end and the tally on the host and its clients. StartOnlinePlay
 * binds the calls and hooks plain functions to the game's events; those that need the application
 * look it up when they fire, because it may be gone by then. The host decides: a client's wish for
 * a level goes to it as a request, and level starts, level ends and player counts come back as
 * calls that update the client's own copy. UpdateOnlinePlay has to be called repeatedly, since the
 * lobby, the player count and the command-line mission advance by polling state there.
 * EndOnlinePlay takes back the event hooks and lobby services.
 */
#include "game/app/spine/CorvaneGameApp.h"
#include "game/level/TutorialPopupComponent.h"
#include "game/progress/SaveGameSlot.h"

#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/text/FromString.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputDevice.h"
#include "game/services/CorvaneMatchmaker.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "game/app/online/LobbyCountdown.h"
#include "game/app/online/QuickMatch.h"
#include "game/hud/HUD.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/SpawnManager.h"
#include "game/modes/GameMode.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/services/ClientLobbyService.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIHoldingScreens.h"
#include "game/ui/GUIMovies.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "game/ui/ShowFlows.h"
#include "online/GameInfo.h"
#include "online/AchievementManager.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "world/components/OnlineComponent.h"

#include <cstdio>

namespace Kestrum {

namespace {

// The event carries the machine as a bare 64-bit number, the argument type StartOnlinePlay
// registers it with, so the number is wrapped into a guid here.
void OnClientLoadedLevelEvent(const std::uint64_t machine)
{
    if (CorvaneGameApp* const application = CorvaneGameApp::GetInstance())
        application->OnClientLoadedLevel(Net::NetworkGuid{machine});
}

void OnSessionPlayerChangedEvent(const std::int32_t index)
{
    if (CorvaneGameApp* const application = CorvaneGameApp::GetInstance())
        application->OnSessionPlayerChanged(index);
}

void TriggerOnlinePlayEvent(const char* const name)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    // An id of -1 stands for a missing manager as well as an unknown name, so the test for id >= 0
    // also protects the use of the pointer behind it.
    const std::int32_t id = events ? events->FindEvent(String(name)) : -1;
    if (id >= 0 && events->IsEventRegistered(id))
        events->TriggerEvent(id);
}

// A join the network gave up on, or a host that had no room: the front end takes over.
void OnCouldNotConnect()
{
    std::fprintf(stderr, "Corvane: the host could not be joined; back to the front end\n");
    if (CorvaneGameApp* const application = CorvaneGameApp::GetInstance())
        application->ReturnToTitleScreen(HString("could_not_connect_message"));
}

// StartOnlinePlay and EndOnlinePlay both walk this table, so a name added here is hooked and
// unhooked alike.
constexpr const char* ConnectionFailureEventNames[] = {NetworkManager::ConnectionAttemptFailedEventName,
                                                       NetworkManager::ServerFullEventName};

void OnAttractButton(InputDevice*, ButtonCode, ButtonEventType)
{
    if (CorvaneGameApp* const application = CorvaneGameApp::GetInstance())
        application->OnAttractButtonEvent();
}

void OnAttractAxis(InputDevice*, InputAxis* const axis)
{
    CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    if (application && axis)
        application->OnAttractAxisEvent(axis->GetValue());
}

// The application as the client's lobby hold sees it.
class ApplicationClientLobby final : public ClientLobbyService {
public:
    bool IsInVan() const override
    {
        const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
        return application && application->IsInVan();
    }
    bool IsSplashScreenOpen() const override
    {
        // With no application the answer is yes, unlike the other two queries, which then answer
        // no: to the lobby hold, a missing application looks like one still behind its splash
        // screen.
        const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
        return !application || application->GetSplashScreen() != nullptr;
    }
    // The pending key stays set while its mission plays: only one still to start counts.
    bool HasPendingMission() const override
    {
        const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
        if (!application)
            return false;
        // If mission 3 is pending and also current, the answer is no while it plays and yes while
        // it does not. If mission 4 is pending while mission 3 plays, the keys differ and the
        // answer is yes.
        const MissionKey& pending = application->GetPendingMissionKey();
        return pending.IsSet() && (pending != application->GetCurrentMissionKey() || !application->IsPlaying());
    }
};

// EndLobbyServices compares the registered service with this object's address, so it has to live
// as long as the registration does.
ApplicationClientLobby g_clientLobby;

// Holds the address the user is being asked about. Being non-empty is also the mark that a
// question is open, so it must be cleared as soon as the question is settled.
String g_invitationAddress;

void OnInvitationAnswered(const std::int32_t answer)
{
    // An answer with no question pending (the screen closing after a yes) is no answer.
    if (g_invitationAddress.IsEmpty())
        return;
    // The address is copied and the global cleared before anything is done with the answer. A
    // second answer to the same question then finds it empty and is dropped, while the join still
    // has its copy.
    const String address = g_invitationAddress;
    g_invitationAddress.Clear();
    CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    // Zero is the yes. Any other answer, or an application that no longer exists, drops the
    // invitation.
    if (answer != 0 || !application) {
        std::fprintf(stderr, "Corvane: the invitation was declined\n");
        return;
    }
    std::fprintf(stderr, "Corvane: the invitation was accepted\n");
    application->JoinSessionFromCommandLine(address);
}

// A received invitation is joined only once the user says yes; a newer one replaces the question's address. A guest's
// "-AcceptInvites" gives the yes in the user's place, as a host's "-Invite=" stands in for the overlay's invite dialog.
void ConfirmInvitation(const String& address)
{
    // Has to be read before the address is overwritten. If A's question is open when B's
    // invitation arrives, no second question is shown, and a yes to the open one joins B.
    const bool asking = !g_invitationAddress.IsEmpty();
    g_invitationAddress = address;
    std::fprintf(stderr, "Corvane: an invitation to %s waits for the user's answer\n", address.CStr());
    if (asking)
        return;
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    if (application && application->GetEngine().HasCommandLineArgument(String("AcceptInvites")))
        QueueConfirmationResult(0, ConfirmationCallback(&OnInvitationAnswered));
    else
        ShowConfirmation(HString("invite_join_confirm"), &OnInvitationAnswered, 4, true);
}

// A quick-match join that failed ends the matchmaker's search.
void OnQuickmatchConnectionFailed()
{
    std::fprintf(stderr, "Corvane: the quick match's join failed\n");
    if (CorvaneMatchmaker* const matchmaker = CorvaneMatchmaker::GetInstance())
        matchmaker->OnSearchFailed();
}

// The developer's way to a level's end where nothing in the level ends it: the host completes its level, and every
// machine follows it to the tally.
void CompleteLevelForDeveloper()
{
    // Both refusals are logged, so that someone triggering the flow by hand sees why nothing
    // happened. The level itself ends through RequestLevelCompleted, as any other end on the host
    // does.
    CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    if (!application)
        return;
    if (!application->IsAuthority())
        std::fprintf(stderr, "Corvane: only the host ends a level\n");
    else if (!application->IsLevelActive())
        std::fprintf(stderr, "Corvane: no level is being played to complete\n");
    else
        application->RequestLevelCompleted();
}

// SetEndGameRequestClear takes a plain function, so this one finds the application and resets its
// request to the 0, 0 that AfterLevelCompleted also uses for none.
void ClearApplicationEndGameRequest()
{
    if (CorvaneGameApp* const application = CorvaneGameApp::GetInstance())
        application->SetEndGameRequest(0, 0);
}

// Triggered on the host when its count changes and on a client whenever the host sends one, so
// listeners need not know which side they run on.
constexpr const char* OnlinePlayerCountEventName = "PlayerCountForGameplayInitializationUpdated";
// The least countdown, in seconds, at which a quick-match lobby still counts as open while a level
// is being played; see IsQuickMatchLobbyOpen.
constexpr float QuickMatchLobbyCloseSeconds = 15.0f;

} // namespace

// The calls of the level flow, the lobby and the player objects reach this object; the machines' level loads
// and the session's player changes are heard.
void CorvaneGameApp::StartOnlinePlay()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    // ClientLevelStarted stands for the whole group: if it is bound, the rest are taken to be
    // bound too, and a second start binds nothing twice. A new call therefore belongs inside this
    // block, and ClientLevelStarted must stay in it.
    if (network && !network->IsRPCBound(static_cast<std::uint8_t>(RPCNames::CorvaneGameApp_ClientLevelStarted))) {
        network->BindRPC<RPCNames::CorvaneGameApp_ClientLevelStarted>(&CorvaneGameApp::ClientLevelStarted);
        network->BindRPC<RPCNames::CorvaneGameApp_ClientLevelCompleted>(&CorvaneGameApp::ClientLevelCompleted);
        network->BindRPC<RPCNames::CorvaneGameApp_RPC_InternalClientReceivePlayer>(
            &CorvaneGameApp::RPC_InternalClientReceivePlayer);
        network->BindRPC<RPCNames::CorvaneGameApp_ClientExitToLobby>(&CorvaneGameApp::ClientExitToLobby);
        network->BindRPC<RPCNames::CorvaneGameApp_ServerSwitchToLevel>(&CorvaneGameApp::ServerSwitchToLevel);
        network->BindRPC<RPCNames::CorvaneGameApp_ClientWaitInProgress>(&CorvaneGameApp::ClientWaitInProgress);
        network->BindRPC<RPCNames::CorvaneGameApp_ClientTriggerEvent>(&CorvaneGameApp::ClientTriggerEvent);
        network->BindRPC<RPCNames::CorvaneGameApp_ClientReceivePlayerCountForGameplayInitialization>(
            &CorvaneGameApp::ClientReceivePlayerCountForGameplayInitialization);
        network->BindRPC<RPCNames::CorvaneGameApp_ClientReceiveQuickmatchListName>(
            &CorvaneGameApp::ClientReceiveQuickmatchListName);
        network->BindRPC<RPCNames::CorvaneGameApp_ClientReceiveQuickmatchCountdownTime>(
            &CorvaneGameApp::ClientReceiveQuickmatchCountdownTime);
        network->BindRPC<RPCNames::CorvaneGameApp_ClientReceiveUpdatedPlayerID>(
            &CorvaneGameApp::ClientReceiveUpdatedPlayerID);
    }
    // An empty text means that no mission was asked for, which is the first thing
    // StartCommandLineMission tests.
    if (!GetEngine().GetCommandLineArgument(String("Mission"), m_commandLineMission))
        m_commandLineMission.Clear();
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        // This event is registered here if nobody has done so yet, with the 64-bit argument its
        // callback expects. The events below are only looked up.
        std::int32_t loaded = events->FindEvent(String(GameInfo::ClientLoadedLevelEventName));
        if (loaded < 0)
            loaded = events->RegisterTypedEvent<std::uint64_t>(String(GameInfo::ClientLoadedLevelEventName));
        events->AddFunctionCallback(loaded, &OnClientLoadedLevelEvent);
        const std::int32_t changed = events->FindEvent(String(NetworkManager::GlobalUserChangedEventName));
        // An event that does not exist yet is skipped and not tried again later, so whatever
        // registers the session, input and connection events has to do so before StartOnlinePlay
        // runs.
        if (changed >= 0)
            events->AddFunctionCallback(changed, &OnSessionPlayerChangedEvent);
        const std::int32_t button = events->FindEvent(String(InputDevice::ButtonEventName));
        if (button >= 0)
            events->AddFunctionCallback(button, &OnAttractButton);
        const std::int32_t axis = events->FindEvent(String(InputDevice::AxisEventName));
        if (axis >= 0)
            events->AddFunctionCallback(axis, &OnAttractAxis);
        for (const char* const name : ConnectionFailureEventNames) {
            const std::int32_t failed = events->FindEvent(String(name));
            if (failed >= 0)
                events->AddFunctionCallback(failed, &OnCouldNotConnect);
        }
    }
    StartLobbyServices();
    RegisterShowFlow(String("CompleteLevel"), &CompleteLevelForDeveloper);
    SetEndGameRequestClear(&ClearApplicationEndGameRequest);
}

void CorvaneGameApp::EndOnlinePlay()
{
    // The lobby services and the end-game hook are released first because they do not depend on
    // the event manager, whose absence ends this method early. The remote calls stay bound, which
    // the guard in StartOnlinePlay allows for.
    EndLobbyServices();
    SetEndGameRequestClear(nullptr);
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    // Event ids are not kept from the start but looked up again by name, and each removal has to
    // name the same function that was added.
    const std::int32_t loaded = events->FindEvent(String(GameInfo::ClientLoadedLevelEventName));
    if (loaded >= 0)
        events->RemoveFunctionCallback(loaded, &OnClientLoadedLevelEvent);
    const std::int32_t changed = events->FindEvent(String(NetworkManager::GlobalUserChangedEventName));
    if (changed >= 0)
        events->RemoveFunctionCallback(changed, &OnSessionPlayerChangedEvent);
    const std::int32_t button = events->FindEvent(String(InputDevice::ButtonEventName));
    if (button >= 0)
        events->RemoveFunctionCallback(button, &OnAttractButton);
    const std::int32_t axis = events->FindEvent(String(InputDevice::AxisEventName));
    if (axis >= 0)
        events->RemoveFunctionCallback(axis, &OnAttractAxis);
    for (const char* const name : ConnectionFailureEventNames) {
        const std::int32_t failed = events->FindEvent(String(name));
        if (failed >= 0)
            events->RemoveFunctionCallback(failed, &OnCouldNotConnect);
    }
}

void CorvaneGameApp::ClientLevelStarted(const char* const spawnName)
{
    // A null name is treated like an empty one: the camera stays where it is and gameplay still
    // begins.
    const String name(spawnName ? spawnName : "");
    std::fprintf(stderr, "Corvane: the host started the level (spawn \"%s\")\n", name.CStr());
    // The start of the level in progress that the machine joined keeps it waiting; a level it loaded since is its
    // own mission's.
    const GUIManager* const gui = GUIManager::GetInstance();
    // ClientWaitInProgress noted the load count when the wait began. If it noted 5, a start that
    // arrives at 5 belongs to the level already running and the screen stays; at 6 this machine
    // has loaded a level of its own and the screen closes.
    if (gui && gui->FindScreen(String(WaitInProgressScreenName)) && GetLevelLoadCount() != m_waitInProgressLevelLoads) {
        std::fprintf(stderr, "Corvane: this machine's mission starts; the wait is over\n");
        CloseWaitInProgress();
    }
    // The cast is unchecked, so the application's camera has to be a CorvaneCamera. It is moved to
    // the host's spawn object before gameplay begins, and a name this level does not know leaves
    // it alone.
    auto* const camera = static_cast<CorvaneCamera*>(GetCamera());
    if (!name.IsEmpty() && camera && m_spawnManager) {
        if (const Object* const spawn = m_spawnManager->FindPlayerSpawnObjectByName(name))
            camera->ResetToPosition(spawn->GetPosition());
    }
    BeginGameplay();
}

void CorvaneGameApp::RequestLevelCompleted()
{
    // A client's call does nothing: its level ends when the host's ClientLevelCompleted arrives.
    if (IsAuthority())
        LevelCompleted(GetPlayerCountForScoring());
}

// The level's end, on the host and, told by it, on every client; a second report on the host does nothing.
void CorvaneGameApp::LevelCompleted(const std::int32_t playerCount)
{
    ResetPartyWipeCount();
    const bool authority = IsAuthority();
    // Only the host is stopped by an inactive level. A client follows the host's word whatever its
    // own flag says.
    if (authority && !m_levelActive)
        return;
    // This runs on host and clients alike, so each machine steps through its own copy of the
    // mission list. The copies agree because the host sends the list's name with
    // SendQuickmatchListName.
    if (QuickMatch* const quickMatch = GetQuickMatch(); quickMatch && quickMatch->IsQuickmatch())
        quickMatch->AdvanceMission();
    TriggerOnlinePlayEvent("OnLevelCompleted");
    // Clearing the flag is what makes a second report on the host return early above.
    m_levelActive = false;
    SetCurrentMission(m_currentMission, false);
    if (m_spawnManager)
        m_spawnManager->SetActiveCheckpoint(nullptr);
    // Ranks of the level before must not linger on either side, so the list is emptied everywhere,
    // while rewarding by rank is the host's work alone.
    m_levelEndRanks.Clear();
    if (authority)
        RewardRankedPlayers();
    if (authority) {
        // The record of machines that have flushed is emptied before the clients hear of the
        // level's end, so a report sent in reply to this call cannot be wiped by it.
        ClearFlushedMachines();
        // The count travels as a signed 8-bit number, as ClientLevelCompleted takes it, so it has
        // to stay at or below 127. The unassigned guid names no single machine as the receiver.
        if (NetworkManager* const network = NetworkManager::GetInstance(); network && GetConnectionCount() > 0)
            network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientLevelCompleted), &m_networkObject,
                             static_cast<std::int8_t>(GetPlayerCountForScoring()), Net::UnassignedNetworkGuid);
    }
    std::fprintf(stderr, "Corvane: level \"%s\" completed for %d players\n", m_currentMission.GetName().CStr(),
                 playerCount);
    LogLevelEndRanks(authority);
    // Each local player records the feats and results of the level that ended in its profile; kill counts of
    // punched rounds end with it. A client's players take their level-end experience here, as the host's did
    // when they were ranked.
    const std::int32_t teamTotal = m_gameMode ? m_gameMode->GetTeamTotal() : 0;
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        Player& player = **entry;
        player.ComputeLevelEndFeats();
        // Set before RecordLevelResults, so the bonus is already on the player when the results
        // are recorded. Remote players on a client are passed over, because the bonus is worked
        // out from the player's own profile.
        if (!authority && player.IsLocalPlayer() && m_adventureList)
            player.SetLevelEndExperience(m_adventureList->GetLevelEndExperienceBonus(player.GetProfile()));
        // Negative numbers become 0 before the conversion to unsigned; a plain cast would turn -1
        // into 4294967295.
        player.RecordLevelResults(playerCount > 0 ? static_cast<std::uint32_t>(playerCount) : 0u,
                                  teamTotal > 0 ? static_cast<std::uint32_t>(teamTotal) : 0u);
    }
    ClearPunchedBulletKills();
    // Written or not, the tally's hand-shake hears of this machine only once the manager has sent what it holds.
    if (!WriteLeaderboards(playerCount))
        std::fprintf(stderr, "Corvane: no leaderboard rows written for this level\n");
    m_leaderboardFlushPending = true;
    m_flushReportSent = false;
    // The level's statistics are the career's now: the platform's copy is brought up to date.
    if (m_achievementManager)
        m_achievementManager->OnStatsChanged();
    // NoUser is the value just past the last user, so it serves as the loop's bound. Saving comes
    // after the loop over the players, so the profiles written already hold this level's results.
    for (std::uint32_t user = 0; user < NoUser; ++user) {
        if (GetSaveGameSlot(user))
            SaveProfile(user);
    }
    AfterLevelCompleted();
}

void CorvaneGameApp::ClientLevelCompleted(const std::int8_t playerCount)
{
    LevelCompleted(playerCount);
}

// Chooses what follows a level: nothing in the van, the van's mission straight after the tutorial,
// and otherwise the tally, with an end-game request set first where the mission asks for one.
void CorvaneGameApp::AfterLevelCompleted()
{
    if (m_ownHUD)
        m_ownHUD->Refresh();
    if (m_inVan)
        return;
    // The pending key stays set while its mission plays, so a pending tutorial here means that the
    // level just ended was the tutorial. It goes to the van without a tally.
    if (IsTutorialPending()) {
        StartMission(GetVanMissionKey());
        return;
    }
    // The last mission of an adventure's story is followed by the end-game teaser; its content loads meanwhile.
    SetEndGameRequest(0, 0);
    // GetMission may only be asked for a mission the list holds, so the key and its index are
    // checked first. A missing list or an unknown mission simply leaves the request at 0, 0.
    const bool known = m_adventureList && m_currentMission.IsValid() &&
                       m_adventureList->IsMissionIndexValid(m_currentMission);
    if (known && m_adventureList->GetMission(m_currentMission).showEndGame) {
        const MissionDefinition& mission = m_adventureList->GetMission(m_currentMission);
        const auto difficulty = static_cast<std::int32_t>(mission.difficultyLevel);
        SetEndGameRequest(1, difficulty);
        LoadEndGameContent(difficulty);
    }
    ShowTallyScreen();
}

// Undoes what a run leaves on this machine, namely the wipe count, the active checkpoint and a
// pause, without ending or loading a level.
void CorvaneGameApp::ResetLevelState()
{
    ResetPartyWipeCount();
    if (m_spawnManager)
        m_spawnManager->SetActiveCheckpoint(nullptr);
    Unpause();
    if (m_ownHUD)
        m_ownHUD->Refresh();
}

void CorvaneGameApp::ClientExitToLobby()
{
    ResetLevelState();
}

void CorvaneGameApp::RequestMission(const MissionKey& key)
{
    // A client's request goes to the host at once. The host only stores the key, so no level
    // changes within this call.
    if (!IsAuthority()) {
        SwitchToLevel(key);
        return;
    }
    m_requestedMission = key;
}

void CorvaneGameApp::SwitchToLevel(const MissionKey& key)
{
    if (!IsAuthority()) {
        // The key is sent in two parts, its name and a 16-bit index, and ServerSwitchToLevel
        // builds it again from them. Nothing starts on the client here; the host may still refuse.
        if (NetworkManager* const network = NetworkManager::GetInstance())
            network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerSwitchToLevel), &m_networkObject,
                             String(key.GetName()), static_cast<std::uint16_t>(key.GetMissionIndex()),
                             Net::UnassignedNetworkGuid);
        return;
    }
    StartMission(key);
}

bool CorvaneGameApp::IsDrivingMachine(const Net::NetworkGuid machine)
{
    // Without this test an unassigned sender could match a session record whose machine is
    // unassigned too.
    if (!machine.IsAssigned())
        return false;
    for (SessionPlayerHandle player = SessionPlayerHandle::Begin(); !(player == SessionPlayerHandle::End()); ++player) {
        // The flag marks a user who drives the world map. One marked user is enough to let the
        // whole machine ask for a level.
        if (player.GetMachineGUID() == machine && player.GetFlag())
            return true;
    }
    return false;
}

// The request travels on the session records' ordered channel: the driver's map sends it before its closing
// clears the mark, so the mark a driver's request needs is still there when it arrives.
void CorvaneGameApp::ServerSwitchToLevel(const String& adventureName, const std::uint16_t missionIndex)
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    const MissionKey key = MissionKey::FromNetworkText(adventureName, missionIndex);
    const char* refusal = nullptr;
    // The tests run from the sender to the mission to the unlocking, and the first that fails
    // gives the reason. The last one relies on the one before it, since only a valid key may be
    // looked up in the list.
    if (!network || !IsDrivingMachine(network->GetRPCSender())) {
        refusal = "the machine does not drive the world map";
    } else if (!key.IsValid() || !m_adventureList || !m_adventureList->IsMissionIndexValid(key)) {
        refusal = "no such mission";
    } else {
        // The profiles of all players in the game are gathered, not just the asking machine's, so
        // one player who has unlocked the mission opens it for the party.
        AdventureList::ProfileList profiles;
        Player::CollectProfiles(profiles);
        if (!m_adventureList->IsMissionUnlocked(key, profiles))
            refusal = "no player has unlocked it";
    }
    if (refusal) {
        ++m_refusedLevelSwitches;
        // The name is shown only when this machine knows it: a peer's text is not echoed.
        std::fprintf(stderr, "Corvane: a client asked for mission %u of \"%s\"; refused: %s\n",
                     static_cast<unsigned>(missionIndex), key.IsSet() ? adventureName.CStr() : "?", refusal);
        return;
    }
    std::fprintf(stderr, "Corvane: a client switches to mission %u of \"%s\"\n", static_cast<unsigned>(missionIndex),
                 adventureName.CStr());
    // On the host this call takes the other branch of SwitchToLevel and starts the mission itself.
    SwitchToLevel(key);
}

void CorvaneGameApp::ClientWaitInProgress()
{
    std::fprintf(stderr, "Corvane: the level is running; waiting to join it\n");
    // Noted when the wait begins, so that ClientLevelStarted can later tell the running level from
    // one this machine has loaded since.
    m_waitInProgressLevelLoads = GetLevelLoadCount();
    ShowWaitInProgress();
}

void CorvaneGameApp::SendTriggerEvent(const String& eventName)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    // Only sends the name to the clients. The event is not fired on the host here, so a caller
    // that wants it there as well has to trigger it.
    if (!IsAuthority() || !network || GetConnectionCount() == 0)
        return;
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientTriggerEvent), &m_networkObject, eventName.CStr(),
                     Net::UnassignedNetworkGuid);
}

// The host names the event; only one that the level's own event components hold, taking no arguments, fires,
// so a peer cannot reach the game's other events by name.
void CorvaneGameApp::ClientTriggerEvent(const char* const eventName)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    const String name(eventName ? eventName : "");
    // A missing manager, an empty name and an unknown name all give -1, and the test for id < 0
    // comes first below so that the manager is not touched in those cases.
    const std::int32_t id = events && !name.IsEmpty() ? events->FindEvent(name) : -1;
    if (id < 0 || !events->IsEventRegistered(id) || events->GetNameUseCount(id) <= 0 ||
        events->GetArgumentCount(id) != 0) {
        std::fprintf(stderr, "Corvane: the host's event \"%s\" is not a level event here; ignored\n", name.CStr());
        return;
    }
    events->TriggerEvent(id);
}

void CorvaneGameApp::UpdateGameplayPlayerCount()
{
    const std::int32_t occupied = GetOccupiedPlayerSlotCount();
    const std::uint32_t slots = occupied > 0 ? static_cast<std::uint32_t>(occupied) : 0u;
    // In the van the count follows the slots both ways; in a level it can only grow, so someone
    // leaving does not shrink what the level was set up for. With a count of 3 and 2 slots left, a
    // level keeps 3 and the van goes to 2; with 4 slots taken, both go to 4.
    const std::uint32_t count = m_inVan || slots > m_gameplayPlayerCount ? slots : m_gameplayPlayerCount;
    const bool changed = count != m_gameplayPlayerCount;
    m_gameplayPlayerCount = count;
    // The event fires only on a change, but the count is sent to the clients below either way, so
    // a machine that joined since the last change receives it too.
    if (changed)
        TriggerOnlinePlayEvent(OnlinePlayerCountEventName);
    if (NetworkManager* const network = NetworkManager::GetInstance(); network && GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientReceivePlayerCountForGameplayInitialization),
                         &m_networkObject, static_cast<std::int32_t>(count), Net::UnassignedNetworkGuid);
}

void CorvaneGameApp::ClientReceivePlayerCountForGameplayInitialization(const std::int32_t count)
{
    // The host's number is taken as it is, without the grow-only rule, which the host has already
    // applied. A negative one becomes 0.
    m_gameplayPlayerCount = count > 0 ? static_cast<std::uint32_t>(count) : 0u;
    std::fprintf(stderr, "Corvane: %d players for the level's set-up\n", count);
    TriggerOnlinePlayEvent(OnlinePlayerCountEventName);
}

std::uint32_t CorvaneGameApp::GetPlayerCountForGameplay() const
{
    // The larger of the agreed count and the players present: with 4 agreed and 3 present the
    // answer is 4, and offline with none agreed and 1 present it is 1.
    const std::uint32_t players = CountPlayers();
    return m_gameplayPlayerCount > players ? m_gameplayPlayerCount : players;
}

std::int32_t CorvaneGameApp::GetPlayerCountForScoring() const
{
    // The agreed count is the starting point. The van replaces it with the slots taken now, and
    // the tutorial always scores as a game for one.
    std::uint32_t count = m_gameplayPlayerCount;
    if (m_inVan) {
        const std::int32_t occupied = GetOccupiedPlayerSlotCount();
        count = occupied > 0 ? static_cast<std::uint32_t>(occupied) : 0u;
    } else if (IsTutorialPending()) {
        count = 1;
    }
    // Offline without session players the players in the level count.
    if (count == 0)
        count = CountPlayers();
    // Scoring is never given 0 players, even when nobody is in the level yet.
    return count == 0 ? 1 : static_cast<std::int32_t>(count);
}

bool CorvaneGameApp::IsTutorialPending() const
{
    const MissionKey& pending = GetPendingMissionKey();
    const MissionKey& tutorial = GetTutorialMissionKey();
    // The tutorial's key need not be a valid one from the mission list; a level file is enough.
    // Asking that the pending key be set keeps two empty keys from passing as a match.
    return pending.IsSet() && (tutorial.IsValid() || tutorial.HasLevelFile()) && pending == tutorial;
}

bool CorvaneGameApp::AnyLocalPlayerWantsTutorials() const
{
    // Tells "no local player exists yet" apart from "the local players do not want tutorials",
    // which the return value alone cannot. In the second case the players' answer is final and the
    // saved profiles are not read.
    bool anyLocalPlayer = false;
    if (TutorialRules::AnyLocalPlayerProfileWantsTutorials(anyLocalPlayer))
        return true;
    if (anyLocalPlayer)
        return false;
    // Before the players are made: the signed-in users' saved profiles, where a flag not saved yet is a new
    // profile's, set.
    for (std::uint32_t user = 0; user < NoUser; ++user) {
        const SaveGameSlot* const save = GetSaveGameSlot(user);
        if (!save)
            continue;
        // Both flags start as wanted, and a slot that is busy is not read at all, so such a user
        // counts as wanting tutorials.
        bool inventory = true;
        bool metaMap = true;
        if (!save->IsBusy()) {
            save->GetBoolValue(String("ShowTutorialInInventory"), inventory);
            save->GetBoolValue(String("ShowTutorialInMetaMap"), metaMap);
        }
        if (inventory || metaMap)
            return true;
    }
    return false;
}

bool CorvaneGameApp::IsTutorialMission() const
{
    return IsTutorialMissionKey(GetCurrentMissionKey());
}

// Looks at the mission that is current, whereas IsFirstMissionPending looks at the one pending,
// which can already be the first mission before it has become current.
bool CorvaneGameApp::IsFirstAdventureMission() const
{
    static const HString first("Adventure01");
    const MissionKey& current = GetCurrentMissionKey();
    return current.IsValid() && current.GetName() == first && current.GetMissionIndex() == 0;
}

bool CorvaneGameApp::IsFirstMissionPending() const
{
    static const MissionKey first(HString("Adventure01"), 0);
    const MissionKey& pending = GetPendingMissionKey();
    return pending.IsSet() && first.IsValid() && pending == first;
}

void CorvaneGameApp::SendQuickmatchListName(const Net::NetworkGuid machine)
{
    const QuickMatch* const quickMatch = GetQuickMatch();
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!quickMatch || !network || !IsAuthority())
        return;
    // Goes to the one machine given, unlike the calls that pass an unassigned guid. The client
    // needs the name so that advancing to the next mission at a level's end means the same on both
    // sides.
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientReceiveQuickmatchListName), &m_networkObject,
                     quickMatch->GetMissionListName().CStr(), machine);
}

void CorvaneGameApp::ClientReceiveQuickmatchListName(const char* const listName)
{
    // Looked up, not interned: the lists this machine knows are in the name table already.
    if (QuickMatch* const quickMatch = GetQuickMatch())
        quickMatch->SetMissionListName(HString::Find(listName));
}

void CorvaneGameApp::SendQuickmatchCountdown()
{
    float seconds = 0.0f;
    NetworkManager* const network = NetworkManager::GetInstance();
    // GetLobbyCountdown comes last because it also fills in the seconds; when it returns false
    // there is nothing to send.
    if (!network || !IsAuthority() || GetConnectionCount() == 0 || !GetLobbyCountdown(seconds))
        return;
    std::fprintf(stderr, "Corvane: the quick-match countdown goes to the clients: %.1f s\n",
                 static_cast<double>(seconds));
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientReceiveQuickmatchCountdownTime), &m_networkObject,
                     seconds, Net::UnassignedNetworkGuid);
}

// Another machine's number: one that is not finite is refused, others are kept within the lobby's longest delay.
void CorvaneGameApp::ClientReceiveQuickmatchCountdownTime(const float seconds)
{
    float clamped = 0.0f;
    if (!ClampReceivedCountdown(seconds, GetLobbyCountdownLimit(), clamped)) {
        std::fprintf(stderr, "Corvane: the host's quick-match countdown is not a number; ignored\n");
        return;
    }
    // The log line appears only if the lobby took the new time, so its absence shows that no
    // countdown was restarted.
    if (RestartLobbyCountdown(clamped))
        std::fprintf(stderr, "Corvane: the host's quick-match countdown: %.1f s\n", static_cast<double>(clamped));
}

// Input reaches the game, and join requests are handed over, only while nothing is loading or being set up.
bool CorvaneGameApp::IsInputAllowed()
{
    // The wait screen named below is the one JoinSessionFromCommandLine pushes, so input stays
    // blocked while a join is shown as under way. Without a GUI manager neither the screen nor the
    // queue can block anything.
    if (!IsIdleOrPlaying() || GetSplashScreen() || GetLoadingScreen())
        return false;
    const GUIManager* const gui = GUIManager::GetInstance();
    return !gui || (!gui->FindScreen(String("InviteAccepted")) && gui->GetQueuedOperationCount() == 0);
}

bool CorvaneGameApp::IsReadyForTitleReturn() const
{
    const GUIManager* const gui = GUIManager::GetInstance();
    // The cast is there because this method is const while the engine is reached through a
    // non-const call; the content manager is only asked whether it is idle. A missing manager
    // counts as having nothing left to do.
    const ContentLoadManager* const content = const_cast<CorvaneGameApp*>(this)->GetEngine().GetContentLoadManager();
    return !GetSplashScreen() && (!gui || gui->GetQueuedOperationCount() == 0) && (!content || content->IsIdle());
}

bool CorvaneGameApp::IsQuickMatchLobbyOpen() const
{
    const QuickMatch* const quickMatch = GetQuickMatch();
    const CorvaneMatchmaker* const matchmaker = CorvaneMatchmaker::GetInstance();
    if (!m_inVan || !quickMatch || !matchmaker)
        return false;
    float seconds = 0.0f;
    // While a countdown runs, the matchmaker's state alone decides, and neither the quick match
    // nor its remaining time is asked.
    if (GetLobbyCountdown(seconds))
        return matchmaker->GetState() == 3 || matchmaker->GetState() == 4;
    if (!quickMatch->IsQuickmatch())
        return false;
    // Before play starts the lobby is open whatever the time. During play it is open with 20
    // seconds left and at exactly 15, and closed at 10.
    return !IsPlaying() || quickMatch->GetCountdown() >= QuickMatchLobbyCloseSeconds;
}

// Joins the machine at the address: the level ends, the network becomes a client and the session is made for
// it, then the host is asked.
bool CorvaneGameApp::JoinSessionFromCommandLine(const String address)
{
    std::fprintf(stderr, "Corvane: joining the game at %s\n", address.CStr());
    // Either sign is enough: a mission may be set with the flow idle, or the flow may be busy
    // before a mission is current. Both have to be ended before the network is torn down.
    if (m_currentMission.IsSet() || GetLevelState() != LevelState::Idle)
        EndLevel(false, true);
    NetworkManager* const network = NetworkManager::GetInstance();
    // The old connection has to go before StartClient puts the network into its new role.
    if (network)
        network->Disconnect();
    if (QuickMatch* const quickMatch = GetQuickMatch())
        quickMatch->Reset(false);
    ResetProgressSentFlags();
    // By now the old level and connection are gone, so there is no game to fall back to and the
    // title screen is the way out.
    if (!network || !network->StartClient()) {
        std::fprintf(stderr, "Corvane: the network cannot start as a client; back to the title\n");
        ReturnToTitleScreen(HString("could_not_connect_message"));
        return false;
    }
    if (SessionInterface* const session = GetEngine().GetSession()) {
        // Creation may finish later, in which case the join waits for it, up to a limit, so that
        // the session is there before the host is asked.
        if (session->CreateSession(SessionSettings(), SessionCallback()) == SessionState::Creating)
            WaitForSession(5000.0);
    }
    LeaveFrontEndForJoin();
    network->Connect(address);
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->PushScreen(String("InviteAccepted"));
    // True means only that the host has been asked. A join that fails later is reported by the
    // events hooked to OnCouldNotConnect, which returns to the title screen.
    return true;
}

} // namespace Kestrum

namespace Kestrum {

void CorvaneGameApp::UpdateOnlinePlay()
{
    // Players whose slot is gone are removed before the steps below look at counts and players.
    RemovePlayersWithoutSlots();
    UpdateLobbyOnline();
    // UpdateGameplayPlayerCount stores the number of occupied slots while in the van, so the two
    // sides agree after one call and the clients are not sent the same count at every update.
    if (IsAuthority() && m_inVan && GetConnectionCount() > 0 &&
        static_cast<std::uint32_t>(GetOccupiedPlayerSlotCount()) != m_gameplayPlayerCount)
        UpdateGameplayPlayerCount();
    // A user who takes a slot in the van joins the running level at once.
    if (IsAuthority() && m_inVan && m_levelActive && IsPlaying() && !IsHoldingPlayersForLobby())
        CreateSessionPlayers();
    // A one-time request, cleared as it is served: each player whose object has an online
    // component sends its whole state once.
    if (m_componentRefresh) {
        m_componentRefresh = false;
        for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
            const Object* const object = (*player)->GetOwner();
            if (auto* const online = object ? static_cast<OnlineComponent*>(object->GetOnlineComponent()) : nullptr)
                online->SendFullState();
        }
    }
    UpdateWaitInProgressScreen();
    LogClientWait();
    StartCommandLineMission();
}

// The host's level waits for every machine to load it; both ends of the wait are logged.
void CorvaneGameApp::LogClientWait()
{
    const bool waiting = IsAuthority() && GetLevelState() == LevelState::WaitForClients && GetConnectionCount() > 0;
    // The flag lets each wait be logged once instead of at every update. If the last client leaves
    // while the level still waits, the second branch holds off until the state has moved on, so
    // the end of the wait is not logged early.
    if (waiting && !m_waitingForClientsLogged) {
        std::fprintf(stderr, "Corvane: level \"%s\" waits for %u machines to load it\n",
                     GetPendingMissionKey().GetName().CStr(), GetConnectionCount());
        m_waitingForClientsLogged = true;
    } else if (!waiting && m_waitingForClientsLogged && GetLevelState() != LevelState::WaitForClients) {
        std::fprintf(stderr, "Corvane: every machine has level \"%s\"; play begins\n",
                     m_currentMission.GetName().CStr());
        m_waitingForClientsLogged = false;
    }
}

void CorvaneGameApp::StartCommandLineMission()
{
    // Called at every update, this returns until the van is up and a connection exists. The stored
    // text is what keeps the request alive between calls.
    if (m_commandLineMission.IsEmpty() || !m_inVan || !m_levelActive || !IsPlaying() || GetConnectionCount() == 0)
        return;
    // Every user in a slot plays in the van, this machine's own among them, and some on another machine.
    const std::int32_t slots = GetOccupiedPlayerSlotCount();
    bool remote = false;
    bool local = false;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        remote = remote || !(*player)->IsLocalPlayer();
        local = local || (*player)->IsLocalPlayer();
    }
    // Two users on this machine fill two slots but leave remote false, so the wait goes on until
    // someone on another machine is playing too. Slots whose players have not been made yet also
    // hold it back.
    if (slots < 2 || CountPlayers() < static_cast<std::uint32_t>(slots) || !remote || !local)
        return;
    const String text = m_commandLineMission;
    // Cleared before the text is read, so the mission is requested once and a text that names none
    // is reported once, not at every update.
    m_commandLineMission.Clear();
    // "Adventure01:2" gives the name Adventure01 and index 2, and "Adventure01" alone gives index
    // 0. In "Adventure01:x" the part after the colon is no number, so the index becomes -1 and the
    // key is left to fail the validity check.
    const std::uint32_t colon = text.Find(':');
    std::int32_t index = 0;
    const String adventure = colon == String::NotFound ? text : text.Substring(0, colon);
    if (colon != String::NotFound && !FromString(text.Substring(colon + 1), index))
        index = -1;
    const MissionKey key = MissionKey::FromNetworkText(adventure, index);
    if (!key.IsValid()) {
        std::fprintf(stderr, "Corvane: -Mission=%s names no mission\n", text.CStr());
        return;
    }
    std::fprintf(stderr, "Corvane: switching to mission %u of \"%s\" with %d players\n",
                 static_cast<unsigned>(key.GetMissionIndex()), adventure.CStr(), slots);
    if (IsAuthority()) {
        SwitchToLevel(key);
        return;
    }
    // A client's first user drives for the moment of the request, as the world map's driver does: the host takes
    // it like a choice on the map, so only a mission some player has unlocked.
    const SessionPlayerHandle driver = FindSessionPlayerByLocalUser(0);
    // A mark that is already set belongs to a user really driving the map, so it is remembered and
    // left in place. Only a mark set here is taken back.
    const bool marked = driver.GetFlag();
    if (!marked)
        driver.SetFlag(true);
    // Must stay between setting and clearing the mark, because the host checks the mark when the
    // request reaches it.
    SwitchToLevel(key);
    if (!marked)
        driver.SetFlag(false);
}

void CorvaneGameApp::SendLevelStarted()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!IsAuthority() || !network || GetConnectionCount() == 0)
        return;
    // The first player's start object gives the clients their camera position. If there is none
    // the name is empty, and ClientLevelStarted begins play without moving the camera.
    const Object* const spawn = GetPlayerStartObject(0);
    const String name = spawn ? GetObjectLocalName(*spawn) : String();
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientLevelStarted), &m_networkObject, name.CStr(),
                     Net::UnassignedNetworkGuid);
}

void CorvaneGameApp::StartLobbyServices()
{
    ClientLobbyService::Set(&g_clientLobby);
    // Starting from 0 makes the first UpdateLobbyOnline treat connections that already exist as
    // new, so those machines hear a running countdown too.
    m_lobbyConnectionCount = 0;
    if (SessionInterface* const session = GetEngine().GetSession())
        session->SetInvitationConfirmer(&ConfirmInvitation);
    // Only the None state moves to Pending, so a repeated start does not set back a lobby already
    // on its way. A machine started with "-Join" goes to another's lobby and opens none of its
    // own.
    if (m_commandLineLobby == CommandLineLobby::None && GetEngine().HasCommandLineArgument(String("lobby")) &&
        !GetEngine().HasCommandLineArgument(String("Join")))
        m_commandLineLobby = CommandLineLobby::Pending;
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t failed = events ? events->FindEvent(String(NetworkManager::QuickmatchFailedEventName)) : -1;
    if (failed >= 0)
        events->AddFunctionCallback(failed, &OnQuickmatchConnectionFailed);
}

void CorvaneGameApp::EndLobbyServices()
{
    // Only this object's own registration is withdrawn; a service that someone else has set since
    // stays in place.
    if (ClientLobbyService::Get() == &g_clientLobby)
        ClientLobbyService::Set(nullptr);
    if (SessionInterface* const session = GetEngine().GetSession())
        session->SetInvitationConfirmer(nullptr);
    // An answer that still arrives after this finds no open question, and OnInvitationAnswered
    // ignores it.
    g_invitationAddress.Clear();
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t failed = events ? events->FindEvent(String(NetworkManager::QuickmatchFailedEventName)) : -1;
    if (failed >= 0)
        events->RemoveFunctionCallback(failed, &OnQuickmatchConnectionFailed);
}

bool CorvaneGameApp::IsHoldingPlayersForLobby() const
{
    if (!IsAuthority())
        return false;
    // The command-line lobby holds the players from Pending on, before any screen exists.
    // Otherwise UpdateOnlinePlay would create them in the van ahead of the lobby. Only the host
    // creates players, so only it can hold them.
    return m_commandLineLobby != CommandLineLobby::None || FindOpenLobbyScreen() != nullptr ||
           IsFrontEndHoldingPlayers();
}

// A peer that connects while the host counts a quick match down hears the countdown. "-Host -lobby" opens the lobby in
// open mode once the hosted session exists and the van is up behind it; the lobby's start releases the players.
void CorvaneGameApp::UpdateLobbyOnline()
{
    const std::uint32_t connections = GetConnectionCount();
    // Going from 1 connection to 2 sends the countdown to the clients; going from 2 to 1 only
    // updates the stored number.
    if (connections > m_lobbyConnectionCount)
        SendQuickmatchCountdown();
    m_lobbyConnectionCount = connections;

    const SessionInterface* const session = GetEngine().GetSession();
    const NetworkManager* const network = NetworkManager::GetInstance();
    switch (m_commandLineLobby) {
    case CommandLineLobby::None:
        break;
    // Each unmet condition leaves the state at Pending, so the next update tries again. The
    // network and session conditions apply only with "-Host"; without it the van being playable
    // and the splash screen being gone are enough.
    case CommandLineLobby::Pending: {
        const bool hosting = GetEngine().HasCommandLineArgument(String("Host"));
        if ((hosting &&
             (!network || network->GetNetworkMode() != NetworkMode::Host || !session || !session->IsActive())) ||
            !m_inVan || !IsPlaying() || GetSplashScreen())
            break;
        const bool quickmatch = GetEngine().HasCommandLineArgument(String("quickmatch"));
        std::fprintf(stderr, "Corvane: %s waits in the lobby%s\n", hosting ? "the hosted session" : "this machine",
                     quickmatch ? " for a quick match" : "");
        ShowLobby(false, quickmatch);
        // Shown is a state of its own because the screen may not be found right after it is asked
        // for. Going straight to Open would take that moment for a lobby already closed and
        // release the players.
        m_commandLineLobby = CommandLineLobby::Shown;
        break;
    }
    case CommandLineLobby::Shown:
        if (FindOpenLobbyScreen())
            m_commandLineLobby = CommandLineLobby::Open;
        break;
    case CommandLineLobby::Open:
        // Back at None, the command line no longer holds the players, and once no other hold is
        // left UpdateOnlinePlay creates them in the running van.
        if (!FindOpenLobbyScreen()) {
            std::fprintf(stderr, "Corvane: the lobby closed; the session is %s\n",
                         session && session->GetState() == SessionState::Started ? "started" : "not started");
            m_commandLineLobby = CommandLineLobby::None;
        }
        break;
    }
}

} // namespace Kestrum
