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
    // A closed menu counts as no menu here although m_leaderboardMenu may still own it, so input
    // that arrives between its closing and its deletion does nothing.
    return menu && !menu->IsClosed() ? menu : nullptr;
}

using MenuStep = void (LeaderboardMenu::*)(std::uint32_t device);

// One step of the open menu: the first operation when forward, else the second.
void StepOpenMenu(LeaderboardMenu* const menu, const std::uint32_t user, const bool forward, const MenuStep next,
                  const MenuStep previous)
{
    // The two member pointers share one signature, so this single test for a missing or closed
    // menu covers board, adventure, page, filter and selection steps.
    if (LeaderboardMenu* const open = OpenMenu(menu))
        (open->*(forward ? next : previous))(user);
}

} // namespace

void CorvaneGameApp::ShowLeaderboardMenu(const std::uint32_t device, const std::int32_t leaderboardId,
                                         const std::int32_t filter)
{
    // An earlier menu is closed and deleted first, so Open below always runs on a newly built one.
    CloseLeaderboardMenu();
    // The host is made on first use and kept: CloseLeaderboardMenu deletes the menu but leaves the
    // host for the next one.
    if (!m_leaderboardMenuHost)
        m_leaderboardMenuHost = std::make_unique<CorvaneLeaderboardMenuHost>(*this);
    // The menu is allocated against the UI memory budget.
    m_leaderboardMenu.reset(new (MemoryBudgets::UI) LeaderboardMenu(*m_leaderboardMenuHost));
    m_leaderboardMenu->Open(device, leaderboardId, filter);
    m_leaderboardMenu->ShowScreen(device);
}

void CorvaneGameApp::UpdateLeaderboardMenu(const float frameSeconds)
{
    // Only the pointer is tested, so a menu that has closed itself is still updated until it is
    // deleted, unlike the input calls below.
    if (m_leaderboardMenu)
        m_leaderboardMenu->Update(frameSeconds);
}

void CorvaneGameApp::LeaderboardChangeBoard(const std::uint32_t user, const bool forward)
{
    StepOpenMenu(m_leaderboardMenu.get(), user, forward,
                 &LeaderboardMenu::NextLeaderboard, &LeaderboardMenu::PreviousLeaderboard);
}

void CorvaneGameApp::LeaderboardChangeAdventure(const std::uint32_t user, const bool forward)
{
    StepOpenMenu(m_leaderboardMenu.get(), user, forward,
                 &LeaderboardMenu::NextAdventure, &LeaderboardMenu::PreviousAdventure);
}

void CorvaneGameApp::LeaderboardChangePage(const std::uint32_t user, const bool forward)
{
    StepOpenMenu(m_leaderboardMenu.get(), user, forward, &LeaderboardMenu::NextPage, &LeaderboardMenu::PreviousPage);
}

void CorvaneGameApp::LeaderboardChangeFilter(const std::uint32_t user, const bool forward)
{
    StepOpenMenu(m_leaderboardMenu.get(), user, forward,
                 &LeaderboardMenu::NextFilter, &LeaderboardMenu::PreviousFilter);
}

void CorvaneGameApp::LeaderboardMoveSelection(const std::uint32_t user, const bool up)
{
    // Here up takes the place of forward: true moves the selection up, false moves it down.
    StepOpenMenu(m_leaderboardMenu.get(), user, up,
                 &LeaderboardMenu::MoveSelectionUp, &LeaderboardMenu::MoveSelectionDown);
}

void CorvaneGameApp::LeaderboardSetDifficulty(const std::int32_t difficulty)
{
    // This change carries no user, so it bypasses StepOpenMenu but keeps the same test for an open
    // menu.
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
    // Close runs only on a menu that is still open; one that closed itself goes straight to
    // deletion.
    if (!m_leaderboardMenu->IsClosed())
        m_leaderboardMenu->Close();
    m_leaderboardMenu.reset();
}

} // namespace Kestrum
