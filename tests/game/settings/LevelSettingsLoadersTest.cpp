/*
 * Writes small configuration folders through the ConfigFolderTest fixture, loads them with
 * LevelSettings or a single record type, and compares the outcome with the text written. Loader
 * messages go to stderr, so many tests capture that stream and search it for file names. Two
 * things outlive a LevelSettings object and need care between loads: the RPGItemManager singleton,
 * which the fixture clears, and the limits of the robot death effects. IniFile also caches files,
 * so a file rewritten after a load has to be dropped from the cache first. The closing test needs
 * no folder and runs a table of small checks against the value readers.
 */
#include "core/files/FileManager.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/RobotDeathEffectLoadBalancing.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/ConfigFolderScan.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/HazardSettings.h"
#include "game/settings/LevelSettings.h"
#include "tests/core/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using SettingsTest::ConfigFolderTest;

// Runs the whole start-up load with stderr redirected and returns what was printed; the counts are
// handed out just when the caller asks. Google Test allows one stderr capture at a time, so a
// caller must not have one open.
std::string CaptureLoad(LevelSettings& settings, LevelSettings::LoadCounts* counts = nullptr)
{
    testing::internal::CaptureStderr();
    const LevelSettings::LoadCounts loaded = settings.LoadAll();
    if (counts)
        *counts = loaded;
    return testing::internal::GetCapturedStderr();
}

// What the settings object held at each pump of the loading screen.
struct PumpRecord {
    std::uint32_t projectiles;
    std::uint32_t robots;
    std::uint32_t hazards;
    std::uint32_t weapons;
    std::uint32_t items;
    std::uint32_t levels;
    std::uint32_t pickups;
    // Signed, unlike the other fields, which is why FirstPumpWith takes the field as a template
    // parameter and converts before comparing.
    std::int32_t maxTier;
};

// Pairs a plain function with a context pointer, the form in which LoadAll takes its pump. The
// settings pointer has to be set before the load and both objects must outlive it, since Record
// follows the pointers at each pump.
struct PumpRecorder {
    const LevelSettings* settings = nullptr;
    std::vector<PumpRecord> records;

    static void Record(void* context)
    {
        auto& recorder = *static_cast<PumpRecorder*>(context);
        const LevelSettings& s = *recorder.settings;
        // The values stand in the order of PumpRecord's fields. The item count comes from the
        // RPGItemManager singleton, so items left by an earlier test would show up here.
        recorder.records.push_back({s.GetProjectiles().GetSize(), s.GetRobots().GetSize(), s.GetHazards().GetSize(),
                                    s.GetRPGItemTable().GetSize(), RPGItemManager::Get().GetItemCount(),
                                    s.GetLevelFiles().GetSize(), s.GetPickupTypeNames().GetSize(), s.GetMaxItemTier()});
    }
};

// The index of the first pump at which the field had reached the value; -1 when it never did.
template <typename Field>
int FirstPumpWith(const std::vector<PumpRecord>& records, Field field, std::uint32_t value)
{
    // Compares with "at least", so a count that jumps past the value between two pumps is still
    // found. For robot counts of 0, 0, 1, 2 the value 1 gives index 2 and the value 2 gives index
    // 3.
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (static_cast<std::uint32_t>(records[index].*field) >= value)
            return static_cast<int>(index);
    }
    return -1;
}

// Clears the item singleton before and after each test, because it belongs to the process and not
// to a LevelSettings object; leftover items would change item counts, outfits and drop lists.
class LevelSettingsLoadersTest : public ConfigFolderTest {
protected:
    void SetUp() override
    {
        ConfigFolderTest::SetUp();
        RPGItemManager::Get().Clear();
    }
    // Writes enough for LoadAll to finish without a warning. Tests call it first and then add
    // files, or write one of these names again to replace its text before anything is loaded.
    void WriteMinimalConfiguration()
    {
        WriteConfigFile("globals.ini", "[Level]\nScreenShakeDistance=800\n");
        WriteConfigFile("player.ini", "[Player]\nWeapons=Pistol\n");
        WriteConfigFile("projectiles.ini", "[Bullet]\nLifetime=2\n");
        WriteConfigFile("robots.csv", "Robot,Difficulty,Health\nGorilla,Normal,400\n");
        // The tables have their headings on different rows: the sixteenth here, the second in
        // nutparameters.csv and the fourth in PlayerWeapons.csv. Moving a heading would cost the
        // values the tests look up, such as NutLifetime 12.
        WriteConfigFile("robotnuts.csv", std::string(15, '\n') + "Robot,Difficulty,NutPoints\nGorilla,Normal,40\n");
        WriteConfigFile("nutparameters.csv", "#\nParameter,Value\nNutLifetime,12\n");
        // The rifle's 5.5 is there for the rounding and is read as tier 6. Both weapons stay below
        // the 7 given to the boots, so the largest tier shows whether the item table has been
        // read.
        WriteConfigFile("PlayerWeapons.csv", "Player weapons\n\n\nWeapon,Tier,Box\npistol,3,12\nrifle,5.5,4\n");
        WriteConfigFile("Robots/Gorilla.ini", "[Gorilla]\nGorillaPlayOnFireAnimation=false\n");
        WriteConfigFile("Robots/Turret.ini", "[Turret]\nTurretFireTime=0.2\n");
        WriteConfigFile("Hazards/Barrel.ini", "MaxHealth=50\n");
        WriteConfigFile("Hazards/Crate.ini", "MaxHealth=20\n");
        WriteConfigFile("Weapons/Pistol.ini", "[Pistol]\nObjectType=Weapon\nPlayerWeapon=true\n");
        WriteConfigFile("Weapons/Rifle.ini", "[Rifle]\nObjectType=Weapon\nPlayerWeapon=true\n");
        WriteConfigFile("RPGItems/Boots.ini", "[Boots]\nSlot=LowerBody\n");
        WriteConfigFile("RPGItems.csv", "Item,Tier\nboots,7\n");
        // Boss is in the level order but has no file under LevelNames, so the order and the file
        // map differ in length.
        WriteConfigFile("levels.ini", "[Levels]\nDefaultLevel=Farm\nLevelOrder=Farm, Mine, Boss\n"
                                      "[LevelNames]\nFarm=Levels\\\\Farm.quen\nMine=Levels\\\\Mine.quen\n");
        WriteConfigFile("Pickups/Box.ini", "[Box]\nAmmoPickupType=Box\n");
        WriteConfigFile("ammodepottypes.ini", "DepotTypes=Box\n");
        // Hat and Nowhere name nothing in this configuration; they are there to be dropped from
        // the outfit and the map list.
        WriteConfigFile("achievements.ini", "PunchManyBulletsKillCount=5\nFatherhoodOutfit=Boots, Hat\n"
                                            "EnvironmentalistMaps=Mine, Nowhere\n");
    }
    void TearDown() override
    {
        RPGItemManager::Get().Clear();
        ConfigFolderTest::TearDown();
    }
};

