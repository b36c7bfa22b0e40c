#pragma once

#include "core/containers/Delegate.h"
#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "online/LeaderboardEntry.h"

#include <cstdint>

namespace Kestrum {

// One leaderboard's description: its display name, id and columns.
class LeaderboardInfo {
public:
    static constexpr std::int32_t ScoreColumnKind = 4;

    struct Column {
        HString name;
        std::int32_t kind = 0;
        // Values a platform may keep with a score; -1 for none. The platform here uploads only the score.
        std::int32_t storedValueIndex = -1;
        std::int32_t attributeId = -1;
    };

    // The display name is the localised token, except for adventure tokens
    // ("leaderboard_adventure<n>_<mission>_<players>"): the localised mission key "Adventure<n>_<mission>", the
    // difficulty of adventure n (normal below 7, insane from 13, hard between) and the player count, joined by "-".
    LeaderboardInfo(const String& nameToken, std::int32_t id);

    static String MakeDisplayName(const String& nameToken);

    const String& GetDisplayName() const { return m_displayName; }
    std::int32_t GetId() const { return m_id; }
    void AddColumn(HString name, std::int32_t kind) { m_columns.PushBack(Column{name, kind}); }
    void AddColumn(HString name, std::int32_t kind, std::int32_t storedValueIndex, std::int32_t attributeId)
    {
        m_columns.PushBack(Column{name, kind, storedValueIndex, attributeId});
    }
    const Vector<Column, MemoryBudgets::TBDContainer>& GetColumns() const { return m_columns; }
    // The column of kind 4; null without one.
    const Column* FindScoreColumn() const;

private:
    String m_displayName;
    std::int32_t m_id;
    Vector<Column, MemoryBudgets::TBDContainer> m_columns;
};

// The game's leaderboards: their descriptions by id, score uploads and one page of rows at a time. The engine
// makes the platform's manager, which is reachable through GetInstance while it lives.
class LeaderboardManager {
public:
    using RowCallback = Delegate<void(const LeaderboardEntry& row)>;

    enum RequestKind : std::int32_t {
        FriendsRequest = 0,
        GlobalRequest = 1,
        AroundUserRequest = 2,
    };
    // RequestScores answers.
    enum RequestResult : std::int32_t {
        RequestStarted = 0,
        RequestBusy = 2,
        RequestFailed = 4,
    };
    // ReadScores answers.
    enum ReadResult : std::int32_t {
        ReadBusy = 0,
        ReadDone = 1,
        ReadFailed = 4,
    };

    LeaderboardManager() = default;
    virtual ~LeaderboardManager();
    LeaderboardManager(const LeaderboardManager&) = delete;
    LeaderboardManager& operator=(const LeaderboardManager&) = delete;

    static LeaderboardManager* GetInstance();
    static void SetInstance(LeaderboardManager* manager);

    virtual void Tick() {}
    virtual std::int32_t RequestScores(std::uint32_t user, std::int32_t id, std::int32_t value, std::int32_t kind,
                                       std::int32_t value2) = 0;
    virtual std::int32_t ReadScores(const RowCallback& callback, std::int32_t& firstRank, std::int32_t& lastRank,
                                    std::int32_t& total) = 0;
    virtual bool UploadScores(const Vector<std::int32_t>& ids, std::int32_t tag, const LeaderboardEntry& row) = 0;
    virtual bool UploadScore(std::int32_t id, std::int32_t tag, const LeaderboardEntry& row) = 0;
    virtual bool IsBusy() = 0;

    // Takes the description; one whose id is present already is deleted.
    void AddLeaderboardInfo(LeaderboardInfo* info);
    LeaderboardInfo* GetLeaderboardInfo(std::int32_t id) const;
    std::uint32_t GetLeaderboardInfoCount() const { return m_infos.GetSize(); }

private:
    HashTable<std::int32_t, LeaderboardInfo*, MemoryBudgets::TBDContainer> m_infos;
};

} // namespace Kestrum
