#pragma once

#include <cstdint>

namespace Kestrum {

class String;

// What the menus' event handlers ask of the application: the open leaderboard menu, the tally screen and the
// HUD, which the application owns. A user is a local player slot 0 to 3. The application ignores each
// leaderboard call while it holds no open leaderboard menu, each tally call while no tally is open and the
// HUD call without a HUD.
class MenuService {
public:
    virtual ~MenuService() = default;

    // Forward steps the next board, adventure, page or filter; back steps the previous one.
    virtual void LeaderboardChangeBoard(std::uint32_t user, bool forward) = 0;
    virtual void LeaderboardChangeAdventure(std::uint32_t user, bool forward) = 0;
    virtual void LeaderboardChangePage(std::uint32_t user, bool forward) = 0;
    virtual void LeaderboardChangeFilter(std::uint32_t user, bool forward) = 0;
    // Up moves the highlight one row up, else one row down.
    virtual void LeaderboardMoveSelection(std::uint32_t user, bool up) = 0;
    // 0 normal, 1 hard, 2 insane.
    virtual void LeaderboardSetDifficulty(std::int32_t difficulty) = 0;
    virtual void LeaderboardSelectEntry(std::uint32_t user) = 0;
    virtual void LeaderboardHighlightEntry(const String& rowClipName) = 0;
    // Closes and deletes the menu, also when it was closed already.
    virtual void CloseLeaderboardMenu() = 0;
    // A new leaderboard menu for the user on the board (-1: the first) with the filter (0 friends, 1 overall, 2 the
    // user's own score), replacing the open one; nothing where the application has no menus.
    virtual void ShowLeaderboardMenu(std::uint32_t user, std::int32_t leaderboardId, std::int32_t filter)
    {
        (void)user;
        (void)leaderboardId;
        (void)filter;
    }

    virtual void AdvanceTally() = 0;
    virtual void ShowTallyLeaderboard(std::uint32_t user) = 0;
    virtual void PlayTallyItemUnlockSound() = 0;
    // The user has a player in the session.
    virtual bool IsLocalUserInSession(std::uint32_t user) const = 0;

    virtual void SetTutorialPopupReadyForInput() = 0;

    // The splash movie ended or was skipped; ignored once the splash is over.
    virtual void OnSplashScreenDone() = 0;
};

} // namespace Kestrum
