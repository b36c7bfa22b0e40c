#pragma once

#include "game/modes/GameMode.h"

namespace Kestrum {

class CorvaneGameApp;

// What the game modes ask of the application, answered by the application's members. The application makes it
// at start-up, installs it with GameMode::SetHost and removes it when it shuts down.
class CorvaneGameModeHost final : public GameModeHost {
public:
    explicit CorvaneGameModeHost(CorvaneGameApp& application) : m_application(application) {}

    GameMode* GetGameMode() const override;
    bool IsHubLevel() const override;
    bool IsQuickMatchActive() const override;
    void AdvanceQuickMatch() override;
    void RequestLevelReload() override;
    void RequestLevelComplete() override;
    void ExitToLobby() override;
    bool GetLeaderboardIdForCurrentGame(std::int32_t& id) override;
    bool GetSignedInLocalUser(std::uint32_t& user) const override;
    bool IsLootOutstanding() const override;

private:
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
