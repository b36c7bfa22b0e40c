/*
 * Writes small ini and CSV files into a config folder, loads weapons from them and compares the
 * resulting settings with expected values. A weapon's ini section is read together with the files
 * it inherits from, and a player weapon also takes values from its row in the CSV table. The
 * fixture's loading helper ties the two together and returns the loader's own verdict, which can
 * be false although settings were filled in. Damage curves and weapon globals live outside the
 * fixture and are looked up without it, so they are cleared around each test. The last two tests
 * exercise those stores directly, without loading a weapon.
 */
#include "core/math/GlobalRandom.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/settings/WeaponSettings.h"
#include "tests/core/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

using SettingsTest::ConfigFolderTest;

// An inline effect table naming an effect of the sample bank.
std::string Fx(const char* name) { return std::string("(EffectBank=Fx\\\\Corvane.fxb, EffectName=") + name + ")"; }

// Weapon files in the config folder, a player-weapon table with its header on the fourth line, and the
// loader's reading of one file's first weapon section.
class WeaponSettingsTest : public ConfigFolderTest {
protected:
    // Prepares the player level table as well as clean stores, because a weapon's required level
    // is checked against the levels that exist.
    void SetUp() override
    {
        ConfigFolderTest::SetUp();
        // Curves and globals outlive a test. A curve left over from an earlier test would win over
        // a new one of the same name, since a name that is already loaded is not read again.
        ClearWeaponBaseDamageCurves();
        ResetWeaponGlobals();
        // Five levels, so the highest is 5. The first test's RequiredLevel of 99 is cut down to
        // it.
        WriteConfigFile("PlayerLevel.csv", "Level,Experience,HealthBonus\n1,0,1\n2,10,1\n3,20,1\n4,30,1\n5,40,1\n");
        LoadPlayerLevelTable();
    }
    void TearDown() override
    {
        ClearWeaponBaseDamageCurves();
        ResetWeaponGlobals();
        ConfigFolderTest::TearDown();
    }

    // Parses a table made of three filler lines, the header and the rows into the shared member. A
    // second call in one test parses into the same member. The ASSERT ends only this helper, not
    // the calling test.
    void WriteTable(const std::string& header, const std::string& rows)
    {
        const std::string text = "Player weapons\nnotes\nmore notes\n" + header + "\n" + rows;
        ASSERT_TRUE(CSVFile().ParseText(table, text.c_str(), static_cast<std::uint32_t>(text.size()), 1,
                                        PlayerWeaponTableHeaderRow));
    }

    // Loads Weapons/<file>.ini's first weapon section under the file's lower-case name.
    bool LoadWeapon(const std::string& file, WeaponSettings& weapon)
    {
        // A file that fails to parse is reported here, but the search still runs and then ends in
        // the failure at the bottom.
        IniFile parsed;
        EXPECT_TRUE(parsed.Load(FilePath::CreateConfigFilePath(String(("Weapons\\" + file + ".ini").c_str())), false, true));
        for (auto it = parsed.GetSections().Begin(); it != parsed.GetSections().End(); ++it) {
            if (IsWeaponSection(*it->value) && it->value->GetOrderIndex() == 0) {
                // The lower-case name is what the table rows use: "Rifle" has to become "rifle" to
                // find its row. It is also the name that starts an inheritance message, as in "a
                // -> weapons\b".
                std::string lower = file;
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // The result is passed on unchecked, because the inheritance test expects false
                // here and still inspects the settings afterwards.
                return weapon.Load(*it->value, HString(lower.c_str()), table);
            }
        }
        // Records a failure without stopping the test, so the caller goes on with an untouched
        // weapon.
        ADD_FAILURE() << "no weapon section in " << file;
        return false;
    }

    // Tests that never call WriteTable load their weapons against this table as it was
    // constructed.
    CSVTable table;
};