// The start-up load reads the kinds in their order and pumps after every file of a folder.
TEST_F(LevelSettingsLoadersTest, TheStartUpLoadReadsInOrderAndPumpsAfterEveryFile)
{
    WriteMinimalConfiguration();
    LevelSettings settings;
    PumpRecorder recorder;
    // Set before LoadAll because the first pump already reads through this pointer.
    recorder.settings = &settings;
    testing::internal::CaptureStderr();
    const LevelSettings::LoadCounts counts = settings.LoadAll({&PumpRecorder::Record, &recorder});
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages.find("warning"), std::string::npos) << messages;
    EXPECT_EQ(counts.missingRequiredFiles, 0u);

    const auto& records = recorder.records;
    ASSERT_FALSE(records.empty());
    // The first pump already sees the one projectile and no robot yet, which fixes both where the
    // projectiles stand in the order and that they are read without a pump in between.
    EXPECT_EQ(records.front().projectiles, 1u) << "projectiles come before the first pump";
    EXPECT_EQ(records.front().robots, 0u);
    // Each robot, hazard and weapon file has a pump of its own.
    const int robot1 = FirstPumpWith(records, &PumpRecord::robots, 1);
    const int robot2 = FirstPumpWith(records, &PumpRecord::robots, 2);
    const int hazard1 = FirstPumpWith(records, &PumpRecord::hazards, 1);
    const int hazard2 = FirstPumpWith(records, &PumpRecord::hazards, 2);
    const int weapon1 = FirstPumpWith(records, &PumpRecord::weapons, 1);
    const int weapon2 = FirstPumpWith(records, &PumpRecord::weapons, 2);
    const int item = FirstPumpWith(records, &PumpRecord::items, 1);
    const int level = FirstPumpWith(records, &PumpRecord::levels, 1);
    const int pickup = FirstPumpWith(records, &PumpRecord::pickups, 1);
    const int tier = FirstPumpWith(records, &PumpRecord::maxTier, 7);
    // The positions must grow strictly, so no two of these stages may first show at the same pump.
    // Tier 7 comes last: the weapons reach no more than 6, and the boots' tier arrives after the
    // pickups.
    const std::vector<int> order = {robot1, robot2, hazard1, hazard2, weapon1, weapon2, item, level, pickup, tier};
    for (std::size_t index = 0; index < order.size(); ++index) {
        // FirstPumpWith gives -1 for a stage that was never seen, which would pass the order check
        // in first place; this check catches it.
        EXPECT_GE(order[index], 0) << index;
        if (index > 0) {
            EXPECT_LT(order[index - 1], order[index]) << index;
        }
    }

    EXPECT_EQ(settings.GetMaxItemTier(), 7) << "the item's tier beats the weapons' 3 and 6";
    ASSERT_NE(settings.GetWeaponSettings(HString("rifle")), nullptr);
    EXPECT_EQ(settings.GetWeaponSettings(HString("rifle"))->GetTier(), 6);
    EXPECT_EQ(settings.GetScreenShakeDistance(), 800.0f);
    EXPECT_EQ(settings.GetPunchManyBulletsKillCount(), 5u);
    // The achievements file has no key for this level, so 50 is the value kept when none is given.
    EXPECT_EQ(settings.GetHappy50thTobrinAchievementLevel(), 50u);
    ASSERT_EQ(settings.GetFatherhoodOutfitItems().GetSize(), 1u) << "an item that is not in the item list is left out";
    EXPECT_EQ(settings.GetFatherhoodOutfitItems()[0], HString("boots"));
    ASSERT_EQ(settings.GetEnvironmentalistMaps().GetSize(), 1u) << "a level absent from LevelNames is left out";
    EXPECT_EQ(settings.GetEnvironmentalistMaps()[0], HString("Mine"));
    // The robot tables are released once the robots are read; the nut parameters stay for their reader.
    CSVTableKey nut;
    // A table key is built from the row's name to the column's: one row part here, but robot and
    // difficulty before the column for the robot table below.
    nut.Add(String("NutLifetime"));
    nut.Add(String("Value"));
    float value = 0.0f;
    EXPECT_TRUE(settings.GetNutParameterValue(value, nut));
    EXPECT_EQ(value, 12.0f);
    settings.ReleaseNutParameters();
    EXPECT_FALSE(settings.GetNutParameterValue(value, nut));
    CSVTableKey health;
    health.Add(String("Gorilla"));
    health.Add(String("Normal"));
    health.Add(String("Health"));
    // robots.csv did hold 400 for this key, so the failed lookup shows that the table is gone and
    // not that the key is wrong.
    EXPECT_FALSE(settings.GetRobotTableValue(value, health));
}

