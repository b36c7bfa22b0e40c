/*
 * Builds the adventures and their missions from CSV tables and answers questions about difficulty,
 * unlocking, stars and bonuses. SetLevels has to come before Load, because a mission is found by
 * looking up each known level's row in an adventure's table; Load then reads the quickmatch lists
 * against the finished adventures. Lookups go by adventure name and mission index, and an unknown
 * one mostly yields a neutral value such as 0 or an empty name. Progress is not kept here: it is
 * read from the profiles passed in, while the current mission's key is held by the list.
 */
#include "game/progress/AdventureList.h"

#include "core/files/Path.h"
#include "core/loc/LocManager.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/progress/PlayerProfile.h"
#include "game/settings/ConfigFolderScan.h"
#include "game/settings/GameSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Kestrum {

namespace {

// The first list constructed, until it is destroyed.
AdventureList* g_adventureList = nullptr;

// The order of the parts matters: the row comes first, then the column.
CSVTableKey MakeAdventureCellKey(const String& row, const char* const column)
{
    CSVTableKey key;
    key.Add(row);
    key.Add(String(column));
    return key;
}

// A number cell as the tables keep it: value + 0.5 truncated toward zero. A value below 0 counts as 0 and one
// past the 32-bit range as its largest value; false (value untouched) when the cell is absent or no number.
bool ReadAdventureNumber(const CSVTable& table, const String& row, const char* const column,
                         const String& adventureName, std::uint32_t& value)
{
    float number = 0.0f;
    if (!table.GetFloat(MakeAdventureCellKey(row, column), number) || std::isnan(number))
        return false;
    // The sum is done in double, so the half is not lost on large floats. 2.5 becomes 3, -0.3
    // becomes 0 without a message, and -1.7 becomes -1 and is reported.
    const double rounded = std::trunc(static_cast<double>(number) + 0.5);
    if (rounded < 0.0) {
        std::fprintf(stderr, "Adventures: \"%s\" level \"%s\": %s %g is below 0 and counts as 0\n",
                     adventureName.CStr(), row.CStr(), column, static_cast<double>(number));
        value = 0;
    } else {
        // Casting a double beyond the 32-bit range is undefined behaviour, hence the comparison
        // before the cast.
        value = rounded > static_cast<double>(std::numeric_limits<std::uint32_t>::max())
                    ? std::numeric_limits<std::uint32_t>::max()
                    : static_cast<std::uint32_t>(rounded);
    }
    return true;
}

// A flag cell: any number that rounds to other than 0 sets it.
bool ReadAdventureFlag(const CSVTable& table, const String& row, const char* const column, bool& flag)
{
    float number = 0.0f;
    if (!table.GetFloat(MakeAdventureCellKey(row, column), number) || std::isnan(number))
        return false;
    // 0.5 becomes 1 and sets the flag; 0.25 becomes 0 and clears it. An absent cell leaves the
    // flag as it was.
    flag = std::trunc(static_cast<double>(number) + 0.5) != 0.0;
    return true;
}

} // namespace

// Cells that are absent or unreadable leave the member's earlier value in place, so a sparse row
// is fine.
void MissionDefinition::ReadMission(const CSVTable& table, const String& row, const String& adventureName)
{
    String text;
    std::int32_t difficulty = 0;
    if (table.GetString(MakeAdventureCellKey(row, "Difficulty_Level"), text) && ParseDifficultyName(text, difficulty))
        difficultyLevel = static_cast<std::uint32_t>(difficulty);
    ReadAdventureNumber(table, row, "Difficulty_Rating", adventureName, difficultyRating);
    ReadAdventureNumber(table, row, "Minimum_Player_Level", adventureName, minimumPlayerLevel);
    ReadAdventureNumber(table, row, "Level_End_Nut_Bonus", adventureName, levelEndNutBonus);
    ReadAdventureNumber(table, row, "Level_End_Experience_Bonus", adventureName, levelEndExperienceBonus);
    // The name is kept in lower case, so the table's capitals make no difference to it.
    if (table.GetString(MakeAdventureCellKey(row, "Drop_List"), text) && !text.IsEmpty())
        dropListName = HString(text.ToLowerASCII().CStr());
    ReadAdventureFlag(table, row, "ShowEndGame", showEndGame);
    for (std::uint32_t players = 1; players <= MaxPlayers; ++players) {
        for (std::uint32_t star = 1; star <= StarCount; ++star) {
            char column[32];
            // Column names count players and stars from 1, the array from 0: StarReq_2P_1Star
            // fills [1][0].
            std::snprintf(column, sizeof(column), "StarReq_%uP_%uStar", players, star);
            ReadAdventureNumber(table, row, column, adventureName, starRequirements[players - 1][star - 1]);
        }
    }
}