// Rifle inherits from Mid and Mid from Base, so each value shows which level it came from. The
// table row is then applied on top of what the files gave.
TEST_F(WeaponSettingsTest, InheritanceThroughFilesAndThePlayerWeaponTable)
{
    const std::string first = Fx("Glow");
    const std::string second = Fx("Smoke");
    const std::string third = Fx("Sparks");
    WriteConfigFile("Weapons/Base.ini", std::string("[Base]\nObjectType=Weapon\nClass=Gun\nProjectileType=Bullet\n"
                                                    "ClipSize=4\nDisplayName=base_name\nDisplayStats=a, b\n"
                                                    "EquippedRunningEffects=") +
                                            first + "\nFireEventType=ButtonPressed\n");
    // The parent's weapon section is deliberately second: the [Other] model section has to be
    // passed over for Class and ReloadDuration to arrive.
    WriteConfigFile("Weapons/Mid.ini", "[Other]\nObjectType=Model\n[Mid]\nObjectType=Weapon\n"
                                       "InheritsFrom=Weapons\\\\Base.ini\nClass=Carbine\nReloadDuration=2\n");
    // Slot and FireEventType are both written in lower case with opposite results: the slot name
    // is matched in any case, while the fire event is not and leaves the inherited value of 0.
    WriteConfigFile("Weapons/Rifle.ini", std::string("[Rifle]\nObjectType=Weapon\nInheritsFrom=Weapons\\\\Mid.ini\n"
                                                     "PlayerWeapon=true\nSlot=primaryweapon\nClipSize=9\n"
                                                     "DisplayStats=c\nFireEventType=buttonrepeat\n"
                                                     "EquippedRunningEffects=") +
                                             second + ", " + third + "\n");
    // Each cell exercises one conversion. Cost 2.9 is truncated to 2, but tier 2.5 and max ammo
    // 40.6 are rounded to 3 and 41. The projectile minimum is 100 * 0.25 = 25. The explosive
    // minimum of 30 lifts the maximum of 10 to 30, and the burst of 0.4 lifts the crit duration
    // from 0.1. DropOnly 1 goes with a buyable value of 0.
    WriteTable("Weapon,Cost,RequiredLevel,Tier,DropOnly,Buyable,Projectile_Damage_Max,Projectile_Max_Dist_Damage_Pct,"
               "Explosive_Damage_Max,Explosive_Damage_Min,AmmoCount,MaxAmmoCount,BurstCount,BurstDuration,CritDuration,"
               "MinSpread,BulletPenetrationDepth,Unknown",
               "rifle,2.9,99,2.5,1,0,100,0.25,10,30,-5,40.6,3,0.4,0.1,90,-2,7\n");

    WeaponSettings rifle;
    EXPECT_TRUE(LoadWeapon("Rifle", rifle));
    // Everything is compared as text so that one loop can cover fields of different types.
    // Expected floats go through std::to_string too, since it prints six decimals. The first
    // running effect is indexed while this array is built, before the size is compared, so the
    // list must not be empty.
    const struct {
        const char* what;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"name", rifle.name.CStr(), "rifle"},
        {"grandparent's projectile", rifle.projectileType.CStr(), "Bullet"},
        {"parent's class", rifle.className.CStr(), "Carbine"},
        {"own clip", std::to_string(rifle.clipSize), "9"},
        {"parent's reload", std::to_string(rifle.reloadDuration), std::to_string(2.0f)},
        {"display name is the own name", rifle.rpgItem.displayName.CStr(), "rifle"},
        {"own display stats replace", std::to_string(rifle.rpgItem.displayStats.GetSize()), "1"},
        {"fire event in other case is ignored", std::to_string(rifle.fireEventType), "0"},
        {"slot in any case", std::to_string(rifle.rpgItem.slot), "0"},
        {"running effects, parent's first", std::to_string(rifle.equippedRunningEffects.GetSize()), "3"},
        {"first running effect", rifle.equippedRunningEffects[0].effect.name.CStr(), "Glow"},
        {"cost truncated", std::to_string(rifle.rpgItem.cost), "2"},
        {"level capped", std::to_string(rifle.rpgItem.requiredLevel), "5"},
        {"tier rounded", std::to_string(rifle.rpgItem.tier), "3"},
        {"drop only", std::to_string(rifle.rpgItem.dropOnly), "1"},
        {"buyable", std::to_string(rifle.rpgItem.buyable), "0"},
        {"projectile range", std::to_string(rifle.projectileDamage.x) + "," + std::to_string(rifle.projectileDamage.y),
         std::to_string(25.0f) + "," + std::to_string(100.0f)},
        {"explosive min above max", std::to_string(rifle.explosiveDamage.y), std::to_string(30.0f)},
        {"negative ammo is unlimited", std::to_string(rifle.ammo), "-1"},
        {"max ammo rounded", std::to_string(rifle.maxAmmo), "41"},
        {"crit lasts the burst", std::to_string(rifle.critDuration), std::to_string(0.4f)},
        {"spread in radians", std::to_string(rifle.minSpread), std::to_string(DegreesToRadians(90.0f))},
        {"negative depth gives 1", std::to_string(rifle.bulletPenetrationDepth), "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    // Base loaded on its own is not a player weapon and keeps its DisplayName, whereas Rifle,
    // which inherits the same key, shows its own name instead.
    WeaponSettings base;
    EXPECT_TRUE(LoadWeapon("Base", base));
    EXPECT_EQ(base.fireEventType, 0);
    EXPECT_EQ(base.rpgItem.slot, InvalidRPGItemSlot) << "only player weapons read a slot";
    EXPECT_EQ(base.rpgItem.displayName, "base_name");
}

// Covers three sources of defaults: a section with few keys, a row that ends early, and a player
// weapon without any row.
TEST_F(WeaponSettingsTest, DefaultsOfSectionsAndOfRowsThatAreShortOrMissing)
{
    WriteConfigFile("Weapons/Turret.ini", "[Turret]\nObjectType=Weapon\nMaxKickDegrees=90\nAmmo=5\n");
    WriteConfigFile("Weapons/Plain.ini", "[Plain]\nObjectType=Weapon\n");
    WriteConfigFile("Weapons/Short.ini", "[Short]\nObjectType=Weapon\nPlayerWeapon=true\n");
    WriteConfigFile("Weapons/Absent.ini", "[Absent]\nObjectType=Weapon\nPlayerWeapon=true\n");
    // The header has six columns but the row fills two, and no row is called "absent".
    WriteTable("Weapon,Cost,Tier,AmmoCount,CritDamageMult,BulletPenetrationDepth", "short,7\n");

    WeaponSettings turret;
    LoadWeapon("Turret", turret);
    // A single MaxKickDegrees of 90 sets both ends of the spread, in radians: 90 degrees is pi /
    // 2, or 1.5707964.
    EXPECT_FLOAT_EQ(turret.minSpread, 1.5707964f);
    EXPECT_FLOAT_EQ(turret.maxSpread, 1.5707964f);
    EXPECT_EQ(turret.ammo, 5);
    EXPECT_EQ(turret.fireEventType, WeaponSettings::ButtonRepeat);
    WeaponSettings plain;
    LoadWeapon("Plain", plain);
    EXPECT_EQ(plain.minSpread, 0.0f);
    EXPECT_EQ(plain.rpgItem.description, "Missing Weapon Description");
    // A row with only its cost: every other column reads as the record's default.
    for (const char* name : {"Short", "Absent"}) {
        WeaponSettings weapon;
        LoadWeapon(name, weapon);
        EXPECT_EQ(weapon.rpgItem.cost, std::string(name) == "Short" ? 7 : 0) << name;
        EXPECT_EQ(weapon.rpgItem.tier, 0) << name;
        EXPECT_EQ(weapon.ammo, -1) << name;
        EXPECT_EQ(weapon.critDamageMultiplier, 1.0f) << name;
        EXPECT_EQ(weapon.bulletPenetrationDepth, 1) << name;
        EXPECT_EQ(weapon.maxDistanceDamageFraction, 1.0f) << name;
        // This table has no damage columns, so neither weapon gets a damage curve and the lookup
        // answers 0.
        EXPECT_EQ(GetWeaponBaseDamage(weapon.name), 0.0f) << name;
    }
}

TEST_F(WeaponSettingsTest, InheritanceChainsStopAtCyclesMissingParentsAndTheDepthLimit)
{
    // A and B name each other. The walk starts from the plain name "a", which differs from the
    // path "weapons\a", so the loop is noticed only when "weapons\b" comes up a second time.
    WriteConfigFile("Weapons/A.ini", "[A]\nObjectType=Weapon\nInheritsFrom=Weapons\\\\B.ini\nClass=FromA\n");
    WriteConfigFile("Weapons/B.ini", "[B]\nObjectType=Weapon\nInheritsFrom=Weapons\\\\A.ini\nClipSize=3\n");
    WriteConfigFile("Weapons/Orphan.ini", "[Orphan]\nObjectType=Weapon\nInheritsFrom=Weapons\\\\Gone.ini\nClipSize=2\n");
    std::string chain;
    for (int level = 0; level < 12; ++level)
        WriteConfigFile("Weapons/L" + std::to_string(level) + ".ini",
                        "[L]\nObjectType=Weapon\nInheritsFrom=Weapons\\\\L" + std::to_string(level + 1) +
                            ".ini\nAnimSize=" + std::to_string(level) + "\n");
    // Ends the chain properly, so the failure of L0 comes from its depth and not from a parent
    // that cannot be found.
    WriteConfigFile("Weapons/L12.ini", "[L]\nObjectType=Weapon\nAnimSize=12\n");
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"A", "weapon inheritance a -> weapons\\b -> weapons\\a -> weapons\\b is a cycle"},
        {"Orphan", "weapon inheritance orphan -> weapons\\gone names no weapon file"},
        {"L0", "is deeper than 8 files"},
    };
    for (const auto& c : cases) {
        WeaponSettings weapon;
        // Only one stderr capture can be active at a time, so each one has to be collected before
        // the next begins.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadWeapon(c.file, weapon)) << c.file;
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
    // Loads the same weapon again to look at its fields: the load fails, yet A's class and B's
    // clip size are both filled in.
    WeaponSettings a;
    testing::internal::CaptureStderr();
    LoadWeapon("A", a);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.className, "FromA");
    EXPECT_EQ(a.clipSize, 3) << "the chain is read up to the repeat";
    WeaponSettings deep;
    testing::internal::CaptureStderr();
    LoadWeapon("L0", deep);
    testing::internal::GetCapturedStderr();
    // L0 sets AnimSize to 0 and each ancestor sets its own number, so any other value would mean
    // that a parent had overridden the child.
    EXPECT_EQ(deep.animSize, 0.0f) << "the weapon's own keys still win";
}

