/*
 * Builds achievements from the sections of a settings file and decides for a local user whether
 * one is earned. CreateAchievement checks a section key by key and passes the "Standard" ones to
 * CreateStandard; the first key that fails is logged and gives null. The objects share the set's
 * facts pointer without owning it, so the facts must outlive them, and with null facts nothing is
 * earned. A standard achievement works out its answer anew on each call and stores nothing, while
 * the custom one records its success in the profile or the save slot.
 */
#include "game/progress/CorvaneAchievementSet.h"

#include "core/memory/MemoryManager.h"
#include "core/settings/IniSection.h"
#include "game/progress/PlayerProfile.h"
#include "game/progress/StatisticNames.h"
#include "game/settings/GameSaveFile.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// The smallest magnitude that IsTrue accepts. The sign is dropped first, so 1 and -1 both count as
// true and 0 does not.
constexpr double CorvaneAchievementTrueThreshold = 2.220446e-16;

struct CorvaneAchievementScopeName {
    const char* name;
    CorvaneStandardAchievement::Scope scope;
};

// Names must be lower case here, because the setting is lower-cased before it is matched exactly.
constexpr CorvaneAchievementScopeName CorvaneAchievementScopeNames[] = {
    {"career", CorvaneStandardAchievement::Scope::Career},
    {"level", CorvaneStandardAchievement::Scope::Level},
    {"careerandlevel", CorvaneStandardAchievement::Scope::CareerAndLevel},
};

struct CorvaneAchievementOperatorName {
    const char* name;
    CorvaneStandardAchievement::Comparison comparison;
};

// Lower case for the same reason as the scope names. Entries are found by name, so their order is
// free.
constexpr CorvaneAchievementOperatorName CorvaneAchievementOperatorNames[] = {
    {"greaterthan", CorvaneStandardAchievement::Comparison::GreaterThan},
    {"greaterthanorequal", CorvaneStandardAchievement::Comparison::GreaterThanOrEqual},
    {"istrue", CorvaneStandardAchievement::Comparison::IsTrue},
    {"lessthan", CorvaneStandardAchievement::Comparison::LessThan},
    {"lessthanorequal", CorvaneStandardAchievement::Comparison::LessThanOrEqual},
};

// The key's value lower-cased; false when the key is absent.
bool GetCorvaneAchievementLowerValue(const IniSection& section, const char* key, String& value)
{
    if (!section.GetValue(String(key), value))
        return false;
    value = value.ToLowerASCII();
    return true;
}

void LogInvalidCorvaneAchievement(const IniSection& section, const char* reason)
{
    std::fprintf(stderr, "Achievements: section \"%s\" is no valid achievement (%s); the set is left empty\n",
                 section.GetName().CStr(), reason);
}

// The place of the user's flag among the profile's achievement flags.
std::uint32_t GetCorvaneInviteFlagIndex()
{
    // Career statistics are numbered with the counters first, so taking off the counter count
    // leaves an index from 0: with 10 counters, statistic 12 would be flag 2. The key must name a
    // statistic behind the counters, or the unsigned subtraction wraps round.
    return static_cast<std::uint32_t>(FindCareerStatistic(CorvaneCustomAchievement::InviteFlagKey)) -
           CareerCounterCount;
}

} // namespace

CorvaneStandardAchievement::CorvaneStandardAchievement(const HString id, const String& platformAchievementId,
                                                       CorvaneAchievementFacts* const facts, const HString statistic,
                                                       const Scope scope, const Comparison comparison,
                                                       const double value)
    : BaseAchievement(id, platformAchievementId)
    , m_facts(facts)
    , m_statistic(statistic)
    , m_scope(scope)
    , m_comparison(comparison)
    , m_value(value)
{
}

// The value is ignored for IsTrue. A NaN statistic fails every comparison.
bool CorvaneStandardAchievement::Compare(const Comparison comparison, const double statistic, const double value)
{
    switch (comparison) {
    case Comparison::GreaterThan:
        return statistic > value;
    case Comparison::GreaterThanOrEqual:
        return statistic >= value;
    case Comparison::IsTrue:
        return std::fabs(statistic) >= CorvaneAchievementTrueThreshold;
    case Comparison::LessThan:
        return statistic < value;
    case Comparison::LessThanOrEqual:
        return statistic <= value;
    }
    return false;
}

