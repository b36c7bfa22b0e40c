/*
 * Runs the sample game's weapons in its own frames and checks their effect on the scene, the HUD,
 * and the lights, models and particles that go with them. Firing and switching go through the
 * first player's input record, while the other tests call the weapon directly. Two tests copy a
 * sample weapon's settings, change the copy and initialize a new weapon from it, which leaves the
 * game's record as it was. The expected values rest on the sample's data, such as the loadout's
 * order, the muzzle's offset and the light's colour, so a change there must be followed here.
 */
#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/WeaponSettings.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"
#include "platform/physics/Actor.h"
#include "render/draw/Material.h"
#include "render/draw/MaterialParameter.h"
#include "world/components/ModelComponent.h"
#include "world/components/LightComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <string>

// The sample rifle in the game's own frame: the first player aims and fires it through its input record at a
// crate in front of it, and then cycles to the beam gun.

namespace Kestrum::Test {
namespace {

class WeaponSampleGameTest : public SampleGameTest {
protected:
    WeaponSampleGameTest() : SampleGameTest("game-weapons") {}
};

TEST_F(WeaponSampleGameTest, ThePlayerFiresTheSampleRifleAtACrate)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetOwner(), nullptr);
    player->SetMaxHealth(100.0f);
    player->SetHealth(100.0f);
    // The sample player's loadout carries the rifle first, then the beam gun.
    ASSERT_GE(player->GetWeaponCount(), 2u);
    Object* const rifleObject = player->GetWeapon(0).GetPtr();
    ASSERT_NE(rifleObject, nullptr);
    // The cycling at the end steps from the first weapon to the second, so the second must be the
    // beam gun.
    ASSERT_STREQ(player->GetWeaponComponent(1)->GetName().CStr(), "beamgun");
    // The first weapon may still be being drawn. The loop allows up to 120 frames, 2 s of game
    // time, and leaves as soon as the switch is over.
    for (int frame = 0; frame < 120 && player->IsSwitchingWeapon(); ++frame)
        m_application->Update(1.0f / 60.0f);
    ASSERT_FALSE(player->IsSwitchingWeapon());
    Weapon& rifle = *static_cast<Weapon*>(rifleObject->GetGameComponent());
    ASSERT_NE(rifle.GetProjectileSettings(), nullptr) << "the sample's hitscan round";
    EXPECT_EQ(rifle.GetClassName(), "Rifle");
    EXPECT_NE(rifleObject->GetModelComponent(), nullptr) << "the template's mesh";

    // The crate: a box 200 units ahead of the muzzle on the play plane.
    const Vector3D muzzle = rifle.GetFirePosition();
    Object* const crate = GetScene().CreateObject(String("Crate"));
    crate->SetObjectType(ObjectType_DynamicWorldGeometry);
    PhysXShapeDesc box;
    box.kind = PhysXShapeDesc::Box;
    // The centre lies 220 units ahead and the box reaches 20 to each side, so its near face is at
    // 220 - 20 = 200, where the rounds are expected to end. At the muzzle's height it spans 60
    // units up and down.
    box.position = Vector3D(muzzle.x + 220.0f, 0.0f, muzzle.z);
    box.halfExtents = Vector3D(20.0f, 60.0f, 60.0f);
    box.collisionGroup = 1;
    box.density = 1.0f;
    // The handle ties the physics actor to the scene object, so that a hit on the box can be
    // logged under the name "Crate".
    box.owner = crate->GetHandle();
    Physics::Actor* const actor = GetPhysicsScene()->CreateBoxActor(box);
    ASSERT_NE(actor, nullptr);
    // A kinematic body is not moved by gravity or impacts, so the near face stays at 200 units for
    // each round of the burst.
    actor->RaiseBodyFlag(Physics::BodyFlags::Kinematic);

