// The leaderboard menu the application owns.
#include "core/memory/MemoryManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/CorvaneMenuServices.h"
#include "game/hud/LeaderboardMenu.h"

namespace Kestrum {

namespace {

// The menu when there is one and it is open.
LeaderboardMenu* OpenMenu(LeaderboardMenu* const menu)
{
    return menu && !menu->IsClosed() ? menu : nullptr;
}

} // namespace

void CorvaneGameApp::ShowLeaderboardMenu(const std::uint32_t device, const std::int32_t leaderboardId,
                                         const std::int32_t filter)
{
    CloseLeaderboardMenu();
    if (!m_leaderboardMenuHost)
        m_leaderboardMenuHost = std::make_unique<CorvaneLeaderboardMenuHost>(*this);
    m_leaderboardMenu.reset(new (MemoryBudgets::UI) LeaderboardMenu(*m_leaderboardMenuHost));
    m_leaderboardMenu->Open(device, leaderboardId, filter);
    m_leaderboardMenu->ShowScreen(device);
}

void CorvaneGameApp::UpdateLeaderboardMenu(const float frameSeconds)
{
    if (m_leaderboardMenu)
        m_leaderboardMenu->Update(frameSeconds);
}

void CorvaneGameApp::LeaderboardChangeBoard(const std::uint32_t user, const bool forward)
{
    LeaderboardMenu* const menu = OpenMenu(m_leaderboardMenu.get());
    if (menu && forward)
        menu->NextLeaderboard(user);
    else if (menu)
        menu->PreviousLeaderboard(user);
}

void CorvaneGameApp::LeaderboardChangeAdventure(const std::uint32_t user, const bool forward)
{
    LeaderboardMenu* const menu = OpenMenu(m_leaderboardMenu.get());
    if (menu && forward)
        menu->NextAdventure(user);
    else if (menu)
        menu->PreviousAdventure(user);
}

void CorvaneGameApp::LeaderboardChangePage(const std::uint32_t user, const bool forward)
{
    LeaderboardMenu* const menu = OpenMenu(m_leaderboardMenu.get());
    if (menu && forward)
        menu->NextPage(user);
    else if (menu)
        menu->PreviousPage(user);
}

void CorvaneGameApp::LeaderboardChangeFilter(const std::uint32_t user, const bool forward)
{
    LeaderboardMenu* const menu = OpenMenu(m_leaderboardMenu.get());
    if (menu && forward)
        menu->NextFilter(user);
    else if (menu)
        menu->PreviousFilter(user);
}

void CorvaneGameApp::LeaderboardMoveSelection(const std::uint32_t user, const bool up)
{
    LeaderboardMenu* const menu = OpenMenu(m_leaderboardMenu.get());
    if (menu && up)
        menu->MoveSelectionUp(user);
    else if (menu)
        menu->MoveSelectionDown(user);
}

void CorvaneGameApp::LeaderboardSetDifficulty(const std::int32_t difficulty)
{
    if (LeaderboardMenu* const menu = OpenMenu(m_leaderboardMenu.get()))
        menu->SetDifficulty(difficulty);
}

void CorvaneGameApp::LeaderboardSelectEntry(const std::uint32_t user)
{
    if (LeaderboardMenu* const menu = OpenMenu(m_leaderboardMenu.get()))
        menu->SelectEntry(user);
}

void CorvaneGameApp::LeaderboardHighlightEntry(const String& rowClipName)
{
    if (LeaderboardMenu* const menu = OpenMenu(m_leaderboardMenu.get()))
        menu->HighlightEntry(rowClipName);
}

// Deletes the menu even when it closed itself already.
void CorvaneGameApp::CloseLeaderboardMenu()
{
    if (!m_leaderboardMenu)
        return;
    if (!m_leaderboardMenu->IsClosed())
        m_leaderboardMenu->Close();
    m_leaderboardMenu.reset();
}

} // namespace Kestrum
