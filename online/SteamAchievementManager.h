#pragma once

#include "online/AchievementManager.h"
#include "platform/steam/SteamClient.h"

#include <atomic>
#include <cstdint>

namespace Kestrum {

// Achievements and statistics on the platform. Grants are set by the award job through the platform's
// thread-safe statistics service and kept by the next tick's store; an achievement counts as granted once the
// store confirms it. The game's statistics are read when the platform's arrive and written after changes.
class SteamAchievementManager : public AchievementManager {
public:
    static constexpr std::int32_t StatsRejectedResult = 8;

    SteamAchievementManager();
    ~SteamAchievementManager() override;

    // The base tick, then: ask for the statistics until accepted; when they arrived and something changed,
    // write the game's statistics and store; a refused store is tried again next frame.
    void Tick() override;
    void OnStatsChanged() override { m_statsDirty.store(true); }
    // Copies the platform's statistics into the game once they arrived.
    void RefreshStats() override;
    // Without a client nothing can be granted: false, and the awards stay pending. Awards the platform
    // refuses stay in awards.
    bool AwardAchievements(AchievementAwards& awards) override;

    std::uint64_t GetGameId() const { return m_gameId; }
    bool AreStatsRequested() const { return m_statsRequested; }
    bool AreStatsReceived() const { return m_statsReceived; }
    bool AreStatsDirty() const { return m_statsDirty.load(); }

private:
    void OnUserStatsReceived(const Steam::UserStatsReceived& received);
    void OnUserStatsStored(const Steam::UserStatsStored& stored);
    void OnAchievementStored(const Steam::UserAchievementStored& stored);

    std::uint64_t m_gameId = 0;
    bool m_statsRequested = false;
    bool m_statsReceived = false;
    // Set by the award job as well as the main thread.
    std::atomic<bool> m_statsDirty{false};
    Steam::CallbackHandle m_statsReceivedCallback = 0;
    Steam::CallbackHandle m_statsStoredCallback = 0;
    Steam::CallbackHandle m_achievementStoredCallback = 0;
};

// The platform's achievement manager, as the game's platform object hands it out.
AchievementManager* CreateSteamAchievementManager();

} // namespace Kestrum
