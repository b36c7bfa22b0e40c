/*
 * Keeps a player's name lists and mission progress and moves the whole profile to and from the
 * key/value save. Mission state is one 32-bit word per mission: queries read it without creating
 * anything, while the marking methods go through GetMissionWord, which makes the entry they need.
 * Unlocked and picked-up names pass a known-name check before they are stored, both in play and
 * when a save is read. The adventure list decides which adventures are saved, loaded and counted.
 * A finished level first updates the words and then has the career stars summed again from them.
 */
#include "game/progress/PlayerProfile.h"

#include "game/progress/AdventureList.h"
#include "game/services/GameServices.h"
#include "game/settings/GameSaveFile.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/WeaponSettings.h"

#include <algorithm>

namespace Kestrum {

bool PlayerProfile::Contains(const Names& names, const HString name)
{
    // The empty name is never a member, whatever the list holds.
    return !name.IsEmpty() && names.Contains(name);
}

// True only when the list grew, which callers use as the sign of a first time. The search before
// the push keeps duplicates out.
bool PlayerProfile::AddName(Names& names, const HString name)
{
    if (name.IsEmpty() || names.Contains(name))
        return false;
    names.PushBack(name);
    return true;
}

void PlayerProfile::Remove(Names& names, const HString name)
{
    // An absent name leaves the list as it is.
    const auto found = names.Find(name);
    if (found != names.End())
        names.Erase(found);
}

bool PlayerProfile::IsKnownItem(const HString name)
{
    return !name.IsEmpty() && RPGItemManager::Get().FindItem(name).HasValidSlot();
}

bool PlayerProfile::IsKnownWeapon(const HString name)
{
    if (name.IsEmpty())
        return false;
    // Without a running game there are no level settings to ask; the player's weapon operations check the
    // names against the weapons' own settings.
    const LevelService* const level = GameServices::Level();
    if (!level)
        return true;
    const WeaponSettings* const settings = level->GetLevelSettings().GetWeaponSettings(name);
    // A name without settings and a weapon that is not a player weapon are both refused.
    return settings && settings->playerWeapon;
}

bool PlayerProfile::AddUnlockedItem(const HString name)
{
    // False has two meanings here: the name is not a known item, or it was already unlocked.
    return IsKnownItem(name) && AddName(m_unlockedItems, name);
}

bool PlayerProfile::AddUnlockedWeapon(const HString name)
{
    return IsKnownWeapon(name) && AddName(m_unlockedWeapons, name);
}

bool PlayerProfile::AddPickedUpItem(const HString name)
{
    // A repeated pick-up returns here, before the new mark is set, so an item whose mark was
    // cleared does not become new again.
    if (!IsKnownItem(name) || !AddName(m_pickedUpItems, name))
        return false;
    AddName(m_newItems, name);
    return true;
}

bool PlayerProfile::AddPickedUpWeapon(const HString name)
{
    if (!IsKnownWeapon(name) || !AddName(m_pickedUpWeapons, name))
        return false;
    AddName(m_newWeapons, name);
    return true;
}

const PlayerProfile::MissionWords* PlayerProfile::FindMissionWords(const HString adventure) const
{
    auto found = m_adventureProgress.Find(adventure);
    return found != m_adventureProgress.End() ? &found.GetValue() : nullptr;
}

std::uint32_t PlayerProfile::GetMissionWordOrZero(const MissionKey& key) const
{
    if (!key.IsValid())
        return 0;
    const MissionWords* const words = FindMissionWords(key.GetAdventureName());
    // A missing entry or a short array reads as 0 and stays missing. Creating it here would make a
    // mere query turn IsAdventureNew false.
    return words && key.GetMissionIndex() < words->GetSize() ? (*words)[key.GetMissionIndex()] : 0u;
}

std::uint32_t* PlayerProfile::GetMissionWord(const MissionKey& key)
{
    if (!key.IsValid())
        return nullptr;
    const HString adventure = key.GetAdventureName();
    if (!m_adventureProgress.Contains(adventure))
        m_adventureProgress.Insert(adventure, MissionWords());
    MissionWords& words = m_adventureProgress.Find(adventure).GetValue();
    // Fills the gap up to the mission with zero words: index 3 in an array of one word adds words
    // 1, 2 and 3. The words added on the way have no played bit, so IsMissionNew then reports
    // those missions as new.
    while (words.GetSize() <= key.GetMissionIndex())
        words.PushBack(0u);
    // Points into the array itself, so use it before anything can grow the array again.
    return &words[key.GetMissionIndex()];
}

std::uint32_t PlayerProfile::GetMissionStars(const MissionKey& key) const
{
    return GetMissionWordOrZero(key) & MissionStarBits;
}

bool PlayerProfile::IsMissionCompleted(const MissionKey& key) const
{
    return (GetMissionWordOrZero(key) & MissionCompletedBit) != 0;
}

bool PlayerProfile::IsMissionNew(const MissionKey& key) const
{
    if (!key.IsValid())
        return false;
    // GetMissionWordOrZero cannot serve here: it gives 0 both for a missing word and for an
    // unplayed mission, and only the second is new.
    const MissionWords* const words = FindMissionWords(key.GetAdventureName());
    return words && key.GetMissionIndex() < words->GetSize() && ((*words)[key.GetMissionIndex()] & MissionPlayedBit) == 0;
}

void PlayerProfile::MarkMissionPlayed(const MissionKey& key)
{
    if (std::uint32_t* const word = GetMissionWord(key))
        *word |= MissionPlayedBit;
}

void PlayerProfile::MarkMissionCompleted(const MissionKey& key)
{
    if (std::uint32_t* const word = GetMissionWord(key))
        *word |= MissionCompletedBit;
}

void PlayerProfile::MergeMissionStars(const MissionKey& key, const std::uint32_t stars)
{
    std::uint32_t* const word = GetMissionWord(key);
    if (!word)
        return;
    // The new count is capped to the star bits first, so it can never spill into the played and
    // completed flags. With 2 stars stored, merging 1 keeps 2 and merging 3 stores 3; bits 30 and
    // 31 stay as they were either way.
    const std::uint32_t best = std::max(*word & MissionStarBits, std::min(stars, MissionStarBits));
    *word = (*word & ~MissionStarBits) | best;
}

void PlayerProfile::MarkAdventureSeen(const HString adventure)
{
    // An existing entry is left alone, otherwise its progress would be replaced by a single zero
    // word.
    if (adventure.IsEmpty() || m_adventureProgress.Contains(adventure))
        return;
    MissionWords words;
    // The zero word makes the first mission exist without its played bit, so IsMissionNew is true
    // for it once the adventure has been seen.
    words.PushBack(0u);
    m_adventureProgress.Insert(adventure, words);
}

bool PlayerProfile::IsMissionUnlocked(const MissionKey& key) const
{
    if (!key.IsValid())
        return true;
    const AdventureList* const list = AdventureList::GetInstance();
    // The default iterator only fills the variable when there is no list; the test below checks
    // the list first and so never compares it.
    const auto adventure = list ? list->FindAdventure(key.GetAdventureName()) : AdventureList::Adventures::ConstIterator();
    if (!list || adventure == list->GetAdventures().End())
        return false;
    const std::uint32_t count = adventure->missions.GetSize();
    // Walks back from the mission before the key's, and the first one that is no dream sequence
    // decides alone. For index 3 with a dream sequence at 2, the completed bit of mission 1 is the
    // answer. An index past the end starts from the adventure's last mission.
    for (std::uint32_t index = std::min<std::uint32_t>(key.GetMissionIndex(), count); index > 0; --index) {
        const MissionDefinition& earlier = adventure->missions[index - 1];
        if (!earlier.IsDreamSequence())
            return IsMissionCompleted(earlier.key);
    }
    return careerStars >= adventure->GetMinimumPlayerLevel();
}

// The key/value form.

namespace {

// Matched by position with the pointers in ProfileCounters: index 3 is "NumNuts" here and
// spendableNuts there. Change both together, or values are saved under another counter's key. The
// texts are part of the save format.
const char* const ProfileCounterKeys[CareerStats::CounterCount] = {
    "CareerExperience",
    "CareerNumNuts",
    "LeaderboardNumNuts",
    "NumNuts",
    "CareerNumBots",
    "CareerNumLevelsCompleted",
    "CareerNumLevelsCompletedWithoutTakingDamage",
    "CareerNumDeflectedBullets",
    "CareerNumRevives",
    "CareerNumStars",
};

// The position of a key is its index in the achievements array, so reordering the keys would swap
// achievements in existing saves.
const char* const ProfileAchievementKeys[CareerStats::AchievementCount] = {
    "happy50th_complete",        "pinktank_complete",         "fatherhood_complete",
    "soberslaughter_complete",   "punchmanybullets_complete", "environmentalist_complete",
    "makemanyfriends_complete",  "numberonepelnox_complete",
};

constexpr const char* LastLocalNameKey = "LastLocalLevelKeyName";
constexpr const char* LastLocalIndexKey = "LastLocalPlayLevelMissionIndex";

// The counters in the order of their keys.
std::uint32_t* ProfileCounters(CareerStats& stats, const std::uint32_t index)
{
    // The pointers lead into the object passed in, so one table serves both saving and loading.
    std::uint32_t* const counters[CareerStats::CounterCount] = {
        &stats.careerExperience, &stats.careerNuts,      &stats.leaderboardNuts,
        &stats.spendableNuts,    &stats.careerRobotKills, &stats.levelsCompleted,
        &stats.levelsCompletedWithoutDamage,              &stats.deflectedBullets,
        &stats.revives,          &stats.careerStars,
    };
    return counters[index];
}

String ProfileNumberedKey(const char* const prefix, const std::uint32_t index)
{
    String key;
    // Prefix "NewItem_" with index 2 gives "NewItem_2".
    key.Printf("%s%d", prefix, static_cast<int>(index));
    return key;
}

bool SaveProfileNameList(GameSaveFile& data, const char* const countKey, const char* const prefix,
                  const PlayerProfile::Names& names)
{
    // The reader goes no further than this count, so numbered keys beyond it play no part.
    if (!data.SetUInt32(String(countKey), names.GetSize()))
        return false;
    for (std::uint32_t index = 0; index < names.GetSize(); ++index) {
        if (!data.SetText(ProfileNumberedKey(prefix, index), String(names[index].CStr())))
            return false;
    }
    return true;
}

// The names under the prefix from 0, up to the first missing one.
void ReadProfileNameList(const GameSaveFile& data, const char* const countKey, const char* const prefix,
                  PlayerProfile::Names& names)
{
    // Cleared before the count is read, so a save without the count gives an empty list and not
    // the earlier one.
    names.Clear();
    std::uint32_t count = 0;
    if (!data.GetUInt32(String(countKey), count))
        return;
    for (std::uint32_t index = 0; index < count; ++index) {
        String text;
        if (!data.GetText(ProfileNumberedKey(prefix, index), text))
            return;
        // Names go in without a check for known names or duplicates; Load filters the unlocked and
        // picked-up lists itself.
        names.PushBack(HString(text.ToLowerASCII()));
    }
}

// "%u" pieces joined by ", "; an empty array is an empty text.
String FormatProfileProgressWords(const PlayerProfile::MissionWords& words)
{
    String text;
    for (std::uint32_t index = 0; index < words.GetSize(); ++index) {
        String piece;
        // The words must print as unsigned because the completed flag is the top bit: 3 stars,
        // played and completed, is 3221225475.
        piece.Printf(index == 0 ? "%u" : ", %u", words[index]);
        text += piece;
    }
    return text;
}

// The text split at every ','; each piece is an unsigned 32-bit number after optional leading spaces. An empty
// text is an adventure without words.
bool ParseProfileProgressWords(const String& text, PlayerProfile::MissionWords& words)
{
    words.Clear();
    const char* piece = text.CStr();
    if (*piece == '\0')
        return true;
    for (;;) {
        while (*piece == ' ' || *piece == '\t')
            ++piece;
        std::uint64_t value = 0;
        const char* digit = piece;
        while (*digit >= '0' && *digit <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(*digit - '0');
            // Checked after each digit, so the 64-bit value cannot wrap however long the number
            // is. 4294967295 passes; 4294967296 is refused at its last digit.
            if (value > 0xFFFFFFFFu)
                return false;
            ++digit;
        }
        // Refuses a piece without digits, as in "1,,2", and digits followed by anything but a
        // comma or the end, as in "12 ,". The words read so far stay in the array, so the caller
        // must drop them on failure.
        if (digit == piece || (*digit != ',' && *digit != '\0') || words.GetSize() > MissionKey::NoIndex)
            return false;
        words.PushBack(static_cast<std::uint32_t>(value));
        if (*digit == '\0')
            return true;
        // After a trailing comma the next piece is empty, so "5," is refused.
        piece = digit + 1;
    }
}

} // namespace

bool PlayerProfile::Save(GameSaveFile& data) const
{
    // ProfileCounters needs an object it may change and Save is const, so the career part is
    // copied.
    CareerStats stats = *this;
    for (std::uint32_t index = 0; index < CounterCount; ++index) {
        if (!data.SetUInt32(String(ProfileCounterKeys[index]), *ProfileCounters(stats, index)))
            return false;
    }
    for (std::uint32_t index = 0; index < AchievementCount; ++index) {
        if (!data.SetBoolValue(String(ProfileAchievementKeys[index]), achievements[index]))
            return false;
    }
    if (!data.SetBoolValue(String("ShowTutorialInInventory"), m_showTutorialInInventory) ||
        !data.SetBoolValue(String("ShowTutorialInMetaMap"), m_showTutorialInMetaMap))
        return false;
    if (!SaveProfileNameList(data, "UnlockedItemCount", "UnlockedItem_", m_unlockedItems) ||
        !SaveProfileNameList(data, "UnlockedWeaponCount", "UnlockedWeapon_", m_unlockedWeapons) ||
        !SaveProfileNameList(data, "PickedUpItemCount", "PickedUpItem_", m_pickedUpItems) ||
        !SaveProfileNameList(data, "PickedUpWeaponCount", "PickedUpWeapon_", m_pickedUpWeapons) ||
        !SaveProfileNameList(data, "NewItemCount", "NewItem_", m_newItems) ||
        !SaveProfileNameList(data, "NewWeaponCount", "NewWeapon_", m_newWeapons))
        return false;
    if (const AdventureList* const list = AdventureList::GetInstance()) {
        for (const Adventure& adventure : list->GetAdventures()) {
            // An adventure without an entry gets no key and so is still new after loading. An
            // entry with no words is written as an empty text, which loads as an entry again.
            const MissionWords* const words = FindMissionWords(adventure.name);
            if (words && !data.SetText(String(AdventureKeyPrefix) + adventure.name.CStr(), FormatProfileProgressWords(*words)))
                return false;
        }
    }
    for (const KeptAdventureText& kept : m_keptAdventureTexts) {
        // Kept texts come after the current progress and only fill free keys, so an old text
        // cannot overwrite progress just written for an adventure the list has gained since.
        if (!data.HasKey(kept.key) && !data.SetText(kept.key, kept.text))
            return false;
    }
    const bool remembered = m_lastLocalMission.IsValid();
    // Both keys are written even when no mission is remembered, so an earlier mission in the same
    // data is replaced.
    return data.SetName(String(LastLocalNameKey), remembered ? m_lastLocalMission.GetAdventureName() : HString()) &&
           data.SetUInt16(String(LastLocalIndexKey), remembered ? m_lastLocalMission.GetMissionIndex() : MissionKey::NoIndex);
}

bool PlayerProfile::Load(const GameSaveFile& data)
{
    // A reference, not a copy as in Save, so the values read land in this profile.
    CareerStats& stats = *this;
    for (std::uint32_t index = 0; index < CounterCount; ++index)
        data.GetUInt32(String(ProfileCounterKeys[index]), *ProfileCounters(stats, index));
    for (std::uint32_t index = 0; index < AchievementCount; ++index)
        data.GetBoolValue(String(ProfileAchievementKeys[index]), achievements[index]);
    data.GetBoolValue(String("ShowTutorialInInventory"), m_showTutorialInInventory);
    data.GetBoolValue(String("ShowTutorialInMetaMap"), m_showTutorialInMetaMap);

    // Ties each saved list to the add function that vets its names.
    struct CheckedList {
        const char* countKey;
        const char* prefix;
        Names& list;
        bool (PlayerProfile::*add)(HString);
    };
    const CheckedList checked[] = {
        {"UnlockedItemCount", "UnlockedItem_", m_unlockedItems, &PlayerProfile::AddUnlockedItem},
        {"UnlockedWeaponCount", "UnlockedWeapon_", m_unlockedWeapons, &PlayerProfile::AddUnlockedWeapon},
        {"PickedUpItemCount", "PickedUpItem_", m_pickedUpItems, &PlayerProfile::AddPickedUpItem},
        {"PickedUpWeaponCount", "PickedUpWeapon_", m_pickedUpWeapons, &PlayerProfile::AddPickedUpWeapon},
    };
    for (const CheckedList& entry : checked) {
        // Read into a separate list and then added one by one, which drops unknown names and
        // duplicates: a saved a, b, a with b unknown ends as just a.
        Names read;
        ReadProfileNameList(data, entry.countKey, entry.prefix, read);
        entry.list.Clear();
        for (const HString name : read)
            (this->*entry.add)(name);
    }
    // Must follow the loop above: adding the picked-up names marked them all new, and these reads
    // replace those marks with the saved lists.
    ReadProfileNameList(data, "NewItemCount", "NewItem_", m_newItems);
    ReadProfileNameList(data, "NewWeaponCount", "NewWeapon_", m_newWeapons);

    // The result is held until the end, so bad progress does not keep the last local mission from
    // being read.
    const bool progressRead = LoadAdventureProgress(data);
    HString lastName;
    std::uint16_t lastIndex = MissionKey::NoIndex;
    // Unless both keys can be read, the mission remembered before stays.
    if (data.GetName(String(LastLocalNameKey), lastName) && data.GetUInt16(String(LastLocalIndexKey), lastIndex))
        m_lastLocalMission = MissionKey(lastName, lastIndex);
    return progressRead;
}

bool PlayerProfile::LoadAdventureProgress(const GameSaveFile& data)
{
    m_adventureProgress.Clear();
    m_keptAdventureTexts.Clear();
    const AdventureList* const list = AdventureList::GetInstance();
    const String prefix(AdventureKeyPrefix);
    bool read = true;
    // Walks the stored keys and not the adventure list, since only this finds progress of
    // adventures the list does not hold.
    for (auto entry = data.GetStore().Begin(); entry != data.GetStore().End(); ++entry) {
        const String& key = entry.GetKey();
        if (!key.StartsWith(prefix))
            continue;
        // Looks the rest of the key up among existing names. A name not found comes back empty and
        // counts as unknown.
        const HString name = HString::Find(key.CStr() + prefix.GetSize());
        const bool known = list && !name.IsEmpty() && list->HasAdventure(name);
        String text;
        const bool isText = data.GetText(key, text);
        if (!known) {
            if (isText)
                m_keptAdventureTexts.PushBack(KeptAdventureText{key, text});
            continue;
        }
        MissionWords words;
        if (!isText || !ParseProfileProgressWords(text, words) || m_adventureProgress.Contains(name)) {
            // The loop goes on after a bad value so that the texts of unknown adventures further
            // on are still kept for the next save.
            read = false;
            continue;
        }
        m_adventureProgress.Insert(name, words);
    }
    // Gives the kept texts an order that does not depend on how the store is walked.
    std::sort(m_keptAdventureTexts.GetData(), m_keptAdventureTexts.GetData() + m_keptAdventureTexts.GetSize(),
              [](const KeptAdventureText& left, const KeptAdventureText& right) { return left.key < right.key; });
    // Known progress is all or nothing: one bad value empties the table, while the kept texts
    // remain.
    if (!read)
        m_adventureProgress.Clear();
    return read;
}

// Progress rules.

void PlayerProfile::RememberLastLocalMission(const bool everyPlayerLocal)
{
    const AdventureList* const list = AdventureList::GetInstance();
    if (everyPlayerLocal && list && list->GetCurrentMission().IsValid())
        m_lastLocalMission = list->GetCurrentMission();
}

void PlayerProfile::RecordLevelResults(const LevelResults& results, const std::uint32_t playerCount,
                                       const std::uint32_t teamTotal)
{
    const std::uint32_t highest = GetMaxPlayerLevel();
    // Without a highest level the cap is the largest 32-bit value, which is no limit in practice.
    AddLevelResults(results, highest > 0 ? GetExperienceForPlayerLevel(highest) : 0xFFFFFFFFu);
    const AdventureList* const list = AdventureList::GetInstance();
    if (list && list->GetCurrentMission().IsValid()) {
        const MissionKey key = list->GetCurrentMission();
        MarkMissionPlayed(key);
        // Changes only the star bits and only upwards, so replaying a mission with a worse score
        // costs nothing.
        MergeMissionStars(key, list->GetStarsForCurrentMission(playerCount, teamTotal));
        MarkMissionCompleted(key);
    }
    // Must come after the merge, because it sums the stored words and would otherwise miss the
    // stars just earned.
    RecomputeCareerStars();
}

void PlayerProfile::RecomputeCareerStars()
{
    const AdventureList* const list = AdventureList::GetInstance();
    if (!list)
        return;
    // Summed in 64 bits, since five words with all star bits set already exceed 32; the total is
    // capped when stored.
    std::uint64_t total = 0;
    for (const Adventure& adventure : list->GetAdventures()) {
        const MissionWords* const words = FindMissionWords(adventure.name);
        // Bounded by the adventure's mission count, so extra words are not counted and missing
        // ones add 0.
        for (std::uint32_t index = 0; words && index < adventure.missions.GetSize(); ++index)
            total += index < words->GetSize() ? ((*words)[index] & MissionStarBits) : 0u;
    }
    careerStars = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
    careerStarsAvailable = true;
}

} // namespace Kestrum