// Which record a name seen twice keeps, folder by folder.
TEST_F(LevelSettingsLoadersTest, NamesSeenTwiceKeepTheFirstRecordInLowerCaseOrder)
{
    WriteMinimalConfiguration();
    // Neither file may become a robot: the first has the wrong extension, the second starts with a
    // dot. The count of 2 below is Gorilla and Turret alone.
    WriteConfigFile("Robots/Gorilla.txt", "[Gorilla]\n");
    WriteConfigFile("Robots/.hidden.ini", "[.hidden]\n");
    // Barrel.ini and barrel.ini must exist side by side, so the test needs a file system that
    // tells letter case apart. Their health of 50 and 999 tells which one was kept.
    WriteConfigFile("Hazards/barrel.ini", "MaxHealth=999\n");
    // The weapon files try how a weapon section is found: second in its file, not there at all,
    // with the type in the wrong letter case, and in a subfolder.
    WriteConfigFile("Weapons/Shotgun.ini", "[Shell]\nObjectType=Projectile\n[Shotgun]\nObjectType=Weapon\n");
    WriteConfigFile("Weapons/Launcher.ini", "[Launcher]\nObjectType=Projectile\n");
    WriteConfigFile("Weapons/Bad.ini", "[Bad]\nObjectType=weapon\n");
    WriteConfigFile("Weapons/sub/PISTOL.ini", "[PISTOL]\nObjectType=Weapon\n");
    WriteConfigFile("DropLists/Farm.csv", "Item,DropProbability,NutValue\nnutcache,0.5,5\n");
    WriteConfigFile("DropLists/farm.csv", "Item,DropProbability,NutValue\nnutcache,0.5,7\n");
    WriteConfigFile("PickupDropLists/Mine.csv", "Key,Value\nA,1\n");
    WriteConfigFile("SpawnLists/Wave.csv", "Robot,Count\ngorilla,3\n");
    LevelSettings settings;
    LevelSettings::LoadCounts counts;
    const std::string messages = CaptureLoad(settings, &counts);

    EXPECT_EQ(settings.GetRobots().GetSize(), 2u) << "Gorilla.txt and .hidden.ini are not robot files";
    // Robots are found in any letter case. Hazards are not: below, "barrel" finds its record while
    // "Barrel" and "BARREL" find none.
    EXPECT_NE(settings.GetRobotSettings(String("GORILLA")), nullptr);
    EXPECT_FALSE(settings.GetRobotSettings(String("gorilla"))->gorilla.playOnFireAnimation);

    struct Case {
        const char* what;
        bool found;
    };
    // Of Barrel.ini and barrel.ini the lower-case name comes first, as the file layer opens it for both.
    const HazardComponentSettings* const barrel = settings.GetHazardSettings(String("barrel"));
    // The conditions are evaluated while the array is built, so the barrel pointer is tested
    // before its health is read. The loop afterwards just reports, and one failure does not hide
    // the others.
    const Case cases[] = {
        {"hazard barrel, first in order", barrel != nullptr && barrel->maxHealth[0] == 999.0f},
        {"hazard Barrel, only in case", settings.GetHazardSettings(String("Barrel")) == nullptr},
        {"hazard BARREL, no such file", settings.GetHazardSettings(String("BARREL")) == nullptr},
        {"weapon shotgun from its second section", settings.GetWeaponSettings(HString("shotgun")) != nullptr},
        {"weapon launcher without a weapon section", settings.GetWeaponSettings(HString("launcher")) == nullptr},
        {"weapon bad: ObjectType compared exactly", settings.GetWeaponSettings(HString("bad")) == nullptr},
        {"weapon sub\\pistol under its own path", settings.GetWeaponSettings(HString("sub\\pistol")) != nullptr},
        {"drop list read first", settings.GetRPGDropList(HString("droplists\\farm")) != nullptr},
        {"pickup drop list", settings.GetPickupDropList(HString("pickupdroplists\\mine")) != nullptr},
        {"the empty drop-list name", settings.GetRPGDropList(HString("")) == nullptr},
        {"spawn list by its file name, any letter case", settings.GetSpawnList(String("Wave")) != nullptr},
        {"a mission's bare drop-list name", settings.GetRPGDropList(HString("farm")) != nullptr},
        {"a robot's bare pickup-list name", settings.GetPickupDropList(HString("mine")) != nullptr},
        {"a pickup list is no RPG drop list", settings.GetRPGDropList(HString("mine")) == nullptr},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.found) << c.what;
    // RPG and pickup drop lists are counted together: the two farm files give one list and Mine
    // gives the other. The spawn list is not part of this number.
    EXPECT_EQ(counts.dropLists, 2u);
    const RPGDropList::Entries& farm = settings.GetRPGDropList(HString("droplists\\farm"))->GetEntries();
    ASSERT_EQ(farm.GetSize(), 1u);
    // Plain byte order would put Farm.csv first, as a capital F has the lower code. The scan's
    // order puts the lower-case name first, so the nut value is 7 and not 5.
    EXPECT_EQ(farm[0].nutValue, 7) << "farm.csv sorts before Farm.csv";
    // The file that loses to an equal name is not dropped silently; its name must appear in the
    // messages.
    for (const char* reported : {"Barrel.ini", "Farm.csv"})
        EXPECT_NE(messages.find(reported), std::string::npos) << reported << "\n" << messages;
}

