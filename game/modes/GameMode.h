#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/progress/ScoreEntry.h"

#include <cstdint>

namespace Kestrum {

class GameMode;
class IniSection;
class Player;
class PlayerHUD;

// What a game mode asks of the game application. The application installs itself with GameMode::SetHost; a mode
// without a host (tests, tools) asks nothing and answers as if offline in a level that is no hub.
class GameModeHost {
public:
    virtual ~GameModeHost() = default;
    // The current mode; null between levels.
    virtual GameMode* GetGameMode() const = 0;
    // The hub flag: set when the "Van" mission starts, cleared when any other does.
    virtual bool IsHubLevel() const = 0;
    virtual bool IsQuickMatchActive() const = 0;
    // Host: the quick match moves on to its next mission.
    virtual void AdvanceQuickMatch() = 0;
    // Host: the current mission is loaded again on the next update (the players back at the active checkpoint).
    virtual void RequestLevelReload() = 0;
    // Host: the level-completion flow with the scoring player count.
    virtual void RequestLevelComplete() = 0;
    // Host: the players go back to the hub.
    virtual void ExitToLobby() = 0;
    // The leaderboard of the mission being played; false without one.
    virtual bool GetLeaderboardIdForCurrentGame(std::int32_t& id) = 0;
    // A signed-in local user; false without one.
    virtual bool GetSignedInLocalUser(std::uint32_t& user) const = 0;
};

// How a level is played: the ranking and nut share-out at its end, the tally texts, the progress shown on the
// HUD, the party-wipe watch with the restart after it, the leaderboard rows behind the score to beat, and when a
// quick-match game is over. One mode exists at a time, made from the level's "GameMode" by the application.
class GameMode {
public:
    enum class Kind : std::uint8_t { Traversal, Objective, Survival, Caravan };
    using PlayerList = Vector<Player*, MemoryBudgets::Game>;

    virtual ~GameMode() = default;

    // The kind "GameMode" names, without regard to case: "Objective", "Survival", "Caravan"; any other text,
    // the empty one included, is traversal.
    static Kind KindFromName(const String& name);
    // A new mode of that kind (budget "Game").
    static GameMode* Create(Kind kind);
    static void SetHost(GameModeHost* host);
    static GameModeHost* GetHost();

    Kind GetKind() const { return m_kind; }

    virtual const String& GetName() const = 0;
    // The level's settings section, null before the first level.
    virtual void LoadTables(const IniSection* section) = 0;
    virtual void GetRankedPlayers(PlayerList& out) const = 0;
    virtual void ComputeNutDistribution(const PlayerList& ranked) = 0;
    virtual std::int32_t GetTeamTotal() const = 0;
    virtual HString GetTallyHeadline() const;
    virtual HString GetTallySubtext() const;
    virtual void OnLevelStarted();
    // 0 to 100.
    virtual std::int32_t GetProgressPercent() const;
    virtual void Update(float frameSeconds);
    virtual void OnWipeTimerExpired();
    virtual void AdvanceToNextLevel();
    // The lowest-ranked downloaded row whose nuts exceed the score: its nuts and name copied into out, Found set.
    virtual bool GetNextScoreToBeat(std::uint32_t score, ScoreEntry& out);
    virtual void UpdateHUD(PlayerHUD& hud);
    virtual void OnPeerJoined(std::uint64_t peer);
    virtual bool IsHubLevel() const;
    virtual void OnCheckpointChanged();
    virtual bool LimitsLiveRobotsWhenCongested() const;

    std::uint32_t GetLevelStartCount() const { return m_levelStarts; }
    float GetSeconds() const { return m_seconds; }

protected:
    explicit GameMode(Kind kind) : m_kind(kind) {}

private:
    Kind m_kind;
    std::uint32_t m_levelStarts = 0;
    float m_seconds = 0.0f;
};

// Ordinary levels: the players walk from the start to the level's change-level object.
class TraversalGameMode : public GameMode {
public:
    TraversalGameMode() : GameMode(Kind::Traversal) {}
    const String& GetName() const override;
    void LoadTables(const IniSection* section) override;
    void GetRankedPlayers(PlayerList& out) const override;
    void ComputeNutDistribution(const PlayerList& ranked) override;
    std::int32_t GetTeamTotal() const override;

protected:
    explicit TraversalGameMode(Kind kind) : GameMode(kind) {}
};

// Until their own rules come, the other modes play as traversal under their own names.
class ObjectiveGameMode : public TraversalGameMode {
public:
    ObjectiveGameMode() : TraversalGameMode(Kind::Objective) {}
    const String& GetName() const override;
};

class SurvivalGameMode : public TraversalGameMode {
public:
    SurvivalGameMode() : TraversalGameMode(Kind::Survival) {}
    const String& GetName() const override;
    bool LimitsLiveRobotsWhenCongested() const override { return true; }
};

class CaravanGameMode : public TraversalGameMode {
public:
    CaravanGameMode() : TraversalGameMode(Kind::Caravan) {}
    const String& GetName() const override;
};

// Whole-party deaths, counted by the game modes, shared by all of them and outliving each.
std::uint32_t GetPartyWipeCount();
void AddPartyWipe();
void ResetPartyWipeCount();

} // namespace Kestrum