TEST_F(WeaponSettingsTest, BaseDamageCurvesAtTheFirstMiddleAndLastRounds)
{
    // The sample columns are numbered 0, 1, 2, 4 and 101. Leaving out 3 makes the gap that ends
    // the curve for "ramp".
    WriteTable("Weapon,Default_Base_Dmg,WeaponDmgFormula_Scratch0,WeaponDmgFormula_Scratch1,WeaponDmgFormula_Scratch2,"
               "WeaponDmgFormula_Scratch4,WeaponDmgFormula_Scratch101",
               "flat,0,10,20,30\nsingle,5,7\nramp,5,10,20,30,99,999\nbase,8\n");
    for (const char* name : {"flat", "single", "ramp", "base"})
        LoadWeaponBaseDamageCurve(table, HString(name));
    // A fixed seed makes the 400 draws the same on each run, so the bounds below cannot fail by
    // chance.
    GlobalRandom::Seed(7);
    float low = 1e9f;
    float high = -1e9f;
    for (int draw = 0; draw < 400; ++draw) {
        EXPECT_EQ(GetWeaponBaseDamage(HString("flat")), 0.0f) << "no base: no curve";
        EXPECT_EQ(GetWeaponBaseDamage(HString("single")), 7.0f);
        const float ramp = GetWeaponBaseDamage(HString("ramp"));
        low = std::min(low, ramp);
        high = std::max(high, ramp);
    }
    // Samples 0 to 2 only: the gap at 3 ends the curve, so 99 and 999 are never drawn.
    EXPECT_GE(low, 10.0f);
    // The draws must come close to both ends of 10 to 30. If spread evenly, about 400 / 20 = 20 of
    // them fall in each unit, so one below 11 and one above 29 are to be expected.
    EXPECT_LT(low, 11.0f);
    EXPECT_LE(high, 30.0f);
    EXPECT_GT(high, 29.0f);
    EXPECT_EQ(GetWeaponBaseDamage(HString("base")), 8.0f) << "a base without samples draws the base";
    EXPECT_EQ(GetWeaponBaseDamage(HString("unknown")), 0.0f);

    // A curve is read once per process.
    WriteTable("Weapon,Default_Base_Dmg,WeaponDmgFormula_Scratch0", "single,5,70\n");
    // The new table offers 70 for "single", but the curve already held for that name stays and
    // still gives 7.
    LoadWeaponBaseDamageCurve(table, HString("single"));
    EXPECT_EQ(GetWeaponBaseDamage(HString("single")), 7.0f);
}