// The drop lists are read after the items, weapons and pickup types they name: an RPG list's entries follow the
// item database, then the player weapons by name, then the nut cache, whatever order the file gives; a pickup
// list's follow the pickup files. Malformed files load without a crash and keep only what reads.
TEST_F(LevelSettingsLoadersTest, DropListsFollowTheItemsWeaponsAndPickupsLoadedBeforeThem)
{
    WriteMinimalConfiguration();
    // Has no PlayerWeapon key, unlike Pistol and Rifle, and so is no candidate for a drop list
    // although it loads as a weapon.
    WriteConfigFile("Weapons/Cannon.ini", "[Cannon]\nObjectType=Weapon\n");
    WriteConfigFile("RPGItems/Hat.ini", "[Hat]\nObjectType=RPGItem\nSlot=Head\n");
    WriteConfigFile("Pickups/Aid.ini", "[Aid]\n");
    // The rows are deliberately out of the order expected below. Cannon and ghost are dropped,
    // which leaves weights of 2, 1, 1, 2 and 2, a sum of 8.
    WriteConfigFile("DropLists/Mission.csv", "Name,DropProbability,NutValue\nnutcache,2,30\nrifle,1,20\n"
                                             "pistol,1,10\nhat,2,40\nboots,2,50\ncannon,1,1\nghost,1,1\n");
    WriteConfigFile("DropLists/Broken.csv", "Name,NutValue\nhat,1e40\nboots,-3\n");
    // The numbers go far past 32-bit integers but stay within a float, so the two weights can
    // still be added and shared out as a half each.
    WriteConfigFile("DropLists/Huge.csv", "Name,DropProbability,NutValue\nhat,1e30,1e30\nnutcache,1e30,2\n");
    // Each of the five columns is a distribution of its own. The text x in one column costs aid
    // its whole row, while the negative weight of box affects the second column alone.
    WriteConfigFile("PickupDropLists/Combo.csv",
                    "Name,DropProbability_ComboLevel1,DropProbability_ComboLevel2,DropProbability_ComboLevel3,"
                    "DropProbability_ComboLevel4,DropProbability_ComboLevel5\n"
                    "no drop,1,1,1,1,1\nbox,1,-2,0,0,3\naid,x,1,1,1,1\nghost,1,1,1,1,1\n");
    WriteConfigFile("PickupDropLists/Short.csv", "Name,DropProbability_ComboLevel1\nbox,1\n");
    LevelSettings settings;
    const LevelSettings::LoadCounts counts = [&] {
        LevelSettings::LoadCounts loaded;
        CaptureLoad(settings, &loaded);
        return loaded;
    }();
    // Three RPG lists and two pickup lists. Broken and Short end up without entries but still
    // count as loaded.
    EXPECT_EQ(counts.dropLists, 5u);

    const RPGDropList* const mission = settings.GetRPGDropList(HString("mission"));
    ASSERT_NE(mission, nullptr);
    std::vector<std::string> names;
    for (const RPGDropEntry& entry : mission->GetEntries())
        names.emplace_back(entry.name.CStr());
    // Cannon is no player weapon and ghost no candidate at all.
    // The items in the database's order: same level and cost, the head slot before the lower body.
    EXPECT_EQ(names, (std::vector<std::string>{"hat", "boots", "pistol", "rifle", "nutcache"}));
    // The weights of the file are scaled to a sum of 1 over the entries that were kept; hat's 2 of
    // 8 becomes 0.25.
    float sum = 0.0f;
    for (const RPGDropEntry& entry : mission->GetEntries())
        sum += entry.probability;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_NEAR(mission->GetEntries()[0].probability, 0.25f, 1e-6f);

    ASSERT_NE(settings.GetRPGDropList(HString("broken")), nullptr);
    EXPECT_TRUE(settings.GetRPGDropList(HString("broken"))->GetEntries().IsEmpty()) << "no DropProbability column";
    const RPGDropList::Entries& huge = settings.GetRPGDropList(HString("huge"))->GetEntries();
    ASSERT_EQ(huge.GetSize(), 2u);
    EXPECT_EQ(huge[0].nutValue, 2147483647) << "a nut value past 32 bits is held to the largest";
    EXPECT_NEAR(huge[0].probability + huge[1].probability, 1.0f, 1e-6f);

    const PickupDropList* const combo = settings.GetPickupDropList(HString("combo"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetEntries().GetSize(), 2u) << "aid holds text, ghost is no pickup type";
    EXPECT_EQ(combo->GetEntries()[0].name, HString("box")) << "pickup files first, then \"no drop\"";
    // Index 1 is the second combo level: the -2 of box counts 0, so "no drop" takes the whole
    // column with 1.
    EXPECT_EQ(combo->GetEntries()[0].probabilities[1], 0.0f) << "a negative weight counts 0";
    EXPECT_EQ(combo->GetEntries()[1].probabilities[1], 1.0f);
    // In the fifth column box has 3 and "no drop" has 1, so box gets 3 / 4 = 0.75.
    EXPECT_NEAR(combo->GetEntries()[0].probabilities[4], 0.75f, 1e-6f);
    EXPECT_TRUE(settings.GetPickupDropList(HString("short"))->GetEntries().IsEmpty()) << "four columns missing";
}

// Folder names, separators and the listing order do not depend on the file system.
TEST_F(LevelSettingsLoadersTest, FolderScansIgnoreLetterCaseAndSortByLowerCaseName)
{
    // The folder is written in lower case and asked for as "Hazards" and "HAZARDS". The two b
    // files differ in letter case alone, and just one may be listed.
    WriteConfigFile("hazards/b.ini", "");
    WriteConfigFile("hazards/B.ini", "");
    WriteConfigFile("hazards/A.ini", "");
    WriteConfigFile("hazards/Sub/c.INI", "");
    WriteConfigFile("hazards/a.csv", "");
    ConfigFolderEntryList entries;
    ASSERT_TRUE(ScanConfigFolder(String("Hazards"), String(), entries));
    std::vector<std::string> paths;
    for (const ConfigFolderEntry& entry : entries)
        paths.emplace_back(entry.path.CStr());
    // Sorting goes by the lower-case path, so a.csv stands before A.ini and the subfolder comes
    // last. The paths keep the letter case found on disk and join folders with a backslash.
    EXPECT_EQ(paths, (std::vector<std::string>{"a.csv", "A.ini", "b.ini", "Sub\\c.INI"}));
    EXPECT_TRUE(entries[3].IsSettingsFile());
    EXPECT_FALSE(entries[0].IsSettingsFile());
    EXPECT_TRUE(entries[0].IsCSVFile());
    // The name used for references adds the folder, is lower case throughout and drops the
    // extension.
    EXPECT_STREQ(entries[3].GetReferenceName().CStr(), "hazards\\sub\\c");
    // The filter ignores letter case too, so c.INI counts as the third file. The list still held
    // four entries from the first scan, so a size of 3 also shows that a scan replaces what was
    // there.
    ASSERT_TRUE(ScanConfigFolder(String("HAZARDS"), String(".ini"), entries));
    EXPECT_EQ(entries.GetSize(), 3u);
    EXPECT_FALSE(ScanConfigFolder(String("Nowhere"), String(), entries));
    // A failed scan leaves an empty list, not the entries of the scan before it.
    EXPECT_TRUE(entries.IsEmpty());
}

// A file name longer than the file layer takes (43 characters) is left out of the scan and named; the loaders
// read the other files as before.
TEST_F(LevelSettingsLoadersTest, AFileNameOverTheLimitIsSkippedWithAMessage)
{
    // The 4 is the length of ".ini". With a limit of 43 this name has 40 letters and 44 characters
    // in all, one too many; the next has 39 letters and fits exactly.
    const std::string longName(FilePath::MaxFileNameLength + 1 - 4, 'x');
    const std::string longestName(FilePath::MaxFileNameLength - 4, 'y');
    WriteConfigFile(("Pickups/" + longName + ".ini").c_str(), ("[" + longName + "]\nAmmoPickupType=Long\n").c_str());
    WriteConfigFile(("Pickups/" + longestName + ".ini").c_str(), ("[" + longestName + "]\nAmmoPickupType=Longest\n").c_str());
    WriteConfigFile("Pickups/A.ini", "[A]\nAmmoPickupType=Small\n");
    ConfigFolderEntryList entries;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ScanConfigFolder(String("Pickups"), String(), entries));
    std::string messages = testing::internal::GetCapturedStderr();
    std::vector<std::string> paths;
    for (const ConfigFolderEntry& entry : entries) {
        paths.emplace_back(entry.path.CStr());
        // Each entry that is listed can be opened by its path and has a name; an entry without a
        // valid file would reach the loaders.
        EXPECT_TRUE(entry.file.IsValid()) << entry.path.CStr();
        EXPECT_FALSE(entry.GetName().IsEmpty()) << entry.path.CStr();
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"A.ini", longestName + ".ini"}));
    EXPECT_NE(messages.find(longName + ".ini\" in \"Pickups\" is no valid file name"), std::string::npos) << messages;

    LevelSettings settings;
    testing::internal::CaptureStderr();
    settings.LoadAmmoDepotTypes();
    messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find(longName), std::string::npos) << messages;
    // Two names are A and the longest one allowed. The loader scans the folder again by itself, so
    // the skipped file is named in its messages as well.
    EXPECT_EQ(settings.GetPickupTypeNames().GetSize(), 2u) << messages;
    EXPECT_TRUE(settings.GetAmmoPickupTypes().Contains(HString("Longest")));
    EXPECT_FALSE(settings.GetAmmoPickupTypes().Contains(HString("Long")));
}

// A required file that is missing is named once in one warning; optional data carries on quietly.
TEST_F(LevelSettingsLoadersTest, MissingRequiredFilesGiveOneWarning)
{
    WriteMinimalConfiguration();
    // Replaces the good file by one with a key given twice, which does not parse. The file is on
    // disk, yet it counts as missing, because a required file has to be readable and not just
    // present.
    WriteConfigFile("projectiles.ini", "[Bullet]\nLifetime=1\nLifetime=2\n");
    LevelSettings settings;
    LevelSettings::LoadCounts counts;
    const std::string messages = CaptureLoad(settings, &counts);
    EXPECT_EQ(counts.missingRequiredFiles, 1u);
    ASSERT_EQ(settings.GetMissingRequiredFiles().GetSize(), 1u);
    EXPECT_STREQ(settings.GetMissingRequiredFiles()[0].CStr(), "projectiles.ini");
    const std::size_t warning = messages.find("warning: 1 required settings file(s)");
    EXPECT_NE(warning, std::string::npos) << messages;
    // The search starts one character past the first hit, so it finds a second warning anywhere
    // later in the text.
    EXPECT_EQ(messages.find("warning", warning + 1), std::string::npos) << "one warning";
}

