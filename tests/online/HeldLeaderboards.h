#pragma once

#include "online/LeaderboardManager.h"

namespace Kestrum::Test {

// A leaderboard manager that takes every row of a known board and stays busy sending them until told otherwise;
// installed for its lifetime. Reads and downloads fail.
class HeldLeaderboards final : public LeaderboardManager {
public:
    HeldLeaderboards() : m_previous(LeaderboardManager::GetInstance()) { LeaderboardManager::SetInstance(this); }
    ~HeldLeaderboards() override { LeaderboardManager::SetInstance(m_previous); }
    HeldLeaderboards(const HeldLeaderboards&) = delete;
    HeldLeaderboards& operator=(const HeldLeaderboards&) = delete;

    std::int32_t RequestScores(std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return RequestFailed;
    }
    std::int32_t ReadScores(const RowCallback&, std::int32_t&, std::int32_t&, std::int32_t&) override
    {
        return ReadFailed;
    }
    bool UploadScores(const Vector<std::int32_t>& ids, std::int32_t, const LeaderboardEntry&) override
    {
        return !ids.IsEmpty();
    }
    bool UploadScore(std::int32_t, std::int32_t, const LeaderboardEntry&) override { return true; }
    bool IsBusy() override { return busy; }

    bool busy = true;

private:
    LeaderboardManager* m_previous;
};

} // namespace Kestrum::Test
