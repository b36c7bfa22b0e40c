#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "game/progress/StatisticNames.h"
#include "game/progress/MissionKey.h"
#include "online/CareerStats.h"

#include <cstdint>

namespace Kestrum {

class AdventureList;
class GameSaveFile;
namespace Net {
class BitStream;
}

// A player's profile: the items and weapons it unlocked, picked up and has not looked at yet, its nuts and
// the weapon loadout it starts a level with. Names are lower case.
class PlayerProfile : public CareerStats {
public:
    using Names = Vector<HString, MemoryBudgets::Game>;

    // The key/value form in a save file: false as soon as one write fails; Load's result is that of the
    // adventure progress alone.
    bool Save(GameSaveFile& data) const;
    bool Load(const GameSaveFile& data);
    // The byte form of the adventure progress and of a name list between peers; a read that fails leaves the
    // table or list empty.
    void WriteAdventureProgress(Net::BitStream& stream) const;
    bool ReadAdventureProgress(Net::BitStream& stream);
    static void WriteNameList(const Names& names, Net::BitStream& stream);
    static bool ReadNameList(Names& names, Net::BitStream& stream);
    // Every adventure of the progress is one of the list's, with no more words than it has missions and no
    // more stars in a word than a mission gives. Without a list, only empty progress is.
    bool IsAdventureProgressKnown(const AdventureList* adventures) const;
    const Names& GetPickedUpItems() const { return m_pickedUpItems; }
    const Names& GetPickedUpWeapons() const { return m_pickedUpWeapons; }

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

    // Mission progress: one word per mission of an adventure, by mission index; bits 0-29 the best star count,
    // bit 30 played, bit 31 completed. A missing word reads as 0 stars, not played, not completed.
    static constexpr std::uint32_t MissionStarBits = 0x3FFFFFFFu;
    static constexpr std::uint32_t MissionPlayedBit = 1u << 30;
    static constexpr std::uint32_t MissionCompletedBit = 1u << 31;
    using MissionWords = Vector<std::uint32_t, MemoryBudgets::Game>;

    std::uint32_t GetMissionStars(const MissionKey& key) const;
    bool IsMissionCompleted(const MissionKey& key) const;
    // The adventure has an entry and the mission's word is there without the played bit.
    bool IsMissionNew(const MissionKey& key) const;
    void MarkMissionPlayed(const MissionKey& key);
    void MarkMissionCompleted(const MissionKey& key);
    // Keeps the best: the stored count never goes down.
    void MergeMissionStars(const MissionKey& key, std::uint32_t stars);
    bool IsAdventureNew(HString adventure) const { return !m_adventureProgress.Contains(adventure); }
    void MarkAdventureSeen(HString adventure);
    // A key that is not valid is open. Otherwise the nearest earlier mission that is no dream sequence must be
    // completed; without one, the career stars must reach the adventure's minimum player level.
    bool IsMissionUnlocked(const MissionKey& key) const;
    std::uint32_t GetCareerNumStars() const { return m_careerNumStars; }
    void SetCareerNumStars(std::uint32_t stars) { m_careerNumStars = stars; }
    const MissionKey& GetLastLocalMission() const { return m_lastLocalMission; }
    void SetLastLocalMission(const MissionKey& key) { m_lastLocalMission = key; }

private:
    const MissionWords* FindMissionWords(HString adventure) const;
    // The key's word, the entry and words made as needed; null for a key that is not valid.
    std::uint32_t* GetMissionWord(const MissionKey& key);
    std::uint32_t GetMissionWordOrZero(const MissionKey& key) const;

    HashTable<HString, MissionWords, MemoryBudgets::Game> m_adventureProgress;
    std::uint32_t m_careerNumStars = 0;
    MissionKey m_lastLocalMission;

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
    // In the career list's order; the places of the spendable nuts (m_uNuts) and the career stars
    // (m_careerNumStars) are unused.
    std::uint32_t m_careerStatistics[CareerStatisticCount] = {};
    bool m_robotKillsAvailable = true;
    bool m_revivesAvailable = true;
    bool m_careerStarsAvailable = true;
};

} // namespace Kestrum
