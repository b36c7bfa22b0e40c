/*
 * Checks how worn items and a held weapon combine into stats and ability flags, and how stat names
 * map to numbers. Items are built in code by MakeItem, so no settings file is needed. The main
 * test is one running sequence of equipping, replacing and removing, where each expected sum
 * depends on what is still worn.
 */
#include "game/player/EquippedItems.h"
#include "game/settings/RPGStatModifiers.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

// The abilities argument is a set of flags, which the loop turns back into ability numbers for
// AddAbility. Modifier names go through the same lookup that the last test checks.
RPGItem MakeItem(const char* name, std::int32_t slot, std::uint32_t abilities,
                 std::initializer_list<std::pair<const char*, float>> modifiers)
{
    RPGItem item;
    item.name = HString(name);
    item.slot = slot;
    for (std::int32_t ability = 0; ability < RPGAbilityCount; ++ability) {
        if (abilities & GetRPGAbilityFlag(ability))
            item.AddAbility(ability);
    }
    for (const auto& modifier : modifiers)
        item.SetStatModifier(GetRPGStatModifierFromName(String(modifier.first)), modifier.second);
    return item;
}

TEST(EquippedItemsTest, WithNothingWornEveryStatIsItsBase)
{
    const EquippedItems items;
    for (std::int32_t stat = 0; stat < RPGStatModifierCount; ++stat) {
        // These three stats start from 0 and the others from 1, so a modifier of 2.0 on
        // HealthPackCapacity gives 2, while 0.25 on Speed gives 1.25.
        const bool count = stat == 3 || stat == 24 || stat == 31;
        EXPECT_EQ(items.GetStat(stat), count ? 0.0f : 1.0f) << GetRPGStatModifierName(stat);
    }
    EXPECT_EQ(items.GetStat(-1), 0.0f);
    EXPECT_EQ(items.GetStat(RPGStatModifierCount), 0.0f);
    EXPECT_EQ(items.GetAbilityFlags(), 0u);
    EXPECT_FALSE(items.GetItem(SlotHead).HasValidSlot());
}

TEST(EquippedItemsTest, WornItemsAndTheHeldWeaponAddToTheBasesAndGiveTheirAbilities)
{
    EquippedItems items;
    // Head: slide, Back: hang time; names of stats in any letter case.
    EXPECT_TRUE(items.Equip(MakeItem("cap", SlotHead, GetRPGAbilityFlag(1), {{"speed", 0.25f}, {"HealthPackCapacity", 2.0f}})));
    EXPECT_TRUE(items.Equip(MakeItem("pack", 3, GetRPGAbilityFlag(0), {{"Speed", 0.5f}, {"BulletPenetrationDepth", 3.0f}})));
    // The base of 1 plus 0.25 from the cap and 0.5 from the pack.
    EXPECT_FLOAT_EQ(items.GetStat(StatSpeed), 1.75f);
    EXPECT_FLOAT_EQ(items.GetStat(StatHealthPackCapacity), 2.0f);
    EXPECT_FLOAT_EQ(items.GetStat(StatBulletPenetrationDepth), 3.0f);
    EXPECT_FLOAT_EQ(items.GetStat(StatMaxHealth), 1.0f);
    EXPECT_EQ(items.GetAbilityFlags(), 0x3u);

    const RPGItem weapon = MakeItem("gun", 0, GetRPGAbilityFlag(2), {{"Speed", 0.1f}});
    // The held weapon is given by pointer and counts beside the slots: 1.75 + 0.1 = 1.85. Passing
    // null removes its share again.
    items.SetHeldWeaponItem(&weapon);
    EXPECT_FLOAT_EQ(items.GetStat(StatSpeed), 1.85f);
    EXPECT_EQ(items.GetAbilityFlags(), 0x7u);
    items.SetHeldWeaponItem(nullptr);

    // A second head item replaces the first; an item of no slot is ignored.
    EXPECT_TRUE(items.Equip(MakeItem("helmet", SlotHead, 0, {{"Speed", -0.5f}})));
    // The cap's 0.25 leaves with it: 1 + 0.5 - 0.5 = 1.
    EXPECT_FLOAT_EQ(items.GetStat(StatSpeed), 1.0f);
    EXPECT_FLOAT_EQ(items.GetStat(StatHealthPackCapacity), 0.0f);
    EXPECT_EQ(items.GetItem(SlotHead).name, HString("helmet"));
    EXPECT_FALSE(items.Equip(MakeItem("nothing", InvalidRPGItemSlot, 4, {{"Speed", 9.0f}})));
    EXPECT_FLOAT_EQ(items.GetStat(StatSpeed), 1.0f);
    // Only the pack's ability 0 remains and its flag is 0x2, so a flag is not simply 1 shifted by
    // the ability number.
    EXPECT_EQ(items.GetAbilityFlags(), 0x2u);

    EXPECT_TRUE(items.Unequip(3));
    // Removing from a slot that is already empty returns false.
    EXPECT_FALSE(items.Unequip(3));
    EXPECT_FALSE(items.Unequip(9));
    EXPECT_FLOAT_EQ(items.GetStat(StatSpeed), 0.5f);
    EXPECT_EQ(items.GetAbilityFlags(), 0u);
}

TEST(EquippedItemsTest, StatNamesMapBothWaysInAnyCase)
{
    EXPECT_STREQ(GetRPGStatModifierName(0), "MaxHealth");
    EXPECT_STREQ(GetRPGStatModifierName(35), "RobotSlowdownDuration");
    EXPECT_STREQ(GetRPGStatModifierName(36), "InvalidModifier");
    EXPECT_EQ(GetRPGStatModifierFromName(String("gravity")), StatGravity);
    // One letter too many must fail, so a matching beginning is not enough.
    EXPECT_EQ(GetRPGStatModifierFromName(String("Gravityy")), InvalidRPGStatModifier);
    for (std::int32_t stat = 0; stat < RPGStatModifierCount; ++stat)
        EXPECT_EQ(GetRPGStatModifierFromName(String(GetRPGStatModifierName(stat))), stat);
}

} // namespace
} // namespace Kestrum::Test