// Writes the output only when it returns true. A user without a player has no profile and so fails
// in every scope, even for level statistics.
bool CorvaneStandardAchievement::ReadStatistic(const std::uint32_t user, double& statistic) const
{
    PlayerProfile* const profile = m_facts ? m_facts->FindPlayerProfile(user) : nullptr;
    if (!profile)
        return false;
    double career = 0.0;
    double level = 0.0;
    // The profile is asked about availability only for a name that is a career statistic.
    const bool careerAvailable = CareerStats::HasStatistic(m_statistic) && profile->IsStatisticAvailable(m_statistic);
    switch (m_scope) {
    case Scope::Career:
        if (!careerAvailable || !profile->GetStatistic(m_statistic, career))
            return false;
        statistic = career;
        return true;
    case Scope::Level:
        if (!m_facts->GetLevelStatistic(user, m_statistic, level))
            return false;
        statistic = level;
        return true;
    case Scope::CareerAndLevel: {
        const bool levelRead = m_facts->GetLevelStatistic(user, m_statistic, level);
        if ((!careerAvailable && !levelRead) || !profile->GetStatistic(m_statistic, career) || !levelRead)
            return false;
        // Once the level's results are in the profile, adding them again would count them twice.
        // With 40 in the career and 5 in the level the result is 45; after counting, the career
        // alone holds 45 and the result stays 45.
        statistic = m_facts->AreLevelStatisticsCounted(user) ? career : career + level;
        return true;
    }
    }
    return false;
}

bool CorvaneStandardAchievement::IsEarned(const std::uint32_t user)
{
    // An unreadable statistic must end the test before Compare: the initial 0 would otherwise earn
    // a "lessthan" achievement for a user without a player.
    double statistic = 0.0;
    return ReadStatistic(user, statistic) && Compare(m_comparison, statistic, m_value);
}

CorvaneCustomAchievement::CorvaneCustomAchievement(const HString id, const String& platformAchievementId,
                                                   CorvaneAchievementFacts* const facts, const SubType subType)
    : BaseAchievement(id, platformAchievementId)
    , m_facts(facts)
    , m_subType(subType)
{
}

bool CorvaneCustomAchievement::IsEarned(const std::uint32_t user)
{
    if (m_subType != SubType::InviteFriend || !m_facts || !m_facts->IsGameRunning())
        return false;
    // Id 0 means no platform user, so there is nobody to look up among the inviters.
    const std::uint64_t id = m_facts->GetPlatformUserId(user);
    if (id == 0)
        return false;
    const std::uint32_t flag = GetCorvaneInviteFlagIndex();
    // The profile takes precedence over the save slot. Once its flag is set, later calls return
    // true without asking for the inviter again.
    if (PlayerProfile* const profile = m_facts->FindPlayerProfile(user)) {
        if (profile->achievements[flag])
            return true;
        if (!m_facts->IsSuccessfulInviter(id))
            return false;
        profile->achievements[flag] = true;
        return true;
    }
    GameSaveFile* const slot = m_facts->FindSaveSlot(user);
    // With neither profile nor slot the answer cannot be kept, so each call asks afresh.
    if (!slot)
        return m_facts->IsSuccessfulInviter(id);
    bool saved = false;
    // The key may be present and hold false, so both the read and the value must be true.
    if (slot->GetBoolValue(String(InviteFlagKey), saved) && saved)
        return true;
    // Earned only once the slot holds it: the key's value is replaced, never added beside an older one.
    return m_facts->IsSuccessfulInviter(id) && slot->SetBoolValue(String(InviteFlagKey), true);
}

