#include "online/AchievementManager.h"

#include "core/jobs/JobManager.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

BaseAchievementSet::~BaseAchievementSet()
{
    Clear();
}

void BaseAchievementSet::Clear()
{
    for (BaseAchievement* const achievement : m_achievements)
        delete achievement;
    m_achievements.Clear();
    for (std::uint32_t user = 0; user < UserCount; ++user) {
        m_collectedMasks[user] = 0;
        m_grantedMasks[user] = 0;
    }
}

bool BaseAchievementSet::AddAchievement(BaseAchievement* const achievement)
{
    if (m_achievements.GetSize() >= MaxAchievements) {
        std::fprintf(stderr, "Kestrum: achievement \"%s\" refused: a set holds at most %u achievements\n",
                     achievement ? achievement->GetId().CStr() : "", MaxAchievements);
        delete achievement;
        return false;
    }
    m_achievements.PushBack(achievement);
    return true;
}

bool BaseAchievementSet::Load(const String& path)
{
    Clear();
    IniFile file;
    if (!file.LoadFile(path, false, false))
        return false;
    return Load(file);
}

bool BaseAchievementSet::Load(const IniFile& file)
{
    Clear();
    Vector<const IniSection*, MemoryBudgets::Game> sections;
    for (const auto& node : file.GetSections())
        if (node.key != String(DefaultSectionName))
            sections.PushBack(node.value);
    std::sort(sections.begin(), sections.end(), [](const IniSection* a, const IniSection* b) {
        return a->GetOrderIndex() < b->GetOrderIndex();
    });
    for (const IniSection* const section : sections) {
        BaseAchievement* const achievement = CreateAchievement(*section);
        if (!achievement) {
            Clear();
            return false;
        }
        AddAchievement(achievement);
    }
    return true;
}

void BaseAchievementSet::CollectEarned(AchievementAwards& awards)
{
    const std::uint32_t count = m_achievements.GetSize();
    for (std::uint32_t user = 0; user < UserCount; ++user) {
        std::uint64_t collected = m_collectedMasks[user];
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if ((collected & bit) != 0 || !m_achievements[i]->IsEarned(user))
                continue;
            collected |= bit;
            awards.PushBack(AchievementAward{m_achievements[i], user});
        }
        m_collectedMasks[user] = collected;
    }
}

void BaseAchievementSet::ConfirmGranted(const String& platformAchievementId)
{
    for (std::uint32_t i = 0; i < m_achievements.GetSize(); ++i) {
        if (m_achievements[i]->GetPlatformAchievementId() != platformAchievementId)
            continue;
        const std::uint64_t bit = std::uint64_t{1} << i;
        for (std::uint32_t user = 0; user < UserCount; ++user) {
            if ((m_collectedMasks[user] & bit) == 0 || (m_grantedMasks[user] & bit) != 0)
                continue;
            m_grantedMasks[user] |= bit;
            std::fprintf(stderr, "Achievements: user %u earned \"%s\" (%s)\n", user, m_achievements[i]->GetId().CStr(),
                         platformAchievementId.CStr());
        }
    }
}

void BaseAchievementSet::ResetUser(const std::uint32_t user)
{
    if (user >= UserCount)
        return;
    m_collectedMasks[user] = 0;
    m_grantedMasks[user] = 0;
}

bool BaseAchievementSet::IsPending(const std::uint32_t user, const std::uint32_t index) const
{
    if (user >= UserCount || index >= MaxAchievements)
        return false;
    const std::uint64_t bit = std::uint64_t{1} << index;
    return (m_collectedMasks[user] & bit) != 0 && (m_grantedMasks[user] & bit) == 0;
}

bool BaseAchievementSet::IsGranted(const std::uint32_t user, const std::uint32_t index) const
{
    return user < UserCount && index < MaxAchievements && (m_grantedMasks[user] & (std::uint64_t{1} << index)) != 0;
}

AchievementManager::AwardAchievementJob::AwardAchievementJob(AchievementManager& manager)
    : Job(true, Job::LowestPriority, 0, false)
    , m_manager(manager)
{
}

AchievementManager::AwardAchievementJob::~AwardAchievementJob()
{
    WaitUntilJobIsNotRunning();
}

JobState AchievementManager::AwardAchievementJob::Execute()
{
    m_lastAwardFailed = !m_manager.AwardAchievements(m_awards);
    return JobState::Complete;
}

AchievementManager::AchievementManager()
    : m_awardJob(new (MemoryBudgets::Game) AwardAchievementJob(*this))
{
}

AchievementManager::~AchievementManager()
{
    delete m_awardJob;
    for (BaseAchievementSet* const set : m_sets)
        delete set;
    m_sets.Clear();
}

void AchievementManager::AddAchievementSet(BaseAchievementSet* const set)
{
    if (set)
        m_sets.PushBack(set);
}

void AchievementManager::Tick()
{
    if (!m_awardJob->IsJobRunning()) {
        // What the job could not grant last time comes back with the new awards.
        AchievementAwards& jobAwards = m_awardJob->GetAwards();
        for (const AchievementAward& award : m_pending)
            jobAwards.PushBack(award);
        m_pending.Clear();
        BeforeAward();
        if (!jobAwards.IsEmpty()) {
            if (JobManager::GetInstance())
                m_awardJob->StartJob(true);
            else
                AwardAchievements(jobAwards);
        }
    }
    for (BaseAchievementSet* const set : m_sets)
        set->CollectEarned(m_pending);
}

void AchievementManager::ResetUserProgress(const std::uint32_t user)
{
    for (BaseAchievementSet* const set : m_sets)
        set->ResetUser(user);
}

void AchievementManager::ConfirmGranted(const String& platformAchievementId)
{
    for (BaseAchievementSet* const set : m_sets)
        set->ConfirmGranted(platformAchievementId);
}

} // namespace Kestrum
