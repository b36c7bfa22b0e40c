/*
 * Ties the application to the platform's achievements, statistics, leaderboards, sign-in events
 * and network. StartPlatformServices sets these up in order of need, TickPlatformServices moves
 * them on once a frame, and EndPlatformServices takes them down. Events and handlers come in
 * through plain functions that look up the application and pass the call on. The achievement
 * manager is replaced whenever the global user changes, while the statistics enumerator it reads
 * from stays the same, so the enumerator has to be made before the first manager and destroyed
 * after the last.
 */
#include "core/events/GameEventManager.h"
#include "core/files/FilePath.h"
#include "core/memory/MemoryManager.h"
#include "core/settings/IniFile.h"
#include "engine/Engine.h"
#include "engine/gui/GUIManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/services/CorvaneMatchmaker.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "game/progress/CorvaneAchievementSet.h"
#include "game/progress/CorvaneStatsEnumerator.h"
#include "game/weapons/Weapon.h"
#include "online/AchievementManager.h"
#include "online/LeaderboardManager.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"

#include <cstdio>

namespace Kestrum {

namespace {

// The career of local user 0's player; before it has one, what the user's files held.
CareerStats* GetApplicationCareerStats()
{
    CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    if (Player* const player = application ? CorvaneGameApp::FindLocalPlayerOfUser(0) : nullptr)
        return &player->GetProfile();
    return application ? &application->GetLocalCareerStats() : nullptr;
}

// Kills of the running level that the career does not hold yet. Once the level's results are
// recorded this gives 0, so that they are not counted twice.
std::uint32_t GetApplicationUncountedKills()
{
    const Player* const player = CorvaneGameApp::FindLocalPlayerOfUser(0);
    return player && !player->AreLevelResultsRecorded() ? player->GetLevelStats().m_uRobotsKilled : 0u;
}

// The event holds a plain function without an object, so the application is looked up on each call
// and may be gone.
void OnGlobalUserChangedEvent()
{
    if (CorvaneGameApp* const application = CorvaneGameApp::GetInstance())
        application->OnGlobalUserChanged();
}

// Without an application, scoring counts one player.
std::int32_t GetApplicationScoringPlayerCount()
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    return application ? application->GetPlayerCountForScoring() : 1;
}

} // namespace

// After the leaderboard manager exists: the boards are described, the achievement manager is made, sign-in
// changes and a lost host are heard, and the remote calls reach this object.
void CorvaneGameApp::StartPlatformServices()
{
    m_localCareerStats = std::make_unique<CareerStats>();
    // Takes a function instead of a pointer, because the career to read changes from the
    // application's own to the player's once local user 0 has a player.
    m_statsEnumerator = std::make_unique<CorvaneStatsEnumerator>(
        CorvaneStatsEnumerator::CareerStatsSource::FromFunction(&GetApplicationCareerStats));
    m_statsEnumerator->SetLevelKillsSource(
        CorvaneStatsEnumerator::LevelKillsSource::FromFunction(&GetApplicationUncountedKills));
    if (CorvaneTitleManager* const titles = Corvane::GetCorvaneTitleManager()) {
        titles->SetScoringPlayerCount(&GetApplicationScoringPlayerCount);
        titles->CreateLeaderboards(0, 0, 0, 0);
    }
    // Makes the first achievement manager at once, without waiting for an event. It hands over the
    // enumerator's pointer, so it must come after the enumerator is made.
    OnGlobalUserChanged();
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t signin = events->FindEvent(String(SessionInterface::SigninChangedEventName));
        // A negative index means that the event was not found, and no callback is added.
        if (signin >= 0)
            events->AddFunctionCallback(signin, &OnSigninStateChangedEvent);
        const std::int32_t globalUser = events->FindEvent(String(NetworkManager::GlobalUserChangedEventName));
        if (globalUser >= 0)
            events->AddFunctionCallback(globalUser, &OnGlobalUserChangedEvent);
    }
    if (NetworkManager* const network = NetworkManager::GetInstance()) {
        network->SetLostConnectionToHostHandler(&OnLostConnectionToHostHandler);
        if (Net::NetworkIDManager* const ids = network->GetNetworkIDManager()) {
            m_networkObject.SetNetworkIDManager(ids);
            m_networkObject.SetNetworkID(NetworkId);
            m_networkObject.SetParent(this);
        }
        BindRemoteCalls();
    }
    // Comes last, when the handlers and remote calls are in place; EndPlatformServices ends online
    // play first for the same reason.
    StartOnlinePlay();
}