BaseAchievement* CorvaneAchievementSet::CreateAchievement(const IniSection& section)
{
    const HString id(section.GetName());
    String type;
    String platformId;
    // Type and platform id are both required before the type is examined, so a section of unknown
    // type that also lacks its id is reported for the id.
    if (!section.GetValue(String("AchievementType"), type)) {
        LogInvalidCorvaneAchievement(section, "no \"AchievementType\"");
        return nullptr;
    }
    if (!section.GetValue(String("PCAchievementId"), platformId) || platformId.IsEmpty()) {
        LogInvalidCorvaneAchievement(section, "no \"PCAchievementId\"");
        return nullptr;
    }
    if (type.CompareASCIICaseInsensitive("Standard") == 0)
        return CreateStandard(section, id, platformId);
    if (type.CompareASCIICaseInsensitive("Custom") != 0) {
        LogInvalidCorvaneAchievement(section, "unknown \"AchievementType\"");
        return nullptr;
    }
    String subType;
    if (!GetCorvaneAchievementLowerValue(section, "SubType", subType) || subType != String("invitefriend")) {
        LogInvalidCorvaneAchievement(section, "\"SubType\" is not \"invitefriend\"");
        return nullptr;
    }
    // The set keeps no pointer to the new object; the caller receives the only one.
    return new (MemoryBudgets::Game)
        CorvaneCustomAchievement(id, platformId, m_facts, CorvaneCustomAchievement::SubType::InviteFriend);
}

// The scope is settled before the statistic's name, because the scope decides which names are
// valid.
BaseAchievement* CorvaneAchievementSet::CreateStandard(const IniSection& section, const HString id,
                                                       const String& platformId) const
{
    String text;
    if (!GetCorvaneAchievementLowerValue(section, "ParameterType", text)) {
        LogInvalidCorvaneAchievement(section, "no \"ParameterType\"");
        return nullptr;
    }
    const CorvaneAchievementScopeName* scope = nullptr;
    for (const CorvaneAchievementScopeName& candidate : CorvaneAchievementScopeNames)
        if (text == String(candidate.name))
            scope = &candidate;
    if (!scope) {
        LogInvalidCorvaneAchievement(section, "unknown \"ParameterType\"");
        return nullptr;
    }
    if (!GetCorvaneAchievementLowerValue(section, "ParameterName", text)) {
        LogInvalidCorvaneAchievement(section, "no \"ParameterName\"");
        return nullptr;
    }
    const bool career = IsCareerStatisticName(text.CStr());
    const bool level = IsLevelStatisticName(text.CStr());
    using Scope = CorvaneStandardAchievement::Scope;
    // The combined scope needs a name known to both groups, since ReadStatistic reads it from the
    // profile and from the level.
    const bool known = scope->scope == Scope::Career ? career : scope->scope == Scope::Level ? level : career && level;
    if (!known) {
        LogInvalidCorvaneAchievement(section, "\"ParameterName\" is no statistic of its \"ParameterType\"");
        return nullptr;
    }
    // Taken now because the same text buffer is overwritten by "Op" next.
    const HString statistic(text);
    if (!GetCorvaneAchievementLowerValue(section, "Op", text)) {
        LogInvalidCorvaneAchievement(section, "no \"Op\"");
        return nullptr;
    }
    const CorvaneAchievementOperatorName* comparison = nullptr;
    for (const CorvaneAchievementOperatorName& candidate : CorvaneAchievementOperatorNames)
        if (text == String(candidate.name))
            comparison = &candidate;
    if (!comparison) {
        LogInvalidCorvaneAchievement(section, "unknown \"Op\"");
        return nullptr;
    }
    double value = 0.0;
    // Only "istrue" may omit "Value", and it then keeps 0. A "Value" that is present must be a
    // number, even for "istrue".
    if (!section.HasKey(String("Value"))) {
        if (comparison->comparison != CorvaneStandardAchievement::Comparison::IsTrue) {
            LogInvalidCorvaneAchievement(section, "no \"Value\"");
            return nullptr;
        }
    } else if (!section.GetValue(String("Value"), value)) {
        LogInvalidCorvaneAchievement(section, "\"Value\" is not a number");
        return nullptr;
    }
    return new (MemoryBudgets::Game) CorvaneStandardAchievement(id, platformId, m_facts, statistic, scope->scope,
                                                                comparison->comparison, value);
}

} // namespace Kestrum
