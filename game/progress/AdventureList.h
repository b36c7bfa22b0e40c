#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/progress/MissionKey.h"
#include "game/progress/QuickmatchMissionList.h"

#include <cstdint>
#include <functional>

namespace Kestrum {

class CSVTable;
class PlayerProfile;

// One mission of an adventure: a level of the level table with its difficulty, rewards, drop list and star
// thresholds.
struct MissionDefinition {
    static constexpr std::uint32_t MaxPlayers = 4;
    static constexpr std::uint32_t StarCount = 5;
    // The display name that marks a dream sequence: no stars, no gate for the next mission.
    static constexpr const char* DreamSequenceName = "Dream Sequence";

    MissionKey key;
    HString levelName;
    FilePath levelFile;
    String displayName;
    std::uint32_t levelOrder = 0;
    std::uint32_t difficultyRating = 0;
    // 0 normal, 1 hard, 2 insane.
    std::uint32_t difficultyLevel = 0;
    std::uint32_t minimumPlayerLevel = 0;
    std::uint32_t levelEndNutBonus = 0;
    std::uint32_t levelEndExperienceBonus = 0;
    // Lower case; empty without one.
    HString dropListName;
    // [players - 1][star - 1]: the party total that earns the star.
    std::uint32_t starRequirements[MaxPlayers][StarCount] = {};
    // The mission ends the game (its tally shows the end game); the quick match never plays it.
    bool showEndGame = false;

    // The columns of the mission's row of an adventure table; cells that are absent keep what is there.
    void ReadMission(const CSVTable& table, const String& row, const String& adventureName);

    bool IsDreamSequence() const { return displayName == DreamSequenceName; }
    // 0 to 5: the highest star whose threshold the total reaches, scanning down from the fifth; 0 for a
    // player count of 0 or above 4.
    std::uint32_t GetStarsForScore(std::uint32_t playerCount, std::uint32_t teamTotal) const;
    // The threshold of the star (1 to 5); 0 for a player count of 0 or above 4, or a star outside 1 to 5.
    std::uint32_t GetStarRequirement(std::uint32_t playerCount, std::uint32_t star) const;
    std::uint32_t GetMaxStars() const { return StarCount; }
};

struct Adventure {
    // The file's name without folder and extension, letter case kept.
    HString name;
    HString displayName;
    Vector<MissionDefinition, MemoryBudgets::Game> missions;
    bool disabled = false;

    // The highest difficulty level of the missions; 0 without missions.
    std::uint32_t GetDifficulty() const;
    bool IsDifficulty(std::uint32_t difficulty) const { return GetDifficulty() == difficulty; }
    // The highest "Minimum_Player_Level" of the missions, compared with a profile's career stars.
    std::uint32_t GetMinimumPlayerLevel() const;
    bool IsUnlockedFor(const PlayerProfile& profile) const;
};

// The game's catalogue of missions: one adventure per CSV file of the configuration folder's "Adventures",
// a mission per level of the level table that the file gives a "Level_Order", and the quick match's mission
// lists of "QuickmatchMissionLists". It keeps the mission the title flow asked for (pending) and the one being
// played (current), and answers the questions about them.
// Player queries take the players' profiles from the caller (the list sits below the players).
class AdventureList {
public:
    using Adventures = Vector<Adventure, MemoryBudgets::Game>;
    using LevelFileTable = HashTable<HString, FilePath, MemoryBudgets::Game>;
    using LevelNameList = Vector<HString, MemoryBudgets::Game>;
    using QuickmatchMissionLists = Vector<QuickmatchMissionList, MemoryBudgets::Game>;
    using ProfileList = Vector<const PlayerProfile*, MemoryBudgets::Game>;
    using LoadingPump = std::function<void()>;

    AdventureList();
    ~AdventureList();
    AdventureList(const AdventureList&) = delete;
    AdventureList& operator=(const AdventureList&) = delete;

    // The one list, from construction to destruction; null otherwise.
    static AdventureList* GetInstance();

    // The level table (level name to level file). Adventure files are read row by row in the byte order of
    // its names, so the last "Disabled" cell never depends on the table's hashing.
    void SetLevels(const LevelFileTable& levelFiles);
    // Every CSV file of "Adventures" (and its sub-folders) in the scan's order, then the quick-match lists;
    // the pump runs after every listed file. False, leaving the adventures as they were, when the folder cannot
    // be listed.
    bool Load(const LoadingPump& pump = LoadingPump());
    // The same for "QuickmatchMissionLists": a list that reads no mission is dropped.
    bool LoadQuickmatchMissionLists(const LoadingPump& pump = LoadingPump());
    // Appends the adventure of that name read from its parsed table.
    const Adventure& AddAdventure(HString name, const CSVTable& table);
    void Clear();

    // The level file the levels table gives for a level name; false for a name it does not hold.
    bool FindLevel(HString levelName, FilePath& file) const;

