/*
 * Declares two adapters between the menus' service interfaces and the application, so that menu
 * code can depend on the interfaces alone. Both hold a reference to an application they don't own.
 * The first only forwards, while the second also asks the title manager and the engine and
 * supplies default answers where those are absent.
 */
#pragma once

#include "game/services/LeaderboardMenuHost.h"
#include "game/services/MenuService.h"

namespace Kestrum {

// A forward declaration is enough, because this header only stores and passes references to the
// application.
class CorvaneGameApp;

// The application's side of the menu service: each call goes to the application.
class CorvaneMenuServices final : public MenuService {
public:
    explicit CorvaneMenuServices(CorvaneGameApp& application) : m_application(application) {}

    void LeaderboardChangeBoard(std::uint32_t user, bool forward) override;
    void LeaderboardChangeAdventure(std::uint32_t user, bool forward) override;
    void LeaderboardChangePage(std::uint32_t user, bool forward) override;
    void LeaderboardChangeFilter(std::uint32_t user, bool forward) override;
    void LeaderboardMoveSelection(std::uint32_t user, bool up) override;
    void LeaderboardSetDifficulty(std::int32_t difficulty) override;
    void LeaderboardSelectEntry(std::uint32_t user) override;
    void LeaderboardHighlightEntry(const String& rowClipName) override;
    void CloseLeaderboardMenu() override;
    void ShowLeaderboardMenu(std::uint32_t user, std::int32_t leaderboardId, std::int32_t filter) override;
    void AdvanceTally() override;
    void ShowTallyLeaderboard(std::uint32_t user) override;
    void PlayTallyItemUnlockSound() override;
    bool IsLocalUserInSession(std::uint32_t user) const override;
    void SetTutorialPopupReadyForInput() override;
    void OnSplashScreenDone() override;

private:
    // The application must outlive this object; the methods use the reference without any check.
    CorvaneGameApp& m_application;
};

// The leaderboard menu's boards from the title manager (without one every step stays and the first board is 1), its
// user's answers from the engine's session and profiles, and the menus' sign-in prompt.
class CorvaneLeaderboardMenuHost final : public LeaderboardMenuHost {
public:
    explicit CorvaneLeaderboardMenuHost(CorvaneGameApp& application) : m_application(application) {}

    std::int32_t GetFirstLeaderboardId() override;
    std::int32_t GetLeaderboardIdForDifficulty(std::int32_t difficulty) override;
    // The host remembers no position: a step takes the current id and returns the new one, which
    // the caller must keep for the next step.
    std::int32_t GetNextLeaderboardId(std::int32_t id, std::int32_t difficulty) override;
    std::int32_t GetPreviousLeaderboardId(std::int32_t id, std::int32_t difficulty) override;
    std::int32_t GetNextAdventureLeaderboardId(std::int32_t id, std::int32_t difficulty) override;
    std::int32_t GetPreviousAdventureLeaderboardId(std::int32_t id, std::int32_t difficulty) override;
    bool IsLocalUserSignedIn(std::uint32_t device) override;
    String GetLocalUserName(std::uint32_t device) override;
    std::uint64_t GetPlatformUserId(std::uint32_t device) override;
    bool ShowPlayerCard(std::uint32_t device, std::uint64_t platformUserId) override;
    void RequestSignIn(std::uint32_t device) override;

private:
    // Used only to reach the engine's session and profiles; the board methods ask the global title
    // manager instead.
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
