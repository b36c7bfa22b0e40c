#pragma once

#include "game/progress/PlayerProfile.h"
#include "game/settings/GameSaveFile.h"

#include <cstdint>

namespace Kestrum {

class LevelSettings;
class RPGItemInterface;

// What a save slot needs of the player whose profile it keeps. The application hands the slot the player of the
// slot's user through it.
class SaveSlotPlayer {
public:
    using Names = PlayerProfile::Names;

    virtual ~SaveSlotPlayer() = default;
    virtual PlayerProfile& GetProfile() = 0;
    // Set once the slot first loaded the profile, also when that load failed.
    virtual bool IsProfileLoaded() const = 0;
    virtual void SetProfileLoaded() = 0;
    // The player's weapons in its weapon-list order.
    virtual void GetWeaponNames(Names& names) const = 0;
    // The weapons of the player's settings: the loadout of a slot that holds none.
    virtual void GetSettingsWeaponNames(Names& names) const = 0;
    // Makes the names the player's weapon loadout, then refreshes its weapons.
    virtual void SetWeaponLoadout(const Names& names) = 0;
    // The item worn in the item slot; null when the slot is empty.
    virtual const RPGItemInterface* GetEquippedItem(std::int32_t slot) const = 0;
    virtual void EquipRPGItem(HString name) = 0;
};

// A user's save slot: the player's profile, then "WeaponName" + index for each of its weapons and "Loadout_" +
// slot name for each loadout item it wears.
class SaveGameSlot : public GameSaveFile {
public:
    static constexpr std::uint32_t DataVersion = 18;
    // Localisation keys of the title and the description; "%u" in their texts stands for the slot index.
    static constexpr const char* TitleKey = "gearfall_save_file_name";
    static constexpr const char* GuestTitleKey = "gearfall_guest_save_file_name";
    static constexpr const char* DescriptionKey = "gearfall_save_slot_details";
    // A slot reads at most this many weapon names; the rest of a longer list is left out.
    static constexpr std::uint32_t MaxSavedWeapons = 32;
    static constexpr std::uint32_t MaxUnreadableCopies = 8;

    SaveGameSlot(const PlatformContentRecord& record, std::uint32_t expectedVersion, std::uint32_t slotIndex);

    // The localised title ("gearfall_guest_save_file_name" for a guest) and description with the slot index.
    void BuildTitle() override;

    std::uint32_t GetSlotIndex() const { return m_slotIndex; }
    const String& GetDescription() const { return m_description; }
    void SetGuest(bool guest) { m_guest = guest; }
    bool IsGuest() const { return m_guest; }
    // "slot%u", or "slotguest%u" for a guest, with the slot index.
    String GetSlotName() const;

    // The text with every "%u", "%d" or "%i" replaced by the number and "%%" by "%"; any other "%" stays
    // as it is. Localised texts come from data, so they are never used as a format.
    static String InsertNumber(const String& text, std::uint32_t number);

    // Null: false, nothing touched. A player whose profile was loaded before gets the data filled from it
    // (SaveProfile), unless the slot's profile could not be read: then the data stays as it was and the result
    // is false until StartAfresh. Otherwise the profile is loaded (LoadProfile).
    bool LoadOrSaveProfile(SaveSlotPlayer* player);
    // Marks the profile loaded, waits for a running save or load, and reads the profile; a profile that does not
    // read ends the step with false and holds the slot (HasUnreadableProfile). Then the weapon names (the
    // settings' weapons when there are none) become the loadout, and the loadout items are worn.
    bool LoadProfile(SaveSlotPlayer& player);
    // Waits, clears the data and writes the profile, the weapon names and the loadout items; a failed write
    // leaves the data empty and returns false. The caller starts the save.
    bool SaveProfile(SaveSlotPlayer& player);
    // The last profile read from the data failed: the slot is not filled again until StartAfresh.
    bool HasUnreadableProfile() const { return m_unreadableProfile; }
    void StartAfresh() { m_unreadableProfile = false; }

    // The player level of the stored "CareerExperience" (none: 0 experience). Neither waits for a running save
    // or load: while one runs they answer from the values read before it.
    std::uint32_t GetSavedPlayerLevel() const;
    // 0 below the highest player level; else, over the stored weapons and loadout items the settings know, the
    // sum of each tier's excess over "MaxPlayerLevelBaseItemLevel".
    std::uint32_t GetSavedExcessTier(const LevelSettings& settings) const;
    // (the largest tier - "MaxPlayerLevelBaseItemLevel") x 5 when the largest tier exceeds the base, else 0.
    static std::uint32_t GetMaxExcessTierRating(const LevelSettings& settings);

    // Writes the bytes read last, unchanged, beside the file ("<name>.unreadable.<ext>", then numbered ones);
    // a copy with the same bytes already there is kept as it is. False when there are no bytes or no copy could
    // be written.
    bool KeepCopyOfLoadedBytes(String& copyName) const;

private:
    static String MakeIndexedKey(const char* prefix, std::uint32_t index);
    static String MakeLoadoutKey(std::int32_t slot);
    void ReadSavedWeaponNames(PlayerProfile::Names& names) const;
    std::uint32_t ComputeSavedExcessTier(const LevelSettings& settings) const;

    std::uint32_t m_slotIndex;
    bool m_guest = false;
    bool m_unreadableProfile = false;
    String m_description;
    mutable std::uint32_t m_lastSavedLevel = 0;
    mutable std::uint32_t m_lastExcessTier = 0;
};

} // namespace Kestrum