// Nothing is written, so the list of required names is pinned here: six files and the two folders
// Robots and Weapons. Other absent data, such as hazards, pickups and drop lists, adds nothing to
// the count of 8.
TEST_F(LevelSettingsLoadersTest, AnEmptyConfigurationNamesEveryRequiredFile)
{
    LevelSettings empty;
    LevelSettings::LoadCounts counts;
    const std::string none = CaptureLoad(empty, &counts);
    for (const char* name : {"globals.ini", "player.ini", "projectiles.ini", "robots.csv", "robotnuts.csv",
                             "nutparameters.csv", "Robots", "Weapons"})
        EXPECT_NE(none.find(name), std::string::npos) << name << "\n" << none;
    EXPECT_EQ(counts.missingRequiredFiles, 8u) << none;
    EXPECT_NE(none.find("warning: 8 required"), std::string::npos) << none;
}

// A pickup file that does not parse is skipped and reported; the others and the depot types still load.
TEST_F(LevelSettingsLoadersTest, AnUnparsablePickupIsSkipped)
{
    WriteConfigFile("Pickups/A.ini", "[A]\nAmmoPickupType=Small\n");
    WriteConfigFile("Pickups/B.ini", "[B]\nAmmoPickupType=Large\n");
    // The key stands twice, which makes the whole file fail to parse, so neither Broken nor Twice
    // becomes a type.
    WriteConfigFile("Pickups/C.ini", "[C]\nAmmoPickupType=Broken\nAmmoPickupType=Twice\n");
    WriteConfigFile("Pickups/D.ini", "[D]\nAmmoPickupType=Huge\n");
    // Would not parse either, but it is no .ini file and so is never read as a pickup.
    WriteConfigFile("Pickups/readme.txt", "[");
    WriteConfigFile("ammodepottypes.ini", "DepotTypes=Crate\n");
    LevelSettings settings;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(settings.LoadAmmoDepotTypes());
    const std::string messages = testing::internal::GetCapturedStderr();
    // The message has the file name in lower case, although the file was written as C.ini.
    EXPECT_NE(messages.find("c.ini"), std::string::npos) << messages;
    // A, B and D. The depot type Crate joins the set of ammo types checked below but is no pickup
    // file, so it does not raise this number.
    EXPECT_EQ(settings.GetPickupTypeNames().GetSize(), 3u);
    for (const char* type : {"Small", "Large", "Huge", "Crate"})
        EXPECT_TRUE(settings.GetAmmoPickupTypes().Contains(HString(type))) << type;
    EXPECT_FALSE(settings.GetAmmoPickupTypes().Contains(HString("Broken")));
}

TEST_F(LevelSettingsLoadersTest, GlobalValuesLimitsAndTheWorldDamageScale)
{
    struct Case {
        const char* globalSettings;
        std::uint32_t cap;
        std::uint32_t updates;
        float bitFactor;
        std::uint32_t ragDollHardCap;
    };
    // The PC key wins over the general one, so the robot cap is 30 and not 40. Updates per frame
    // are half the cap, 15 for 30 and 25 for the default 50. A speed-up factor of 0.5 is raised to
    // 1.
    const Case cases[] = {
        {"GlobalRobotCountHardCap=40\nGlobalRobotCountHardCapPC=30\n", 30, 15, 4.0f, 20},
        {"ControllerVibrationEnabled=false\n", 50, 25, 4.0f, 20},
        {"GlobalRobotBitLifetimeSpeedUpFactor=0.5\nGlobalRobotRagDollHardCap=7\n", 50, 25, 1.0f, 7},
        {"GlobalRobotBitLifetimeSpeedUpFactor=0.5\nGlobalRobotBitLifetimeSpeedUpFactorPC=6\n", 50, 25, 6.0f, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.globalSettings);
        IniFile globals;
        ASSERT_TRUE(globals.ParseText(String((std::string("[GlobalSettings]\n") + c.globalSettings).c_str()), String("g"), false));
        // The settings object is new for each case, but the effect limits are shared by the
        // process. Each load with a [GlobalSettings] section therefore has to write the defaults
        // back: the last case expects 20 after the third had set 7.
        LevelSettings settings;
        EXPECT_TRUE(settings.Load(globals));
        EXPECT_EQ(settings.GetGlobalRobotCountHardCap(), c.cap);
        EXPECT_EQ(settings.GetCharacterUpdatesPerFrame(), c.updates);
        EXPECT_EQ(RobotDeathEffectLoadBalancingComponent::GetLimits(0).lifetimeSpeedUpFactor, c.bitFactor);
        EXPECT_EQ(RobotDeathEffectLoadBalancingComponent::GetLimits(1).hardCap, c.ragDollHardCap);
    }
    // Without the section the limits stay as the last file left them.
    RobotDeathEffectLoadBalancingComponent::SetLimits(1, 3, 2, 1.5f);
    IniFile noSection;
    ASSERT_TRUE(noSection.ParseText(String("[Paths]\nPlayerIni=hero.ini\n"), String("g"), false));
    LevelSettings settings;
    // Asked before any load; a table without rows gives 1, which leaves damage unchanged.
    EXPECT_EQ(settings.GetWorldDamageScaleTable().GetScale(50), 1.0f) << "an empty scale";
    settings.Load(noSection);
    EXPECT_EQ(RobotDeathEffectLoadBalancingComponent::GetLimits(1).hardCap, 3u);
    // One path is changed by [Paths]; the others keep their default file names.
    EXPECT_EQ(settings.GetPlayerFile(), FilePath::CreateConfigFilePath(String("hero.ini")));
    EXPECT_EQ(settings.GetSpawnsFile(), FilePath::CreateConfigFilePath(String("spawns.ini")));
    EXPECT_EQ(settings.GetRobotNutTableFile(), FilePath::CreateConfigFilePath(String("robotnuts.csv")));
    EXPECT_EQ(settings.GetRobotNutTableFile().GetFileType(), FileType::Csv);

    // The difficulty of the projectile speed is held to the table at both ends.
    IniFile speeds;
    // Hard is left out and keeps its default of 1. Below 0 the Normal value is used and above 2
    // the Insane one, unlike ClampDifficulty, which turns a 7 into Normal.
    ASSERT_TRUE(speeds.ParseText(String("[GlobalSettings]\nNormalProjectileSpeedMultiplier=0.5\n"
                                        "InsaneProjectileSpeedMultiplier=1.5\n"),
                                 String("g"), false));
    settings.Load(speeds);
    const std::pair<std::int32_t, float> multipliers[] = {{-2147483647 - 1, 0.5f}, {-1, 0.5f}, {0, 0.5f},
                                                          {1, 1.0f},           {2, 1.5f},  {7, 1.5f}};
    for (const auto& [difficulty, multiplier] : multipliers)
        EXPECT_EQ(settings.GetProjectileSpeedMultiplier(difficulty), multiplier) << difficulty;

    // The scale moves in steps and is not interpolated: level 9 still has the 1.0 of level 0, and
    // 2.5 starts at 10 and holds for every higher level tried. The loads before this found no such
    // file.
    WriteConfigFile("worlddamagescale.csv", "Level,DamageScale\n0,1.0\n10,2.5\n");
    settings.Load(noSection);
    const std::pair<std::int32_t, float> scales[] = {{-5, 1.0f}, {0, 1.0f}, {9, 1.0f}, {10, 2.5f}, {100, 2.5f}, {400, 2.5f}};
    for (const auto& [level, scale] : scales)
        EXPECT_EQ(settings.GetWorldDamageScaleTable().GetScale(level), scale) << level;
    WriteConfigFile("worlddamagescale.csv", "Level,DamageScale\n5,3\n");
    // The file has been read once by now, so its cached copy must go before the new text can be
    // loaded.
    IniFile::InvalidateCachedFile(FilePath::CreateConfigFilePath(String("worlddamagescale.csv")));
    settings.Load(noSection);
    // A level below the first row gives 1, not the first row's scale of 3.
    EXPECT_EQ(settings.GetWorldDamageScaleTable().GetScale(4), 1.0f);
    EXPECT_EQ(settings.GetWorldDamageScaleTable().GetScale(5), 3.0f);
}