std::uint32_t MissionDefinition::GetStarsForScore(const std::uint32_t playerCount, const std::uint32_t teamTotal) const
{
    if (playerCount == 0 || playerCount > MaxPlayers)
        return 0;
    // The walk goes from the highest star down and stops at the first requirement met. With
    // requirements of 100, 200 and 300, a total of 250 earns 2 stars. A requirement of 0 is met by
    // any total.
    for (std::uint32_t star = StarCount; star > 0; --star) {
        if (starRequirements[playerCount - 1][star - 1] <= teamTotal)
            return star;
    }
    return 0;
}

// 0 stands both for arguments out of range and for a requirement that is 0, so a caller cannot
// tell the two apart.
std::uint32_t MissionDefinition::GetStarRequirement(const std::uint32_t playerCount, const std::uint32_t star) const
{
    if (playerCount == 0 || playerCount > MaxPlayers || star == 0 || star > StarCount)
        return 0;
    return starRequirements[playerCount - 1][star - 1];
}

// An adventure is as hard as its hardest mission; without missions it is 0.
std::uint32_t Adventure::GetDifficulty() const
{
    std::uint32_t highest = 0;
    for (const MissionDefinition& mission : missions)
        highest = std::max(highest, mission.difficultyLevel);
    return highest;
}

std::uint32_t Adventure::GetMinimumPlayerLevel() const
{
    std::uint32_t highest = 0;
    for (const MissionDefinition& mission : missions)
        highest = std::max(highest, mission.minimumPlayerLevel);
    return highest;
}

// The level asked for is compared with the profile's career stars. Missions asking for 5, 12 and 8
// open the adventure at 12 stars, the first mission included.
bool Adventure::IsUnlockedFor(const PlayerProfile& profile) const
{
    return !disabled && profile.GetCareerNumStars() >= GetMinimumPlayerLevel();
}

// A second list does not take the place of the first as the shared instance.
AdventureList::AdventureList()
{
    if (!g_adventureList)
        g_adventureList = this;
}

AdventureList::~AdventureList()
{
    // Destroying a list that is not the shared one leaves the shared one reachable.
    if (g_adventureList == this)
        g_adventureList = nullptr;
}

AdventureList* AdventureList::GetInstance()
{
    return g_adventureList;
}

// With the keys back at their defaults, the current-mission queries fall back to their neutral
// values.
void AdventureList::Clear()
{
    m_levels.Clear();
    m_levelOrder.Clear();
    m_adventures.Clear();
    m_quickmatchLists.Clear();
    m_pendingMission = MissionKey();
    m_currentMission = MissionKey();
    m_levelDifficultyRating = 0;
}

// Keeps the levels twice: m_levels finds a file by name, m_levelOrder gives ReadMissions a fixed
// order to walk. Adventures already loaded are not rebuilt.
void AdventureList::SetLevels(const LevelFileTable& levelFiles)
{
    m_levels.Clear();
    m_levelOrder.Clear();
    for (auto it = levelFiles.Begin(); it != levelFiles.End(); ++it) {
        m_levels.Insert(it.GetKey(), it.GetValue());
        m_levelOrder.PushBack(it.GetKey());
    }
    // Sorting by the text makes the walk independent of the order in which the file table hands
    // out its keys.
    std::sort(m_levelOrder.begin(), m_levelOrder.end(),
              [](const HString a, const HString b) { return String(a.CStr()).Compare(String(b.CStr())) < 0; });
}