TEST_F(WeaponSettingsTest, GlobalParametersAndTheirDefaults)
{
    EXPECT_FLOAT_EQ(GetMaxWeaponSpread(), 3.1415927f);
    // The file has not been written yet, so loading reports false and the multiplier reads as its
    // default of 1.
    EXPECT_FALSE(LoadWeaponGlobals(FilePath::CreateConfigFilePath(String("PlayerWeaponGlobals.csv"))));
    EXPECT_EQ(GetCritChanceMultiplier(3), 1.0f);
    // The difference of -3 is raised to 0. Combo levels 1 and 5 have values: argument 0 reads the
    // first and argument 9 the last, while argument 2 finds no value and gives 1. The spread is
    // given in degrees and read back in radians.
    WriteConfigFile("PlayerWeaponGlobals.csv", "Name,Value\nmaxdamageleveldiff,-3\ndamageleveldiffmultiplier,0.2\n"
                                               "critchancemult_combolevel1,1.5\ncritchancemult_combolevel5,3\n"
                                               "maxweaponspread,90\n");
    ASSERT_TRUE(LoadWeaponGlobals(FilePath::CreateConfigFilePath(String("PlayerWeaponGlobals.csv"))));
    EXPECT_EQ(GetMaxDamageLevelDifference(), 0);
    EXPECT_FLOAT_EQ(GetDamageLevelDifferenceMultiplier(), 0.2f);
    EXPECT_EQ(GetCritChanceMultiplier(0), 1.5f);
    EXPECT_EQ(GetCritChanceMultiplier(9), 3.0f);
    EXPECT_EQ(GetCritChanceMultiplier(2), 1.0f);
    EXPECT_FLOAT_EQ(GetMaxWeaponSpread(), 1.5707964f);
}

} // namespace
} // namespace Kestrum::Test
