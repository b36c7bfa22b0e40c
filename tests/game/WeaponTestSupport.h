/*
 * Builds the small world that weapon tests run in. Config text written to a temporary folder is
 * loaded into level settings, and one weapon world points at those settings, the physics scene and
 * the scene manager. SetUp publishes that world before it makes the holder; tests then create
 * weapons with Make, place targets with Box and advance time with Frame. TearDown withdraws the
 * world before freeing what it points at.
 */
#pragma once

#include "core/files/FileManager.h"
#include "core/objects/Object.h"
#include "core/settings/SettingsFileCache.h"
#include "game/characters/Character.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/weapons/Weapon.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Kestrum::Test {

// The weapon tests' frame time.
constexpr float WeaponFrameSeconds = 1.0f / 30.0f;

// A physics scene with static boxes, a scene manager for the weapons' objects, the settings of a few weapons
// read from a config folder, and a holder to carry them. The weapons read all of it through the weapon world.
class WeaponTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        ASSERT_TRUE(FileManager::Create(nullptr));
        ASSERT_TRUE(SettingsFileCache::Create());
        // Curves and weapon globals live outside the fixture, so they are cleared here and again
        // in TearDown to keep one test's values out of the next.
        ClearWeaponBaseDamageCurves();
        ResetWeaponGlobals();
        // The weapon files below pick one of these sections by name in ProjectileType.
        Write("projectiles.ini", "[Hitscan]\nHitscan=true\nMaxTravelDistance=1000\n"
                                 "[Slug]\nClass=Bullet\nLifetime=1\n"
                                 "[Shell]\nClass=IndirectFireProjectile\nLifetime=5\n");
        Write("PlayerWeapons.csv",
              "Player weapons\n\n\n"
              "Weapon,Default_Base_Dmg,BulletPenetrationDepth,BulletPenetrationDmgFalloff,BulletPenetrationMinDmgPct,"
              "BurstCount,BurstDuration,RefireDelay,ButtonPressRefireDelay,MinSpread,MaxSpread,AmmoCount,MaxAmmoCount,"
              "CritChance,CritDuration,CritCheckCooldown\n"
              "rifle,100,4,0.25,0.4,3,0.2,0.1,0.3,2,10,30,60,0,0,0\n"
              "deep,100,20,0,0,1,0,0,0,0,0,-1,-1,1,0.5,1\n"
              "beamgun,5,1,0,0,1,0,0,0,0,0,-1,-1,0,0,0\n"
              "launcher,50,1,0,0,1,0,0,0,0,0,5,5,0,0,0\n");
        const std::string hitscan = "ObjectType=Weapon\nPlayerWeapon=true\nProjectileType=Hitscan\nProjectileSpeed=1000\n";
        Write("Weapons/Rifle.ini", "[Rifle]\n" + hitscan + "Slot=PrimaryWeapon\nClass=Rifle\n");
        Write("Weapons/Deep.ini", "[Deep]\n" + hitscan + "Slot=Head\n");
        Write("Weapons/BeamGun.ini", "[BeamGun]\n" + hitscan + "Slot=SecondaryWeapon\nBeamWeapon=true\n"
                                     "ContinuousFiringEffects=true\nBeamMeshUVScale=2 1\n");
        Write("Weapons/Launcher.ini", "[Launcher]\nObjectType=Weapon\nPlayerWeapon=true\nProjectileType=Slug\n"
                                      "Slot=Back\nFireEventType=ButtonPressed\nProjectileSpeed=500\n");
        // Turret and Mortar lack the PlayerWeapon key and have no row in the table, so their
        // firing values stand in their own files.
        Write("Weapons/Turret.ini", "[Turret]\nObjectType=Weapon\nProjectileType=Hitscan\nAmmo=-1\nClipSize=6\n"
                                    "ReloadDuration=1\nRefireDelay=0\n");
        Write("Weapons/Mortar.ini", "[Mortar]\nObjectType=Weapon\nProjectileType=Shell\nFireEventType=ButtonPressed\n"
                                    "IndirectFireWeapon=true\nIndirectFireGroupCount=2\nIndirectFireProjectilesPerGroup=2\n"
                                    "IndirectFireRange=100 500\nIndirectFireGroupIdleTime=0.5 1.5\n"
                                    "IndirectFirePerProjectileIdleTime=0.1 0.3\n");
        // No projectile section is called "Nothing", yet LoadWeapons must still succeed with this
        // file present.
        Write("Weapons/Dud.ini", "[Dud]\nObjectType=Weapon\nProjectileType=Nothing\n");
        settings = std::make_unique<LevelSettings>();
        // Projectiles load first, so the sections the weapons name are there when LoadWeapons
        // runs.
        ASSERT_TRUE(settings->LoadProjectiles(FilePath::CreateConfigFilePath(String("projectiles.ini"))));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(settings->LoadWeapons());
        // Kept so that a test can check what was printed while the weapons loaded.
        loadMessages = testing::internal::GetCapturedStderr();
        // The world holds plain pointers; the fixture keeps ownership of the settings and the
        // scene manager.
        world.physics = scene;
        world.settings = settings.get();
        world.frameNumber = 1;
        scenes = std::make_unique<BasicSceneManager>();
        world.scenes = scenes.get();
        SetWeaponWorld(&world);
        holderObject = scenes->CreateObject(String("Holder"));
        holder = new Character();
        holderObject->SetGameComponent(holder);
        holder->SetMaxHealth(100.0f);
        holder->SetHealth(100.0f);
    }
    // Goes from the users to what they use: the global pointer is cleared first, then the objects
    // go before the settings, and the settings cache before the file manager, the reverse of their
    // creation.
    void TearDown() override
    {
        SetWeaponWorld(nullptr);
        Player::DestroyAll();
        scenes.reset();
        settings.reset();
        ClearWeaponBaseDamageCurves();
        ResetWeaponGlobals();
        SettingsFileCache::Destroy();
        FileManager::Destroy();
        PhysicsWorldFixture::TearDown();
    }

    // The path is relative to the config folder: "Weapons/Rifle.ini" lands in
    // game/Data/Config/Weapons/Rifle.ini. A file has to be written before the load that reads it.
    void Write(const std::string& relative, const std::string& text) const
    {
        m_folder.WriteFile("game/Data/Config/" + relative, text);
    }

    // Without a character the fixture's holder carries the weapon. The name must be one that
    // CreateWeapon can make, because the object is used right after the check.
    Weapon& Make(const char* name, Character* character = nullptr)
    {
        Character* const owner = character ? character : holder;
        Object* const object = owner->CreateWeapon(HString(name), true);
        EXPECT_NE(object, nullptr) << name;
        return *static_cast<Weapon*>(object->GetGameComponent());
    }

    // One game frame: the frame number moves on, then the weapon ticks.
    void Frame(Weapon& weapon, float seconds = WeaponFrameSeconds)
    {
        // SetUp leaves the number at 1, so the first tick sees frame 2.
        ++world.frameNumber;
        weapon.Tick(seconds);
    }

    // A box in the physics scene owned by a new object of the type; a character when it has health.
    Object& Box(ObjectType type, float x, float health = 0.0f, float halfWidth = 5.0f)
    {
        // The position goes into the name, so x 100 gives "Box100.000000"; boxes at the same x
        // share a name.
        Object* const object = scenes->CreateObject(String(("Box" + std::to_string(x)).c_str()));
        object->SetObjectType(type);
        if (health > 0.0f) {
            auto* const character = new Character();
            object->SetGameComponent(character);
            character->SetMaxHealth(health);
            character->SetHealth(health);
        }
        // The box is centred on the x axis: at x 100 with the default half width it spans 95 to
        // 105, so its near face is at 95.
        StaticBox(Vector3D(x, 0.0f, 0.0f), Vector3D(halfWidth, 50.0f, 50.0f), object->GetHandle(), 1);
        return *object;
    }
    // Only for objects with a character, such as a Box made with health above zero.
    static float Health(const Object& object) { return static_cast<Character*>(object.GetGameComponent())->GetHealth(); }

    FileTestSupport::TemporaryFolder m_folder;
    // Must stay below m_folder, which it is built from; members are destroyed in reverse, so the
    // paths go before the folder.
    FileTestSupport::ScopedGamePaths m_paths{m_folder};
    std::unique_ptr<LevelSettings> settings;
    std::string loadMessages;
    WeaponWorld world;
    std::unique_ptr<SceneManager> scenes;
    // Made by the scene manager and not owned here, so it must not be used once scenes is reset.
    Object* holderObject = nullptr;
    Character* holder = nullptr;
};

} // namespace Kestrum::Test
