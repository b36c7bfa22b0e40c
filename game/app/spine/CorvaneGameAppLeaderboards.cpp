// The leaderboard menu the application owns.
#include "game/app/spine/CorvaneGameApp.h"

namespace Kestrum {

void CorvaneGameApp::LeaderboardChangeBoard(std::uint32_t, bool) {}

void CorvaneGameApp::LeaderboardChangeAdventure(std::uint32_t, bool) {}

void CorvaneGameApp::LeaderboardChangePage(std::uint32_t, bool) {}

void CorvaneGameApp::LeaderboardChangeFilter(std::uint32_t, bool) {}

void CorvaneGameApp::LeaderboardMoveSelection(std::uint32_t, bool) {}

void CorvaneGameApp::LeaderboardSetDifficulty(std::int32_t) {}

void CorvaneGameApp::LeaderboardSelectEntry(std::uint32_t) {}

void CorvaneGameApp::LeaderboardHighlightEntry(const String&) {}

void CorvaneGameApp::CloseLeaderboardMenu() {}

} // namespace Kestrum
