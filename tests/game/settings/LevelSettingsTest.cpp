/*
 * Checks the settings loaders against small CSV and ini files, and then against the complete
 * sample content. The folder tests follow one pattern: write the files, call the loader, then
 * query the result, including values past the ends of a table and cells that are missing or
 * malformed. The player-level tables are reached through free functions, and the config file
 * registry and item manager through static access, so what those queries return depends on the
 * latest load rather than on a local object. The last test goes through the application instead:
 * it starts the engine, initializes, compares the start-up log and the loaded records, runs a few
 * frames, and shuts down.
 */
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsFileCache.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "core/content/ContentLoadManager.h"
#include "game/app/levelflow/GameDataRegistry.h"
#include "game/app/platform/MountPackages.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "world/physics/PhysXManager.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Kestrum::Test {
namespace {

using SettingsTest::ConfigFolderTest;

// Each load replaces the shared level table, so the assertions after a load describe only the file
// written just before it.
TEST_F(ConfigFolderTest, PlayerLevelLookupsAtAndPastTheEnds)
{
    // The rows are uneven on purpose. The experience 99.9 in row 4 loses its fraction and reads as
    // 99, and the -5 in row 5 reads as 0. Only row 1 fills the fourth column, so level 2 falls
    // back to 1.0 there.
    WriteConfigFile("PlayerLevel.csv", "Level,Experience,HealthBonus,2P Deflection Multiplier\n"
                                       "1,0,1.0,1.5\n2,100,1.1\n3,250,1.2\n4,99.9,1.3\n5,-5,1.4\n6,7\n");
    // The entries are keyed by how far the second level lies below the first. Levels 5 and 2
    // differ by 3 and give 1.3, while 150 and 1 differ by 149, past the last entry, and give its
    // 2.0. A second level above the first, as with 5 and 7, gives 1.0.
    WriteConfigFile("PlayerExperienceMultiplier.csv", "Below,ExperienceMultiplier\n0,5.0\n3,1.3\n99,2.0\n");
    LoadPlayerLevelTable();
    LoadExperienceMultiplierTable();
    // Row 6 has no health bonus: the table ends before it.
    ASSERT_EQ(GetMaxPlayerLevel(), 5u);
    EXPECT_EQ(GetExperienceForPlayerLevel(4), 99u);
    EXPECT_EQ(GetExperienceForPlayerLevel(5), 0u);
    EXPECT_EQ(GetPlayerLevelValue(1, 2), 1.5f);
    EXPECT_EQ(GetPlayerLevelValue(2, 2), 1.0f) << "a missing multiplier cell is 1.0";
    // Levels outside the table are accepted. Level 0 gives a neutral 1.0, and level 99 gives the
    // bonus of the last loaded row, level 5.
    EXPECT_EQ(GetHealthBonusForPlayerLevel(0), 1.0f);
    EXPECT_EQ(GetHealthBonusForPlayerLevel(99), 1.4f);
    EXPECT_EQ(GetExperienceMultiplier(5, 2), 1.3f);
    EXPECT_EQ(GetExperienceMultiplier(5, 7), 1.0f);
    EXPECT_EQ(GetExperienceMultiplier(150, 1), 2.0f);
    EXPECT_EQ(GetExperienceMultiplier(4, 4), 1.0f) << "equal levels ignore entry 0";

    WriteConfigFile("PlayerLevel.csv", "Level,Experience,HealthBonus\n1,0,1\n2,100,1\n3,250,1\n");
    LoadPlayerLevelTable();
    // The experience of a row is the inclusive threshold of its level: 99 is still level 1, and
    // 100 is already level 2. Experience beyond the last threshold stays at the highest level, so
    // 10000 gives 3.
    const struct {
        std::uint32_t experience;
        std::uint32_t level;
    } levels[] = {{0, 1}, {99, 1}, {100, 2}, {250, 3}, {10000, 3}};
    for (const auto& c : levels)
        EXPECT_EQ(GetPlayerLevelForExperience(c.experience), c.level) << c.experience;

    // Level 3 is missing, so loading stops after level 2 and the row for level 4 is dropped. Level
    // 1 needs 10 experience here, so 5 reaches no level and the lookup returns 0 rather than 1.
    WriteConfigFile("PlayerLevel.csv", "Level,Experience,HealthBonus\n1,10,1\n2,20,1\n4,40,1\n");
    LoadPlayerLevelTable();
    EXPECT_EQ(GetMaxPlayerLevel(), 2u) << "a gap ends the table";
    EXPECT_EQ(GetPlayerLevelForExperience(5), 0u);
}

TEST_F(ConfigFolderTest, TheProjectileHealthTableComesFromTheSectionsFile)
{
    // The rows cover levels 1, 5 and 10, with columns for one to three players. The 0.5 in the
    // second row is below the lowest multiplier allowed, and there is no fourth column.
    WriteConfigFile("ProjectileHealth/Grenade.csv", "Level,Health_1P,Health_2P,Health_3P\n1,1,2,3\n5,1.5,0.5,3\n10,4,4,4\n");
    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[Grenade]\nTakeDamage=true\n[..\\..\\Escape]\nTakeDamage=true\n"), String("p"), false));
    ProjectileSettings grenade;
    // The section name does two jobs: it selects the values in the ini file and names the CSV file
    // inside the ProjectileHealth folder.
    grenade.Load(file, String("Grenade"), FilePath());
    ASSERT_EQ(grenade.healthTable.GetSize(), 3u);
    // The result is a row index, not a level. Level 3 has no row of its own and takes the row of
    // level 5, index 1. Level 12 is past the end and takes the last row, and level 0 takes the
    // first.
    EXPECT_EQ(grenade.FindHealthRow(3), 1);
    EXPECT_EQ(grenade.FindHealthRow(12), 2);
    EXPECT_EQ(grenade.FindHealthRow(0), 0);
    EXPECT_EQ(grenade.healthTable[1].multipliers[1], 1.0f) << "raised to 1.0";
    EXPECT_EQ(grenade.GetHealthMultiplier(3, 3), 3.0f);
    // The row for level 10 holds 4 in each column it has, so a result of 1.0 can only be the
    // fallback for the absent column.
    EXPECT_EQ(grenade.GetHealthMultiplier(9, 12), 1.0f) << "the fourth column is missing";
    EXPECT_EQ(grenade.GetHealthMultiplier(0, 1), 1.0f);

    ProjectileSettings escape;
    // The section does exist in the ini text, so it is the health table alone that stays without
    // rows. Callers see -1 from the row search, while the multiplier falls back to a neutral 1.0.
    escape.Load(file, String("..\\..\\Escape"), FilePath());
    EXPECT_EQ(escape.FindHealthRow(1), -1) << "a section name that climbs out of the folder names no file";
    EXPECT_EQ(escape.GetHealthMultiplier(2, 1), 1.0f);
}

TEST_F(ConfigFolderTest, GlobalValuesFilesAndAmmoPickupTypes)
{
    // The file names the player file but neither the projectiles nor the impact-effects file, so
    // those two keep their default paths. The backslash is doubled in the ini text as well, yet
    // the resulting path equals the one with a single backslash. Where both robot caps are given,
    // the PC value of 30 wins over 40.
    WriteConfigFile("globals.ini",
                    "[Paths]\nPlayerIni=characters\\\\hero.ini\n"
                    "[GlobalSettings]\nGlobalRobotCountHardCap=40\nGlobalRobotCountHardCapPC=30\n"
                    "InsaneProjectileSpeedMultiplier=1.75\n[Quickmatch]\nQuickmatchLevelStartTimer=30\n"
                    "[Physics]\nGravity=0 0 -500\nDefaultControllerStepHeight=0.75\n");
    WriteConfigFile("characters/hero.ini", "[Player]\nWeapons=Pistol, Shotgun, Rifle\n");
    // The column names stand on the fourth line, below a title and two blank lines. Box and box
    // are separate columns, so a lookup that ignored case would find the wrong amounts.
    WriteConfigFile("PlayerWeapons.csv", "Player weapons\n\n\nWeapon,Box,Crate,box\npistol,7.9,30,1\nshotgun,-3,10,2\nrifle,text,5,3\n");
    WriteConfigFile("ammodepottypes.ini", "DepotTypes=Box, Crate, box\n");
    WriteConfigFile("Weapons/Pistol.ini", "[Pistol]\nObjectType=Weapon\nPlayerWeapon=true\n");
    WriteConfigFile("Pickups/Crate.ini", "[Crate]\nAmmoPickupType=Crate\n");
    LevelSettings settings;
    // One call reads everything written above. No projectiles file was written, so that count is 0
    // although its path is still set.
    const LevelSettings::LoadCounts counts = settings.LoadAll();
    EXPECT_EQ(counts.players, 1u);
    EXPECT_EQ(counts.projectiles, 0u);
    // Crate appears in the depot list and again in its pickup file but is counted once, which
    // leaves Box, Crate and box.
    EXPECT_EQ(counts.ammoPickupTypes, 3u) << "type names differing in case are two types";
    EXPECT_EQ(settings.GetPlayerFile(), FilePath::CreateConfigFilePath(String("characters\\hero.ini")));
    EXPECT_EQ(settings.GetProjectilesFile(), FilePath::CreateConfigFilePath(String("projectiles.ini")));
    EXPECT_EQ(settings.GetImpactEffectsFile(), FilePath::CreateConfigFilePath(String("effects\\impacteffects.ini")));
    EXPECT_EQ(settings.GetGlobalRobotCountHardCap(), 30u);
    EXPECT_EQ(settings.GetQuickmatchLevelStartTimer(), 30.0f);
    // The key is absent from the Quickmatch section, and -1 is its default.
    EXPECT_EQ(settings.GetQuickmatchLevelStartTimerMigrateMinTime(), -1.0f);
    // An index past the last difficulty gives the Insane multiplier, and index 0 has none set and
    // gives 1.0.
    EXPECT_EQ(settings.GetProjectileSpeedMultiplier(7), 1.75f);
    EXPECT_EQ(settings.GetProjectileSpeedMultiplier(0), 1.0f);
    EXPECT_TRUE(settings.IsPhysicsLoaded());
    EXPECT_EQ(settings.GetGravity().z, -500.0f);
    EXPECT_EQ(settings.GetPhysicsSettings().defaultControllerStepHeight, 0.75f);
    // Skin width is not in the Physics section, so it keeps its default even though the rest of
    // the section was loaded.
    EXPECT_EQ(settings.GetPhysicsSettings().skinWidth, 2.0f);

    const AmmoTable& box = settings.GetAmmoAmounts(HString("Box"));
    std::int32_t rounds = 0;
    // Amounts are whole numbers: 7.9 is cut to 7, not rounded to 8. A negative amount is kept as
    // it is, unlike negative experience in the level table.
    EXPECT_TRUE(box.GetValue(HString("pistol"), rounds));
    EXPECT_EQ(rounds, 7);
    EXPECT_TRUE(box.GetValue(HString("shotgun"), rounds));
    EXPECT_EQ(rounds, -3);
    EXPECT_TRUE(box.GetValue(HString("rifle"), rounds));
    EXPECT_EQ(rounds, 0) << "a text cell gives 0";
    // Equal addresses show that unknown types share a single empty table, so a caller gets a valid
    // reference and no entry is made for the name asked for.
    EXPECT_EQ(&settings.GetAmmoAmounts(HString("Never")), &settings.GetAmmoAmounts(HString("Other")));
    EXPECT_TRUE(settings.GetAmmoAmounts(HString("Never")).IsEmpty());

    // Registering a type again keeps its first table.
    WriteConfigFile("PlayerWeapons.csv", "Player weapons\n\n\nWeapon,Box\npistol,99\n");
    // The reload alone does not change amounts already registered. The variable holds 0 from the
    // rifle lookup, so the 7 below is freshly read from the first table.
    settings.LoadPlayerWeaponTable();
    settings.RegisterAmmoPickupType(String("Box"));
    EXPECT_TRUE(settings.GetAmmoAmounts(HString("Box")).GetValue(HString("pistol"), rounds));
    EXPECT_EQ(rounds, 7);
}

// A name is the path relative to the config folder, in upper case, with backslashes and without
// the extension. Only ini files are indexed, which is why three written files give a count of 2.
TEST_F(ConfigFolderTest, TheRegistryIndexesEverySettingsFileByUpperCaseName)
{
    WriteConfigFile("globals.ini", "");
    WriteConfigFile("Robots/Gorilla.ini", "");
    WriteConfigFile("PlayerLevel.csv", "");
    GameDataRegistry::Create();
    EXPECT_EQ(GameDataRegistry::GetConfigFileCount(), 2u);
    FilePath file;
    ASSERT_TRUE(GameDataRegistry::FindConfigFile(String("ROBOTS\\GORILLA"), file));
    EXPECT_EQ(file, FilePath::CreateConfigFilePath(String("robots\\gorilla.ini")));
    EXPECT_TRUE(GameDataRegistry::FindConfigFile(String("GLOBALS"), file));
    // The search itself does not change case, so callers must pass the name already in upper case.
    EXPECT_FALSE(GameDataRegistry::FindConfigFile(String("globals"), file));
    EXPECT_FALSE(GameDataRegistry::FindConfigFile(String("PLAYERLEVEL"), file));
    // The index is static and would outlive the test, so it is emptied here.
    GameDataRegistry::Destroy();
    EXPECT_EQ(GameDataRegistry::GetConfigFileCount(), 0u);
}

// Without "globals.ini" nothing is read: every record keeps its defaults and the missing file is reported.
TEST_F(ConfigFolderTest, AMissingGlobalSettingsFileLeavesTheDefaults)
{
    LevelSettings settings;
    // The capture has to start before the load, since the report about the missing file is written
    // during it.
    testing::internal::CaptureStderr();
    const LevelSettings::LoadCounts counts = settings.LoadAll();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("globals.ini"), std::string::npos) << messages;
    EXPECT_EQ(counts.projectiles + counts.robotTypes + counts.ammoPickupTypes, 0u);
    EXPECT_FALSE(settings.IsPhysicsLoaded());
    // These defaults differ from the sample content, which has a field of view of 20 and a revive
    // value of 0.5. The sample test can therefore tell a loaded value from an untouched one.
    EXPECT_EQ(settings.GetCameraSettings().fieldOfView, 15.0f);
    EXPECT_EQ(settings.GetPlayerSettings().reviveHealthRecover, 100.0f);
    EXPECT_EQ(settings.GetGlobalRobotCountHardCap(), 50u);
    EXPECT_EQ(settings.GetQuickmatchLevelStartTimer(), 60.0f);
}

