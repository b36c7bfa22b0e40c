#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"
#include "engine/gui/Flash.h"

#include <cstdint>

namespace Kestrum {

class RPGItem;
class RPGItemInterface;
class WeaponSettings;

namespace Movie {
class MovieView;
}

// What the owner's progress says of one item or weapon of the inventory.
struct InventoryEntryFacts {
    bool equipped = false;
    bool owned = false;
    bool pickedUp = false;
    bool isNew = false;
};

// One row of "oScreen.AddInventoryItem": thirteen values in this order.
struct InventoryEntry {
    struct Stat {
        String label;
        String value;
    };
    using StatList = Vector<Stat, MemoryBudgets::UI>;

    String name;
    bool isItem = true;
    std::int32_t tab = 0;
    String title;
    String description;
    bool equipped = false;
    std::int32_t requiredLevel = 0;
    std::int32_t cost = 0;
    bool forSale = false;
    bool owned = false;
    StatList stats;
    bool undiscovered = false;
    bool isNew = false;
};

// The tab of an RPG item's slot ("LowerBody" 2, "Back" 3, "Head" 4); -1 for a slot the inventory does not list.
std::int32_t GetInventoryItemTab(std::int32_t slot);
// The tab of a weapon: 0 for "PrimaryWeapon", 1 for any other slot.
std::int32_t GetInventoryWeaponTab(std::int32_t slot);

// The value shown for a display stat whose value is "auto": a weapon's "Damage" as its two damage ranges, an item's
// stat modifier as a signed percentage ("%+.0f%%"), any other label as "<label>".
String ComputeInventoryStatText(const String& label, const RPGItem* item, const WeaponSettings* weapon);

// The entry of an RPG item (weapon null) or a weapon (item null). An undiscovered entry that is not "Buyable" is
// hidden: the localised mystery texts and no stats. The two mystery texts are passed in so a caller filling many
// entries localises them once.
void BuildInventoryEntry(const RPGItemInterface& source, const RPGItem* item, const WeaponSettings* weapon,
                         std::int32_t tab, const InventoryEntryFacts& facts, const String& mysteryTitle,
                         const String& mysteryDescription, InventoryEntry& entry);

constexpr std::uint32_t InventoryEntryValueCount = 13;
// The entry as the movie call's thirteen arguments (value 10 an array of [label, value] arrays).
void MakeInventoryEntryValues(Movie::MovieView& movie, const InventoryEntry& entry,
                              FlashValue (&values)[InventoryEntryValueCount]);

} // namespace Kestrum
