/*
 * Connects the menus to the running game through two adapters. One passes leaderboard, tally,
 * tutorial and splash-screen calls straight to the application and keeps nothing but its reference
 * to it. The other serves the leaderboard menu: board ids come from the title manager, sign-in
 * state and names from the engine's session, and player cards from its profiles. These sources are
 * fetched anew on each call and may be absent, so the answers have fallbacks: the same board,
 * board 1, false, a fixed name or 0.
 */
#include "game/app/spine/CorvaneMenuServices.h"

#include "engine/Engine.h"
#include "engine/ProfilesInterface.h"
#include "engine/SessionInterface.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "game/ui/GUISavePrompts.h"

namespace Kestrum {

void CorvaneMenuServices::LeaderboardChangeBoard(const std::uint32_t user, const bool forward)
{
    m_application.LeaderboardChangeBoard(user, forward);
}

void CorvaneMenuServices::LeaderboardChangeAdventure(const std::uint32_t user, const bool forward)
{
    m_application.LeaderboardChangeAdventure(user, forward);
}

void CorvaneMenuServices::LeaderboardChangePage(const std::uint32_t user, const bool forward)
{
    m_application.LeaderboardChangePage(user, forward);
}

void CorvaneMenuServices::LeaderboardChangeFilter(const std::uint32_t user, const bool forward)
{
    m_application.LeaderboardChangeFilter(user, forward);
}

void CorvaneMenuServices::LeaderboardMoveSelection(const std::uint32_t user, const bool up)
{
    m_application.LeaderboardMoveSelection(user, up);
}

void CorvaneMenuServices::LeaderboardSetDifficulty(const std::int32_t difficulty)
{
    m_application.LeaderboardSetDifficulty(difficulty);
}

void CorvaneMenuServices::LeaderboardSelectEntry(const std::uint32_t user)
{
    m_application.LeaderboardSelectEntry(user);
}

void CorvaneMenuServices::LeaderboardHighlightEntry(const String& rowClipName)
{
    m_application.LeaderboardHighlightEntry(rowClipName);
}

void CorvaneMenuServices::CloseLeaderboardMenu()
{
    m_application.CloseLeaderboardMenu();
}

void CorvaneMenuServices::ShowLeaderboardMenu(const std::uint32_t user, const std::int32_t leaderboardId,
                                              const std::int32_t filter)
{
    m_application.ShowLeaderboardMenu(user, leaderboardId, filter);
}

void CorvaneMenuServices::AdvanceTally()
{
    m_application.AdvanceTally();
}

void CorvaneMenuServices::ShowTallyLeaderboard(const std::uint32_t user)
{
    m_application.ShowTallyLeaderboard(user);
}

void CorvaneMenuServices::PlayTallyItemUnlockSound()
{
    m_application.PlayTallyItemUnlockSound();
}

bool CorvaneMenuServices::IsLocalUserInSession(const std::uint32_t user) const
{
    return m_application.IsLocalUserInSession(user);
}

void CorvaneMenuServices::SetTutorialPopupReadyForInput()
{
    m_application.SetTutorialPopupReadyForInput();
}

// Ends in OnSplashScreenEvent, the one forward in this class whose target has another name, so a
// search for the service's name alone misses the handler.
void CorvaneMenuServices::OnSplashScreenDone()
{
    m_application.OnSplashScreenEvent();
}

namespace {

// Equals the id of the title table's first row, whose ids count from 1, so the fallback and
// GetDefaultLeaderboardId agree. Keep the two in step if the numbering changes.
constexpr std::int32_t FirstBoardWithoutTable = 1;

using BoardStep = void (CorvaneTitleManager::*)(std::int32_t& id, std::int32_t currentId, std::int32_t difficulty);

// Shared by the four step methods, which differ only in the title manager method they pass in.
std::int32_t StepBoard(const BoardStep step, const std::int32_t id, const std::int32_t difficulty)
{
    // Starting from the current id makes a step without a title manager stay where it is: 7 gives
    // 7.
    std::int32_t next = id;
    if (CorvaneTitleManager* const titles = Corvane::GetCorvaneTitleManager())
        (titles->*step)(next, id, difficulty);
    return next;
}

} // namespace

std::int32_t CorvaneLeaderboardMenuHost::GetFirstLeaderboardId()
{
    std::int32_t id = FirstBoardWithoutTable;
    if (CorvaneTitleManager* const titles = Corvane::GetCorvaneTitleManager())
        titles->GetDefaultLeaderboardId(id);
    return id;
}

// The difficulty's first adventure: the one a player reaches first.
std::int32_t CorvaneLeaderboardMenuHost::GetLeaderboardIdForDifficulty(const std::int32_t difficulty)
{
    // The seed is the answer when there is no title manager. With one,
    // GetFirstLeaderboardIdForDifficulty overwrites it on each of its paths.
    std::int32_t id = GetFirstLeaderboardId();
    if (CorvaneTitleManager* const titles = Corvane::GetCorvaneTitleManager())
        titles->GetFirstLeaderboardIdForDifficulty(id, difficulty);
    return id;
}

std::int32_t CorvaneLeaderboardMenuHost::GetNextLeaderboardId(const std::int32_t id, const std::int32_t difficulty)
{
    return StepBoard(&CorvaneTitleManager::GetNextLeaderboardId, id, difficulty);
}

std::int32_t CorvaneLeaderboardMenuHost::GetPreviousLeaderboardId(const std::int32_t id, const std::int32_t difficulty)
{
    return StepBoard(&CorvaneTitleManager::GetPreviousLeaderboardId, id, difficulty);
}

// An adventure step skips the other missions and player groups of the current adventure, where
// GetNextLeaderboardId moves by one board. With all difficulties shown, id 6 leads to 7 by a plain
// step and to 11 by an adventure step.
std::int32_t CorvaneLeaderboardMenuHost::GetNextAdventureLeaderboardId(const std::int32_t id,
                                                                      const std::int32_t difficulty)
{
    return StepBoard(&CorvaneTitleManager::GetNextAdventureLeaderboardId, id, difficulty);
}

std::int32_t CorvaneLeaderboardMenuHost::GetPreviousAdventureLeaderboardId(const std::int32_t id,
                                                                          const std::int32_t difficulty)
{
    return StepBoard(&CorvaneTitleManager::GetPreviousAdventureLeaderboardId, id, difficulty);
}

bool CorvaneLeaderboardMenuHost::IsLocalUserSignedIn(const std::uint32_t device)
{
    const SessionInterface* const session = m_application.GetEngine().GetSession();
    // IsSignedIn decides which states count, unlike the pause service, which accepts
    // SignedInOnline alone. No session means not signed in.
    return session && SessionInterface::IsSignedIn(session->GetUserSignInState(device));
}

String CorvaneLeaderboardMenuHost::GetLocalUserName(const std::uint32_t device)
{
    const SessionInterface* const session = m_application.GetEngine().GetSession();
    // Without a session the caller still gets a non-empty name to show.
    return session ? session->GetLocalUserName(static_cast<std::int32_t>(device)) : String("NoName");
}

std::uint64_t CorvaneLeaderboardMenuHost::GetPlatformUserId(const std::uint32_t device)
{
    const SessionInterface* const session = m_application.GetEngine().GetSession();
    // Callers must read 0 as "no id", since that is the answer without a session.
    return session ? session->GetPlatformUserIdOrZero(static_cast<std::int32_t>(device)) : 0;
}

bool CorvaneLeaderboardMenuHost::ShowPlayerCard(const std::uint32_t device, const std::uint64_t platformUserId)
{
    ProfilesInterface* const profiles = m_application.GetEngine().GetProfiles();
    return profiles && profiles->ShowPlayerProfile(device, platformUserId);
}

void CorvaneLeaderboardMenuHost::RequestSignIn(const std::uint32_t device)
{
    // The namespace qualifier is needed: inside this method the plain name finds the member
    // itself, and the call would recurse without end.
    Kestrum::RequestSignIn(device);
}

} // namespace Kestrum
