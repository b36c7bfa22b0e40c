#pragma once

#include "core/containers/Vector.h"
#include "core/jobs/Job.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class IniFile;
class IniSection;
class StatsEnumerator;

// One achievement: whether a local user has earned it.
class BaseAchievement {
public:
    BaseAchievement(HString id, const String& platformAchievementId)
        : m_id(id)
        , m_platformAchievementId(platformAchievementId)
    {
    }
    virtual ~BaseAchievement() = default;
    BaseAchievement(const BaseAchievement&) = delete;
    BaseAchievement& operator=(const BaseAchievement&) = delete;

    // Polled every frame until granted: must be cheap.
    virtual bool IsEarned(std::uint32_t user) = 0;

    HString GetId() const { return m_id; }
    std::int32_t GetPlatformIndex() const { return m_platformIndex; }
    const String& GetPlatformAchievementId() const { return m_platformAchievementId; }

private:
    HString m_id;
    std::int32_t m_platformIndex = -1;
    String m_platformAchievementId;
};

// What became earned: the achievement and the local user.
struct AchievementAward {
    BaseAchievement* achievement = nullptr;
    std::uint32_t user = 0;
};

using AchievementAwards = Vector<AchievementAward, MemoryBudgets::Game>;

// Achievements loaded from an ini file, one per section, with what each local user was granted. An
// achievement's position is its bit in the users' masks, so a set holds at most 64.
//
// A collected achievement is pending until the platform confirms it was kept; only then is it granted.
class BaseAchievementSet {
public:
    static constexpr std::uint32_t MaxAchievements = 64;
    static constexpr std::uint32_t UserCount = 4;
    static constexpr const char* DefaultSectionName = "DefaultSection";

    BaseAchievementSet() = default;
    virtual ~BaseAchievementSet();
    BaseAchievementSet(const BaseAchievementSet&) = delete;
    BaseAchievementSet& operator=(const BaseAchievementSet&) = delete;

    // Null for a section that does not describe an achievement.
    virtual BaseAchievement* CreateAchievement(const IniSection& section) = 0;

    // Every section but "DefaultSection", in the file's order; one bad section leaves the set empty, and
    // sections past the 64th are refused with a message. False when the file cannot be read or a section is bad.
    bool Load(const String& path);
    // The same from a file read already (one in a package).
    bool Load(const IniFile& file);
    // Appends; false, with a message, past 64.
    bool AddAchievement(BaseAchievement* achievement);
    // Deletes every achievement and forgets every user's grants.
    void Clear();

    // Appends each achievement a user has newly earned and marks it pending for that user.
    void CollectEarned(AchievementAwards& awards);
    // The platform kept the achievement: each user waiting for it is granted it.
    void ConfirmGranted(const String& platformAchievementId);
    void ResetUser(std::uint32_t user);

    std::uint32_t GetAchievementCount() const { return m_achievements.GetSize(); }
    BaseAchievement* GetAchievement(std::uint32_t index) const { return m_achievements[index]; }
    bool IsPending(std::uint32_t user, std::uint32_t index) const;
    bool IsGranted(std::uint32_t user, std::uint32_t index) const;

private:
    Vector<BaseAchievement*, MemoryBudgets::Game> m_achievements;
    // Bit i: achievement i was collected for the user (pending or granted).
    std::uint64_t m_collectedMasks[UserCount] = {};
    // Bit i: the platform confirmed achievement i for the user.
    std::uint64_t m_grantedMasks[UserCount] = {};
};

// Polls every set each frame and hands what became earned to a worker job that grants it on the platform.
class AchievementManager {
public:
    class AwardAchievementJob : public Job {
    public:
        explicit AwardAchievementJob(AchievementManager& manager);
        ~AwardAchievementJob() override;

        AchievementAwards& GetAwards() { return m_awards; }
        bool DidLastAwardFail() const { return m_lastAwardFailed; }

    protected:
        // Always at rest as complete, so that the job can run again; a refusal is kept in DidLastAwardFail.
        JobState Execute() override;
        void OnResetJob() override {}

    private:
        AchievementManager& m_manager;
        AchievementAwards m_awards;
        bool m_lastAwardFailed = false;
    };

    AchievementManager();
    // Waits for a running award job, then deletes the sets.
    virtual ~AchievementManager();
    AchievementManager(const AchievementManager&) = delete;
    AchievementManager& operator=(const AchievementManager&) = delete;

    // Takes the set.
    virtual void AddAchievementSet(BaseAchievementSet* set);
    // When the job is idle it takes what was collected before; then every set is polled.
    virtual void Tick();
    virtual void OnStatsChanged() {}
    virtual void RefreshStats() {}
    virtual void BeforeAward() {}
    // On the job's worker thread. Awards it could not grant stay in awards, to be handed over again.
    virtual bool AwardAchievements(AchievementAwards& awards) = 0;

    void ResetUserProgress(std::uint32_t user);
    void SetStatsEnumerator(StatsEnumerator* enumerator) { m_statsEnumerator = enumerator; }
    StatsEnumerator* GetStatsEnumerator() const { return m_statsEnumerator; }
    std::uint32_t GetSetCount() const { return m_sets.GetSize(); }
    BaseAchievementSet* GetSet(std::uint32_t index) const { return m_sets[index]; }
    bool IsAwardJobRunning() const { return m_awardJob->IsJobRunning(); }
    // Waits for a running award job (tests and shutdown).
    void WaitForAwardJob() { m_awardJob->WaitUntilJobIsNotRunning(); }

protected:
    void ConfirmGranted(const String& platformAchievementId);

private:
    AchievementAwards m_pending;
    StatsEnumerator* m_statsEnumerator = nullptr;
    Vector<BaseAchievementSet*, MemoryBudgets::Game> m_sets;
    AwardAchievementJob* m_awardJob;
};

} // namespace Kestrum
