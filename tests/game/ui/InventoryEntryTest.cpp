#include "game/settings/RPGItemManager.h"
#include "game/settings/RPGStatModifiers.h"
#include "game/settings/WeaponSettings.h"
#include "game/ui/GUIInventoryEntry.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

struct InventoryStatCase {
    const char* label;
    bool weapon;
    float modifier;
    Vector2D first;
    Vector2D second;
    const char* expected;
};

RPGItem MakeInventoryTestItem(const char* name, const std::int32_t slot)
{
    RPGItem item;
    item.name = HString(name);
    item.slot = slot;
    item.displayName = String("Shown Name");
    item.description = String("What it does");
    item.cost = 200;
    item.requiredLevel = 2;
    return item;
}

// The computed value of an "auto" stat: damage ranges of a weapon, signed whole percentages of an item's modifier, and
// any other label between angle brackets so a mistyped name shows on screen.
TEST(InventoryEntryTest, AutoStatTextsFollowTheLabelAndTheEntry)
{
    const InventoryStatCase cases[] = {
        {"Speed", false, 0.15f, {}, {}, "+15%"},
        {"Speed", false, -0.05f, {}, {}, "-5%"},
        // Two significant digits would show 1.25 as "+1.2e+02%".
        {"Speed", false, 1.25f, {}, {}, "+125%"},
        {"speed", false, 0.5f, {}, {}, "+50%"},
        {"MaxHealth", false, 0.0f, {}, {}, "+0%"},
        {"Damage", true, 0.0f, {10.0f, 20.0f}, {30.0f, 45.0f}, "10-20 30-45"},
        {"Damage", true, 0.0f, {10.0f, 20.0f}, {}, "10-20 "},
        {"Damage", true, 0.0f, {}, {30.0f, 45.4f}, "30-45"},
        {"Damage", true, 0.0f, {}, {}, ""},
        {"Damage", false, 0.0f, {}, {}, "<Damage>"},
        {"Speed", true, 0.0f, {}, {}, "<Speed>"},
        {"Sped", false, 0.15f, {}, {}, "<Sped>"},
    };
    for (const InventoryStatCase& test : cases) {
        SCOPED_TRACE(std::string(test.label) + (test.weapon ? " (weapon)" : " (item)"));
        RPGItem item = MakeInventoryTestItem("boots", SlotLowerBody);
        item.SetStatModifier(StatSpeed, test.modifier);
        item.SetStatModifier(StatMaxHealth, test.modifier);
        WeaponSettings weapon;
        weapon.projectileDamage = test.first;
        weapon.explosiveDamage = test.second;
        const String text = ComputeInventoryStatText(String(test.label), test.weapon ? nullptr : &item,
                                                     test.weapon ? &weapon : nullptr);
        EXPECT_STREQ(text.CStr(), test.expected);
    }
}

