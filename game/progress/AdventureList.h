#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/progress/MissionKey.h"

#include <cstdint>

namespace Kestrum {

class IniFile;

// One mission row of an adventure.
struct MissionDefinition {
    HString levelName;
    FilePath levelFile;
    String displayText;
    std::int32_t difficultyLevel = 0;
    std::uint32_t difficultyRating = 0;
    // The mission ends the game (its tally shows the end game); the quick match never plays it.
    bool showEndGame = false;
};

struct Adventure {
    HString name;
    String displayName;
    Vector<MissionDefinition, MemoryBudgets::Game> missions;
    bool disabled = false;
};

// The game's levels and adventures, read from the levels file, with the mission the title flow asked for
// (pending) and the one last started (current). The least the game application needs: the adventures, their
// mission rows and the level table.
// One of the quick match's mission lists: its name, its rating (the mean difficulty rating of its missions)
// and its missions in play order.
struct QuickmatchMissionList {
    HString name;
    std::int32_t rating = 0;
    Vector<MissionKey, MemoryBudgets::Game> missions;
};

class AdventureList {
public:
    using Adventures = Vector<Adventure, MemoryBudgets::Game>;

    AdventureList();
    ~AdventureList();
    AdventureList(const AdventureList&) = delete;
    AdventureList& operator=(const AdventureList&) = delete;

    // The one list, from construction to destruction; null otherwise.
    static AdventureList* GetInstance();

    using LevelFileTable = HashTable<HString, FilePath, MemoryBudgets::Game>;
    // The level table (level name to level file in the content folder, the settings' "LevelNames") and every
    // section of the levels file named "Adventure" followed by its number ("DisplayName", "Missions": level
    // names of the table, in order, "DifficultyLevel", "ShowEndGame": the level names of the missions that end the
    // game). False, with the list empty, when the file has no
    // "Levels" section.
    bool Load(const IniFile& levelsFile, const LevelFileTable& levelFiles);
    void Clear();

    // The level file the levels table gives for a level name; false for a name it does not hold.
    bool FindLevel(HString levelName, FilePath& file) const;

    const Adventures& GetAdventures() const { return m_adventures; }
    Adventures::ConstIterator FindAdventure(HString name) const;
    bool HasAdventure(HString name) const { return FindAdventure(name) != m_adventures.End(); }
    bool IsMissionIndexValid(const MissionKey& key) const;
    // The key must satisfy IsMissionIndexValid.
    const MissionDefinition& GetMission(const MissionKey& key) const;
    HString GetMissionLevelName(HString adventure, std::uint16_t missionIndex) const;
    FilePath GetMissionLevelFile(HString adventure, std::uint16_t missionIndex) const;
    String GetAdventureDisplayName(const MissionKey& key) const;
    String GetMissionDisplayText(const MissionKey& key) const;
    // The highest difficulty level among the missions of the key's adventure; 0 without one.
    std::int32_t GetHighestDifficultyLevel(const MissionKey& key) const;

    const MissionKey& GetPendingMissionKey() const { return m_pendingMission; }
    void SetPendingMissionKey(const MissionKey& key) { m_pendingMission = key; }
    void ClearPendingMissionKey() { m_pendingMission = MissionKey(); }
    const MissionKey& GetCurrentMissionKey() const { return m_currentMission; }
    // The current mission's difficulty rating and drop-list name (lower case); 0 and the empty name without one.
    std::uint32_t GetCurrentDifficultyRating() const;
    HString GetCurrentMissionDropListName() const;
    void SetCurrentMissionKey(const MissionKey& key) { m_currentMission = key; }

    // Quick-match mission lists.
    using QuickmatchMissionLists = Vector<QuickmatchMissionList, MemoryBudgets::Game>;
    const QuickmatchMissionLists& GetQuickmatchMissionLists() const { return m_quickmatchLists; }
    void AddQuickmatchMissionList(const QuickmatchMissionList& list) { m_quickmatchLists.PushBack(list); }
    void ClearQuickmatchMissionLists() { m_quickmatchLists.Clear(); }
    // The first list of that name, or an empty list (no name, rating 0, no missions).
    const QuickmatchMissionList& FindQuickmatchMissionList(HString name) const;
    // The highest difficulty rating of any mission of any adventure; 0 when there is none.
    std::uint32_t GetHighestMissionDifficultyRating() const;

private:
    const MissionDefinition* FindMission(HString adventure, std::uint16_t missionIndex) const;

    LevelFileTable m_levels;
    Adventures m_adventures;
    MissionKey m_pendingMission;
    MissionKey m_currentMission;
    QuickmatchMissionLists m_quickmatchLists;
};

} // namespace Kestrum
