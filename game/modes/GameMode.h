#pragma once

#include "core/containers/Vector.h"
#include "core/settings/CSVTable.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/progress/ScoreEntry.h"

#include <cstdint>

namespace Kestrum {

class GameMode;
class IniSection;
class LeaderboardEntry;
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
    // Loot that was dropped and is still flying or lying in the level.
    virtual bool IsLootOutstanding() const { return false; }
};

// How a level is played: the ranking and nut share-out at its end, the tally texts, the progress shown on the
// HUD, the party-wipe watch with the restart after it, the leaderboard rows behind the score to beat, and when a
// quick-match game is over. One mode exists at a time, made from the level's "GameMode" by the application.
class GameMode {
public:
    enum class Kind : std::uint8_t { Traversal, Objective, Survival, Caravan };
    using PlayerList = Vector<Player*, MemoryBudgets::Game>;
    using ScoreRowList = Vector<ScoreEntry, MemoryBudgets::Game>;

    static constexpr std::uint32_t NoLeaderboard = 0xFFFFFFFFu;
    static constexpr std::int32_t ScoreRowRequestCount = 100;

    // What decides a player's place at the level's end; an absent key stands for a missing player.
    struct RankKey {
        bool present = false;
        std::uint32_t kills = 0;
        std::uint32_t nuts = 0;
        std::uint32_t deaths = 0;
        float damage = 0.0f;
        std::int32_t sessionIndex = -1;
    };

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

    // The rules, without a game.
    // a places before b: more kills, more nuts, fewer deaths, more damage (totals less than 1 apart are
    // equal), lower session index; absent keys last.
    static bool RanksBefore(const RankKey& a, const RankKey& b);
    static RankKey MakeRankKey(const Player* player);
    // Orders the players by RanksBefore. An insertion sort: the damage rule is no strict weak order (0, 0.6
    // and 1.2 would be equal in turn but not overall), which a library sort may not be given.
    static void SortRanked(PlayerList& players);
    // The shares of the total for the rank weights, in rank order: weights below 0 (or not numbers) count as
    // 0; weights summing to 0 are equal; each share is truncated and capped so that the shares never add up
    // to more than the total; the first rank gets what rounding left over. A total of 0 gives no shares.
    static void ComputeNutShares(const Vector<float, MemoryBudgets::Game>& weights, std::uint64_t total,
                                 Vector<std::uint64_t, MemoryBudgets::Game>& shares);
    // (players - start) * 100 / (end - start), truncated, within 0..100; 50 for a zero span or a result that
    // is not a number.
    static std::int32_t ComputeProgressPercent(float startX, float endX, float playersX);
    // Higher rank first (the best row last), equal ranks by the bytes of their names.
    static void SortScoreRows(ScoreRowList& rows);

    // The leaderboard callback: a row kept when it reads and its rank is above 0.
    void AddScoreRow(const LeaderboardEntry& row);
    // The party-wipe watch of Update: partyDown is the whole party being down with at least one player.
    void WatchPartyWipe(float frameSeconds, bool partyDown);
    // Logs each ranked player's place, kills and nuts (after the share-out) and the party's score to beat.
    void LogRanking(const PlayerList& ranked);

    std::uint32_t GetLeaderboardId() const { return m_leaderboardId; }
    const ScoreRowList& GetScoreRows() const { return m_scoreRows; }
    float GetWipeTimer() const { return m_wipeTimer; }
    bool IsWipeCounted() const { return m_wipeCounted; }
    bool AreScoreRowsRead() const { return m_scoreRowsRead; }
    std::uint32_t GetLevelStartCount() const { return m_levelStarts; }
    float GetSeconds() const { return m_seconds; }

protected:
    explicit GameMode(Kind kind) : m_kind(kind) {}

    // The level settings' "ResetOnDeathDelayTime" (0 without a level) and quick-match wipe limit (3).
    static float GetResetOnDeathDelay();
    static std::uint32_t GetMaxQuickMatchWipes();
    // A mode's name, built on first use.
    static const String& StaticName(const char* text, String& storage);

private:
    void ReadScoreRows();

    Kind m_kind;
    std::uint32_t m_leaderboardId = NoLeaderboard;
    ScoreRowList m_scoreRows;
    float m_wipeTimer = -1.0f;
    bool m_wipeCounted = false;
    bool m_scoreRowsRead = true;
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
    std::int32_t GetProgressPercent() const override;
    void Update(float frameSeconds) override;
    void OnWipeTimerExpired() override;
    void OnCheckpointChanged() override;

    // The weights of the ranks 1..playerCount for that many players: row "<count>", columns "Rank_<n>"; a
    // missing cell is 0.
    void ReadNutWeights(std::uint32_t playerCount, Vector<float, MemoryBudgets::Game>& weights) const;
    CSVTable& GetNutDistributionTable() { return m_nutDistribution; }
    float GetQuickMatchEndTimer() const { return m_quickMatchEndTimer; }

protected:
    explicit TraversalGameMode(Kind kind) : GameMode(kind) {}

private:
    CSVTable m_nutDistribution;
    float m_quickMatchEndTimer = -1.0f;
};

// Whole-party deaths, counted by the game modes, shared by all of them and outliving each.
std::uint32_t GetPartyWipeCount();
void AddPartyWipe();
void ResetPartyWipeCount();

} // namespace Kestrum
