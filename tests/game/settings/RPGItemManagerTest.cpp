/*
 * Fills the shared item database from a small table and two item files, then checks the finished
 * items and the name lookups for slots, abilities and modifiers. The fixture loads in a fixed
 * order: table text first, item files next, FinishLoading last. Table rows and ini sections with
 * the same name meet in one item, while a section named after a weapon fills that weapon's own
 * item. The database is process-wide, so it is cleared before and after use.
 */
#include "core/files/FileManager.h"
#include "core/settings/IniFile.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/WeaponSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The comma goes in front of a name once the string holds something, so an empty list gives an
// empty string.
std::string ItemNames(const RPGItemManager::ItemList& items)
{
    std::string names;
    for (const RPGItem& item : items)
        names += (names.empty() ? "" : ",") + std::string(item.GetName().CStr());
    return names;
}

// Two item files and a table with negative, fractional, text and huge cells; "pistol" is a weapon.
class RPGItemManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileManager::Create(nullptr));
        RPGItemManager& items = RPGItemManager::Get();
        items.Clear();
        weapon.name = HString("pistol");
        weapon.rpgItem.name = weapon.name;
        // In the cool_hat row, cost -5 becomes 0, tier 2.9 becomes 2 and BodySlam 0.5 counts as
        // set. The Cool_Hat row names the same item in another case, and its 99 and 9 must not
        // replace the first values. The 1e-8 in boots is below the flag threshold of 2^-23, about
        // 1.2e-7.
        ASSERT_TRUE(items.LoadTableText(String(
            "Item,Cost,Tier,RequiredLevel,DropOnly,Buyable,BodySlam,Slide,HangTime,HangTimeMaxSpeed,"
            "HangTimeExtendedMaxCount\n"
            "cool_hat,-5,2.9,0,1,0.5,0.5,0,1,-0.25,2\n"
            "Cool_Hat,99,9,9,0,0,0,0,0,0,0\n"
            "boots,1,text,,1e-8,0,0,1,0,0,0\n"
            "helmet,1,1,1,1,1,1,1,1,1,1\n"
            "cheap,20,1,1,0,1,0,0,0,0,0\n"
            "pricey,50,1,1,0,1,0,0,0,0,0\n"
            "late,10,1,3,0,1,0,0,0,0,0\n"
            "extra,1e12,1,5,0,1,0,0,0,0,0\n"
            "pistol,1234,3,4,1,1,0,0,0,0,0\n")));
        // Five of these seven sections become items: Helmet names no slot and is dropped, and
        // Pistol goes to the weapon. Bad list entries are skipped one by one: the mesh without a
        // QuenFile, the effect for the unknown ability Fly and the plain text after it. Doubled
        // backslashes come out single in the pickup paths, which are also lower-cased and lose
        // their extension.
        IniFile first;
        ASSERT_TRUE(first.ParseText(
            String("[Cool_Hat]\nSlot=HEAD\nDescription=hat_description\nDisplayStats=stat_a, stat_b\n"
                   "PickupTexture=Textures\\\\Hat.png\nPickupMesh=Items\\\\HatPickup.quen\n"
                   "Meshes=(QuenFile=Items\\\\Hat.quen, TargetBone=Head), (TargetBone=Spine)\n"
                   "AmbientEffect=(EffectBank=Fx\\\\Corvane.fxb, EffectName=Sparks.Fountain)\n"
                   "AbilityEffects=  (Ability=Slide, Effect=(EffectBank=Fx\\\\Corvane.fxb, EffectName=Sparks.Fountain)) "
                   ", (Ability=Fly, Effect=(EffectBank=Fx\\\\Corvane.fxb, EffectName=Sparks.Fountain)), not a table\n"
                   "[Boots]\nSlot=head\n[Helmet]\nSlot=Helmet\n[Cheap]\nSlot=Back\n[Late]\nSlot=Melee\n"
                   "[Pricey]\nSlot=LowerBody\n[Pistol]\nSlot=SecondaryWeapon\n"),
            String("first.ini"), false));
        IniFile second;
        // The repeated cool_hat asks for slot 3, but the item keeps slot 2 from the first file, so
        // only Extra counts as added.
        ASSERT_TRUE(second.ParseText(String("[cool_hat]\nSlot=Back\n[Extra]\nSlot=Back\n"), String("second.ini"), false));
        // A non-null result sends the section's values to the weapon's item. The pointer leads
        // into the fixture, so the values are still there when the test body reads them.
        const RPGItemManager::WeaponItemLookup weapons = [this](const HString name) {
            return name == weapon.name ? &weapon.rpgItem : nullptr;
        };
        addedFirst = items.Load(first, weapons);
        addedSecond = items.Load(second, weapons);
        // The table is empty after this, so GetCost by name gives 0 for cheap, while the items
        // keep the numbers they took from it.
        items.FinishLoading();
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT in SetUp fails, so a half-filled database is emptied
        // as well.
        RPGItemManager::Get().Clear();
        FileManager::Destroy();
    }
    // An unknown name gives the default item, with slot 6 and an empty name, so callers need no
    // null check.
    static const RPGItem& Item(const char* name) { return RPGItemManager::Get().FindItem(HString(name)); }

    WeaponSettings weapon;
    std::uint32_t addedFirst = 0;
    std::uint32_t addedSecond = 0;
};