    const Adventures& GetAdventures() const { return m_adventures; }
    Adventures::ConstIterator FindAdventure(HString name) const;
    bool HasAdventure(HString name) const { return FindAdventure(name) != m_adventures.End(); }
    bool IsMissionIndexValid(const MissionKey& key) const;
    // The key must satisfy IsMissionIndexValid.
    const MissionDefinition& GetMission(const MissionKey& key) const;
    HString GetLevelName(HString adventure, std::uint16_t missionIndex) const;
    FilePath GetLevelFile(HString adventure, std::uint16_t missionIndex) const;
    String GetAdventureDisplayName(const MissionKey& key) const;
    String GetMissionDisplayName(const MissionKey& key) const;
    // The difficulty of the named adventure; 0 for an unknown one.
    std::uint32_t GetAdventureDifficulty(HString adventure) const;
    // Replaces the array's contents with the adventures of that difficulty, in list order.
    void CollectAdventures(std::uint32_t difficulty, Adventures& adventures) const;
    // The highest difficulty rating of any mission of any adventure; 0 when there is none.
    std::uint32_t GetMaxDifficultyRating() const;

    const MissionKey& GetPendingMissionKey() const { return m_pendingMission; }
    void SetPendingMissionKey(const MissionKey& key) { m_pendingMission = key; }
    void ClearPendingMissionKey() { m_pendingMission = MissionKey(); }

    const MissionKey& GetCurrentMission() const { return m_currentMission; }
    void SetCurrentMission(const MissionKey& key) { m_currentMission = key; }
    // The loaded level's own "DifficultyRating", which answers for a level that is no mission.
    void SetLevelDifficultyRating(std::uint32_t rating) { m_levelDifficultyRating = rating; }
    std::uint32_t GetCurrentDifficultyRating() const;
    // The difficulty of the current mission's adventure; 0 without a valid current key.
    std::uint32_t GetCurrentAdventureDifficulty() const;
    HString GetCurrentMissionDropListName() const;
    std::uint32_t GetStarsForCurrentMission(std::uint32_t playerCount, std::uint32_t teamTotal) const;
    std::uint32_t GetCurrentMissionStarRequirement(std::uint32_t playerCount, std::uint32_t star) const;
    // The current mission's bonus, but 0 for a profile that completed it already.
    std::uint32_t GetLevelEndNutBonus(const PlayerProfile& profile) const;
    std::uint32_t GetLevelEndExperienceBonus(const PlayerProfile& profile) const;

    // The mission the meta map opens on: the profile's last local mission when every player is local, else
    // the session's mission.
    MissionKey GetSelectedMissionKey(const PlayerProfile& profile, bool everyPlayerLocal,
                                     const MissionKey& sessionMission) const;
    bool IsAdventureUnlocked(HString adventure, const ProfileList& profiles) const;
    bool IsMissionUnlockedForPlayer(const MissionKey& key, const PlayerProfile& profile) const;
    // True for a key that is not valid; else whether one profile opens both the adventure and the mission.
    bool IsMissionUnlocked(const MissionKey& key, const ProfileList& profiles) const;
    std::uint32_t GetMissionStars(const PlayerProfile& profile, const MissionKey& key) const;
    bool IsMissionNew(const MissionKey& key, const PlayerProfile& profile) const;
    bool IsAdventureNew(HString adventure, const PlayerProfile& profile) const;
    void MarkAdventureSeen(HString adventure, PlayerProfile& profile) const;
    // Every mission but the dream sequences has stars in one of the profiles; false for an unknown adventure.
    bool IsAdventureCompleted(HString adventure, const ProfileList& profiles) const;
    std::uint32_t GetAvailableStars(const Adventure& adventure) const;
    // 0 for an unknown or disabled adventure.
    std::uint32_t GetAvailableStars(HString adventure) const;
    std::uint32_t GetTotalAvailableStars(std::uint32_t difficulty) const;
    std::uint32_t GetEarnedStars(const PlayerProfile& profile, HString adventure) const;
    std::uint32_t GetEarnedStars(const PlayerProfile& profile, std::uint32_t difficulty) const;

    const QuickmatchMissionLists& GetQuickmatchMissionLists() const { return m_quickmatchLists; }
    void AddQuickmatchMissionList(const QuickmatchMissionList& list) { m_quickmatchLists.PushBack(list); }
    void ClearQuickmatchMissionLists() { m_quickmatchLists.Clear(); }
    // The first list of that name, or an empty list (no name, rating 0, no missions).
    const QuickmatchMissionList& FindQuickmatchMissionList(HString name) const;

    std::uint32_t GetMissionCount() const;

private:
    const MissionDefinition* FindMission(HString adventure, std::uint16_t missionIndex) const;
    const MissionDefinition* FindCurrentMission() const;
    void ReadMissions(Adventure& adventure, const CSVTable& table) const;

    LevelFileTable m_levels;
    LevelNameList m_levelOrder;
    Adventures m_adventures;
    MissionKey m_pendingMission;
    MissionKey m_currentMission;
    std::uint32_t m_levelDifficultyRating = 0;
    QuickmatchMissionLists m_quickmatchLists;
};

} // namespace Kestrum
