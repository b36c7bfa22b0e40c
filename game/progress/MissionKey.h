#pragma once

#include "core/files/FilePath.h"
#include "core/text/HString.h"
#include "game/settings/ContentName.h"

#include <cstdint>

namespace Kestrum {

class String;

// The key of a playable level: an adventure (name and number) with a mission index, or a level known by
// name alone (the "Van", the "Tutorial"), with the level's name and file looked up when the key is made.
class MissionKey {
public:
    static constexpr std::uint16_t NoIndex = 0xFFFF;

    MissionKey() = default;
    // A level by name: not valid, but set; its level name and file come from the level settings, or, for a
    // name they do not know, a content file of that name.
    explicit MissionKey(HString levelName);
    MissionKey(HString adventureName, std::uint16_t missionIndex);

    // A key received from another machine: only a known adventure mission or a level the settings know
    // resolves; anything else gives the empty key.
    static MissionKey FromNetworkText(const String& adventureName, std::int32_t missionIndex);

    bool IsSet() const { return !m_adventureName.IsEmpty(); }
    bool IsValid() const { return IsSet() && m_adventureNumber != NoIndex && m_missionIndex != NoIndex; }
    HString GetAdventureName() const { return IsValid() ? m_adventureName : HString(); }
    // The name the key was made from, valid or not.
    HString GetName() const { return m_adventureName; }
    std::uint32_t GetAdventureNumber() const { return m_adventureNumber; }
    std::uint16_t GetMissionIndex() const { return m_missionIndex; }
    HString GetLevelName() const { return m_levelName; }
    FilePath GetLevelFile() const { return m_levelFile; }
    bool HasLevelFile() const { return m_levelFile.IsValid(); }

    // Two valid keys are equal by adventure number and mission index; a valid key never equals an invalid
    // one; two invalid keys are equal by level file.
    bool operator==(const MissionKey& other) const;
    bool operator!=(const MissionKey& other) const { return !(*this == other); }

    // Looks the level name and file up again, as the level tables now give them.
    void Refresh();
    // The level the adventure list found for the key's mission.
    void SetLevel(HString levelName, const FilePath& levelFile)
    {
        m_levelName = levelName;
        m_levelFile = levelFile;
    }

private:
    void LookUpLevelName();
    void LookUpLevelFile();

    HString m_adventureName;
    std::uint32_t m_adventureNumber = NoIndex;
    std::uint16_t m_missionIndex = NoIndex;
    HString m_levelName;
    FilePath m_levelFile;
};

// The largest number an adventure key holds (0xFFFF is none).
constexpr std::int32_t MaxAdventureNumber = 0xFFFE;
constexpr std::int32_t NoAdventureNumber = -1;

// The number after the first nine bytes of the name ("Adventure12" gives 12), read as atoi reads it; 0 for a
// name of nine bytes or fewer or without digits there. A number below 0 or above MaxAdventureNumber gives
// NoAdventureNumber, and a key made from such a name is not valid.
std::int32_t GetAdventureNumber(HString name);

// The hub between missions and the tutorial, built on first use; their level files follow the level tables
// of the moment.
const MissionKey& GetVanMissionKey();
const MissionKey& GetTutorialMissionKey();
// The tutorial's key: the "Tutorial" level by name (or another key of its level file) or a mission of the
// "Tutorial" adventure.
bool IsTutorialMissionKey(const MissionKey& key);

} // namespace Kestrum
