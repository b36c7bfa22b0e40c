/*
 * Moves a player's profile, weapon names and worn items between the running game and the named
 * values of a save slot. LoadOrSaveProfile picks the direction: the first call for a player loads,
 * later calls fill the data again from the player. A profile that does not read blocks that
 * filling until StartAfresh, and KeepCopyOfLoadedBytes can store its bytes under another name. The
 * saved level and excess tier come from the same named values and are remembered, so that they can
 * be answered while a save or load runs.
 */
#include "game/progress/SaveGameSlot.h"

#include "core/loc/LocManager.h"
#include "core/save/ImplPlatformContent.h"
#include "core/save/StreamBuffer.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/WeaponSettings.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

std::uint32_t GetSlotBaseItemTier()
{
    const GameSettings* const options = GameSettings::GetInstance();
    return options ? options->maxPlayerLevelBaseItemLevel : GameSettings().maxPlayerLevelBaseItemLevel;
}

std::uint32_t GetSlotTierExcess(const std::int32_t tier, const std::uint32_t base)
{
    // The sign is tested before the cast, because a tier of -1 would turn into 4294967295 and
    // count as a huge excess. With a base of 10, tier 13 gives 3, while tiers 10 and 7 give 0.
    return tier > 0 && static_cast<std::uint32_t>(tier) > base ? static_cast<std::uint32_t>(tier) - base : 0u;
}

// Records the outcome of a request on a copy's platform content.
struct SlotCopyOutcome {
    std::int32_t result = -1;
    void Record(const std::int32_t code, std::int32_t, std::int32_t) { result = code; }
};

std::int32_t RunSlotCopyRequest(ImplPlatformContent& content, const bool save)
{
    SlotCopyOutcome outcome;
    const auto completion = ImplPlatformContent::Completion::FromMember<&SlotCopyOutcome::Record>(&outcome);
    if (save)
        content.Save(completion, 0);
    else
        content.Load(completion);
    // The completion writes into the local outcome, so the function must not return before the
    // request has ended.
    content.WaitForRequest();
    return outcome.result;
}

// Puts the mark before the last dot: "a.sav" becomes "a.unreadable.sav" for number 1 and
// "a.unreadable2.sav" for number 2. A name without a dot gets the mark at its end.
String MakeSlotCopyName(const String& fileName, const std::uint32_t number)
{
    const char* const text = fileName.CStr();
    const char* const dot = std::strrchr(text, '.');
    const std::uint32_t stemLength = dot ? static_cast<std::uint32_t>(dot - text) : fileName.GetSize();
    String name;
    name.Append(text, stemLength);
    name.Append(".unreadable");
    if (number > 1) {
        String digits;
        digits.Printf("%u", number);
        name.Append(digits);
    }
    if (dot)
        name.Append(dot);
    return name;
}

} // namespace

SaveGameSlot::SaveGameSlot(const PlatformContentRecord& record, const std::uint32_t expectedVersion,
                           const std::uint32_t slotIndex)
    : GameSaveFile(record, expectedVersion)
    , m_slotIndex(slotIndex)
{
}

void SaveGameSlot::BuildTitle()
{
    // The guest flag is read here, so SetGuest has to come before this call for the title to
    // follow it.
    SetTitle(InsertNumber(Localize(HString(m_guest ? GuestTitleKey : TitleKey)), m_slotIndex));
    m_description = InsertNumber(Localize(HString(DescriptionKey)), m_slotIndex);
}

String SaveGameSlot::GetSlotName() const
{
    String name;
    name.Printf(m_guest ? "slotguest%u" : "slot%u", m_slotIndex);
    return name;
}

String SaveGameSlot::InsertNumber(const String& text, const std::uint32_t number)
{
    String digits;
    digits.Printf("%u", number);
    String result;
    const char* const bytes = text.CStr();
    const std::uint32_t length = text.GetSize();
    std::uint32_t copied = 0;
    // Testing position + 1 keeps the next byte inside the text and also holds for an empty text,
    // where length - 1 would wrap. A "%" as the last byte is not examined and goes out with the
    // final append. With number 3, "Slot %u: 100%%" becomes "Slot 3: 100%".
    for (std::uint32_t position = 0; position + 1 < length; ++position) {
        if (bytes[position] != '%')
            continue;
        const char next = bytes[position + 1];
        const bool isNumber = next == 'u' || next == 'd' || next == 'i';
        if (!isNumber && next != '%')
            continue;
        result.Append(bytes + copied, position - copied);
        if (isNumber)
            result.Append(digits);
        else
            result.Append("%");
        copied = position + 2;
        // Steps over the second byte of the pair, so "%%u" ends as "%u"; otherwise that second "%"
        // would be taken as the start of a new pair.
        ++position;
    }
    result.Append(bytes + copied, length - copied);
    return result;
}

