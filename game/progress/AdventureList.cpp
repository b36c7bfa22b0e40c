#include "game/progress/AdventureList.h"

#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/settings/ConfigFolderScan.h"

#include <algorithm>

namespace Kestrum {

namespace {

AdventureList* g_adventureList = nullptr;

} // namespace

AdventureList::AdventureList()
{
    if (!g_adventureList)
        g_adventureList = this;
}

AdventureList::~AdventureList()
{
    if (g_adventureList == this)
        g_adventureList = nullptr;
}

AdventureList* AdventureList::GetInstance()
{
    return g_adventureList;
}

void AdventureList::Clear()
{
    m_levels.Clear();
    m_adventures.Clear();
    m_pendingMission = MissionKey();
    m_currentMission = MissionKey();
}

bool AdventureList::Load(const IniFile& levelsFile, const LevelFileTable& levelFiles)
{
    Clear();
    if (!levelsFile.GetSection(String("Levels")))
        return false;
    for (auto it = levelFiles.Begin(); it != levelFiles.End(); ++it)
        m_levels.Insert(it.GetKey(), it.GetValue());
    // Adventures keep the order of their sections in the file.
    IniSectionList sections;
    GetSectionsInFileOrder(levelsFile, sections);
    for (const IniSection* const section : sections) {
        if (!section->GetName().StartsWith(String("Adventure")))
            continue;
        Adventure adventure;
        adventure.name = HString(section->GetName());
        section->GetValue(String("DisplayName"), adventure.displayName);
        std::int32_t difficulty = 0;
        section->GetValue(String("DifficultyLevel"), difficulty);
        Vector<String, MemoryBudgets::Game> missions;
        section->GetValue(String("Missions"), missions);
        Vector<String, MemoryBudgets::Game> endGameLevels;
        section->GetValue(String("ShowEndGame"), endGameLevels);
        for (const String& level : missions) {
            MissionDefinition mission;
            mission.levelName = HString(level);
            mission.displayText = level;
            mission.difficultyLevel = difficulty;
            mission.showEndGame = endGameLevels.Contains(level);
            if (!FindLevel(mission.levelName, mission.levelFile))
                continue;
            adventure.missions.PushBack(mission);
        }
        m_adventures.PushBack(adventure);
    }
    return true;
}

bool AdventureList::FindLevel(const HString levelName, FilePath& file) const
{
    return !levelName.IsEmpty() && m_levels.GetValue(levelName, file);
}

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
    if (!key.IsValid())
        return false;
    const auto adventure = FindAdventure(key.GetAdventureName());
    return adventure != m_adventures.End() && key.GetMissionIndex() < adventure->missions.GetSize();
}

const MissionDefinition* AdventureList::FindMission(const HString adventure, const std::uint16_t missionIndex) const
{
    const auto found = FindAdventure(adventure);
    if (found == m_adventures.End() || missionIndex >= found->missions.GetSize())
        return nullptr;
    return &found->missions[missionIndex];
}

const MissionDefinition& AdventureList::GetMission(const MissionKey& key) const
{
    return *FindMission(key.GetAdventureName(), key.GetMissionIndex());
}

HString AdventureList::GetMissionLevelName(const HString adventure, const std::uint16_t missionIndex) const
{
    const MissionDefinition* const mission = FindMission(adventure, missionIndex);
    return mission ? mission->levelName : HString();
}

FilePath AdventureList::GetMissionLevelFile(const HString adventure, const std::uint16_t missionIndex) const
{
    const MissionDefinition* const mission = FindMission(adventure, missionIndex);
    return mission ? mission->levelFile : FilePath();
}

String AdventureList::GetAdventureDisplayName(const MissionKey& key) const
{
    const auto adventure = FindAdventure(key.GetAdventureName());
    return adventure != m_adventures.End() ? adventure->displayName : String();
}

String AdventureList::GetMissionDisplayText(const MissionKey& key) const
{
    const MissionDefinition* const mission = FindMission(key.GetAdventureName(), key.GetMissionIndex());
    return mission ? mission->displayText : String();
}

std::int32_t AdventureList::GetHighestDifficultyLevel(const MissionKey& key) const
{
    const auto adventure = FindAdventure(key.GetAdventureName());
    std::int32_t highest = 0;
    if (adventure != m_adventures.End()) {
        for (const MissionDefinition& mission : adventure->missions)
            highest = std::max(highest, mission.difficultyLevel);
    }
    return highest;
}

const QuickmatchMissionList& AdventureList::FindQuickmatchMissionList(const HString name) const
{
    static const QuickmatchMissionList empty;
    for (const QuickmatchMissionList& list : m_quickmatchLists) {
        if (list.name == name)
            return list;
    }
    return empty;
}

std::uint32_t AdventureList::GetHighestMissionDifficultyRating() const
{
    std::uint32_t highest = 0;
    for (const Adventure& adventure : m_adventures) {
        for (const MissionDefinition& mission : adventure.missions)
            highest = mission.difficultyRating > highest ? mission.difficultyRating : highest;
    }
    return highest;
}

std::uint32_t AdventureList::GetCurrentDifficultyRating() const
{
    return IsMissionIndexValid(m_currentMission) ? GetMission(m_currentMission).difficultyRating : 0u;
}

HString AdventureList::GetCurrentMissionDropListName() const
{
    return HString();
}

} // namespace Kestrum
