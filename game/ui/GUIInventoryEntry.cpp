/*
 * Turns the settings of an item or weapon, together with the owner's progress, into one inventory
 * row and then into the values handed to the movie. BuildInventoryEntry fills a plain entry and
 * resolves "auto" stats through ComputeInventoryStatText; MakeInventoryEntryValues converts that
 * entry afterwards. No state is kept between calls: the caller supplies the tab, the facts and the
 * output objects.
 */
#include "game/ui/GUIInventoryEntry.h"

#include "game/settings/RPGItemManager.h"
#include "game/settings/RPGStatModifiers.h"
#include "game/settings/WeaponSettings.h"
#include "platform/flash/MovieView.h"

#include <cmath>

namespace Kestrum {

namespace {

constexpr float InventoryDamageEpsilon = 1.1920929e-7f;

// Either end is enough: (0, 5) counts as set, (0, 0) does not.
bool IsInventoryDamageRangeSet(const Vector2D& range)
{
    return std::fabs(range.x) >= InventoryDamageEpsilon || std::fabs(range.y) >= InventoryDamageEpsilon;
}

FlashValue MakeInventoryText(const String& text)
{
    return FlashValue::MakeString(text.CStr());
}

} // namespace

// Item tabs start at 2 because GetInventoryWeaponTab uses 0 and 1.
std::int32_t GetInventoryItemTab(const std::int32_t slot)
{
    switch (slot) {
    case SlotLowerBody: return 2;
    case SlotBack: return 3;
    case SlotHead: return 4;
    default: return -1;
    }
}

std::int32_t GetInventoryWeaponTab(const std::int32_t slot)
{
    return slot == SlotPrimaryWeapon ? 0 : 1;
}

// For damage, ranges of 10 to 20 and 5 to 8 give "10-20 5-8". A range that is not set is left out,
// so a weapon with neither gives an empty text.
String ComputeInventoryStatText(const String& label, const RPGItem* const item, const WeaponSettings* const weapon)
{
    String text;
    if (weapon && label == String("Damage")) {
        if (IsInventoryDamageRangeSet(weapon->projectileDamage)) {
            text.Printf("%.0f-%.0f ", static_cast<double>(weapon->projectileDamage.x),
                        static_cast<double>(weapon->projectileDamage.y));
        }
        if (IsInventoryDamageRangeSet(weapon->explosiveDamage)) {
            String second;
            second.Printf("%.0f-%.0f", static_cast<double>(weapon->explosiveDamage.x),
                          static_cast<double>(weapon->explosiveDamage.y));
            text.Append(second);
        }
        return text;
    }
    const std::int32_t modifier = GetRPGStatModifierFromName(label);
    // Modifiers are read for items only. A weapon's label other than "Damage", or a name that is
    // no modifier, falls through to the bracketed label.
    if (item && !weapon && modifier != InvalidRPGStatModifier) {
        // A whole signed percentage: 0.15 shows as +15%, 1.25 as +125%.
        text.Printf("%+.0f%%", static_cast<double>(item->GetStatModifier(modifier)) * 100.0);
        return text;
    }
    text.Append("<");
    text.Append(label);
    text.Append(">");
    return text;
}

void BuildInventoryEntry(const RPGItemInterface& source, const RPGItem* const item, const WeaponSettings* const weapon,
                         const std::int32_t tab, const InventoryEntryFacts& facts, const String& mysteryTitle,
                         const String& mysteryDescription, InventoryEntry& entry)
{
    entry.name = String(source.GetName().CStr());
    entry.isItem = weapon == nullptr;
    entry.tab = tab;
    entry.undiscovered = source.IsDropOnly() && !facts.pickedUp;
    // Undiscovered and hidden differ: a drop-only item that is buyable but not yet picked up is
    // flagged undiscovered, shows its real title and stats, and is still not for sale.
    const bool hidden = entry.undiscovered && !source.IsBuyable();
    entry.title = hidden ? mysteryTitle : source.GetDisplayName();
    entry.description = hidden ? mysteryDescription : source.GetDescription();
    entry.equipped = facts.equipped;
    entry.requiredLevel = source.GetRequiredLevel();
    entry.cost = source.GetCost();
    // A weapon the player's purchase check refuses (not "Buyable") is not offered, picked up or not.
    entry.forSale =
        source.GetCost() > 0 && (!source.IsDropOnly() || facts.pickedUp) && (!weapon || weapon->IsBuyable());
    entry.owned = facts.owned;
    entry.isNew = facts.isNew;
    // Cleared before the hidden return, so an entry object used again does not carry the stats of
    // the row before.
    entry.stats.Clear();
    if (hidden)
        return;
    const RPGItemInterface::TextList& texts = source.GetDisplayStats();
    // The texts run label, value, label, value. Halving rounds down, so with five texts two pairs
    // are read and the last label without a value is dropped.
    const std::uint32_t pairs = texts.GetSize() / 2;
    for (std::uint32_t pair = 0; pair < pairs; ++pair) {
        InventoryEntry::Stat stat;
        stat.label = texts[pair * 2];
        const String& value = texts[pair * 2 + 1];
        stat.value = value == String("auto") ? ComputeInventoryStatText(stat.label, item, weapon) : value;
        entry.stats.PushBack(stat);
    }
}

// The index of each value is its position in the movie call, so reordering or inserting one here
// has to be matched in the movie. The stats are arrays created by the movie itself, one outer
// array holding a two-element array per stat.
void MakeInventoryEntryValues(Movie::MovieView& movie, const InventoryEntry& entry,
                              FlashValue (&values)[InventoryEntryValueCount])
{
    FlashValue stats;
    movie.CreateArray(&stats);
    for (const InventoryEntry::Stat& stat : entry.stats) {
        FlashValue pair;
        movie.CreateArray(&pair);
        pair.PushBack(MakeInventoryText(stat.label));
        pair.PushBack(MakeInventoryText(stat.value));
        stats.PushBack(pair);
    }
    values[0] = MakeInventoryText(entry.name);
    values[1] = FlashValue::MakeBool(entry.isItem);
    values[2] = FlashValue::MakeNumber(entry.tab);
    values[3] = MakeInventoryText(entry.title);
    values[4] = MakeInventoryText(entry.description);
    values[5] = FlashValue::MakeBool(entry.equipped);
    values[6] = FlashValue::MakeNumber(entry.requiredLevel);
    values[7] = FlashValue::MakeNumber(entry.cost);
    values[8] = FlashValue::MakeBool(entry.forSale);
    values[9] = FlashValue::MakeBool(entry.owned);
    values[10] = stats;
    values[11] = FlashValue::MakeBool(entry.undiscovered);
    values[12] = FlashValue::MakeBool(entry.isNew);
}

} // namespace Kestrum