TEST_F(LevelSettingsLoadersTest, LevelsAndTheNextLevel)
{
    WriteConfigFile("levels.ini", "[Levels]\nDefaultLevel=Farm\nLevelOrder=Farm, Mine, Boss\n");
    LevelSettings settings;
    EXPECT_FALSE(settings.LoadLevels(FilePath::CreateConfigFilePath(String("levels.ini"))))
        << "no LevelNames section";
    // The load reports failure because of the absent section, but the default level and the order
    // it did read stay usable.
    EXPECT_EQ(settings.GetDefaultLevel(), HString("Farm"));
    const struct {
        const char* level;
        bool found;
        const char* next;
    } cases[] = {{"Farm", true, "Mine"}, {"Mine", true, "Boss"}, {"Boss", false, ""}, {"farm", false, ""}, {"", false, ""}};
    // The last level of the order has no successor, and names are compared with their letter case,
    // so "farm" is unknown. On failure the output is an empty string.
    for (const auto& c : cases) {
        String next;
        EXPECT_EQ(settings.GetNextLevel(String(c.level), next), c.found) << c.level;
        EXPECT_STREQ(next.CStr(), c.next) << c.level;
    }
    EXPECT_FALSE(settings.LoadLevels(FilePath::CreateConfigFilePath(String("nothere.ini"))));

    // Level names map to files inside the content folder only.
    WriteConfigFile("levels.ini", "[LevelNames]\nFarm=Levels\\\\Farm.ini\nEscape=..\\\\..\\\\etc\\\\passwd\n"
                                  "Rooted=\\\\server\\\\share\\\\x.ini\nDrive=C:\\\\x.ini\nInside=a\\\\..\\\\b.ini\n");
    IniFile::InvalidateCachedFile(FilePath::CreateConfigFilePath(String("levels.ini")));
    ASSERT_TRUE(settings.LoadLevels(FilePath::CreateConfigFilePath(String("levels.ini"))));
    // Of the five entries just Farm is kept. Inside is refused as well, although a\..\b.ini would
    // end up within the folder: the ".." alone rules a path out.
    EXPECT_EQ(settings.GetLevelFiles().GetSize(), 1u);
    EXPECT_TRUE(settings.GetLevelFiles().Contains(HString("Farm")));
}

