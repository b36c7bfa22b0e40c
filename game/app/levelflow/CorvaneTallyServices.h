/*
 * Declares the adapter through which the tally screen asks the application for players, scores and
 * network role, and asks it for music, pausing and its own end.
 */
#pragma once

#include "game/services/TallyScreenHost.h"

namespace Kestrum {

class CorvaneGameApp;

// The running game as the end-of-mission tally sees it.
class CorvaneTallyServices final : public TallyScreenHost {
public:
    explicit CorvaneTallyServices(CorvaneGameApp& application) : m_application(application) {}

    void GetRankedPlayers(PlayerList& out) override;
    std::int32_t GetTeamTotal() override;
    HString GetTallyHeadline() override;
    std::uint32_t GetStarPlayerCount() override;
    std::int32_t GetLeaderboardIdForCurrentGame() override;
    std::uint32_t GetLocalSessionPlayer() override;
    std::uint64_t GetPlatformUserId(std::uint32_t user) override;
    bool IsInVan() override;
    bool IsPlayingLevel() override;
    std::int32_t GetNetworkMode() override;
    void PauseWithoutMenu() override;
    void StartTallyMusic() override;
    void StopTallyMusic() override;
    void SetPlayerJoinState(std::uint32_t state) override;
    void SetEndGameRequest(std::int32_t flag, std::int32_t value) override;
    void FinishTally() override;
    void ShowMoreToCome(std::uint32_t difficulty) override;
    void SendServerLeaderboardFlushComplete() override;
    void CheckLeaderboardFlushes() override;

private:
    // Not owned. The application makes this object from itself for its first tally and reuses it
    // for later ones, so it must stay alive for as long as a tally may call in here.
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
