/*
 * Drives the achievement manager frame by frame against a Steam client that keeps its data in an
 * SQLite file. Tests earn an achievement by setting a flag in the fixture; it is then pending
 * until the client confirms that it was stored, and granted after that. Statistics pass through a
 * StatsEnumerator both ways: read in when they arrive, written out after a change. A frame is a
 * tick, a wait for the award job and a run of the callbacks, in that order.
 */
#include "core/files/FileManager.h"
#include "core/jobs/JobManager.h"
#include "core/memory/MemoryManager.h"
#include "core/settings/IniSection.h"
#include "online/SteamAchievementManager.h"
#include "online/StatsEnumerator.h"
#include "tests/online/SteamTestSupport.h"

#include <string>

namespace Kestrum::Test {
namespace {

// Earned for a user while its flag is set.
class FlagAchievement final : public BaseAchievement {
public:
    // Takes a reference to an array of exactly four flags and copies nothing, so a flag set later
    // counts at once and the array has to outlive the achievement.
    FlagAchievement(HString id, const String& platformId, const bool (&earned)[4])
        : BaseAchievement(id, platformId)
        , m_earned(earned)
    {
    }
    // The range check comes before the index, so a user number of 4 or more is simply not earned.
    bool IsEarned(std::uint32_t user) override { return user < 4 && m_earned[user]; }

private:
    const bool (&m_earned)[4];
};

// One achievement per section with a "PCAchievementId"; a section without one is bad. Sections with "Earnable"
// follow the fixture's flags, the others are never earned.
class FlagAchievementSet final : public BaseAchievementSet {
public:
    explicit FlagAchievementSet(const bool (&earned)[4])
        : m_earned(earned)
    {
    }
    BaseAchievement* CreateAchievement(const IniSection& section) override
    {
        String platformId;
        // Returning null for a section without an id makes the load of the whole set fail.
        if (!section.GetValue(String("PCAchievementId"), platformId))
            return nullptr;
        // Static because the achievement keeps a reference to it; a plain local array would be
        // gone as soon as this function returned.
        static const bool never[4] = {};
        return new (MemoryBudgets::Game)
            FlagAchievement(HString(section.GetName()), platformId, section.HasKey(String("Earnable")) ? m_earned : never);
    }

private:
    const bool (&m_earned)[4];
};

// The game's robots-killed counter.
class CounterStats final : public StatsEnumerator {
public:
    // One call serves both directions: the callback can take the value of kills or overwrite it,
    // which is how a stored 250 gets back into a counter set to 0.
    bool EnumerateStats(StatsCallback& callback) override { return callback.OnIntStat("stat_robots_killed", kills); }
    std::int32_t kills = 0;
};

class AchievementManagerTest : public SteamClientFixture {
protected:
    void SetUp() override
    {
        // The file manager is set up before the client and destroyed after it.
        ASSERT_TRUE(FileManager::Create(nullptr));
        SteamClientFixture::SetUp();
    }
    void TearDown() override
    {
        SteamClientFixture::TearDown();
        FileManager::Destroy();
    }
    // Every call writes a file of its own, numbered by the counter. The set comes back as a raw
    // pointer, and tests that don't hand it to a manager delete it themselves.
    FlagAchievementSet* MakeSet(const std::string& text)
    {
        const auto path = folder.GetPath() / ("set" + std::to_string(++files) + ".ini");
        WriteTextFile(path, text);
        auto* const set = new (MemoryBudgets::Game) FlagAchievementSet(earned);
        EXPECT_TRUE(set->Load(String(path.string().c_str())));
        return set;
    }
    // Ticks (the award job runs between ticks) and runs the callbacks, a few frames.
    void Frames(AchievementManager& manager, int count = 4)
    {
        for (int i = 0; i < count; ++i) {
            manager.Tick();
            manager.WaitForAwardJob();
            Steam::RunCallbacks();
        }
    }
    bool StoredAchievement(const char* name)
    {
        bool achieved = false;
        Steam::UserStats* const stats = Steam::SteamUserStats();
        // The stats are requested before the achievement is read, and the chain stops at the first
        // step that fails, so a missing client or a failed read counts as not achieved.
        return stats && stats->RequestCurrentStats() && stats->GetAchievement(name, achieved) && achieved;
    }