TEST_F(RPGItemManagerTest, ItemFilesAndTheTableMakeTheDatabase)
{
    const RPGItemManager& items = RPGItemManager::Get();
    std::string sorted;
    // Level counts before cost: late, at level 3 and cost 10, comes after pricey, at level 1 and
    // cost 50.
    for (std::uint32_t index = 0; index < items.GetItemCount(); ++index)
        sorted += (sorted.empty() ? "" : ",") + std::string(items.GetItemAt(index).GetName().CStr());
    RPGItemManager::ItemList list;
    items.GetItemsForSlot(SlotHead, 0, list);
    const std::string heads = ItemNames(list);
    // The list is refilled, not extended, which is why the head items were turned into a string
    // first. Level 1 includes the items of level 0.
    items.GetItemsForLevel(1, list);
    const std::string level1 = ItemNames(list);

    const RPGItem& hat = Item("cool_hat");
    const RPGItem copy = hat;
    const RPGItem& missing = Item("nothing");
    // Floats print with six decimals, so the expected floats go through this helper too; bools
    // print as 0 or 1.
    const auto s = [](auto value) { return std::to_string(value); };
    // Ability indices and flag bits are numbered differently. The hat has BodySlam and HangTime,
    // indices 0 and 2, yet its flags are 6: Slide, index 1, has the flag value 1, which leaves 2
    // and 4 for the other two.
    const struct {
        const char* what;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"files added, weapon and helmet not", s(addedFirst) + "+" + s(addedSecond), "5+1"},
        {"order: level, cost, slot", sorted, "cool_hat,boots,cheap,pricey,late,extra"},
        {"HEAD gives slot 2", s(hat.GetSlot()), "2"},
        {"head gives slot 2", s(Item("boots").GetSlot()), "2"},
        {"Helmet is no slot: dropped", s(Item("helmet").HasValidSlot()), "0"},
        {"Cool_Hat found as cool_hat", hat.GetName().CStr(), "cool_hat"},
        {"Cool_Hat not found by its own case", s(Item("Cool_Hat").HasValidSlot()), "0"},
        {"first definition wins", s(hat.GetSlot()) + " " + s(Item("extra").GetSlot()), "2 3"},
        {"cost -5 reads 0", s(hat.GetCost()), "0"},
        {"tier 2.9 truncates to 2", s(hat.GetTier()), "2"},
        {"cost past 2^31 is the largest", s(Item("extra").GetCost()), "2147483647"},
        {"text and empty cells read 0", s(Item("boots").GetTier()) + s(Item("boots").GetRequiredLevel()), "00"},
        {"flags: 1 and 0.5 set, below 2^-23 not", s(hat.IsDropOnly()) + s(hat.IsBuyable()) + s(Item("boots").IsDropOnly()),
         "110"},
        {"abilities in index order", s(hat.abilities.GetSize()) + ":" + s(hat.abilities[0]) + s(hat.abilities[1]), "2:02"},
        {"HangTime and BodySlam flags", s(hat.GetAbilityFlags()), "6"},
        {"slide column of boots", s(Item("boots").GetAbilityFlags()), "1"},
        {"negative modifier kept", s(hat.GetStatModifier(StatHangTimeMaxSpeed)), s(-0.25f)},
        {"modifier by name", s(hat.GetStatModifier(String("hangtimeextendedmaxcount"))), s(2.0f)},
        {"missing column modifier", s(hat.GetStatModifier(StatMaxHealth)) + s(hat.GetStatModifier(36)), s(0.0f) + s(0.0f)},
        {"missing DisplayName shows the name", hat.GetDisplayName().CStr(), "cool_hat"},
        {"description key", hat.GetDescription().CStr(), "hat_description"},
        {"display stats", s(hat.GetDisplayStats().GetSize()), "2"},
        {"only meshes with a file", s(hat.GetMeshes().GetSize()), "1"},
        {"pickup paths", std::string(hat.pickupTexture.GetName().CStr()) + " " + hat.GetPickupMesh().GetName().CStr(),
         "textures\\hat items\\hatpickup"},
        {"ambient effect", s(hat.ambientEffect.IsValid()), "1"},
        {"valid ability effects only", s(hat.abilityEffects.GetSize()) + ":" + s(hat.abilityEffects[0].ability), "1:1"},
        {"a copy copies the lists", s(copy.GetMeshes().GetSize()) + s(copy.abilityEffects.GetSize()) +
                                        s(copy.GetDisplayStats().GetSize()) + s(copy.GetAbilityFlags()),
         "1126"},
        {"default item", s(missing.GetSlot()) + " '" + missing.GetName().CStr() + "' " + missing.GetDescription().CStr(),
         "6 '' Missing Description"},
        {"items of a slot and level", heads, "cool_hat,boots"},
        {"items of a level", level1, "cool_hat,boots,cheap,pricey"},
        {"melee is no loadout item", s(Item("late").IsLoadoutItem()) + s(Item("cheap").IsLoadoutItem()), "01"},
        {"weapon-named section over the weapon",
         s(weapon.GetCost()) + " " + s(weapon.GetTier()) + " " + s(weapon.GetRequiredLevel()) + " " + s(weapon.GetSlot()),
         "1234 3 4 1"},
        {"weapon not among the items", s(Item("pistol").HasValidSlot()), "0"},
        {"table emptied after loading", s(items.GetCost(HString("cheap"))), "0"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.actual, test.expected) << test.what;
}

