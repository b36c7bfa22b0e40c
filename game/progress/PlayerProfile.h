#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/progress/MissionKey.h"
#include "online/CareerStats.h"

#include <cstdint>

namespace Kestrum {

class AdventureList;
class GameSaveFile;
namespace Net {
class BitStream;
}

// A player's profile: its career, the items and weapons it unlocked, picked up and has not looked at yet, the
// progress of every adventure's missions, the last mission chosen in a local game, and the weapon loadout it
// starts a level with. Names are lower case.
class PlayerProfile : public CareerStats {
public:
    using Names = Vector<HString, MemoryBudgets::Game>;

    static constexpr const char* AdventureKeyPrefix = "__ADVENTURE_";

    // The key/value form in a save file: false as soon as one write fails; Load's result is that of the
    // adventure progress alone. Progress saved for an adventure the adventure list does not hold is kept as it
    // was read and written back.
    bool Save(GameSaveFile& data) const;
    bool Load(const GameSaveFile& data);
    // The adventure-progress step of Load: false, the table empty, for a malformed value of a known adventure.
    bool LoadAdventureProgress(const GameSaveFile& data);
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

    // Item names must name an item with a valid slot (RPGItemManager), weapon names a player weapon of the
    // level settings; a name already present is skipped.
    static bool IsKnownItem(HString name);
    static bool IsKnownWeapon(HString name);
    bool AddUnlockedItem(HString name);
    bool IsItemUnlocked(HString name) const { return Contains(m_unlockedItems, name); }
    const Names& GetUnlockedItems() const { return m_unlockedItems; }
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
    const Names& GetNewItems() const { return m_newItems; }
    const Names& GetNewWeapons() const { return m_newWeapons; }

    // The spendable nuts.
    std::uint32_t GetNuts() const { return spendableNuts; }
    void SetNuts(std::uint32_t nuts) { spendableNuts = nuts; }

    bool GetShowTutorialInInventory() const { return m_showTutorialInInventory; }
    void SetShowTutorialInInventory(bool show) { m_showTutorialInInventory = show; }
    bool GetShowTutorialInMetaMap() const { return m_showTutorialInMetaMap; }
    void SetShowTutorialInMetaMap(bool show) { m_showTutorialInMetaMap = show; }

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
    std::uint32_t GetCareerNumStars() const { return careerStars; }
    void SetCareerNumStars(std::uint32_t stars) { careerStars = stars; }
    const MissionKey& GetLastLocalMission() const { return m_lastLocalMission; }
    void SetLastLocalMission(const MissionKey& key) { m_lastLocalMission = key; }
    // The words of an adventure; null without an entry.
    const MissionWords* FindMissionWords(HString adventure) const;

    // At the start of gameplay: the adventure list's current mission becomes the last local mission when every
    // player plays on this machine and the mission is valid.
    void RememberLastLocalMission(bool everyPlayerLocal);
    // A completed level: the results join the career (experience capped at the highest player level), the
    // current mission is marked played and completed with its stars for the score merged in, and the career
    // stars are counted again.
    void RecordLevelResults(const LevelResults& results, std::uint32_t playerCount, std::uint32_t teamTotal);
    // The stars of every mission of every adventure of the list; the count is then available. Nothing without
    // an adventure list.
    void RecomputeCareerStars();

private:
    // The key's word, the entry and words made as needed; null for a key that is not valid.
    std::uint32_t* GetMissionWord(const MissionKey& key);
    std::uint32_t GetMissionWordOrZero(const MissionKey& key) const;

    // A saved "__ADVENTURE_" value of an adventure the list did not hold when it was read: its key and text.
    struct KeptAdventureText {
        String key;
        String text;
    };

    HashTable<HString, MissionWords, MemoryBudgets::Game> m_adventureProgress;
    Vector<KeptAdventureText, MemoryBudgets::Game> m_keptAdventureTexts;
    MissionKey m_lastLocalMission;
    bool m_showTutorialInInventory = true;
    bool m_showTutorialInMetaMap = true;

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
};

} // namespace Kestrum
