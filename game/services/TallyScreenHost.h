#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// One player of the finished mission as the tally counts it, copied when the tally starts.
struct TallyPlayer {
    String name;
    // The session slot, 0 to 3; -1 without a session player.
    std::int32_t slot = -1;
    std::uint32_t nutsCollected = 0;
    std::uint32_t bonusNuts = 0;
    std::uint32_t robotsKilled = 0;
    std::uint32_t deaths = 0;
    float damageDealt = 0.0f;
    bool isLocal = false;
    Vector<HString, MemoryBudgets::UI> pickedUpItems;
    Vector<HString, MemoryBudgets::UI> pickedUpWeapons;
};

// What the end-of-mission tally asks of the application. A user is a local player slot 0 to 3.
class TallyScreenHost {
public:
    using PlayerList = Vector<TallyPlayer, MemoryBudgets::UI>;
    static constexpr std::uint32_t NoUser = 4;

    virtual ~TallyScreenHost() = default;

    // The current game mode's players, best first; none between levels.
    virtual void GetRankedPlayers(PlayerList& out) = 0;
    // The nuts all players collected together; 0 without a game mode.
    virtual std::int32_t GetTeamTotal() = 0;
    // The localisation key of the game mode's tally headline.
    virtual HString GetTallyHeadline() = 0;
    // The player count the mission's star thresholds are looked up with.
    virtual std::uint32_t GetStarPlayerCount() = 0;
    // The finished mission's leaderboard for the player count; -1 without one.
    virtual std::int32_t GetLeaderboardIdForCurrentGame() = 0;
    // The first local user with a session player; NoUser without one.
    virtual std::uint32_t GetLocalSessionPlayer() = 0;
    // The platform's id of the user; 0 when there is none.
    virtual std::uint64_t GetPlatformUserId(std::uint32_t user) = 0;

    // The van (hub) mission is current.
    virtual bool IsInVan() = 0;
    // A level is being played.
    virtual bool IsPlayingLevel() = 0;
    // 0 offline, 1 host, 2 client.
    virtual std::int32_t GetNetworkMode() = 0;

    // Pauses the game without the pause menu.
    virtual void PauseWithoutMenu() = 0;
    virtual void StartTallyMusic() = 0;
    virtual void StopTallyMusic() = 0;
    virtual void SetPlayerJoinState(std::uint32_t state) = 0;
    // (0, 0) clears the request; the tally stores (1, difficulty) for a mission that ends the game.
    virtual void SetEndGameRequest(std::int32_t flag, std::int32_t value) = 0;
    // Ends the application's tally: calls its Finish.
    virtual void FinishTally() = 0;
    // The end-of-game teaser for the difficulty (0 normal, 1 hard, 2 insane).
    virtual void ShowMoreToCome(std::uint32_t difficulty) = 0;

    // A client tells the host that its leaderboard work is flushed. The tally calls it once its leaderboard manager is
    // idle, and also when it ends without running its phases; the application sends it only once this machine's own
    // leaderboard writes have finished (or failed), never before.
    virtual void SendServerLeaderboardFlushComplete() = 0;
    // The host tells every machine to download once all have reported.
    virtual void CheckLeaderboardFlushes() = 0;
};

} // namespace Kestrum