// When the folder cannot be scanned the adventures already loaded stay, since they are cleared
// after the scan.
bool AdventureList::Load(const LoadingPump& pump)
{
    ConfigFolderEntryList entries;
    if (!ScanConfigFolder(String("Adventures"), String(), entries))
        return false;
    m_adventures.Clear();
    for (const ConfigFolderEntry& entry : entries) {
        CSVTable table;
        CSVFile reader;
        // A table that fails to parse costs that one adventure; the others still load. The file's
        // name without its extension becomes the adventure's name.
        if (entry.IsCSVFile() && reader.Parse(table, entry.file, 1, 0))
            AddAdventure(HString(Path::GetFileNameWithoutExtension(entry.path).CStr()), table);
        // Called once per entry, skipped ones included, so the caller gets its turn throughout the
        // load.
        if (pump)
            pump();
    }
    // This comes after the adventures because each quickmatch list is loaded against them. Its
    // result is not passed on: a missing quickmatch folder does not fail the load.
    LoadQuickmatchMissionLists(pump);
    return true;
}

bool AdventureList::LoadQuickmatchMissionLists(const LoadingPump& pump)
{
    ConfigFolderEntryList entries;
    if (!ScanConfigFolder(String("QuickmatchMissionLists"), String(), entries))
        return false;
    m_quickmatchLists.Clear();
    for (const ConfigFolderEntry& entry : entries) {
        if (entry.IsCSVFile()) {
            QuickmatchMissionList list;
            // A list that fails to load is left out.
            if (list.Load(entry.file, *this))
                m_quickmatchLists.PushBack(list);
        }
        if (pump)
            pump();
    }
    return true;
}

// The name doubles as the key of the localized display name. The returned reference is good until
// the adventures change.
const Adventure& AdventureList::AddAdventure(const HString name, const CSVTable& table)
{
    Adventure adventure;
    adventure.name = name;
    adventure.displayName = HString(Localize(name).CStr());
    ReadMissions(adventure, table);
    m_adventures.PushBack(adventure);
    return m_adventures.Back();
}

void AdventureList::ReadMissions(Adventure& adventure, const CSVTable& table) const
{
    const String adventureName(adventure.name.CStr());
    // The key of a mission's display name: the file's name with "A" for its first letter, then the order.
    const String keyStem = adventureName.IsEmpty() ? String("A") : String("A") + adventureName.Substring(1);
    // The walk covers the known levels, not the table's rows, so a row for an unknown level yields
    // no mission.
    for (const HString level : m_levelOrder) {
        const String row(level.CStr());
        std::uint32_t order = 0;
        // A number in Level_Order is what makes a level part of this adventure.
        if (ReadAdventureNumber(table, row, "Level_Order", adventureName, order)) {
            MissionDefinition mission;
            mission.levelName = level;
            m_levels.GetValue(level, mission.levelFile);
            mission.levelOrder = order;
            String key;
            // A file named x01 with order 2 gives the key A01_mission2.
            key.Printf("%s_mission%u", keyStem.CStr(), order);
            mission.displayName = Localize(HString(key.CStr()));
            mission.ReadMission(table, row, adventureName);
            adventure.missions.PushBack(mission);
        }
        // Read outside the mission branch, so a row without an order can still set the flag. When
        // several rows hold one, the last in m_levelOrder decides.
        ReadAdventureFlag(table, row, "Disabled", adventure.disabled);
    }
    // The sorted position becomes the mission index that keys refer to, so ties need a fixed rule
    // too: equal orders are settled by the index of the level's name, not its spelling.
    std::stable_sort(adventure.missions.begin(), adventure.missions.end(),
                     [](const MissionDefinition& a, const MissionDefinition& b) {
                         if (a.levelOrder != b.levelOrder)
                             return a.levelOrder < b.levelOrder;
                         return a.levelName.GetIndex() < b.levelName.GetIndex();
                     });
    // This has to follow the sort: orders 10, 20 and 30 become indices 0, 1 and 2. The cap keeps
    // an index too big for 16 bits from wrapping round to a low one, as 65536 would to 0.
    for (std::uint32_t index = 0; index < adventure.missions.GetSize(); ++index) {
        MissionDefinition& mission = adventure.missions[index];
        // The key is made here without the list's lookups (the adventure is not in it yet).
        mission.key = MissionKey(adventure.name, static_cast<std::uint16_t>(std::min<std::uint32_t>(index, MissionKey::NoIndex)));
        mission.key.SetLevel(mission.levelName, mission.levelFile);
    }
}

