#include "game/progress/PlayerProfile.h"

#include "game/progress/AdventureList.h"
#include "game/settings/RPGItemManager.h"

#include <algorithm>

namespace Kestrum {

bool PlayerProfile::Contains(const Names& names, const HString name)
{
    return !name.IsEmpty() && names.Contains(name);
}

bool PlayerProfile::AddName(Names& names, const HString name)
{
    if (name.IsEmpty() || names.Contains(name))
        return false;
    names.PushBack(name);
    return true;
}

void PlayerProfile::Remove(Names& names, const HString name)
{
    const auto found = names.Find(name);
    if (found != names.End())
        names.Erase(found);
}

bool PlayerProfile::AddUnlockedItem(const HString name)
{
    return RPGItemManager::Get().FindItem(name).HasValidSlot() && AddName(m_unlockedItems, name);
}

bool PlayerProfile::AddUnlockedWeapon(const HString name) { return AddName(m_unlockedWeapons, name); }

bool PlayerProfile::AddPickedUpItem(const HString name)
{
    if (!RPGItemManager::Get().FindItem(name).HasValidSlot() || !AddName(m_pickedUpItems, name))
        return false;
    AddName(m_newItems, name);
    return true;
}

bool PlayerProfile::AddPickedUpWeapon(const HString name)
{
    if (!AddName(m_pickedUpWeapons, name))
        return false;
    AddName(m_newWeapons, name);
    return true;
}

// Career statistics by name.

namespace {

constexpr std::int32_t CareerStatisticSpendableNuts = 3;
constexpr std::int32_t CareerStatisticStars = 9;

} // namespace

bool PlayerProfile::HasCareerStatistic(const HString name) const
{
    const std::int32_t index = FindCareerStatistic(name.CStr());
    if (index < 0)
        return false;
    if (name == "numrobotskilled")
        return m_robotKillsAvailable;
    if (name == "numrevives")
        return m_revivesAvailable;
    if (name == "careernumstars")
        return m_careerStarsAvailable;
    return true;
}

bool PlayerProfile::GetCareerStatistic(const HString name, double& value) const
{
    if (!HasCareerStatistic(name))
        return false;
    const std::int32_t index = FindCareerStatistic(name.CStr());
    if (index == CareerStatisticSpendableNuts)
        value = static_cast<double>(m_uNuts);
    else if (index == CareerStatisticStars)
        value = static_cast<double>(m_careerNumStars);
    else
        value = static_cast<double>(m_careerStatistics[index]);
    return true;
}

bool PlayerProfile::SetCareerStatistic(const HString name, const std::uint32_t value)
{
    const std::int32_t index = FindCareerStatistic(name.CStr());
    if (index < 0)
        return false;
    if (index == CareerStatisticSpendableNuts)
        m_uNuts = value;
    else if (index == CareerStatisticStars)
        m_careerNumStars = value;
    else if (static_cast<std::uint32_t>(index) >= CareerCounterCount)
        m_careerStatistics[index] = value != 0 ? 1u : 0u;
    else
        m_careerStatistics[index] = value;
    return true;
}

bool PlayerProfile::SetCareerStatisticAvailable(const HString name, const bool available)
{
    if (name == "numrobotskilled")
        m_robotKillsAvailable = available;
    else if (name == "numrevives")
        m_revivesAvailable = available;
    else if (name == "careernumstars")
        m_careerStarsAvailable = available;
    else
        return false;
    return true;
}

const PlayerProfile::MissionWords* PlayerProfile::FindMissionWords(const HString adventure) const
{
    auto found = m_adventureProgress.Find(adventure);
    return found != m_adventureProgress.End() ? &found.GetValue() : nullptr;
}

std::uint32_t PlayerProfile::GetMissionWordOrZero(const MissionKey& key) const
{
    if (!key.IsValid())
        return 0;
    const MissionWords* const words = FindMissionWords(key.GetAdventureName());
    return words && key.GetMissionIndex() < words->GetSize() ? (*words)[key.GetMissionIndex()] : 0u;
}

std::uint32_t* PlayerProfile::GetMissionWord(const MissionKey& key)
{
    if (!key.IsValid())
        return nullptr;
    const HString adventure = key.GetAdventureName();
    if (!m_adventureProgress.Contains(adventure))
        m_adventureProgress.Insert(adventure, MissionWords());
    MissionWords& words = m_adventureProgress.Find(adventure).GetValue();
    while (words.GetSize() <= key.GetMissionIndex())
        words.PushBack(0u);
    return &words[key.GetMissionIndex()];
}

std::uint32_t PlayerProfile::GetMissionStars(const MissionKey& key) const
{
    return GetMissionWordOrZero(key) & MissionStarBits;
}

bool PlayerProfile::IsMissionCompleted(const MissionKey& key) const
{
    return (GetMissionWordOrZero(key) & MissionCompletedBit) != 0;
}

bool PlayerProfile::IsMissionNew(const MissionKey& key) const
{
    if (!key.IsValid())
        return false;
    const MissionWords* const words = FindMissionWords(key.GetAdventureName());
    return words && key.GetMissionIndex() < words->GetSize() && ((*words)[key.GetMissionIndex()] & MissionPlayedBit) == 0;
}

void PlayerProfile::MarkMissionPlayed(const MissionKey& key)
{
    if (std::uint32_t* const word = GetMissionWord(key))
        *word |= MissionPlayedBit;
}

void PlayerProfile::MarkMissionCompleted(const MissionKey& key)
{
    if (std::uint32_t* const word = GetMissionWord(key))
        *word |= MissionCompletedBit;
}

void PlayerProfile::MergeMissionStars(const MissionKey& key, const std::uint32_t stars)
{
    std::uint32_t* const word = GetMissionWord(key);
    if (!word)
        return;
    const std::uint32_t best = std::max(*word & MissionStarBits, std::min(stars, MissionStarBits));
    *word = (*word & ~MissionStarBits) | best;
}

void PlayerProfile::MarkAdventureSeen(const HString adventure)
{
    if (adventure.IsEmpty() || m_adventureProgress.Contains(adventure))
        return;
    MissionWords words;
    words.PushBack(0u);
    m_adventureProgress.Insert(adventure, words);
}

bool PlayerProfile::IsMissionUnlocked(const MissionKey& key) const
{
    if (!key.IsValid())
        return true;
    const AdventureList* const list = AdventureList::GetInstance();
    const auto adventure = list ? list->FindAdventure(key.GetAdventureName()) : AdventureList::Adventures::ConstIterator();
    if (!list || adventure == list->GetAdventures().End())
        return false;
    const std::uint32_t count = adventure->missions.GetSize();
    for (std::uint32_t index = std::min<std::uint32_t>(key.GetMissionIndex(), count); index > 0; --index) {
        const MissionDefinition& earlier = adventure->missions[index - 1];
        if (!earlier.IsDreamSequence())
            return IsMissionCompleted(earlier.key);
    }
    return m_careerNumStars >= adventure->GetMinimumPlayerLevel();
}

bool PlayerProfile::Save(GameSaveFile&) const
{
    return true;
}

bool PlayerProfile::Load(const GameSaveFile&)
{
    return true;
}

} // namespace Kestrum
