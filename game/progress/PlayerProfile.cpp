#include "game/progress/PlayerProfile.h"

#include "game/settings/RPGItemManager.h"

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

} // namespace Kestrum