TEST(RPGItemNamesTest, SlotsAbilitiesAndModifiersMapBothWays)
{
    const std::string slots = std::string(GetRPGItemSlotName(2)) + "," + GetRPGItemSlotName(4) + "," +
                              GetRPGItemSlotName(6) + "," + GetRPGItemSlotName(7) + "," + GetRPGItemSlotName(-1);
    EXPECT_EQ(slots, "Head,LowerBody,InvalidSlot,InvalidSlot,InvalidSlot");
    // The bound is inclusive, so the name of the value RPGItemSlotCount must map back as well.
    // Lower-casing it first shows that the lookup ignores case.
    for (std::int32_t slot = 0; slot <= RPGItemSlotCount; ++slot)
        EXPECT_EQ(GetRPGItemSlotFromName(String(GetRPGItemSlotName(slot)).ToLowerASCII()), slot);
    EXPECT_EQ(GetRPGItemSlotFromName(String("Helmet")), InvalidRPGItemSlot);
    EXPECT_EQ(IsLoadoutSlot(SlotLowerBody) && !IsLoadoutSlot(SlotMelee) && !IsLoadoutSlot(SlotInvalid), true);
    EXPECT_TRUE(IsMeleeSlot(5));
    EXPECT_EQ(GetRPGAbilityFromName(String("bodyslam")), AbilityBodySlam);
    EXPECT_EQ(GetRPGAbilityFromName(String("Fly")), InvalidRPGAbility);
    EXPECT_STREQ(GetRPGAbilityName(3), "InvalidAbility");
    EXPECT_EQ(GetRPGAbilityFlag(AbilityHangTime) | GetRPGAbilityFlag(AbilityBodySlam), 6u);
    EXPECT_EQ(GetRPGStatModifierBaseValue(30), 1.0f);
    EXPECT_EQ(GetRPGStatModifierBaseValue(31), 0.0f);
    EXPECT_EQ(GetRPGStatModifierFromName(String("critchance")), StatCritChance);
}

} // namespace
} // namespace Kestrum::Test