// Hazard records: values at and past the ends of their tables.
TEST_F(LevelSettingsLoadersTest, HazardValuesAtAndPastTheEnds)
{
    // The table Rows.csv stands beside the .ini file under the same name, and loading the .ini
    // file reads both.
    WriteConfigFile("Hazards/Rows.ini", "MaxHealth=100\n[Low]\nHealthPercent=25\nExplosionSettings=(DamageMin=3, DamageMax=9)\n");
    WriteConfigFile("Hazards/Rows.csv", "Level,Health_1P,Health_2P,Health_3P,Max_Damage_1P,Min_Damage_1P,"
                                        "Player_Damage_Mult_4P,Robot_Damage_Mult_2P\n"
                                        "5,50,60,0.2,20,10,0.5,1.5\n10,80,90,,30,15,0.75,2\nboss,1,1,1,1,1,1,1\n");
    HazardComponentSettings rows;
    ASSERT_TRUE(rows.Load(FilePath::CreateConfigFilePath(String("Hazards\\Rows.ini"))));
    // The row named boss has no number for its level and is left out, which leaves the rows for
    // levels 5 and 10.
    ASSERT_EQ(rows.difficultyRows.GetSize(), 2u);
    EXPECT_STREQ(rows.GetName().CStr(), "hazards\\rows");
    const struct {
        std::uint32_t level;
        std::int32_t row;
    } levels[] = {{0, 0}, {1, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 1}, {100, 1}};
    // The row taken is the first whose level is not below the one asked for, so 6 already uses the
    // row of level 10. Past the last row, as for 11 or 100, the last one is used.
    for (const auto& c : levels)
        EXPECT_EQ(rows.FindDifficultyRow(c.level), c.row) << c.level;
    const struct {
        std::int32_t players;
        std::uint32_t level;
        float health;
    } healths[] = {{1, 5, 50}, {2, 5, 60}, {3, 5, 1}, {3, 10, 1}, {4, 10, 1}, {0, 10, 80}, {-1, 10, 1}, {9, 1, 1}};
    // Health never comes out below 1 here: 0.2, the empty three-player cell and the four-player
    // column that does not exist all give 1. A count of 0 players reads the one-player column,
    // hence 80.
    for (const auto& c : healths)
        EXPECT_EQ(rows.GetValueForPlayerCount(c.players, c.level), c.health) << c.players << " players, level " << c.level;
    Vector2D range;
    float playerMultiplier = -1.0f;
    float robotMultiplier = -1.0f;
    // Level 7 uses the row of level 10. The table has no four-player damage columns, but the
    // player multiplier of that row is still read.
    ASSERT_TRUE(rows.GetDamageForPlayerCount(range, playerMultiplier, robotMultiplier, 4, 7));
    EXPECT_EQ(range.x, 0.0f) << "missing cells leave 0";
    EXPECT_EQ(playerMultiplier, 0.75f);
    ASSERT_TRUE(rows.GetDamageForPlayerCount(range, playerMultiplier, robotMultiplier, 2, 3));
    EXPECT_EQ(robotMultiplier, 1.5f);
    // The row's 10 and 20 are used and not the 3 and 9 of the [Low] state: the table goes before
    // the explosion settings.
    ASSERT_TRUE(rows.GetDamageForPlayerCount(range, playerMultiplier, robotMultiplier, 1, 3));
    EXPECT_EQ(range.x, 10.0f);
    EXPECT_EQ(range.y, 20.0f);

    WriteConfigFile("Hazards/Plain.ini", "MaxHealth=100, 200\nChanceToDropRPGItems=0.3\nDropRPGItems=false\n"
                                         "[Half]\nHealthPercent=50\n[Hurt]\nHealthPercent=25\nDelayRange=-1 2\n"
                                         "AccelerationRandomnessRange=180\n"
                                         "ExplosionSettings=(DamageMin=4, DamageMax=12, DamageMultiplierPlayers=0.5)\n"
                                         "[Full]\nHealthPercent=100\n[Extra]\nModel=Props\\\\Barrel.quen\n");
    HazardComponentSettings plain;
    ASSERT_TRUE(plain.Load(FilePath::CreateConfigFilePath(String("Hazards\\Plain.ini"))));
    EXPECT_TRUE(plain.difficultyRows.IsEmpty());
    std::vector<std::string> states;
    for (const HazardDamageState& state : plain.damageStates)
        states.emplace_back(state.name.CStr());
    // The states are sorted from most to least health, although the file gives them as Half, Hurt,
    // Full; index 2 below relies on that order.
    EXPECT_EQ(states, (std::vector<std::string>{"Full", "Half", "Hurt"})) << "a section without HealthPercent is left out";
    const HazardDamageState& hurt = plain.damageStates[2];
    // The negative start of the delay range is raised to 0, while the end of 2 stays.
    EXPECT_EQ(hurt.delayRange.x, 0.0f);
    EXPECT_EQ(hurt.delayRange.y, 2.0f);
    // The file gives degrees and the record holds radians, so 180 becomes pi.
    EXPECT_NEAR(hurt.accelerationRandomnessRange, 3.1415927f, 1e-6f);
    // A chance that is written out wins over DropRPGItems=false. Without one the switch decides,
    // as the next record shows with true giving 1.
    EXPECT_EQ(plain.chanceToDropRPGItems, 0.3f);
    // Without a table the MaxHealth list is indexed by player count: 0 and 1 take the first
    // number, and counts past the end of the list take the last.
    const std::pair<std::int32_t, float> plainHealths[] = {{0, 100}, {1, 100}, {2, 200}, {3, 200}, {4, 200}};
    for (const auto& [players, health] : plainHealths)
        EXPECT_EQ(plain.GetValueForPlayerCount(players, 1), health) << players;
    ASSERT_TRUE(plain.GetDamageForPlayerCount(range, playerMultiplier, robotMultiplier, 1, 1));
    EXPECT_EQ(range.x, 4.0f) << "the 25 percent state's explosion";
    EXPECT_EQ(range.y, 12.0f);
    EXPECT_EQ(playerMultiplier, 0.5f);

    WriteConfigFile("Hazards/Empty.ini", "MaxHealth=\nDropRPGItems=true\n");
    HazardComponentSettings empty;
    ASSERT_TRUE(empty.Load(FilePath::CreateConfigFilePath(String("Hazards\\Empty.ini"))));
    EXPECT_EQ(empty.GetValueForPlayerCount(2, 1), 1.0f) << "an empty MaxHealth list";
    EXPECT_EQ(empty.chanceToDropRPGItems, 1.0f);
    // Set to a number the file does not hold, so that a write by the failing call would be seen.
    range = Vector2D(7.0f, 7.0f);
    EXPECT_FALSE(empty.GetDamageForPlayerCount(range, playerMultiplier, robotMultiplier, 1, 1));
    EXPECT_EQ(range.x, 7.0f) << "untouched";

    WriteConfigFile("Hazards/NoGeneral.ini", "[Only]\nHealthPercent=10\n");
    HazardComponentSettings noGeneral;
    // The keys before the first section are required. Without them the load fails, the damage
    // state is not kept, and the record answers with its defaults of 100 health and no drops.
    EXPECT_FALSE(noGeneral.Load(FilePath::CreateConfigFilePath(String("Hazards\\NoGeneral.ini"))));
    EXPECT_TRUE(noGeneral.damageStates.IsEmpty());
    EXPECT_EQ(noGeneral.GetValueForPlayerCount(1, 1), 100.0f);
    EXPECT_EQ(noGeneral.chanceToDropRPGItems, 0.0f);
}