// An entry's thirteen values: the stats in pairs (a trailing odd text dropped, "auto" computed), for sale only with a
// cost and when a drop-only entry was picked up, and hidden (mystery texts, no stats) while undiscovered and not
// "Buyable".
TEST(InventoryEntryTest, EntriesShowStatsSaleAndMysteryByTheirFacts)
{
    RPGItem item = MakeInventoryTestItem("boots", SlotLowerBody);
    item.SetStatModifier(StatSpeed, 0.15f);
    item.displayStats.PushBack(String("Speed"));
    item.displayStats.PushBack(String("auto"));
    item.displayStats.PushBack(String("Style"));
    item.displayStats.PushBack(String("Dashing"));
    item.displayStats.PushBack(String("Dangling"));
    const String mysteryTitle("???");
    const String mysteryText("Not found yet");

    struct Case {
        const char* what;
        bool dropOnly;
        bool buyable;
        std::int32_t cost;
        bool pickedUp;
        bool forSale;
        bool undiscovered;
        bool hidden;
    };
    const Case cases[] = {
        {"in the store", false, true, 200, false, true, false, false},
        {"free", false, true, 0, false, false, false, false},
        {"a drop not found, not buyable", true, false, 200, false, false, true, true},
        {"a drop not found, buyable", true, true, 200, false, false, true, false},
        {"a drop found", true, false, 200, true, true, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        item.dropOnly = test.dropOnly;
        item.buyable = test.buyable;
        item.cost = test.cost;
        InventoryEntryFacts facts;
        facts.pickedUp = test.pickedUp;
        facts.owned = true;
        facts.isNew = true;
        InventoryEntry entry;
        BuildInventoryEntry(item, &item, nullptr, GetInventoryItemTab(item.slot), facts, mysteryTitle, mysteryText,
                            entry);
        EXPECT_STREQ(entry.name.CStr(), "boots");
        EXPECT_TRUE(entry.isItem);
        EXPECT_EQ(entry.tab, 2);
        EXPECT_EQ(entry.forSale, test.forSale);
        EXPECT_EQ(entry.undiscovered, test.undiscovered);
        EXPECT_TRUE(entry.owned);
        EXPECT_TRUE(entry.isNew);
        EXPECT_EQ(entry.requiredLevel, 2);
        EXPECT_STREQ(entry.title.CStr(), test.hidden ? "???" : "Shown Name");
        EXPECT_STREQ(entry.description.CStr(), test.hidden ? "Not found yet" : "What it does");
        if (test.hidden) {
            EXPECT_TRUE(entry.stats.IsEmpty());
            continue;
        }
        ASSERT_EQ(entry.stats.GetSize(), 2u);
        EXPECT_STREQ(entry.stats[0].label.CStr(), "Speed");
        EXPECT_STREQ(entry.stats[0].value.CStr(), "+15%");
        EXPECT_STREQ(entry.stats[1].label.CStr(), "Style");
        EXPECT_STREQ(entry.stats[1].value.CStr(), "Dashing");
    }
}

// A weapon is offered only when it is "Buyable", as the player's purchase check has it; a found drop that is not stays
// off sale, where an item of the same facts is sold.
TEST(InventoryEntryTest, AWeaponThatCannotBeBoughtIsNotOffered)
{
    struct Case {
        const char* what;
        bool dropOnly;
        bool buyable;
        bool pickedUp;
        bool forSale;
    };
    const Case cases[] = {
        {"in the store", false, true, false, true},
        {"a drop found, buyable", true, true, true, true},
        {"a drop found, not buyable", true, false, true, false},
        {"not buyable", false, false, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        WeaponSettings weapon;
        weapon.rpgItem = MakeInventoryTestItem("launcher", SlotBack);
        weapon.rpgItem.dropOnly = test.dropOnly;
        weapon.rpgItem.buyable = test.buyable;
        InventoryEntryFacts facts;
        facts.pickedUp = test.pickedUp;
        InventoryEntry entry;
        BuildInventoryEntry(weapon, nullptr, &weapon, GetInventoryWeaponTab(SlotBack), facts, String("???"),
                            String("Not found yet"), entry);
        EXPECT_FALSE(entry.isItem);
        EXPECT_EQ(entry.forSale, test.forSale);
    }
}

// Only the three gear slots are item tabs; weapons split into primary and the rest.
TEST(InventoryEntryTest, TabsOfSlots)
{
    const std::int32_t itemTabs[] = {-1, -1, 4, 3, 2, -1, -1};
    for (std::int32_t slot = SlotPrimaryWeapon; slot <= SlotInvalid; ++slot) {
        EXPECT_EQ(GetInventoryItemTab(slot), itemTabs[slot]) << GetRPGItemSlotName(slot);
        EXPECT_EQ(GetInventoryWeaponTab(slot), slot == SlotPrimaryWeapon ? 0 : 1) << GetRPGItemSlotName(slot);
    }
}

} // namespace
} // namespace Kestrum::Test