    const std::int32_t ammo = rifle.GetAmmo();
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 120 && rifle.GetRoundsFired() < 3; ++frame) {
        // The record is filled in each frame and read by UpdateWeaponInput straight away, so it
        // does not matter what the frame's update does to it afterwards.
        PlayerInput& input = player->GetInputForUpdate();
        input.m_fAimX = 1.0f;
        input.m_fAimY = 0.0f;
        // False in the first frame alone: the game sees one press and then a held trigger, from
        // which the whole burst must come.
        input.m_bFirePrev = frame > 0;
        input.m_bFire = true;
        player->UpdateWeaponInput(1.0f / 60.0f);
        m_application->Update(1.0f / 60.0f);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // The loop ends once three rounds are out, so this fails when the burst is too short or when
    // one frame fires past three.
    EXPECT_EQ(rifle.GetRoundsFired(), 3u) << "one burst of three";
    EXPECT_NE(log.find("Weapon: \"rifle\" hit \"Crate\""), std::string::npos) << log;
    EXPECT_EQ(rifle.GetAmmo(), ammo - 3);
    EXPECT_NEAR(rifle.GetLastHitscanEnd().x, muzzle.x + 200.0f, 30.0f) << "the last round stopped at the crate";
    EXPECT_LT(rifle.GetLastHitscanEnd().x, muzzle.x + 1000.0f);
    const HUD* const hud = m_application->GetGameHUD();
    ASSERT_NE(hud, nullptr);

    // Cycling to the beam gun.
    PlayerInput& input = player->GetInputForUpdate();
    // Clearing both the current and the previous state leaves no press or release of the trigger
    // to be seen in the frame that switches weapons.
    input.m_bFire = input.m_bFirePrev = false;
    // The flag is up for a single UpdateWeaponInput call, so the player moves on by one weapon,
    // from index 0 to index 1.
    input.m_bNextWeapon = true;
    player->UpdateWeaponInput(1.0f / 60.0f);
    input.m_bNextWeapon = false;
    // The rifle is holstered before the beam gun is drawn.
    EXPECT_TRUE(player->IsSwitchingWeapon());
    // The switch is stepped on its own, without the application's update. The HUD checks below
    // therefore show that the player's own calls bring the HUD up to date.
    for (int frame = 0; frame < 120 && player->IsSwitchingWeapon(); ++frame)
        player->UpdateWeaponSwitch(1.0f / 60.0f);
    ASSERT_NE(player->GetCurrentWeaponComponent(), nullptr);
    EXPECT_STREQ(player->GetCurrentWeaponComponent()->GetName().CStr(), "beamgun");
    EXPECT_EQ(hud->GetShownWeapon(player->GetPlayerID()), "BeamGun");
    EXPECT_EQ(hud->GetShownAmmo(player->GetPlayerID()), player->GetCurrentWeaponComponent()->GetAmmo());
}

// The sample guns name the muzzle light's level file: the light made from it rides at the muzzle with the
// file's colour, dark until a round lights it for the on time.
TEST_F(WeaponSampleGameTest, TheRifleLightsItsMuzzleLightFromItsFile)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    ASSERT_GE(player->GetWeaponCount(), 1u);
    Weapon& rifle = *player->GetWeaponComponent(0);
    for (int frame = 0; frame < 120 && player->IsSwitchingWeapon(); ++frame)
        m_application->Update(1.0f / 60.0f);
    Object* const light = rifle.GetMuzzleLight().GetPtr();
    ASSERT_NE(light, nullptr) << "one object with a light from Weapons\\MuzzleLight.quen";
    const auto* const component = dynamic_cast<const LightComponent*>(light->GetLightComponent());
    ASSERT_NE(component, nullptr);
    EXPECT_NEAR(component->GetColor().x, 1.0f, 1e-4f);
    EXPECT_NEAR(component->GetColor().y, 0.8f, 1e-4f);
    EXPECT_NEAR(component->GetColor().z, 0.45f, 1e-4f);
    EXPECT_TRUE(light->IsHidden());

    // One frame puts the light at the gun's present place before the two are compared.
    m_application->Update(1.0f / 60.0f);
    const Object* const gun = rifle.GetOwner();
    ASSERT_NE(gun, nullptr);
    // The muzzle's offset is in the gun's own space and turns with it. For an unrotated gun at
    // (100, 0, 50) the light belongs at (140, 0, 60).
    const Vector3D muzzle = gun->GetPosition() + gun->GetRotation().Rotate(Vector3D(40.0f, 0.0f, 10.0f));
    EXPECT_TRUE(light->GetPosition().Equals(muzzle, 0.5f)) << light->GetPosition().x << " " << muzzle.x;

    // The round is reported directly, without trigger or target, and the light must show at once,
    // before another frame runs.
    rifle.OnRoundFired();
    EXPECT_FALSE(light->IsHidden());
    // Six frames are 0.1 s, twice the on time of 0.05 s, so rounding in the frame steps cannot
    // keep the light on.
    for (int frame = 0; frame < 6; ++frame)
        m_application->Update(1.0f / 60.0f);
    EXPECT_TRUE(light->IsHidden()) << "0.05 s on";
}

