#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "game/progress/MissionKey.h"
#include "online/ReplicatedVariableSet.h"

#include <cstdint>

namespace Kestrum {

class QuickmatchMissionList;

// The quick match: while on, the host picks a mission list whose rating suits the players and, each time the
// countdown runs out with the players in the Van, starts the list's current mission. The host's flag, whole
// seconds and mission index reach the clients through the replicated set with the fixed id 22; the list's
// name travels by "CorvaneGameApp::ClientReceiveQuickmatchListName". Main thread only.
class QuickMatch {
public:
    static constexpr std::uint16_t SetId = 22;
    static constexpr float ListChoiceDelay = 4.0f;
    static constexpr std::uint32_t CandidateCount = 3;
    static constexpr std::uint32_t RecentListCount = 4;
    static constexpr const char* WaitingTextKey = "qm_waiting_for_players";
    static constexpr const char* DreamSequenceText = "Dream Sequence";

    QuickMatch();
    QuickMatch(const QuickMatch&) = delete;
    QuickMatch& operator=(const QuickMatch&) = delete;

    bool IsQuickmatch() const { return m_quickmatch; }
    void Update(float seconds);
    // Host only: on restarts the countdown (clearing the recent lists when it was off); off forgets the list.
    void Reset(bool quickmatch);
    // Host only: the countdown, 0 for negative values and values that are not numbers.
    void SetCountdown(float seconds);
    // Host only: the next playable mission of the list; past the last one the list is forgotten.
    void AdvanceMission();
    // The list's current mission; the empty key when there is none to play.
    MissionKey GetCurrentMissionKey() const;
    // Host only: chooses among the best-rated lists not played recently and tells the clients its name.
    void ChooseNextMissionList();
    void SetMissionListName(HString name) { m_listName = name; }
    void Suspend() { m_suspended = true; }
    void ResumeAfterHostMigration();
    // Turns the Van's level-select interaction on or off, when the level has it; the wish is kept for the next
    // terminal the Van loads.
    void SetLevelSelectEnabled(bool enabled);
    void OnReplicatedVariableReceived(HString name);
    void SendState();

    float GetCountdown() const { return m_countdown; }
    std::int32_t GetCountdownSeconds() const { return static_cast<std::int32_t>(m_countdownSeconds); }
    bool IsSuspended() const { return m_suspended; }
    HString GetMissionListName() const { return m_listName; }
    std::int32_t GetMissionIndex() const { return static_cast<std::int32_t>(m_missionIndex); }
    const Vector<HString, MemoryBudgets::Game>& GetRecentLists() const { return m_recentLists; }
    ReplicatedVariableSet& GetReplicatedSet() { return m_set; }
    // The value the last SetLevelSelectEnabled was given; true until one was.
    bool IsLevelSelectEnabled() const { return m_levelSelectEnabled; }
    // In the Van, a terminal that was not there before takes the kept wish.
    void ApplyLevelSelectWishToNewTerminal();

    // The candidate order: a before b when a's rating is nearer the target, by name on equal distances.
    struct MissionListRatingOrder {
        float target = 0.0f;
        bool operator()(const QuickmatchMissionList& a, const QuickmatchMissionList& b) const;
    };

private:
    static void Notify(void* owner, HString name);
    bool IsRecent(HString name) const;
    static bool IsSkippedMission(const MissionKey& key);
    static bool ShowsEndGame(const MissionKey& key);
    void UpdateHUD();

    bool m_quickmatch = false;
    float m_countdown = 0.0f;
    // Replicated as 32-bit values; they hold signed numbers.
    std::uint32_t m_countdownSeconds = 0;
    bool m_suspended = false;
    HString m_listName;
    std::uint32_t m_missionIndex = static_cast<std::uint32_t>(-1);
    Vector<HString, MemoryBudgets::Game> m_recentLists;
    bool m_levelSelectEnabled = true;
    // The terminal object that took the wish last.
    ObjectHandle m_levelSelectTerminal;
    ReplicatedVariableSet m_set;
};

} // namespace Kestrum
