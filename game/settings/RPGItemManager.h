#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/settings/CSVTable.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/AttachmentSettings.h"

#include <cstdint>

namespace Kestrum {

class IniFile;

// Equipment slots 0 to 5; anything else is the invalid slot.
constexpr std::int32_t RPGItemSlotCount = 6;
constexpr std::int32_t InvalidRPGItemSlot = 6;
// "PrimaryWeapon", "SecondaryWeapon", "LowerBody", "Back", "Head", "Melee"; "InvalidSlot" for any other index.
const char* GetRPGItemSlotName(std::int32_t slot);
// The slot of a name in any letter case; the invalid slot for any other text.
std::int32_t FindRPGItemSlot(const String& name);
enum RPGAbility : std::int32_t {
    AbilityHangTime = 0,
    AbilitySlide = 1,
    AbilityBodySlam = 2,
};
// "HangTime", "Slide", "BodySlam"; "InvalidAbility" for any other index.
const char* GetRPGAbilityName(std::int32_t ability);
// Ability 0 gives 2, 1 gives 1, 2 gives 4; any other 0.
std::uint32_t GetRPGAbilityFlag(std::int32_t ability);

// An effect an item plays while its wearer uses one ability (0 "HangTime", 1 "Slide", 2 "BodySlam"; 3 for a
// name that matches none).
struct RPGAbilityEffect {
    std::int32_t ability = 3;
    EffectSettings effect;

    bool IsValid() const { return ability >= 0 && ability < 3 && effect.IsValid(); }
};

// One equippable item: an item section ("ObjectType" "RPGItem") of a file in "RPGItems". So far what the
// settings object and the player's stat sums ask of it.
struct RPGItem {
    struct StatModifier {
        String stat;
        float amount = 0.0f;
    };

    HString name;
    std::int32_t slot = InvalidRPGItemSlot;
    std::int32_t tier = 0;
    // The shop's price in nuts and the player level it asks; a drop-only item is sold once picked up.
    std::int32_t cost = 0;
    std::int32_t requiredLevel = 0;
    bool dropOnly = false;
    // The OR of the flags of its "Abilities".
    std::uint32_t abilityFlags = 0;
    // "StatModifiers": an inline table of stat name to the amount the item adds.
    Vector<StatModifier, MemoryBudgets::Game> statModifiers;
    // "AbilityEffects": a list of tables of an "Ability" name and an "Effect"; only valid entries are kept.
    Vector<RPGAbilityEffect, MemoryBudgets::Game> abilityEffects;
    // Presentation: the body mesh the item gives its wearer ("PlayerMesh") and the textures it swaps on the
    // wearer's materials ("MaterialOverrides", only those with a usable texture).
    FilePath playerMesh;
    Vector<MaterialOverrideSettings, MemoryBudgets::Game> materialOverrides;

    HString GetName() const { return name; }
    bool HasValidSlot() const { return slot >= 0 && slot < RPGItemSlotCount; }
    std::int32_t GetTier() const { return tier; }
    // 0 for a stat the item does not change.
    float GetStatModifier(const String& stat) const;
    // The modifier of the stat index 0 to 35 (its name in any letter case); 0 for any other index.
    float GetStatModifier(std::int32_t index) const;
    std::uint32_t GetAbilityFlags() const { return abilityFlags; }
};

// The item database, filled at start-up from "RPGItems.csv" and the files of "RPGItems".
class RPGItemManager {
public:
    static RPGItemManager& Get();

    // The item table, one key column (the item's name), header on the first line. False when it does not parse.
    bool LoadTable(const FilePath& file);
    // Adds the items of a parsed file's item sections, in file order; a "Tier" cell of the item table under
    // the item's name takes precedence over its own key. The number added.
    std::uint32_t Load(const IniFile& file);
    // Sorts the items by name and frees the item table.
    void FinishLoading();
    // Every item and the table.
    void Clear();

    // The first item of the name (lower case) with a valid slot; a shared empty item otherwise.
    const RPGItem& FindItem(HString name) const;
    std::uint32_t GetItemCount() const { return m_items.GetSize(); }
    const RPGItem& GetItemAt(std::uint32_t index) const { return m_items[index]; }

private:
    Vector<RPGItem, MemoryBudgets::Game> m_items;
    CSVTable m_table;
};

} // namespace Kestrum
