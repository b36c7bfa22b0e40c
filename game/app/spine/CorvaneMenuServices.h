#pragma once

#include "game/services/MenuService.h"

namespace Kestrum {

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
    void AdvanceTally() override;
    void ShowTallyLeaderboard(std::uint32_t user) override;
    void PlayTallyItemUnlockSound() override;
    bool IsLocalUserInSession(std::uint32_t user) const override;
    void SetTutorialPopupReadyForInput() override;
    void OnSplashScreenDone() override;

private:
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
