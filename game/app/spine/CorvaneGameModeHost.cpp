/*
 * Answers what the game modes ask by forwarding to the application, which holds the state. Quick
 * match and title manager calls first test that the object exists, and only the authority may
 * advance a quick match or leave for the lobby.
 */
#include "game/app/spine/CorvaneGameModeHost.h"

#include "game/app/online/QuickMatch.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/CorvaneTitleManager.h"

namespace Kestrum {

GameMode* CorvaneGameModeHost::GetGameMode() const
{
    return m_application.GetGameMode();
}

// The application's own flag: the mode's hub answer defaults to it, so this must not ask the mode again.
bool CorvaneGameModeHost::IsHubLevel() const
{
    return m_application.IsInVan();
}

bool CorvaneGameModeHost::IsQuickMatchActive() const
{
    const QuickMatch* const quickMatch = m_application.GetQuickMatch();
    // A quick match object may exist while no quick match is running, so both tests are needed.
    return quickMatch && quickMatch->IsQuickmatch();
}

void CorvaneGameModeHost::AdvanceQuickMatch()
{
    if (QuickMatch* const quickMatch = m_application.GetQuickMatch(); quickMatch && CorvaneGameApp::IsAuthority())
        quickMatch->AdvanceMission();
}

void CorvaneGameModeHost::RequestLevelReload()
{
    m_application.RequestLevelReload();
}

void CorvaneGameModeHost::RequestLevelComplete()
{
    m_application.RequestLevelCompleted();
}

void CorvaneGameModeHost::ExitToLobby()
{
    if (CorvaneGameApp::IsAuthority())
        m_application.ExitToLobby();
}

bool CorvaneGameModeHost::GetLeaderboardIdForCurrentGame(std::int32_t& id)
{
    CorvaneTitleManager* const titles = Corvane::GetCorvaneTitleManager();
    // Without a title manager the answer is false and id is left unwritten.
    return titles && titles->GetLeaderboardIdForCurrentGame(id);
}

bool CorvaneGameModeHost::GetSignedInLocalUser(std::uint32_t& user) const
{
    const std::uint32_t first = m_application.GetFirstSignedInUser();
    // NoUser or above means nobody is signed in; user is then left as the caller set it.
    if (first >= CorvaneGameApp::NoUser)
        return false;
    user = first;
    return true;
}

bool CorvaneGameModeHost::IsLootOutstanding() const
{
    return m_application.HasLootRemaining();
}

} // namespace Kestrum