bool AdventureList::FindLevel(const HString levelName, FilePath& file) const
{
    return !levelName.IsEmpty() && m_levels.GetValue(levelName, file);
}

// The result has to be compared with the list's end before use, and it stays good until the
// adventures change.
AdventureList::Adventures::ConstIterator AdventureList::FindAdventure(const HString name) const
{
    for (auto it = m_adventures.Begin(); it != m_adventures.End(); ++it) {
        if (it->name == name)
            return it;
    }
    return m_adventures.End();
}

bool AdventureList::IsMissionIndexValid(const MissionKey& key) const
{
    // An invalid key is turned away before its name and index are used.
    if (!key.IsValid())
        return false;
    const auto adventure = FindAdventure(key.GetAdventureName());
    return adventure != m_adventures.End() && key.GetMissionIndex() < adventure->missions.GetSize();
}

// The pointer leads into the adventure's own mission list, so it must not be held across a Load or
// Clear.
const MissionDefinition* AdventureList::FindMission(const HString adventure, const std::uint16_t missionIndex) const
{
    const auto found = FindAdventure(adventure);
    if (found == m_adventures.End() || missionIndex >= found->missions.GetSize())
        return nullptr;
    return &found->missions[missionIndex];
}

// The key has to name a known mission, as the result is dereferenced without a check.
// FindCurrentMission asks IsMissionIndexValid first; other callers need to do the same.
const MissionDefinition& AdventureList::GetMission(const MissionKey& key) const
{
    return *FindMission(key.GetAdventureName(), key.GetMissionIndex());
}

HString AdventureList::GetLevelName(const HString adventure, const std::uint16_t missionIndex) const
{
    const MissionDefinition* const mission = FindMission(adventure, missionIndex);
    return mission ? mission->levelName : HString();
}

// The file comes from the level table by name, not from the copy in the mission, so it follows a
// later SetLevels. An unknown mission gives an empty path.
FilePath AdventureList::GetLevelFile(const HString adventure, const std::uint16_t missionIndex) const
{
    const MissionDefinition* const mission = FindMission(adventure, missionIndex);
    FilePath file;
    if (mission)
        FindLevel(mission->levelName, file);
    return file;
}

String AdventureList::GetAdventureDisplayName(const MissionKey& key) const
{
    const auto adventure = FindAdventure(key.GetAdventureName());
    return adventure != m_adventures.End() ? String(adventure->displayName.CStr()) : String();
}

String AdventureList::GetMissionDisplayName(const MissionKey& key) const
{
    const MissionDefinition* const mission = FindMission(key.GetAdventureName(), key.GetMissionIndex());
    return mission ? mission->displayName : String();
}

std::uint32_t AdventureList::GetAdventureDifficulty(const HString adventure) const
{
    const auto found = FindAdventure(adventure);
    return found != m_adventures.End() ? found->GetDifficulty() : 0u;
}

// The output is emptied first. Disabled adventures are included; a caller that wants them out has
// to check the flag.
void AdventureList::CollectAdventures(const std::uint32_t difficulty, Adventures& adventures) const
{
    adventures.Clear();
    for (const Adventure& adventure : m_adventures) {
        if (adventure.IsDifficulty(difficulty))
            adventures.PushBack(adventure);
    }
}

std::uint32_t AdventureList::GetMaxDifficultyRating() const
{
    std::uint32_t highest = 0;
    for (const Adventure& adventure : m_adventures) {
        for (const MissionDefinition& mission : adventure.missions)
            highest = std::max(highest, mission.difficultyRating);
    }
    return highest;
}