String SaveGameSlot::MakeIndexedKey(const char* const prefix, const std::uint32_t index)
{
    String key;
    key.Printf("%s%u", prefix, index);
    return key;
}

String SaveGameSlot::MakeLoadoutKey(const std::int32_t slot)
{
    String key("Loadout_");
    key.Append(GetRPGItemSlotName(slot));
    return key;
}

// The names up to the first missing or unreadable one.
void SaveGameSlot::ReadSavedWeaponNames(PlayerProfile::Names& names) const
{
    names.Clear();
    HString name;
    // Exactly 32 names end quietly when "WeaponName32" is not found; only a readable 33rd name
    // reaches the message and the break.
    for (std::uint32_t index = 0; GetName(MakeIndexedKey("WeaponName", index), name); ++index) {
        if (index >= MaxSavedWeapons) {
            std::fprintf(stderr, "Progress: the slot's weapon list is cut at %u names\n", MaxSavedWeapons);
            break;
        }
        // An empty name is dropped but does not end the list, so later names still count.
        if (!name.IsEmpty())
            names.PushBack(name);
    }
}

bool SaveGameSlot::LoadOrSaveProfile(SaveSlotPlayer* const player)
{
    if (!player)
        return false;
    if (!player->IsProfileLoaded())
        return LoadProfile(*player);
    // Checked before SaveProfile, which clears the data first and would lose the values that could
    // not be read.
    if (m_unreadableProfile)
        return false;
    if (SaveProfile(*player))
        return true;
    ClearData();
    return false;
}

bool SaveGameSlot::LoadProfile(SaveSlotPlayer& player)
{
    // Set before the read, so a failed load counts as the first one too. The next
    // LoadOrSaveProfile then takes the save path and stops at m_unreadableProfile instead of
    // loading again.
    player.SetProfileLoaded();
    WaitForPendingOperation();
    PlayerProfile& profile = player.GetProfile();
    if (!profile.Load(*this)) {
        m_unreadableProfile = true;
        return false;
    }
    m_unreadableProfile = false;

    PlayerProfile::Names weapons;
    ReadSavedWeaponNames(weapons);
    // Stored names go to both the profile and the player. The settings' weapons go to the player
    // alone, so the profile is not told of a loadout the slot did not hold.
    if (weapons.IsEmpty())
        player.GetSettingsWeaponNames(weapons);
    else
        profile.SetLoadoutWeapons(weapons);
    player.SetWeaponLoadout(weapons);

    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot) {
        String item;
        if (GetText(MakeLoadoutKey(slot), item) && !item.IsEmpty())
            player.EquipRPGItem(HString(item));
    }

    const ImplPlatformContent* const content = GetPlatformContent();
    const auto joinNames = [](std::initializer_list<const PlayerProfile::Names*> lists) {
        String joined;
        for (const PlayerProfile::Names* const names : lists) {
            for (const HString name : *names) {
                joined += joined.IsEmpty() ? "" : ", ";
                joined += name.CStr();
            }
        }
        return joined.IsEmpty() ? String("nothing") : joined;
    };
    const String unlocked = joinNames({&profile.GetUnlockedItems(), &profile.GetUnlockedWeapons()});
    const String pickedUp = joinNames({&profile.GetPickedUpItems(), &profile.GetPickedUpWeapons()});
    std::fprintf(stderr,
                 "Progress: slot of user %u loaded: %u experience, %u nuts, %u items unlocked; career %u robots, "
                 "%u levels, %u stars; unlocked: %s; picked up: %s\n",
                 content ? content->GetUser() : PlatformContentRecord::NoUser, profile.careerExperience,
                 profile.GetNuts(), profile.GetUnlockedItems().GetSize(), profile.careerRobotKills,
                 profile.levelsCompleted, profile.careerStars, unlocked.CStr(), pickedUp.CStr());
    return true;
}

bool SaveGameSlot::SaveProfile(SaveSlotPlayer& player)
{
    WaitForPendingOperation();
    // Old keys must go first. If three weapons were written over five, "WeaponName3" and
    // "WeaponName4" would remain and ReadSavedWeaponNames would read them as part of the new list.
    ClearData();
    if (!player.GetProfile().Save(*this)) {
        ClearData();
        return false;
    }
    PlayerProfile::Names weapons;
    player.GetWeaponNames(weapons);
    // The first failed write ends both loops, and the single check after them clears what was
    // written so far.
    bool written = true;
    for (std::uint32_t index = 0; written && index < weapons.GetSize(); ++index)
        written = SetName(MakeIndexedKey("WeaponName", index), weapons[index]);
    for (std::int32_t slot = 0; written && slot < RPGItemSlotCount; ++slot) {
        const RPGItemInterface* const item = player.GetEquippedItem(slot);
        // Worn items that are not loadout items are left out without counting as a failure.
        if (item && item->IsLoadoutItem())
            written = SetText(MakeLoadoutKey(slot), String(item->GetName().CStr()));
    }
    if (!written) {
        ClearData();
        return false;
    }
    return true;
}