// A beam weapon whose record names its textures shows them on every part of its beam model.
TEST_F(WeaponSampleGameTest, TheBeamModelWearsTheTexturesItsRecordNames)
{
    const WeaponSettings* const sample = m_application->GetLevelSettings().GetWeaponSettings(HString("beamgun"));
    ASSERT_NE(sample, nullptr);
    // A copy by value, so the textures set here do not reach the weapons of the running game.
    WeaponSettings textured = *sample;
    textured.beamMeshDiffuseTexture = FilePath::CreateContentFilePath(String("Textures\\FX\\Trail.png"));
    textured.beamMeshEmissiveTexture = FilePath::CreateContentFilePath(String("Textures\\UI\\Star.png"));
    Object* const gun = GetScene().CreateObject(String("TexturedBeamGun"));
    auto* const weapon = new Weapon();
    // The weapon gets its object before Initialize, as the beam is looked for right after that
    // call.
    gun->SetGameComponent(weapon);
    weapon->Initialize(textured);
    const Object* const beam = weapon->GetBeamObject().GetPtr();
    ASSERT_NE(beam, nullptr);
    const auto* const model = dynamic_cast<const ModelComponent*>(beam->GetModelComponent());
    ASSERT_NE(model, nullptr) << "the sample's beam mesh";
    ASSERT_NE(model->GetMaterialForGroup(0), nullptr);
    for (const char* const parameter : {"kestrum_DiffuseTexture", "kestrum_EmissionTexture"}) {
        const auto* const texture =
            dynamic_cast<const TextureMaterialParameter*>(model->GetMaterialForGroup(0)->FindParameter(HString(parameter)));
        // A failed cast and a parameter that is not there both give null, so this covers the
        // parameter's presence as well as its kind.
        ASSERT_NE(texture, nullptr) << parameter;
        EXPECT_FALSE(texture->GetValue().IsEmpty()) << parameter;
    }
    // Compares the parameter objects themselves: one parameter found under both names would not
    // pass.
    EXPECT_NE(model->GetMaterialForGroup(0)->FindParameter(HString("kestrum_DiffuseTexture")),
              model->GetMaterialForGroup(0)->FindParameter(HString("kestrum_EmissionTexture")));
}

// Running effects start on the equipped weapon's object, which needs no particle component beforehand.
TEST_F(WeaponSampleGameTest, EquippingStartsTheRunningEffectsOnTheWeaponsObject)
{
    const WeaponSettings* const sample = m_application->GetLevelSettings().GetWeaponSettings(HString("rifle"));
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(sample->particleTrailEffect.IsValid()) << "the sample's sparks";
    WeaponSettings running = *sample;
    // The sparks are known to be valid from the check above. The count of one at the end also
    // needs the sample rifle to bring no running effects of its own.
    running.equippedRunningEffects.PushBack(sample->particleTrailEffect);
    Object* const gun = GetScene().CreateObject(String("RunningEffectsGun"));
    auto* const weapon = new Weapon();
    gun->SetGameComponent(weapon);
    weapon->Initialize(running);
    // Initialize has added no particle component, so the one found after equipping was made by
    // SetEquipped.
    ASSERT_EQ(gun->GetParticleComponent(), nullptr);

    weapon->SetEquipped(Weapon::Equipped);
    const auto* const particles = dynamic_cast<const FxParticleComponent*>(gun->GetParticleComponent());
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->GetEffectCount(), 1u);
}

} // namespace
} // namespace Kestrum::Test