std::uint32_t AdventureList::GetMissionCount() const
{
    std::uint32_t count = 0;
    for (const Adventure& adventure : m_adventures)
        count += adventure.missions.GetSize();
    return count;
}

// The common gate of the current-mission queries: null when no mission is set or its adventure is
// no longer in the list.
const MissionDefinition* AdventureList::FindCurrentMission() const
{
    return IsMissionIndexValid(m_currentMission) ? &GetMission(m_currentMission) : nullptr;
}

// A level played outside a known mission uses the rating kept for the level itself.
std::uint32_t AdventureList::GetCurrentDifficultyRating() const
{
    const MissionDefinition* const mission = FindCurrentMission();
    return mission ? mission->difficultyRating : m_levelDifficultyRating;
}

// Checks just that the key is valid; an adventure that is not in the list still gives 0 through
// the lookup.
std::uint32_t AdventureList::GetCurrentAdventureDifficulty() const
{
    return m_currentMission.IsValid() ? GetAdventureDifficulty(m_currentMission.GetAdventureName()) : 0u;
}

HString AdventureList::GetCurrentMissionDropListName() const
{
    const MissionDefinition* const mission = FindCurrentMission();
    return mission ? mission->dropListName : HString();
}

std::uint32_t AdventureList::GetStarsForCurrentMission(const std::uint32_t playerCount,
                                                       const std::uint32_t teamTotal) const
{
    const MissionDefinition* const mission = FindCurrentMission();
    return mission ? mission->GetStarsForScore(playerCount, teamTotal) : 0u;
}

std::uint32_t AdventureList::GetCurrentMissionStarRequirement(const std::uint32_t playerCount,
                                                              const std::uint32_t star) const
{
    const MissionDefinition* const mission = FindCurrentMission();
    return mission ? mission->GetStarRequirement(playerCount, star) : 0u;
}

std::uint32_t AdventureList::GetLevelEndNutBonus(const PlayerProfile& profile) const
{
    const MissionDefinition* const mission = FindCurrentMission();
    // The bonus is for a first completion, so it has to be asked for before the profile records
    // the mission as completed; afterwards it is 0.
    return mission && !profile.IsMissionCompleted(m_currentMission) ? mission->levelEndNutBonus : 0u;
}

std::uint32_t AdventureList::GetLevelEndExperienceBonus(const PlayerProfile& profile) const
{
    const MissionDefinition* const mission = FindCurrentMission();
    // Held to the same first completion as the nut bonus.
    return mission && !profile.IsMissionCompleted(m_currentMission) ? mission->levelEndExperienceBonus : 0u;
}

MissionKey AdventureList::GetSelectedMissionKey(const PlayerProfile& profile, const bool everyPlayerLocal,
                                                const MissionKey& sessionMission) const
{
    // With local players alone, the profile remembers the choice; otherwise the session's mission
    // counts for everyone.
    return everyPlayerLocal ? profile.GetLastLocalMission() : sessionMission;
}

bool AdventureList::IsAdventureUnlocked(const HString adventure, const ProfileList& profiles) const
{
    const auto found = FindAdventure(adventure);
    if (found == m_adventures.End())
        return false;
    // One profile that meets the requirement opens the adventure for the group. Null entries are
    // skipped, and an empty list leaves it locked.
    for (const PlayerProfile* const profile : profiles) {
        if (profile && found->IsUnlockedFor(*profile))
            return true;
    }
    return false;
}

bool AdventureList::IsMissionUnlockedForPlayer(const MissionKey& key, const PlayerProfile& profile) const
{
    return profile.IsMissionUnlocked(key);
}

bool AdventureList::IsMissionUnlocked(const MissionKey& key, const ProfileList& profiles) const
{
    // No mission chosen counts as unlocked, while a key naming a mission that does not exist is
    // locked. This test has to come first, because the next one is false for both.
    if (!key.IsValid())
        return true;
    if (!IsMissionIndexValid(key))
        return false;
    // The index check above has already found this adventure, so the iterator can be dereferenced.
    const Adventure& adventure = *FindAdventure(key.GetAdventureName());
    for (const PlayerProfile* const profile : profiles) {
        // Both conditions have to hold for the same profile: one player's adventure and another's
        // mission do not add up to an unlock.
        if (profile && adventure.IsUnlockedFor(*profile) && IsMissionUnlockedForPlayer(key, *profile))
            return true;
    }
    return false;
}