    // The managers under test are locals of the test bodies and are therefore gone before this job
    // manager is.
    JobManager jobs{2};
    bool earned[4] = {};
    int files = 0;
};

TEST_F(AchievementManagerTest, AGrantIsPendingUntilStoredAndHappensOncePerUserUntilReset)
{
    SteamAchievementManager manager;
    EXPECT_EQ(manager.GetGameId(), AppId & 0xFFFFFFu);
    EXPECT_TRUE(manager.AreStatsRequested());
    // The sections get the indexes 0 and 1 in file order. The second has no "Earnable" key and so
    // must never be granted.
    FlagAchievementSet* const set = MakeSet("[KillTen]\nEarnable=1\nPCAchievementId=ACH_KILL_TEN\n[Other]\nPCAchievementId=ACH_OTHER\n");
    manager.AddAchievementSet(set);
    int confirmations = 0;
    const Steam::CallbackHandle counter = Steam::RegisterCallback<Steam::UserAchievementStored>(
        [&](const Steam::UserAchievementStored& stored) { confirmations += stored.achievement == "ACH_KILL_TEN"; });

    earned[0] = true;
    // A lone tick without callbacks shows the state in between: found as earned, but not yet
    // confirmed.
    manager.Tick();
    EXPECT_TRUE(set->IsPending(0, 0));
    EXPECT_FALSE(set->IsGranted(0, 0));
    Frames(manager);
    EXPECT_TRUE(set->IsGranted(0, 0));
    EXPECT_FALSE(set->IsPending(0, 0));
    EXPECT_FALSE(set->IsGranted(1, 0));
    EXPECT_EQ(confirmations, 1);
    Frames(manager);
    EXPECT_EQ(confirmations, 1) << "still earned, granted once";

    // The flag is still set, so clearing the grant lets the next frames award it again, which
    // makes the second confirmation.
    manager.ResetUserProgress(0);
    EXPECT_FALSE(set->IsGranted(0, 0));
    Frames(manager);
    EXPECT_TRUE(set->IsGranted(0, 0));
    EXPECT_EQ(confirmations, 2);
    EXPECT_FALSE(set->IsGranted(0, 1));
    Steam::UnregisterCallback(counter);

    RestartClient();
    EXPECT_TRUE(StoredAchievement("ACH_KILL_TEN")) << "kept across a restart";
    EXPECT_FALSE(StoredAchievement("ACH_OTHER"));
}

TEST_F(AchievementManagerTest, StatisticsAreReadWhenTheyArriveAndWrittenAfterChanges)
{
    CounterStats counter;
    {
        SteamAchievementManager manager;
        manager.SetStatsEnumerator(&counter);
        Frames(manager, 1);
        EXPECT_TRUE(manager.AreStatsReceived());
        counter.kills = 250;
        manager.OnStatsChanged();
        Frames(manager, 1);
        EXPECT_FALSE(manager.AreStatsDirty());
    }
    RestartClient();
    // Zeroed so that the 250 seen below can only have come from the store.
    counter.kills = 0;
    SteamAchievementManager manager;
    manager.SetStatsEnumerator(&counter);
    Frames(manager, 1);
    EXPECT_EQ(counter.kills, 250);

    // A store refused by a busy database is tried again on a later frame.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &other), SQLITE_OK);
    // The exclusive transaction on a second connection locks the database, so the manager's write
    // is refused until the COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    counter.kills = 300;
    manager.OnStatsChanged();
    Frames(manager, 1);
    EXPECT_TRUE(manager.AreStatsDirty());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // OnStatsChanged isn't called again: the change still marked as unsaved is enough to bring
    // about the second attempt.
    Frames(manager, 1);
    EXPECT_FALSE(manager.AreStatsDirty());
    std::int32_t stored = 0;
    EXPECT_TRUE(Steam::SteamUserStats()->GetStat("stat_robots_killed", stored));
    EXPECT_EQ(stored, 300);
}

TEST_F(AchievementManagerTest, WithoutAClientGrantsStayPendingAndNothingFails)
{
    // The client is gone before the manager is made, so no confirmation can arrive and the earned
    // achievement stays pending.
    Steam::Shutdown();
    SteamAchievementManager manager;
    EXPECT_FALSE(manager.AreStatsRequested());
    FlagAchievementSet* const set = MakeSet("[KillTen]\nEarnable=1\nPCAchievementId=ACH_KILL_TEN\n");
    manager.AddAchievementSet(set);
    earned[2] = true;
    Frames(manager);
    EXPECT_TRUE(set->IsPending(2, 0));
    EXPECT_FALSE(set->IsGranted(2, 0));
}

TEST_F(AchievementManagerTest, SetsLoadEverySectionOrNoneAndHoldAtMost64)
{
    // A key above the first section header makes no achievement, yet the file still loads, as an
    // empty set.
    FlagAchievementSet* const defaultOnly = MakeSet("PCAchievementId=ACH_DEFAULT\n");
    EXPECT_EQ(defaultOnly->GetAchievementCount(), 0u);
    delete defaultOnly;
    FlagAchievementSet* const ordered = MakeSet("[B]\nPCAchievementId=ACH_B\n[A]\nPCAchievementId=ACH_A\n");
    ASSERT_EQ(ordered->GetAchievementCount(), 2u);
    EXPECT_EQ(ordered->GetAchievement(0)->GetPlatformAchievementId(), String("ACH_B"));
    EXPECT_EQ(ordered->GetAchievement(0)->GetPlatformIndex(), -1);
    delete ordered;

    FlagAchievementSet bad(earned);
    const auto badPath = folder.GetPath() / "bad.ini";
    // The first section is valid and the second has no id; the count of 0 shows that the valid one
    // isn't kept either.
    WriteTextFile(badPath, "[A]\nPCAchievementId=ACH_A\n[B]\nName=no id\n");
    EXPECT_FALSE(bad.Load(String(badPath.string().c_str())));
    EXPECT_EQ(bad.GetAchievementCount(), 0u);

    std::string many;
    // 66 sections are two more than a set holds. The load still succeeds, and the surplus is left
    // out.
    for (int i = 0; i < 66; ++i)
        many += "[A" + std::to_string(i) + "]\nEarnable=1\nPCAchievementId=ACH_" + std::to_string(i) + "\n";
    FlagAchievementSet* const full = MakeSet(many);
    ASSERT_EQ(full->GetAchievementCount(), 64u);
    earned[3] = true;
    AchievementAwards awards;
    full->CollectEarned(awards);
    // The second pass adds nothing because everything earned is already pending: 64 awards, not
    // 128.
    full->CollectEarned(awards);
    EXPECT_EQ(awards.GetSize(), 64u);
    // Checks the far corner, the last user and the last of the 64 places.
    EXPECT_TRUE(full->IsPending(3, 63));
    delete full;
}

} // namespace
} // namespace Kestrum::Test
