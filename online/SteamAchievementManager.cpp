/*
 * Keeps the game's statistics and achievements in step with Steam through two flags: one says that
 * the platform's values have arrived, the other that something waits to be stored. Arriving values
 * are copied into the game first, and only after that does the tick copy the game's values back
 * and ask for a store. Two small callbacks do the copying, one for each direction. Granted awards
 * raise the same waiting flag, so one store can carry both.
 */
#include "online/SteamAchievementManager.h"

#include "core/memory/MemoryManager.h"
#include "online/StatsEnumerator.h"

namespace Kestrum {

namespace {

// Reads the platform's value of each statistic into the game.
class SteamStatsGetter final : public StatsEnumerator::StatsCallback {
public:
    explicit SteamStatsGetter(Steam::UserStats& stats)
        : m_stats(stats)
    {
    }
    bool OnFloatStat(const char* name, float& value) override
    {
        // The result is ignored, so one statistic the platform cannot supply does not make the
        // whole enumeration answer false.
        m_stats.GetStat(name, value);
        return true;
    }
    bool OnIntStat(const char* name, std::int32_t& value) override
    {
        m_stats.GetStat(name, value);
        return true;
    }

private:
    Steam::UserStats& m_stats;
};

// Writes the game's value of each statistic to the platform.
class SteamStatsSetter final : public StatsEnumerator::StatsCallback {
public:
    explicit SteamStatsSetter(Steam::UserStats& stats)
        : m_stats(stats)
    {
    }
    bool OnFloatStat(const char* name, float& value) override { return m_stats.SetStat(name, value); }
    bool OnIntStat(const char* name, std::int32_t& value) override { return m_stats.SetStat(name, value); }

private:
    Steam::UserStats& m_stats;
};

} // namespace

SteamAchievementManager::SteamAchievementManager()
{
    // The callbacks are registered before the statistics are requested, so the reply cannot arrive
    // unheard.
    m_statsReceivedCallback = Steam::RegisterCallback<Steam::UserStatsReceived>(
        [this](const Steam::UserStatsReceived& received) { OnUserStatsReceived(received); });
    m_statsStoredCallback = Steam::RegisterCallback<Steam::UserStatsStored>(
        [this](const Steam::UserStatsStored& stored) { OnUserStatsStored(stored); });
    m_achievementStoredCallback = Steam::RegisterCallback<Steam::UserAchievementStored>(
        [this](const Steam::UserAchievementStored& stored) { OnAchievementStored(stored); });
    if (Steam::Utils* const utils = Steam::SteamUtils()) {
        // Only the low 24 bits are kept, the width of the app id within a Steam game id, so the
        // value can be compared with the callbacks' gameId.
        m_gameId = utils->GetAppID() & 0xFFFFFFu;
        Steam::UserStats* const stats = Steam::SteamUserStats();
        m_statsRequested = stats && stats->RequestCurrentStats();
    }
}

SteamAchievementManager::~SteamAchievementManager()
{
    // The award job works on this object, so it must end while the derived members still exist;
    // the base destructor would be too late.
    WaitForAwardJob();
    Steam::UnregisterCallback(m_statsReceivedCallback);
    Steam::UnregisterCallback(m_statsStoredCallback);
    Steam::UnregisterCallback(m_achievementStoredCallback);
}

void SteamAchievementManager::Tick()
{
    AchievementManager::Tick();
    Steam::UserStats* const stats = Steam::SteamUserStats();
    if (!stats)
        return;
    if (!m_statsRequested)
        m_statsRequested = stats->RequestCurrentStats();
    // The order matters: before the statistics arrive the dirty flag is not touched and stays
    // raised. It is cleared before the copy, so a change flagged meanwhile is left for the next
    // tick.
    if (!m_statsReceived || !m_statsDirty.exchange(false))
        return;
    // The store below is asked for even without an enumerator or after a refused value, so
    // achievements already set are still kept.
    if (StatsEnumerator* const enumerator = GetStatsEnumerator()) {
        SteamStatsSetter setter(*stats);
        enumerator->EnumerateStats(setter);
    }
    if (!stats->StoreStats())
        m_statsDirty.store(true);
}

void SteamAchievementManager::RefreshStats()
{
    Steam::UserStats* const stats = Steam::SteamUserStats();
    StatsEnumerator* const enumerator = GetStatsEnumerator();
    if (!m_statsReceived || !stats || !enumerator)
        return;
    SteamStatsGetter getter(*stats);
    enumerator->EnumerateStats(getter);
}

bool SteamAchievementManager::AwardAchievements(AchievementAwards& awards)
{
    Steam::UserStats* const stats = Steam::SteamUserStats();
    // Without the statistics service the awards stay, to be granted once it is back.
    if (!stats)
        return false;
    AchievementAwards refused;
    for (const AchievementAward& award : awards)
        if (!stats->SetAchievement(award.achievement->GetPlatformAchievementId().CStr()))
            refused.PushBack(award);
    // With three awards and one refused, 1 < 3 schedules a store, awards keeps that one and the
    // answer is false. An empty list schedules nothing and answers true.
    const bool granted = refused.GetSize() < awards.GetSize();
    awards.Clear();
    for (const AchievementAward& award : refused)
        awards.PushBack(award);
    if (granted)
        m_statsDirty.store(true);
    return refused.IsEmpty();
}

void SteamAchievementManager::OnUserStatsReceived(const Steam::UserStatsReceived& received)
{
    if (received.gameId != m_gameId || received.result != Steam::ResultOK)
        return;
    // Raised before the call, because RefreshStats returns early without it.
    m_statsReceived = true;
    RefreshStats();
}

void SteamAchievementManager::OnUserStatsStored(const Steam::UserStatsStored& stored)
{
    // Only a rejected store matters here: the game's values are then replaced by the platform's.
    // Other results change nothing.
    if (stored.gameId != m_gameId || stored.result != StatsRejectedResult)
        return;
    m_statsReceived = true;
    RefreshStats();
}

void SteamAchievementManager::OnAchievementStored(const Steam::UserAchievementStored& stored)
{
    if (stored.gameId == m_gameId)
        ConfirmGranted(String(stored.achievement.c_str()));
}

AchievementManager* CreateSteamAchievementManager()
{
    return new (MemoryBudgets::Game) SteamAchievementManager();
}

} // namespace Kestrum