std::uint32_t AdventureList::GetMissionStars(const PlayerProfile& profile, const MissionKey& key) const
{
    return profile.GetMissionStars(key);
}

bool AdventureList::IsMissionNew(const MissionKey& key, const PlayerProfile& profile) const
{
    return profile.IsMissionNew(key);
}

bool AdventureList::IsAdventureNew(const HString adventure, const PlayerProfile& profile) const
{
    return profile.IsAdventureNew(adventure);
}

void AdventureList::MarkAdventureSeen(const HString adventure, PlayerProfile& profile) const
{
    profile.MarkAdventureSeen(adventure);
}

// Each mission that is not a dream sequence needs a star from some profile, though not from the
// same one: if one player has starred the first mission and another the second, a two-mission
// adventure is complete. An unknown adventure is not completed, but one without missions that
// count is.
bool AdventureList::IsAdventureCompleted(const HString adventure, const ProfileList& profiles) const
{
    const auto found = FindAdventure(adventure);
    if (found == m_adventures.End())
        return false;
    for (const MissionDefinition& mission : found->missions) {
        if (mission.IsDreamSequence())
            continue;
        bool starred = false;
        for (const PlayerProfile* const profile : profiles)
            starred = starred || (profile && profile->GetMissionStars(mission.key) > 0);
        if (!starred)
            return false;
    }
    return true;
}

// Dream sequences add nothing. The disabled flag is not looked at here; the callers below check
// it.
std::uint32_t AdventureList::GetAvailableStars(const Adventure& adventure) const
{
    std::uint32_t stars = 0;
    for (const MissionDefinition& mission : adventure.missions) {
        if (!mission.IsDreamSequence())
            stars += mission.GetMaxStars();
    }
    return stars;
}

std::uint32_t AdventureList::GetAvailableStars(const HString adventure) const
{
    const auto found = FindAdventure(adventure);
    return found != m_adventures.End() && !found->disabled ? GetAvailableStars(*found) : 0u;
}

// Adds up the adventures of one difficulty, leaving out disabled ones.
std::uint32_t AdventureList::GetTotalAvailableStars(const std::uint32_t difficulty) const
{
    std::uint32_t stars = 0;
    for (const Adventure& adventure : m_adventures) {
        if (!adventure.disabled && adventure.IsDifficulty(difficulty))
            stars += GetAvailableStars(adventure);
    }
    return stars;
}

// Sums the profile's stars over each mission of the adventure, dream sequences and disabled
// adventures included.
std::uint32_t AdventureList::GetEarnedStars(const PlayerProfile& profile, const HString adventure) const
{
    const auto found = FindAdventure(adventure);
    if (found == m_adventures.End())
        return 0;
    std::uint32_t stars = 0;
    for (const MissionDefinition& mission : found->missions)
        stars += profile.GetMissionStars(mission.key);
    return stars;
}

std::uint32_t AdventureList::GetEarnedStars(const PlayerProfile& profile, const std::uint32_t difficulty) const
{
    std::uint32_t stars = 0;
    for (const Adventure& adventure : m_adventures) {
        // Goes by the adventure's overall difficulty, that of its hardest mission, so the stars of
        // its easier missions count here as well.
        if (adventure.IsDifficulty(difficulty))
            stars += GetEarnedStars(profile, adventure.name);
    }
    return stars;
}

const QuickmatchMissionList& AdventureList::FindQuickmatchMissionList(const HString name) const
{
    // An unknown name gets this shared empty list, so callers can use the reference without a null
    // check.
    static const QuickmatchMissionList empty;
    for (const QuickmatchMissionList& list : m_quickmatchLists) {
        if (list.GetName() == name)
            return list;
    }
    return empty;
}

} // namespace Kestrum