// This piece's cases of the value readers and the effect and attachment records, run against the readers.
TEST(SettingsValueReadersTest, TheEdgeCasesOfTheReadersAndRecords)
{
    // Puts the given lines under a section S and returns the file by shared pointer. The section
    // belongs to the file, so a check that uses it in several statements has to hold on to the
    // file.
    const auto section = [](const char* text) {
        auto file = std::make_shared<IniFile>();
        EXPECT_TRUE(file->ParseText(String((std::string("[S]\n") + text).c_str()), String("t"), false));
        return file;
    };
    const auto table = [](const char* text, IniSection& out) { return out.ParseInlineTable(String(text)); };
    struct Case {
        const char* what;
        // A function and not a ready result, so that each check runs in the loop at the end, one
        // after the other, with its own local records.
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"a key in other letter case is not found",
         [&] { Vector3D v; return !section("PositionOffset=1 2 3")->GetSection(String("S"))->GetValue(String("positionoffset"), v); }},
        {"bool True and 0 read, yes fails and keeps",
         [&] {
             // Each variable starts opposite to what its text should give, so a read that did
             // nothing would fail. The third starts true to show that the unreadable "yes" leaves
             // it alone.
             const auto f = section("a=True\nb=0\nc=yes");
             const IniSection& s = *f->GetSection(String("S"));
             bool a = false, b = true, c = true;
             return s.GetValue(String("a"), a) && a && s.GetValue(String("b"), b) && !b && !s.GetValue(String("c"), c) && c;
         }},
        {"UInt32 -1, Int32 7.9, float 1e3",
         [&] {
             // The -1 wraps to the largest UInt32, 7.9 is cut to 7 and not rounded, and a float
             // may have an exponent.
             const auto f = section("u=-1\ni=7.9\nf=1e3");
             const IniSection& s = *f->GetSection(String("S"));
             std::uint32_t u = 0;
             std::int32_t i = 0;
             float x = 0;
             return s.GetValue(String("u"), u) && u == 4294967295u && s.GetValue(String("i"), i) && i == 7 &&
                    s.GetValue(String("f"), x) && x == 1000.0f;
         }},
        {"Vector3D of two numbers: the getter keeps x and y, the checked read nothing",
         [&] {
             // GetValue writes each number as it reads it, so its output is half changed when it
             // returns false. ReadValue changes nothing on failure, which makes it the one to use
             // where a default must survive.
             const auto f = section("v=1 2");
             const IniSection& s = *f->GetSection(String("S"));
             Vector3D direct(9, 9, 9);
             Vector3D checked(9, 9, 9);
             SettingsBase record;
             return !s.GetValue(String("v"), direct) && direct.x == 1 && direct.y == 2 && direct.z == 9 &&
                    !record.ReadValue(s, checked, "v") && checked.x == 9 && checked.y == 9;
         }},
        {"inline tables: empty, (), no closing, trailing text",
         [&] {
             // An empty text is a valid table with no keys, but an empty pair of brackets is an
             // error, as is anything after the closing bracket.
             IniSection t(String("t"));
             return table("", t) && t.GetKeys().IsEmpty() && !table("()", t) && table("(a=1", t) && !table("(a=1) x", t);
         }},
        {"inline tables: first key wins, bare key, quotes, nesting, high bytes",
         [&] {
             // Commas inside quotes or inner brackets do not split the list. The quotes are
             // removed from the value, while a nested table keeps its brackets, so it can be
             // parsed in its turn. Bytes past ASCII make the table fail.
             IniSection t(String("t"));
             String a, bare, quoted, nested;
             return table("(a=1, a=2, q=\"x, y\", n=(b=1, c=2), bare)", t) && t.GetValue(String("a"), a) && a == "1" &&
                    t.GetValue(String("bare"), bare) && bare.IsEmpty() && t.GetValue(String("q"), quoted) &&
                    quoted == "x, y" && t.GetValue(String("n"), nested) && nested == "(b=1, c=2)" &&
                    !table("(a=\xC3\xA9)", t);
         }},
        {"lists of floats",
         [&] {
             // The three reads share one list, and their order matters: "1,,2" skips the gap and
             // leaves two numbers, and the failed read of "1, x" is judged by those two still
             // being there.
             const auto f = section("a=1, 2, 3\nb=1,,2\nc=1, x\nd=(1, 2), 3");
             const IniSection& s = *f->GetSection(String("S"));
             SettingsNumberList numbers;
             SettingsTextList texts;
             const bool three = s.GetValue(String("a"), numbers) && numbers.GetSize() == 3;
             const bool two = s.GetValue(String("b"), numbers) && numbers.GetSize() == 2;
             const bool kept = !s.GetValue(String("c"), numbers) && numbers.GetSize() == 2;
             return three && two && kept && s.GetValue(String("d"), texts) && texts.GetSize() == 2 && texts[0] == "(1, 2)";
         }},
        {"sound events need project and name",
         [&] {
             const auto f = section("a=(SoundName=x)\nb=(SoundBone=b)\nc=(SoundProject=p.fev, SoundName=x)");
             const IniSection& s = *f->GetSection(String("S"));
             SoundEventRef a, b, c;
             return !GetValue(s, String("a"), a) && !a.IsValid() && !GetValue(s, String("b"), b) &&
                    GetValue(s, String("c"), c) && c.IsValid();
         }},
        {"a file path reads for any text, the empty one too",
         [&] {
             // The path starts out valid, so the check sees it overwritten. A true result says the
             // key was there, not that the path can be used.
             const auto f = section("p=");
             SettingsBase record;
             FilePath path = FilePath::CreateContentFilePath(String("x.quen"));
             return record.ReadValue(*f->GetSection(String("S")), path, "p", SettingsFolder::Content) && !path.IsValid();
         }},
        {"an effect without a bank: invalid, no bone, offsets kept",
         [&] {
             // The second text has no bank. The bone of the first load is cleared, but its offset
             // remains, so an invalid effect must not be taken for a freshly reset one.
             EffectSettings effect;
             effect.LoadFromString(String("(EffectBank=b, EffectName=n, EffectBone=B, PositionOffset=1 2 3)"));
             effect.LoadFromString(String("(EffectName=n)"));
             return !effect.IsValid() && effect.bone.IsEmpty() && effect.positionOffset.z == 3.0f;
         }},
        {"an effect without PositionOffset is at 0 0 0, an attached object keeps its own",
         [&] {
             // A valid effect resets a missing offset to zero, so the 5 is gone. Loading an
             // attached object again changes just what the text names, and the 6 stays.
             EffectSettings effect;
             effect.positionOffset = Vector3D(5, 5, 5);
             effect.LoadFromString(String("(EffectBank=b, EffectName=n)"));
             AttachedObjectSettings object;
             object.Load(String("(PositionOffset=4 5 6)"));
             object.Load(String("(TargetBone=Hand)"));
             return effect.positionOffset.z == 0.0f && object.positionOffset.z == 6.0f;
         }},
        {"RotationOffset 90 0 0 is a quarter turn about X; a missing one the identity",
         [&] {
             // A quaternion holds the sine and cosine of half the angle: for 90 degrees both are
             // those of 45 degrees, 0.7071. With no rotation w is 1.
             EffectSettings turned, plain;
             turned.LoadFromString(String("(EffectBank=b, EffectName=n, RotationOffset=90 0 0)"));
             plain.LoadFromString(String("(EffectBank=b, EffectName=n)"));
             return std::fabs(turned.rotationOffset.x - 0.70710677f) < 1e-5f &&
                    std::fabs(turned.rotationOffset.w - 0.70710677f) < 1e-5f && plain.rotationOffset.w == 1.0f;
         }},
        {"triggered events 0, 1 and 3 load two",
         [&] {
             // The numbers are read upwards from 0 until one is missing, so the gap at 2 ends the
             // list and event 3 is not loaded.
             AnimTriggeredEventSettings events;
             events.Load(String("(TriggeredEvent0=(EffectBank=b, EffectName=a), TriggeredEvent1=(EffectBank=b, "
                                "EffectName=c), TriggeredEvent3=(EffectBank=b, EffectName=d))"));
             return events.events.GetSize() == 2;
         }},
        {"footsteps keep 10 and no bones",
         [&] {
             FootstepSettings steps;
             steps.Load(String("(EffectBank=b, EffectName=d)"));
             return steps.traceLength == 10.0f && steps.footBones.GetSize() == 0;
         }},
        {"a material override without MaterialID",
         [&] {
             // With no MaterialID the field holds the largest UInt32, while the texture is still
             // read.
             MaterialOverrideSettings material;
             material.Load(String("(Texture=Tex\\\\Red.dds)"));
             return material.materialId == 4294967295u && material.texture.IsValid();
         }},
        {"a light whose effect lacks its name still loads the light object",
         [&] {
             // The two halves are loaded apart from each other: the effect has a bank but no name
             // and stays invalid, and the light object keeps its file and bone.
             AttachedLightSettings light;
             light.Load(String("(Light=(QuenFile=Props\\\\Lamp.quen, TargetBone=Head), LightEffect=(EffectBank=b))"));
             return light.light.objectFile.IsValid() && light.light.targetBone == "Head" && !light.lightEffect.IsValid();
         }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds()) << c.what;
}

} // namespace
} // namespace Kestrum::Test
