/*
 * Resolves a level name or an adventure mission to a level name and file through the adventure
 * list. IsValid decides everything: a valid key is looked up and compared by adventure and index,
 * any other by its name and file. The name and file found are snapshots, so a key that outlives a
 * change of the level tables needs Refresh before they are read.
 */
#include "game/progress/MissionKey.h"

#include "core/text/String.h"
#include "game/progress/AdventureList.h"

namespace Kestrum {

// The number and index keep NoIndex here, which is what sends both lookups down their by-name
// branch.
MissionKey::MissionKey(const HString levelName) : m_adventureName(levelName)
{
    LookUpLevelName();
    LookUpLevelFile();
}

MissionKey::MissionKey(const HString adventureName, const std::uint16_t missionIndex)
    : m_adventureName(adventureName)
    , m_missionIndex(missionIndex)
{
    const std::int32_t number = Kestrum::GetAdventureNumber(adventureName);
    // Converting -1 directly would give 0xFFFFFFFF, which differs from NoIndex, and IsValid would
    // then accept the key.
    m_adventureNumber = number == NoAdventureNumber ? NoIndex : static_cast<std::uint32_t>(number);
    LookUpLevelName();
    LookUpLevelFile();
}

MissionKey MissionKey::FromNetworkText(const String& adventureName, const std::int32_t missionIndex)
{
    const AdventureList* const list = AdventureList::GetInstance();
    if (!list || adventureName.IsEmpty())
        return MissionKey();
    // Every adventure and level this machine knows has its name in the table: a text that is not there names
    // nothing, and is not added (a peer could fill the table with names).
    const HString name = HString::Find(adventureName.CStr());
    if (name.IsEmpty())
        return MissionKey();
    // An index outside this range asks for a level by name instead. The bound also keeps the cast
    // to 16 bits exact: 65536 would otherwise turn into mission 0.
    if (missionIndex >= 0 && missionIndex < NoIndex) {
        if (!list->HasAdventure(name) || Kestrum::GetAdventureNumber(name) == NoAdventureNumber)
            return MissionKey();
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
        m_levelName = list ? list->GetLevelName(m_adventureName, m_missionIndex) : HString();
        return;
    }
    FilePath file;
    m_levelName = list && list->FindLevel(m_adventureName, file) ? m_adventureName : HString();
}

void MissionKey::LookUpLevelFile()
{
    const AdventureList* const list = AdventureList::GetInstance();
    if (IsValid()) {
        m_levelFile = list ? list->GetLevelFile(m_adventureName, m_missionIndex) : FilePath();
        return;
    }
    // FindLevel writes straight into the member; when it fails, the assignment below replaces the
    // value, so no file of an earlier lookup stays behind.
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
    if (valid)
        return m_adventureNumber == other.m_adventureNumber && m_missionIndex == other.m_missionIndex;
    return m_levelFile == other.m_levelFile;
}

std::int32_t GetAdventureNumber(const HString name)
{
    static const String prefix("Adventure");
    // Only the length of the prefix counts; its letters are not compared with the name.
    if (name.GetSizeInBytes() <= prefix.GetSize())
        return 0;
    // As atoi reads it (blanks, a sign, the digits up to the first other byte), without running past the
    // range: the key holds the number in 16 bits, with 0xFFFF for none.
    const char* text = name.CStr() + prefix.GetSize();
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    std::int32_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + (*text - '0');
        // Testing after each digit bounds the next step: at most 65534 * 10 + 9, which fits 32
        // bits. "65535" is refused at its fifth digit.
        if (number > MaxAdventureNumber)
            return NoAdventureNumber;
    }
    return negative && number != 0 ? NoAdventureNumber : number;
}

const MissionKey& GetVanMissionKey()
{
    static MissionKey key{HString("Van")};
    key.Refresh();
    return key;
}

const MissionKey& GetTutorialMissionKey()
{
    static MissionKey key{HString("Tutorial")};
    key.Refresh();
    return key;
}

bool IsTutorialMissionKey(const MissionKey& key)
{
    if (!key.IsSet())
        return false;
    static const HString tutorial("Tutorial");
    if (key.GetName() == tutorial)
        return true;
    // A mission of the "Tutorial" adventure has already matched by name, since a valid key never
    // equals this one. What remains is a key of another name that leads to the same file, which
    // means something only if the tutorial has a file.
    const MissionKey& level = GetTutorialMissionKey();
    return level.HasLevelFile() && key == level;
}

} // namespace Kestrum
