/*
 * Resolves a mission key to a level name and level file through the AdventureList. A key for which
 * IsValid() holds is looked up by adventure and mission index, any other by its name alone, and
 * comparison splits the same way. Both results are stored in the key, so a key made before the
 * list was there needs Refresh to pick them up.
 */
#include "game/app/MissionKey.h"

#include "core/text/String.h"
#include "game/progress/AdventureList.h"

#include <cstdlib>

namespace Kestrum {

MissionKey::MissionKey(const HString levelName) : m_adventureName(levelName)
{
    LookUpLevelName();
    LookUpLevelFile();
}

MissionKey::MissionKey(const HString adventureName, const std::uint16_t missionIndex)
    : m_adventureName(adventureName)
    , m_adventureNumber(static_cast<std::uint32_t>(Kestrum::GetAdventureNumber(adventureName)))
    , m_missionIndex(missionIndex)
{
    LookUpLevelName();
    LookUpLevelFile();
}

MissionKey MissionKey::FromNetworkText(const String& adventureName, const std::int32_t missionIndex)
{
    const AdventureList* const list = AdventureList::GetInstance();
    if (!list || adventureName.IsEmpty())
        return MissionKey();
    const HString name(adventureName);
    // The range is tested before the cast to 16 bits. An index outside it, such as -1, means a
    // level known by name only, which FindLevel must then confirm.
    if (missionIndex >= 0 && missionIndex < NoIndex) {
        MissionKey key(name, static_cast<std::uint16_t>(missionIndex));
        return list->IsMissionIndexValid(key) ? key : MissionKey();
    }
    FilePath file;
    return list->FindLevel(name, file) ? MissionKey(name) : MissionKey();
}

void MissionKey::LookUpLevelName()
{
    const AdventureList* const list = AdventureList::GetInstance();
    if (IsValid()) {
        m_levelName = list ? list->GetMissionLevelName(m_adventureName, m_missionIndex) : HString();
        return;
    }
    FilePath file;
    m_levelName = list && list->FindLevel(m_adventureName, file) ? m_adventureName : HString();
}

void MissionKey::LookUpLevelFile()
{
    const AdventureList* const list = AdventureList::GetInstance();
    if (IsValid()) {
        m_levelFile = list ? list->GetMissionLevelFile(m_adventureName, m_missionIndex) : FilePath();
        return;
    }
    // FindLevel writes straight into m_levelFile; when it finds nothing, the lines below set the
    // member anew.
    if (list && list->FindLevel(m_adventureName, m_levelFile))
        return;
    const String name(m_adventureName);
    m_levelFile = IsLocalContentName(name) ? FilePath::CreateContentFilePath(name) : FilePath();
}

void MissionKey::Refresh()
{
    LookUpLevelName();
    LookUpLevelFile();
}

bool MissionKey::operator==(const MissionKey& other) const
{
    const bool valid = IsValid();
    if (valid != other.IsValid())
        return false;
    // Numbers are compared, not names, so "Adventure2" and "Adventure02" with the same index are
    // equal.
    if (valid)
        return m_adventureNumber == other.m_adventureNumber && m_missionIndex == other.m_missionIndex;
    return m_levelFile == other.m_levelFile;
}

std::int32_t GetAdventureNumber(const HString name)
{
    static const String prefix("Adventure");
    if (name.GetSizeInBytes() <= prefix.GetSize())
        return 0;
    // The prefix is skipped by its length: "Adventure12" leaves "12" and gives 12. Text without
    // leading digits at that place gives 0.
    return static_cast<std::int32_t>(std::atoi(name.CStr() + prefix.GetSize()));
}

const MissionKey& GetVanMissionKey()
{
    static MissionKey key{HString("Van")};
    // The static key is built only once, so each call looks its level up again in case the list
    // has come or changed since.
    key.Refresh();
    return key;
}

const MissionKey& GetTutorialMissionKey()
{
    static MissionKey key{HString("Tutorial")};
    key.Refresh();
    return key;
}

bool IsLocalContentName(const String& name)
{
    if (name.IsEmpty() || name[0] == '/' || name[0] == '\\' || name.Find(':') != String::NotFound)
        return false;
    // With one kind of separator the tests below cover both. Only a whole ".." part is refused:
    // "maps/../van" fails, "maps/a..b" passes.
    const String normal = name.ReplaceAll(String("\\"), String("/"));
    return normal != String("..") && !normal.StartsWith(String("../")) && !normal.EndsWith(String("/..")) &&
           normal.Find(String("/../")) == String::NotFound;
}

} // namespace Kestrum