void CorvaneGameApp::BindRemoteCalls()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    const auto flushComplete = static_cast<std::uint8_t>(RPCNames::TallyScreen_ServerLeaderboardFlushComplete);
    // This one call stands for the whole group: once it is bound, a second run returns before
    // binding anything twice.
    if (!network || network->IsRPCBound(flushComplete))
        return;
    network->BindRPC<RPCNames::TallyScreen_ServerLeaderboardFlushComplete>(
        &CorvaneGameApp::ServerLeaderboardFlushComplete);
    network->BindRPC<RPCNames::TallyScreen_ClientLeaderboardFlushesComplete>(
        &CorvaneGameApp::ClientLeaderboardFlushesComplete);
    network->BindRPC<RPCNames::CorvaneGameApp_ClientUpdateQoSConnections>(&CorvaneGameApp::ClientUpdateQoSConnections);
    network->BindRPC<RPCNames::CorvaneGameApp_ServerReceiveAverageQoSPing>(
        &CorvaneGameApp::ServerReceiveAverageQoSPing);
    network->BindRPC<RPCNames::CorvaneGameApp_ClientReceiveHostMigrationTarget>(
        &CorvaneGameApp::ClientReceiveHostMigrationTarget);
    network->BindRPC<RPCNames::CorvaneGameApp_ServerConfirmHostMigrationTargetReceived>(
        &CorvaneGameApp::ServerConfirmHostMigrationTargetReceived);
    network->BindRPC<RPCNames::CorvaneGameApp_ClientReceiveHostMigrationLevel>(
        &CorvaneGameApp::ClientReceiveHostMigrationLevel);
    network->BindRPC<RPCNames::CorvaneGameApp_ServerConfirmHostMigrationLevel>(
        &CorvaneGameApp::ServerConfirmHostMigrationLevel);
    Weapon::BindRemoteCalls();
}

void CorvaneGameApp::EndPlatformServices()
{
    EndOnlinePlay();
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t signin = events->FindEvent(String(SessionInterface::SigninChangedEventName));
        // Removal names the same function that was added, and the event is looked up again because
        // its index was not kept.
        if (signin >= 0)
            events->RemoveFunctionCallback(signin, &OnSigninStateChangedEvent);
        const std::int32_t globalUser = events->FindEvent(String(NetworkManager::GlobalUserChangedEventName));
        if (globalUser >= 0)
            events->RemoveFunctionCallback(globalUser, &OnGlobalUserChangedEvent);
    }
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->SetLostConnectionToHostHandler(nullptr);
    m_networkObject.SetNetworkIDManager(nullptr);
    if (auto* const camera = static_cast<CorvaneCamera*>(GetCamera()))
        camera->AttachNetwork(nullptr);
    // The manager goes before the enumerator, because it was given a bare pointer to it.
    delete m_achievementManager;
    m_achievementManager = nullptr;
    m_statsEnumerator.reset();
    DestroyUserSaves();
}

// Once a frame: the achievements are polled and granted, the leaderboard uploads and reads move on.
void CorvaneGameApp::TickPlatformServices()
{
    if (m_achievementManager) {
        // A kill of local user 0's player raises the platform's statistic: it is written with the next store. The
        // count only falls when a profile is read again, and then takes the platform's.
        const std::int64_t kills = GetReportedRobotKills();
        if (kills > m_reportedRobotKills)
            m_achievementManager->OnStatsChanged();
        // A fall is stored too, so the next rise is measured from the lower count: after 120 and
        // then 90, 91 is a rise again.
        m_reportedRobotKills = kills;
        m_achievementManager->Tick();
    }
    if (LeaderboardManager* const leaderboards = LeaderboardManager::GetInstance())
        leaderboards->Tick();
    FlushLeaderboardWrites();
    if (CorvaneMatchmaker* const matchmaker = CorvaneMatchmaker::GetInstance())
        matchmaker->Update(0.0f);
    NoticeDepartedMachines();
    ReportAcceptedInviter();
    ++m_platformTickCount;
}

