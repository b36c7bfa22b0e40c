#include "game/app/spine/CorvaneMenuServices.h"

#include "game/app/spine/CorvaneGameApp.h"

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

void CorvaneMenuServices::OnSplashScreenDone()
{
    m_application.OnSplashScreenEvent();
}

} // namespace Kestrum
