#pragma once

#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

// Whether an automatic search for a game runs. Finding, joining and hosting are the lobby screen's and the
// session's; they read this state.
class CorvaneMatchmaker {
public:
    enum State : std::int32_t {
        Idle = 0,
        Search = 1,
        AttemptingToJoin = 2,
        Joined = 3,
        Hosting = 4,
        Failed = 5,
    };

    CorvaneMatchmaker() = default;
    virtual ~CorvaneMatchmaker() = default;
    CorvaneMatchmaker(const CorvaneMatchmaker&) = delete;
    CorvaneMatchmaker& operator=(const CorvaneMatchmaker&) = delete;

    // The platform object's matchmaker; null when there is none.
    static CorvaneMatchmaker* GetInstance();
    static void SetInstance(CorvaneMatchmaker* matchmaker);

    virtual void StartSearch(std::int32_t) {}
    virtual void StopSearch() {}
    virtual void Reset() {}
    virtual void Update(float) {}
    virtual void OnLobbyHosted() {}
    virtual void OnQuickMatchMissionStarted(bool) {}

    std::int32_t GetState() const { return m_state; }
    // Searching, hosting, joined or failed: a lobby in quick match stays in it while the matchmaker is busy.
    bool IsActive() const { return m_state != Idle && m_state != AttemptingToJoin; }
    bool IsSearching() const { return m_state == Search || m_state == AttemptingToJoin; }
    bool IsHosting() const { return m_state == Hosting; }
    bool IsSearchingOrHosting() const { return m_state == Search || m_state == Hosting; }
    bool HasFailed() const { return m_state == Failed; }
    // Stops a search or the hosting of one.
    virtual void Cancel() { StopSearch(); }
    // A search could not go on (its query or its join failed): Failed until the next start or reset.
    virtual void OnSearchFailed();
    // The localisation key of what the matchmaker is doing; empty when it says nothing.
    HString GetStatusKey() const { return m_statusKey; }
    HString GetSearchName() const { return m_searchName; }
    // "Idle" ... "Failed"; "UnknownState" for any other value.
    static const char* GetStateName(std::int32_t state);

    // The status key of each state: "lobby_quickmatch_searching" while searching, empty while idle.
    static HString GetStatusKeyForState(std::int32_t state);

protected:
    // Enters the state with its status key.
    void SetState(std::int32_t state)
    {
        m_state = state;
        m_statusKey = GetStatusKeyForState(state);
    }
    void SetStatusKey(HString key) { m_statusKey = key; }

private:
    std::int32_t m_state = Idle;
    HString m_searchName;
    HString m_statusKey;
};

// The platform's matchmaker: searches, rests or has failed; the sessions of this platform do the finding.
class CorvaneMatchmakerSteam final : public CorvaneMatchmaker {
public:
    void StartSearch(std::int32_t) override
    {
        Reset();
        SetState(Search);
    }
    void StopSearch() override { Reset(); }
    void Reset() override { SetState(Idle); }
};

} // namespace Kestrum