std::uint32_t SaveGameSlot::GetSavedPlayerLevel() const
{
    // The values may be changing during a save or load, so the last computed level is returned,
    // which is 0 if none was computed yet.
    if (IsBusy())
        return m_lastSavedLevel;
    std::uint32_t experience = 0;
    if (!GetUInt32(String("CareerExperience"), experience))
        experience = 0;
    m_lastSavedLevel = GetPlayerLevelForExperience(experience);
    return m_lastSavedLevel;
}

std::uint32_t SaveGameSlot::GetSavedExcessTier(const LevelSettings& settings) const
{
    if (IsBusy())
        return m_lastExcessTier;
    m_lastExcessTier = ComputeSavedExcessTier(settings);
    return m_lastExcessTier;
}

std::uint32_t SaveGameSlot::ComputeSavedExcessTier(const LevelSettings& settings) const
{
    // This call also refreshes the remembered level, so asking for the excess tier updates both
    // remembered values.
    if (GetSavedPlayerLevel() != GetMaxPlayerLevel())
        return 0;
    const std::uint32_t base = GetSlotBaseItemTier();
    std::uint32_t excess = 0;
    PlayerProfile::Names weapons;
    ReadSavedWeaponNames(weapons);
    for (const HString weapon : weapons) {
        // A weapon these settings do not know adds nothing to the sum.
        if (const WeaponSettings* const weaponSettings = settings.GetWeaponSettings(weapon))
            excess += GetSlotTierExcess(weaponSettings->GetTier(), base);
    }
    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot) {
        String name;
        if (!GetText(MakeLoadoutKey(slot), name) || name.IsEmpty())
            continue;
        const RPGItem& item = RPGItemManager::Get().FindItem(HString(name));
        // FindItem hands back a reference for any name, so the valid slot decides whether the item
        // counts.
        if (item.HasValidSlot())
            excess += GetSlotTierExcess(item.GetTier(), base);
    }
    // With a base of 10, weapons of tiers 12 and 9 and an item of tier 11 give 2 + 0 + 1 = 3.
    return excess;
}

std::uint32_t SaveGameSlot::GetMaxExcessTierRating(const LevelSettings& settings)
{
    return GetSlotTierExcess(settings.GetMaxItemTier(), GetSlotBaseItemTier()) * 5u;
}

// Goes through the numbered names until one holds the bytes. A file with other content, or a
// request that fails in another way, moves on to the next number, up to MaxUnreadableCopies.
bool SaveGameSlot::KeepCopyOfLoadedBytes(String& copyName) const
{
    const ImplPlatformContent* const content = GetPlatformContent();
    if (!content || content->GetData().GetSize() == 0)
        return false;
    const StreamBuffer& loaded = content->GetData();
    for (std::uint32_t number = 1; number <= MaxUnreadableCopies; ++number) {
        PlatformContentRecord record;
        record.user = content->GetUser();
        record.fileName = MakeSlotCopyName(content->GetFileName(), number);
        ImplPlatformContent* const copy = CreatePlatformContent(record);
        if (!copy)
            return false;
        // The name is loaded before anything is written, so a file already there with different
        // bytes is not overwritten.
        const auto existing = static_cast<SaveGameResult>(RunSlotCopyRequest(*copy, false));
        bool kept = false;
        if (existing == SaveGameResult::Success) {
            // The sizes are compared first, so memcmp does not read past the end of a shorter
            // copy.
            kept = copy->GetData().GetSize() == loaded.GetSize() &&
                   std::memcmp(copy->GetData().GetData(), loaded.GetData(), loaded.GetSize()) == 0;
        } else if (existing == SaveGameResult::NoSave || existing == SaveGameResult::OpenFailed) {
            // Emptied so that the copy holds the loaded bytes alone, whatever the load attempt
            // left in the buffer.
            copy->GetData().Clear();
            copy->GetData().Write(loaded.GetData(), loaded.GetSize());
            kept = static_cast<SaveGameResult>(RunSlotCopyRequest(*copy, true)) == SaveGameResult::Success;
        }
        // The content belongs to this round and is deleted whether or not it was kept; the name
        // reported below comes from the record, which outlives it.
        delete copy;
        if (kept) {
            copyName = record.fileName;
            std::fprintf(stderr, "Progress: kept a copy of the unreadable slot as \"%s\"\n", copyName.CStr());
            return true;
        }
    }
    std::fprintf(stderr, "Progress: no copy of the unreadable slot could be kept\n");
    return false;
}

} // namespace Kestrum
