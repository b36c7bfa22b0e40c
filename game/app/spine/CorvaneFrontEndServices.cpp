/*
 * Carries the front end's requests to the application, the engine's session and profiles, the
 * matchmaker and the HUD. Device numbers arrive signed and must pass IsDevice before they are cast
 * and used, and services that may be absent are looked up on each call and tested for null. When
 * either check fails, a request does nothing and a query answers with false, zero or a fixed
 * fallback. Session states leave as plain integers through ToState.
 */
#include "game/app/spine/CorvaneFrontEndServices.h"

#include "core/threads/GameTimer.h"
#include "engine/Engine.h"
#include "engine/ProfilesInterface.h"
#include "engine/SessionInterface.h"
#include "game/app/online/QuickMatch.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "game/hud/HUD.h"
#include "game/modes/GameMode.h"
#include "game/progress/SaveGameSlot.h"
#include "game/services/CorvaneMatchmaker.h"

namespace Kestrum {

namespace {

bool IsDevice(const std::int32_t device)
{
    // Accepts 0 up to LocalUserCount - 1. The test runs on the signed value because callers cast
    // to unsigned afterwards, where -1 would become 4294967295.
    return device >= 0 && device < static_cast<std::int32_t>(SessionInterface::LocalUserCount);
}

std::int32_t ToState(const SessionState state)
{
    // The enum's number is passed on unchanged. It shares one integer result with SessionNone and
    // SessionCreationFailed, which the session methods return when there is no session interface.
    return static_cast<std::int32_t>(state);
}

} // namespace

bool CorvaneFrontEndServices::AddLocalPlayer(const std::int32_t device, const bool joinGame)
{
    return IsDevice(device) && m_application.AddLocalPlayer(static_cast<std::uint32_t>(device), joinGame);
}

void CorvaneFrontEndServices::ForgetLocalPlayer(const std::int32_t device)
{
    if (IsDevice(device))
        m_application.ForgetLocalPlayer(static_cast<std::uint32_t>(device));
}

void CorvaneFrontEndServices::SetPlayerJoinState(const std::int32_t state)
{
    m_application.SetPlayerJoinState(state);
}

void CorvaneFrontEndServices::SetLocalPlayerSignedIn(const std::int32_t device, const bool signedIn)
{
    if (IsDevice(device))
        m_application.SetLocalPlayerSignedIn(static_cast<std::uint32_t>(device), signedIn);
}

void CorvaneFrontEndServices::AcceptPlayWithoutSaving(const std::int32_t device)
{
    if (IsDevice(device))
        m_application.AcceptPlayWithoutSaving(static_cast<std::uint32_t>(device));
}

void CorvaneFrontEndServices::StartFrontEndMusic()
{
    m_application.StartFrontEndMusic();
}

bool CorvaneFrontEndServices::IsInVan()
{
    return m_application.IsInVan();
}

bool CorvaneFrontEndServices::GetCareerExperience(const std::int32_t device, std::uint32_t& experience)
{
    const SaveGameSlot* const slot =
        IsDevice(device) ? m_application.GetSaveGameSlot(static_cast<std::uint32_t>(device)) : nullptr;
    // Without a slot the caller gets false and its experience value stays as it was. A slot that
    // lacks the entry counts as a career at 0 and still gives true.
    if (!slot)
        return false;
    if (!slot->GetUInt32(String("CareerExperience"), experience))
        experience = 0;
    return true;
}

bool CorvaneFrontEndServices::LaunchesIntoTutorial()
{
    return CorvaneGameApp::LaunchesIntoTutorial();
}

bool CorvaneFrontEndServices::IsLocalUserSignedIn(const std::int32_t device)
{
    const SessionInterface* const session = m_application.GetEngine().GetSession();
    // The null and range checks stand before the lookup, so an out-of-range device reads as not
    // signed in. This is the session's sign-in state; IsSignedInOnline asks the profiles interface
    // instead.
    return session && IsDevice(device) &&
           SessionInterface::IsSignedIn(session->GetUserSignInState(static_cast<std::uint32_t>(device)));
}

bool CorvaneFrontEndServices::IsSignedInOnline(const std::int32_t device)
{
    ProfilesInterface* const profiles = m_application.GetEngine().GetProfiles();
    return profiles && IsDevice(device) && profiles->IsSignedInOnline(static_cast<std::uint32_t>(device));
}

bool CorvaneFrontEndServices::HasSignedInUsers()
{
    // Stops at the first device signed in. With no session interface each check is false, and so
    // is the result.
    for (std::int32_t device = 0; device < static_cast<std::int32_t>(SessionInterface::LocalUserCount); ++device) {
        if (IsLocalUserSignedIn(device))
            return true;
    }
    return false;
}

std::int32_t CorvaneFrontEndServices::GetMultiplayerPrivilege(const std::int32_t device)
{
    ProfilesInterface* const profiles = m_application.GetEngine().GetProfiles();
    // The && binds tighter than the ?:, so a missing profiles interface and an out-of-range device
    // both give 0.
    return profiles && IsDevice(device) ? profiles->GetMultiplayerPrivilege(static_cast<std::uint32_t>(device)) : 0;
}

std::uint64_t CorvaneFrontEndServices::GetPlatformUserId(const std::int32_t device)
{
    const SessionInterface* const session = m_application.GetEngine().GetSession();
    return session && IsDevice(device) ? session->GetPlatformUserIdOrZero(device) : 0;
}

void CorvaneFrontEndServices::CancelMatchmaker(const bool onlyWhenActive)
{
    CorvaneMatchmaker* const matchmaker = CorvaneMatchmaker::GetInstance();
    // With onlyWhenActive false the matchmaker is cancelled even when it reports itself inactive.
    if (matchmaker && (!onlyWhenActive || matchmaker->IsActive()))
        matchmaker->Cancel();
}

void CorvaneFrontEndServices::ResetPartyWipeCount()
{
    // The qualifier picks the free function; an unqualified call would find this method again and
    // recurse without end.
    Kestrum::ResetPartyWipeCount();
}

void CorvaneFrontEndServices::ResetQuickMatch()
{
    if (QuickMatch* const quickMatch = m_application.GetQuickMatch())
        quickMatch->Reset(false);
}

void CorvaneFrontEndServices::ClearHUDMessages()
{
    if (HUD* const hud = m_application.GetGameHUD())
        hud->ClearMessages();
}

void CorvaneFrontEndServices::ReadHUDSettings()
{
    if (HUD* const hud = m_application.GetGameHUD())
        hud->ReadSettings();
}

std::int32_t CorvaneFrontEndServices::CreateOnlineSession(std::int32_t)
{
    SessionInterface* const session = m_application.GetEngine().GetSession();
    // The device is ignored, and the session starts from default settings and a default callback.
    // The result is the state at the moment of the call; GetSessionState reads it later.
    return session ? ToState(session->CreateSession(SessionSettings(), SessionCallback()))
                   : FrontEndService::SessionCreationFailed;
}

std::int32_t CorvaneFrontEndServices::CreateOfflineSession(std::int32_t)
{
    SessionInterface* const session = m_application.GetEngine().GetSession();
    return session ? ToState(session->CreateOfflineSession(SessionSettings(), SessionCallback()))
                   : FrontEndService::SessionCreationFailed;
}

std::int32_t CorvaneFrontEndServices::CreateServerSession(std::int32_t)
{
    SessionInterface* const session = m_application.GetEngine().GetSession();
    // Uses the same defaults as the online and offline calls. A missing session interface is
    // reported as SessionCreationFailed here, while GetSessionState reports it as SessionNone.
    return session ? ToState(session->CreateHostedSession(SessionSettings(), SessionCallback()))
                   : FrontEndService::SessionCreationFailed;
}

std::int32_t CorvaneFrontEndServices::GetSessionState()
{
    const SessionInterface* const session = m_application.GetEngine().GetSession();
    return session ? ToState(session->GetState()) : FrontEndService::SessionNone;
}

double CorvaneFrontEndServices::GetMilliseconds()
{
    return GameTimer::GetInstance().GetMillisecondsSinceStart();
}

std::int32_t CorvaneFrontEndServices::GetFirstLeaderboardId()
{
    // Starting at 1 makes that the answer when there is no title manager to supply its own
    // default.
    std::int32_t id = 1;
    if (CorvaneTitleManager* const titles = Corvane::GetCorvaneTitleManager())
        titles->GetDefaultLeaderboardId(id);
    return id;
}

void CorvaneFrontEndServices::ShowLeaderboardMenu(const std::int32_t device, const std::int32_t leaderboardId,
                                                  const std::int32_t filter)
{
    if (IsDevice(device))
        m_application.ShowLeaderboardMenu(static_cast<std::uint32_t>(device), leaderboardId, filter);
}

// The platform here has no achievements view.
bool CorvaneFrontEndServices::ShowAchievements(std::int32_t)
{
    return false;
}

void CorvaneFrontEndServices::ReturnToTitleScreen(const char* const messageKey)
{
    // A null key becomes an empty HString, so the return to the title screen still happens, with
    // no message named.
    m_application.ReturnToTitleScreen(messageKey ? HString(messageKey) : HString());
}

void CorvaneFrontEndServices::Quit()
{
    m_application.Quit();
}

} // namespace Kestrum
