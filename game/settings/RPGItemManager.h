#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/settings/CSVTable.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/RPGItemInterface.h"
#include "game/settings/RPGStatModifiers.h"

#include <cstdint>
#include <functional>

namespace Kestrum {

class IniFile;
class IniSection;
class LevelSettings;
class RPGItemManager;

enum RPGAbility : std::int32_t {
    AbilityHangTime = 0,
    AbilitySlide = 1,
    AbilityBodySlam = 2,
    InvalidRPGAbility = 3,
};
constexpr std::int32_t RPGAbilityCount = 3;
// "HangTime", "Slide", "BodySlam"; "InvalidAbility" for any other index.
const char* GetRPGAbilityName(std::int32_t ability);
// The ability of a name in any letter case; InvalidRPGAbility for any other text.
std::int32_t GetRPGAbilityFromName(const String& name);
// Ability 0 gives 2, 1 gives 1, 2 gives 4; any other 0.
std::uint32_t GetRPGAbilityFlag(std::int32_t ability);

// An effect an item plays while its wearer uses one ability.
struct RPGAbilityEffect {
    std::int32_t ability = InvalidRPGAbility;
    EffectSettings effect;

    bool IsValid() const { return ability >= 0 && ability < RPGAbilityCount && effect.IsValid(); }
};

// One equippable item: a section of a file in "RPGItems" with its row of "RPGItems.csv". A value: copies
// copy every field.
class RPGItem : public RPGItemInterface {
public:
    using MeshList = Vector<AttachedObjectSettings, MemoryBudgets::Game>;
    using AbilityList = Vector<std::int32_t, MemoryBudgets::Game>;
    using MaterialOverrideList = Vector<MaterialOverrideSettings, MemoryBudgets::Game>;
    using AbilityEffectList = Vector<RPGAbilityEffect, MemoryBudgets::Game>;

    static constexpr const char* MissingDescription = "Missing Description";

    // The section's name in lower case.
    HString name;
    std::int32_t slot = InvalidRPGItemSlot;
    // Level-data objects attached to the wearer's bones while the item is worn.
    MeshList meshes;
    std::int32_t requiredLevel = 0;
    // The shop's price in nuts.
    std::int32_t cost = 0;
    // Ability indices in index order.
    AbilityList abilities;
    float statModifiers[RPGStatModifierCount] = {};
    FilePath playerMesh;
    FilePath pickupTexture;
    FilePath pickupMesh;
    MaterialOverrideList materialOverrides;
    String displayName;
    String description = MissingDescription;
    TextList displayStats;
    EffectSettings ambientEffect;
    AbilityEffectList abilityEffects;
    bool dropOnly = false;
    bool buyable = false;
    std::int32_t tier = 0;

    RPGItem() = default;
    RPGItem(const RPGItem&) = default;
    RPGItem& operator=(const RPGItem&) = default;
    ~RPGItem() override = default;

    HString GetName() const override { return name; }
    std::int32_t GetSlot() const override { return slot; }
    std::int32_t GetRequiredLevel() const override { return requiredLevel; }
    std::int32_t GetCost() const override { return cost; }
    bool HasValidSlot() const override { return slot >= 0 && slot < RPGItemSlotCount; }
    const String& GetDisplayName() const override { return displayName; }
    const String& GetDescription() const override { return description; }
    const TextList& GetDisplayStats() const override { return displayStats; }
    bool IsDropOnly() const override { return dropOnly; }
    bool IsBuyable() const override { return buyable; }
    const FilePath& GetPickupMesh() const override { return pickupMesh; }
    std::int32_t GetTier() const override { return tier; }
    virtual const MeshList& GetMeshes() const { return meshes; }

    // The modifier of the stat index 0 to 35; 0 for any other index.
    float GetStatModifier(std::int32_t index) const;
    // The same by the stat's name in any letter case.
    float GetStatModifier(const String& stat) const;
    void SetStatModifier(std::int32_t index, float amount);
    bool HasAbility(std::int32_t ability) const;
    // Adds an ability once, keeping index order.
    void AddAbility(std::int32_t ability);
    // The OR of the flags of the abilities.
    std::uint32_t GetAbilityFlags() const;

    // Fills the item from its section and from the table's row of its name.
    void Load(const IniSection& section, const RPGItemManager& table);
};

// The item database, filled at start-up from "RPGItems.csv" and the files of "RPGItems".
class RPGItemManager {
public:
    using ItemList = Vector<RPGItem, MemoryBudgets::Game>;
    // The item part of the weapon of a name, or null when there is no such weapon.
    using WeaponItemLookup = std::function<RPGItem*(HString name)>;

    static RPGItemManager& Get();

    RPGItemManager() = default;
    ~RPGItemManager() { ClearItems(); }
    RPGItemManager(const RPGItemManager&) = delete;
    RPGItemManager& operator=(const RPGItemManager&) = delete;

    // The item table: rows keyed by the item's lower-case name, header on the first line. False when it does
    // not parse.
    bool LoadTable(const FilePath& file);
    bool LoadTableText(const String& text);
    void ClearTable() { m_table.Clear(); }
    // Turns every section of a file into an item. An item without a valid slot is dropped; one named like a
    // weapon is assigned over that weapon's item; a name already stored keeps its first definition. The number
    // of items added to the database.
    std::uint32_t Load(const IniFile& file, const WeaponItemLookup& weapons = WeaponItemLookup());
    // Sorts the items (required level, then cost, then slot) and empties the table.
    void FinishLoading();
    // Every item and the table.
    void Clear();
    void ClearItems() { m_items.Clear(); }
    void AddItem(const RPGItem& item) { m_items.PushBack(item); }

    // The first item of the name (lower case) with a valid slot; a shared default item otherwise.
    const RPGItem& FindItem(HString name) const;
    std::uint32_t GetItemCount() const { return m_items.GetSize(); }
    const RPGItem& GetItemAt(std::uint32_t index) const { return m_items[index]; }
    // Copies of the items of a slot whose required level is at most the level, in item order.
    void GetItemsForSlot(std::int32_t slot, std::int32_t level, ItemList& items) const;
    void GetItemsForLevel(std::int32_t level, ItemList& items) const;

    // Asks the content load manager for everything the item shows; nothing for a name not stored.
    void PreloadItemContent(HString name) const;
    void PreloadPickupTextures() const;

    // Table lookups by item name, while loading. Integer columns: a negative value is 0, fractions are
    // truncated; a missing or text cell is 0. Flag columns: a number of magnitude 2^-23 or more.
    std::int32_t GetCost(HString name) const;
    std::int32_t GetTier(HString name) const;
    std::int32_t GetRequiredLevel(HString name) const;
    bool GetDropOnly(HString name) const;
    bool GetBuyable(HString name) const;
    bool HasAbility(HString name, std::int32_t ability) const;
    float GetStatModifier(HString name, std::int32_t modifier) const;

private:
    bool GetNumber(HString name, const char* column, float& value) const;
    std::int32_t GetCount(HString name, const char* column) const;
    bool GetFlag(HString name, const char* column) const;

    ItemList m_items;
    CSVTable m_table;
};

// An item or a weapon by name: the weapon's item view when the settings hold a weapon of that name, else the
// database's item.
struct RPGItemOrWeapon {
    const RPGItemInterface* item = nullptr;
    bool isWeapon = false;
    bool found = false;
};
RPGItemOrWeapon FindRPGItemOrWeapon(const LevelSettings* settings, HString name);

} // namespace Kestrum
