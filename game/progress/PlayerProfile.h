#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "game/progress/StatisticNames.h"

#include <cstdint>

namespace Kestrum {

// A player's profile: the items and weapons it unlocked, picked up and has not looked at yet, its nuts and
// the weapon loadout it starts a level with. Names are lower case.
class PlayerProfile {
public:
    using Names = Vector<HString, MemoryBudgets::Game>;

    // Skips a name already present and a name of no item (RPGItemManager).
    bool AddUnlockedItem(HString name);
    bool IsItemUnlocked(HString name) const { return Contains(m_unlockedItems, name); }
    // The caller checks that the weapon's settings exist; a name already present is skipped.
    bool AddUnlockedWeapon(HString name);
    bool IsWeaponUnlocked(HString name) const { return Contains(m_unlockedWeapons, name); }
    const Names& GetUnlockedWeapons() const { return m_unlockedWeapons; }
    // A pick-up also marks the name new.
    bool AddPickedUpItem(HString name);
    bool HasPickedUpItem(HString name) const { return Contains(m_pickedUpItems, name); }
    bool AddPickedUpWeapon(HString name);
    bool HasPickedUpWeapon(HString name) const { return Contains(m_pickedUpWeapons, name); }
    bool IsItemNew(HString name) const { return Contains(m_newItems, name); }
    bool IsWeaponNew(HString name) const { return Contains(m_newWeapons, name); }
    void ClearItemNew(HString name) { Remove(m_newItems, name); }
    void ClearWeaponNew(HString name) { Remove(m_newWeapons, name); }

    std::uint32_t GetNuts() const { return m_uNuts; }
    void SetNuts(std::uint32_t nuts) { m_uNuts = nuts; }
    // Never below 0.
    void SpendNuts(std::uint32_t price) { m_uNuts = price < m_uNuts ? m_uNuts - price : 0u; }

    // Empty: the level starts with the settings' weapons.
    const Names& GetLoadoutWeapons() const { return m_loadoutWeapons; }
    void SetLoadoutWeapons(const Names& names) { m_loadoutWeapons = names; }

private:
    static bool Contains(const Names& names, HString name);
    static bool AddName(Names& names, HString name);
    static void Remove(Names& names, HString name);

    Names m_unlockedItems;
    Names m_unlockedWeapons;
    Names m_pickedUpItems;
    Names m_pickedUpWeapons;
    Names m_newItems;
    Names m_newWeapons;
    Names m_loadoutWeapons;
    std::uint32_t m_uNuts = 0;

    // Career statistics by name.
public:
    // A name of the career list (IsCareerStatisticName) whose value is available: robot kills, revives and
    // career stars can be marked unavailable; every other name is always available.
    bool HasCareerStatistic(HString name) const;
    // The counter, or the flag as 0 or 1; false, value untouched, when HasCareerStatistic is false.
    // "currentnumnuts" is the spendable nuts.
    bool GetCareerStatistic(HString name, double& value) const;
    // A counter, or a flag set by any value but 0; false for a name of no career statistic.
    bool SetCareerStatistic(HString name, std::uint32_t value);
    // Only robot kills, revives and career stars take an availability; false for other names.
    bool SetCareerStatisticAvailable(HString name, bool available);

private:
    // In the career list's order; the spendable nuts' place is unused (m_uNuts holds them).
    std::uint32_t m_careerStatistics[CareerStatisticCount] = {};
    bool m_robotKillsAvailable = true;
    bool m_revivesAvailable = true;
    bool m_careerStarsAvailable = true;
};

} // namespace Kestrum