// With 100 kills in the career and 7 in the unrecorded level this gives 107. The -1 for a missing
// career is below any real count, so a career that appears later is a rise even with 0 kills.
std::int64_t CorvaneGameApp::GetReportedRobotKills() const
{
    const CareerStats* const career = GetApplicationCareerStats();
    return career ? static_cast<std::int64_t>(career->careerRobotKills) + GetApplicationUncountedKills() : -1;
}

void CorvaneGameApp::NoticeDepartedMachines()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    const std::uint32_t count = network ? network->GetConnectionCount() : 0;
    // Equal counts alone do not prove that nothing changed, since one machine can leave and
    // another join between two ticks. Without a network manager the count is 0, and the machines
    // known so far are reported as gone.
    if (count == m_knownConnections.GetSize() &&
        (!network || m_knownConnections.ContainsAll(network->GetConnections())))
        return;
    MachineSet current;
    if (network)
        for (const Net::NetworkGuid guid : network->GetConnections())
            current.Add(guid);
    const MachineSet known = m_knownConnections;
    // Stored before the reports go out, so OnPeerDisconnected already runs with the new set, and
    // the loop walks a copy that nothing it calls can change. With A and B known and B and C
    // connected, A is reported and C is only remembered.
    m_knownConnections = current;
    for (const Net::NetworkGuid guid : known.GetMachines())
        if (!current.Contains(guid))
            OnPeerDisconnected(guid);
}

void CorvaneGameApp::OnGlobalUserChanged()
{
    Corvane* const platform = Corvane::GetInstance();
    AchievementManager* const manager = platform ? platform->CreateAchievementManager() : nullptr;
    delete m_achievementManager;
    // Null when there is no platform or it makes no manager; the tick and the sign-in handling
    // then pass over achievements.
    m_achievementManager = manager;
    if (!m_achievementManager)
        return;
    m_achievementManager->SetStatsEnumerator(m_statsEnumerator.get());
    CorvaneAchievementSet* const set = new (MemoryBudgets::Game) CorvaneAchievementSet(&GetAchievementFacts());
    IniFile file;
    // A file that fails to load is only reported; the set is added all the same.
    if (!file.Load(FilePath::CreateConfigFilePath(String(CorvaneAchievementSet::SettingsFileName)), false, false) ||
        !set->Load(file))
        std::fprintf(stderr, "Corvane: \"%s\" holds no achievements\n", CorvaneAchievementSet::SettingsFileName);
    m_achievementManager->AddAchievementSet(set);
}

void CorvaneGameApp::OnSigninStateChangedEvent(const std::uint32_t user, const std::int32_t oldState,
                                               const std::int32_t newState)
{
    if (CorvaneGameApp* const application = GetInstance())
        application->OnSigninStateChanged(user, oldState, newState);
}

// The user's achievements are polled afresh; a user who signed out is forgotten, and the game goes back to
// the title screen unless it is up already.
void CorvaneGameApp::OnSigninStateChanged(const std::uint32_t user, const std::int32_t oldState,
                                          const std::int32_t newState)
{
    if (m_achievementManager && user < BaseAchievementSet::UserCount)
        m_achievementManager->ResetUserProgress(user);
    const bool wasSignedIn = SessionInterface::IsSignedIn(oldState);
    const bool isSignedIn = SessionInterface::IsSignedIn(newState);
    // Only the step from signed in to signed out forgets the user, so a repeated signed-out event
    // does not do it again.
    if (wasSignedIn && !isSignedIn)
        ForgetUser(user);
    // Also reached when the user was signed in before, so StartUserSaves has to bear repeated
    // calls.
    if (isSignedIn)
        StartUserSaves(user);
    const GUIManager* const gui = GUIManager::GetInstance();
    if (gui && gui->FindScreen(String("TitleScreen")))
        return;
    const SessionInterface* const session = GetEngine().GetSession();
    // Without a session no user counts as playing, and the index is checked before the session is
    // asked about it.
    const bool playing = session && user < SessionInterface::LocalUserCount && session->IsLocalPlayerUser(user);
    if (isSignedIn && !playing && !IsTitleOrMainMenuUp())
        return;
    // Any other new state leaves the screens as they are.
    if (newState == SessionInterface::NotSignedIn || newState == 0)
        ReturnToTitleScreen(HString("lobby_signout_message"));
}

} // namespace Kestrum