// The game on the packed sample content: every record of its configuration loads at start-up.
TEST(LevelSettingsSampleTest, TheGameLoadsTheSampleConfigurationAtStartUp)
{
    // Declared outside the inner block so that the folder and the variable outlive the
    // application, which is destroyed first.
    const TemporaryFolder userData{"settings-sample"};
    const ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", userData.GetPath().string()};
    // The callback has to be in place before the application is built, because the engine is
    // already started when the constructor returns.
    FileManager::SetMountCallback(&MountPackages);
    {
        CorvaneGameApp application(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), {"game", "-van"}));
        ASSERT_TRUE(application.IsEngineStarted());
        // Capturing starts after construction, so the messages hold only what initialization
        // writes. The totals searched for below belong to the sample content and change with it.
        testing::internal::CaptureStderr();
        application.Initialize();
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_NE(messages.find("Corvane: 185 settings records loaded"), std::string::npos) << messages;
        EXPECT_NE(messages.find("Settings: 2 spawn lists (15 entries over three difficulties), 1 robot spawn swap lists"),
                  std::string::npos) << messages;
        EXPECT_EQ(messages.find("could not be read"), std::string::npos) << messages;
        EXPECT_EQ(messages.find("warning"), std::string::npos) << messages;
        EXPECT_NE(messages.find("Settings: 7 projectiles, 21 robot types, 2 hazards, 14 weapons, 7 RPG items"),
                  std::string::npos) << messages;

        // The settings belong to the application, so this reference and the record pointers taken
        // from it are used only inside this block.
        const LevelSettings& settings = application.GetLevelSettings();
        EXPECT_EQ(settings.GetCameraSettings().fieldOfView, 20.0f);

        // Sample robots: a chain of three files, a Fatboy and a horde robot, each with rows for one to four
        // players, logged at start-up.
        EXPECT_TRUE(settings.GetRobotsWithoutDifficultyRows().IsEmpty());
        // Each further player adds half of the one-player health: 300, 450, 600, 750. The log
        // rounds to four digits, so the Insane values 506.25 and 843.75 appear as 506.2 and 843.8.
        EXPECT_NE(messages.find("Robots: EliteGrunt health Normal 300/450/600/750 Hard 450/675/900/1125 Insane 337.5/506.2/675/843.8"),
                  std::string::npos) << messages;
        // Robot lookup ignores case and returns the record with its name as written in the file.
        const RobotSettings* const elite = settings.GetRobotSettings(String("elitegrunt"));
        ASSERT_NE(elite, nullptr);
        EXPECT_STREQ(elite->GetName().CStr(), "EliteGrunt");
        EXPECT_EQ(elite->maxSpeed, 300.0f);
        EXPECT_EQ(elite->turnAroundRate, 360.0f);
        EXPECT_EQ(elite->weapons.GetSize(), 2u);
        EXPECT_EQ(elite->firingPatterns.GetSize(), 1u);
        EXPECT_EQ(elite->damage.deathEffects.GetSize(), 2u);
        // The sample robot of the robot test level: a registered class, no behaviour, two death effects.
        const RobotSettings* const testBot = settings.GetRobotSettings(String("TestBot"));
        ASSERT_NE(testBot, nullptr);
        EXPECT_EQ(testBot->robotClass, String("GroundRobot"));
        EXPECT_TRUE(testBot->behavior.IsEmpty());
        EXPECT_TRUE(testBot->mesh.IsValid());
        EXPECT_EQ(testBot->damage.deathEffects.GetSize(), 2u);
        EXPECT_NE(messages.find("Robots: TestBot health Normal 30/45/60/75"), std::string::npos) << messages;
        const RobotSettings* const fatboy = settings.GetRobotSettings(String("Fatboy"));
        ASSERT_NE(fatboy, nullptr);
        EXPECT_EQ(fatboy->fatboy.armAIPercents[3].leftSwipe, 40.0f);
        EXPECT_EQ(fatboy->fatboy.leftArmDamageStates.GetSize(), 2u);
        const RobotSettings* const horde = settings.GetRobotSettings(String("HordeBot"));
        ASSERT_NE(horde, nullptr);
        EXPECT_EQ(horde->horde.jumpChance, 0.6f);
        EXPECT_EQ(horde->GetDifficultySettings(2).GetHealth(4), 225.0f);
        EXPECT_EQ(settings.GetDebugSettings().gridSpacing, 200.0f);
        ASSERT_NE(settings.FindRecordByName(String("PlayerTrail")), nullptr);
        EXPECT_EQ(settings.FindRecordByName(String("PlayerTrail"))->height, 64.0f);
        EXPECT_EQ(settings.GetPlayerSettings().reviveHealthRecover, 0.5f);
        EXPECT_EQ(settings.GetPlayerSettings().meleeStates.GetSize(), 2u);
        EXPECT_TRUE(settings.GetPlayerSettings().jumpEffect.IsValid());
        EXPECT_EQ(settings.GetPlayerSettings().footsteps.traceLength, 20.0f);
        const ProjectileSettings* const bullet = settings.GetProjectileSettings(String("Bullet"));
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(bullet->damageFalloffStartDistance, 1500.0f);
        EXPECT_TRUE(bullet->impactEffect.GetEffect(2).IsValid());
        EXPECT_EQ(bullet->impactEffect.GetEffect(2).positionOffset.z, 5.0f);
        const ProjectileSettings* const grenade = settings.GetProjectileSettings(String("Grenade"));
        ASSERT_NE(grenade, nullptr);
        EXPECT_EQ(grenade->healthTable.GetSize(), 3u);
        EXPECT_EQ(grenade->projectileClass, ProjectileSettings::IndirectFireProjectile);
        const RobotSettings* const driller = settings.GetRobotSettings(String("DRILLER"));
        ASSERT_NE(driller, nullptr);
        EXPECT_EQ(driller->driller.leftFiringPattern.points.GetSize(), 2u);
        const RobotSettings* const overlord = settings.GetRobotSettings(String("Overlord"));
        ASSERT_NE(overlord, nullptr);
        EXPECT_FALSE(overlord->overlord.showHealthBar);
        EXPECT_EQ(overlord->turret.fireTime, 0.2f) << "inherited from the turret";
        // The sample hazard: its general values, damage states highest first and rows per difficulty level.
        const HazardComponentSettings* const barrel = settings.GetHazardSettings(String("ExplodingBarrel"));
        ASSERT_NE(barrel, nullptr);
        // Hazard lookup, unlike robot lookup, is case-sensitive.
        EXPECT_EQ(settings.GetHazardSettings(String("explodingbarrel")), nullptr);
        ASSERT_EQ(barrel->damageStates.GetSize(), 4u);
        EXPECT_STREQ(barrel->damageStates[0].name.CStr(), "Intact");
        EXPECT_STREQ(barrel->damageStates[1].name.CStr(), "Dented");
        EXPECT_TRUE(barrel->damageStates[1].particleEffect.IsValid());
        EXPECT_EQ(barrel->chanceToDropRPGItems, 1.0f);
        EXPECT_TRUE(barrel->projectileHitSoundEvent.IsValid());
        EXPECT_EQ(barrel->difficultyRows.GetSize(), 5u);
        EXPECT_EQ(barrel->GetValueForPlayerCount(2, 10), 140.0f);
        Vector2D damage;
        float toPlayers = 0.0f;
        float toRobots = 0.0f;
        // The call fills three outputs and reports success, so its result is asserted before they
        // are read.
        ASSERT_TRUE(barrel->GetDamageForPlayerCount(damage, toPlayers, toRobots, 1, 200));
        EXPECT_EQ(damage.y, 140.0f) << "past the last row the last row";
        EXPECT_EQ(toRobots, 1.5f);
        // Weapons, items, levels and achievement values.
        ASSERT_NE(settings.GetWeaponSettings(HString("pistol")), nullptr);
        EXPECT_TRUE(settings.GetWeaponSettings(HString("pistol"))->playerWeapon);
        EXPECT_EQ(settings.GetMaxItemTier(), 3) << "the launcher";
        EXPECT_EQ(messages.find("names no projectile"), std::string::npos) << messages;
        EXPECT_EQ(RPGItemManager::Get().FindItem(HString("slidepads")).GetAbilityFlags(), 1u);
        EXPECT_EQ(RPGItemManager::Get().FindItem(HString("runnersboots")).GetStatModifier(StatSpeed), 0.15f);
        // The loot items: a drop-only hat, a melee item with a mesh, and the mortar's item data from its item file.
        EXPECT_TRUE(RPGItemManager::Get().FindItem(HString("luckyhat")).IsDropOnly());
        EXPECT_EQ(RPGItemManager::Get().FindItem(HString("sparkknuckles")).GetMeshes().GetSize(), 1u);
        const WeaponSettings* const mortar = settings.GetWeaponSettings(HString("mortar"));
        ASSERT_NE(mortar, nullptr);
        EXPECT_EQ(mortar->GetCost(), 800) << "the item table's, not the player-weapon table's 1000";
        EXPECT_EQ(mortar->GetRequiredLevel(), 2);
        EXPECT_TRUE(mortar->IsBuyable());
        // An item can be buyable and still have no valid slot, so neither may be inferred from the
        // other.
        EXPECT_FALSE(RPGItemManager::Get().FindItem(HString("mortar")).HasValidSlot());
        String next;
        EXPECT_TRUE(settings.GetNextLevel(String("Van"), next));
        EXPECT_STREQ(next.CStr(), "Crate");
        EXPECT_EQ(settings.GetPinkTankOutfitItems().GetSize(), 1u);
        EXPECT_EQ(settings.GetEnvironmentalistMaps().GetSize(), 1u);
        EXPECT_EQ(settings.GetWorldDamageScaleTable().GetScale(30), 1.5f);
        EXPECT_EQ(settings.GetMatchmakingPingCutoff(), 250);
        std::int32_t rounds = 0;
        EXPECT_TRUE(settings.GetAmmoAmounts(HString("LargeAmmo")).GetValue(HString("rifle"), rounds));
        EXPECT_EQ(rounds, 25);
        // This is the same shared table the first test fills, now holding the rows loaded at
        // start-up.
        EXPECT_EQ(GetMaxPlayerLevel(), 5u);
        // The levels' physics come from "globals.ini": the van's scene is made with them.
        EXPECT_TRUE(application.GetLevelPhysicsSettings().physicsLoaded);
        // The level is not necessarily playing right after initialization, so frames are run until
        // it is. The limit of ten keeps a level that never starts from hanging the test; the scene
        // check below then decides.
        for (int frame = 0; frame < 10 && !application.IsPlaying(); ++frame)
            application.Update(1.0f / 60.0f);
        ASSERT_NE(application.GetEngine().GetPhysicsManager()->GetScene(), nullptr);
        EXPECT_EQ(application.GetEngine().GetPhysicsManager()->GetScene()->GetGravity().z, -666.0f);

        // The settings files of the config folder are known by name, the loose folder's ("log.ini") and the
        // packaged ones alike; any settings file loads as "IniFile" content.
        FilePath log;
        EXPECT_TRUE(GameDataRegistry::FindConfigFile(String("LOG"), log));
        FilePath packaged;
        EXPECT_TRUE(GameDataRegistry::FindConfigFile(String("GLOBALS"), packaged));
        EXPECT_TRUE(GameDataRegistry::FindConfigFile(String("ROBOTS\\BLIMP"), packaged));
        EXPECT_EQ(packaged, FilePath::CreateConfigFilePath(String("Robots\\Blimp.ini")));
        ContentLoadManager* const content = ContentLoadManager::GetInstance();
        ASSERT_NE(content, nullptr);
        const ContentId projectiles(FilePath::CreateConfigFilePath(String("projectiles.ini")));
        EXPECT_TRUE(content->LoadSync(HString("IniFile"), projectiles));
        EXPECT_EQ(content->GetState(HString("IniFile"), projectiles), ContentState::Loaded);
        // Its values name the impact-effects file, which is requested in turn.
        EXPECT_TRUE(PreloadReferencedContent(String("effects\\impacteffects.ini"), true));
        // The request may still be in progress, so the test only demands that the file is known to
        // the manager, not that it is loaded.
        EXPECT_NE(content->GetState(HString("IniFile"), ContentId(FilePath::CreateConfigFilePath(String("effects\\impacteffects.ini")))),
                  ContentState::Unknown);
        application.Shutdown();
    }
    // Cleared only after the block has ended and the application is gone, so that later tests do
    // not inherit the callback.
    FileManager::SetMountCallback(nullptr);
}

} // namespace
} // namespace Kestrum::Test
