#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/ProjectileSettings.h"
#include "game/weapons/IndirectFireProjectile.h"
#include "game/weapons/Projectile.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/LightComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace Kestrum::Test {
namespace {

class ProjectileSampleGame : public SampleGameTest {
protected:
    ProjectileSampleGame() : SampleGameTest("game-projectiles") {}

    // The sample projectile of "projectiles.ini" with the name, fired by the level's player from the position
    // with the velocity; null when the record or the player is missing.
    Object* Fire(const char* const name, const Vector3D& position, const Vector3D& velocity)
    {
        const ProjectileSettings* const settings =
            m_application->GetLevelSettings().GetProjectileSettings(String(name));
        Player* const player = Player::GetPlayerCount() > 0 ? Player::GetPlayer(0) : nullptr;
        if (!settings || !player)
            return nullptr;
        return Projectile::Spawn(settings, player, 0, position, Quaternion::Identity, velocity, Vector2D(10.0f, 20.0f),
                                 Vector2D(30.0f, 60.0f), false, 1.0f, nullptr, 0.0f, 0.0f);
    }
    // Frames until the object is gone; at most the given number.
    bool RunUntilGone(ObjectHandle handle, int frames)
    {
        for (int frame = 0; frame < frames && handle.GetPtr(); ++frame)
            RunFrames(1);
        return !handle.GetPtr();
    }
};

// The sample rocket and shell of "projectiles.ini", fired by the sample level's player, fly through the game's
// own frames and end in explosions.
TEST_F(ProjectileSampleGame, TheSampleRocketAndShellFlyAndExplode)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);

    testing::internal::CaptureStderr();
    const Vector3D start = player.GetPosition() + Vector3D(60.0f, 0.0f, 80.0f);
    Object* const rocket = Fire("Rocket", start, Vector3D(300.0f, 0.0f, 0.0f));
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->GetObjectType(), ObjectType_Projectile);
    EXPECT_NE(rocket->GetPhysXActorComponent(), nullptr);
    EXPECT_EQ(player.GetFiredProjectileCount(), 1u);
    const ObjectHandle rocketHandle = rocket->GetHandle();
    RunFrames(10);
    ASSERT_NE(rocketHandle.GetPtr(), nullptr);
    EXPECT_GT(rocketHandle.GetPtr()->GetPosition().x, start.x + 100.0f) << "flying along +X";
    EXPECT_TRUE(RunUntilGone(rocketHandle, 60));

    Object* const shell = Fire("Shell", player.GetPosition() + Vector3D(250.0f, 0.0f, 300.0f), Vector3D());
    ASSERT_NE(shell, nullptr);
    static_cast<IndirectFireProjectile*>(shell->GetGameComponent())->SetLaunchDelay(0.2f);
    const ObjectHandle shellHandle = shell->GetHandle();
    const float high = shell->GetPosition().z;
    RunFrames(3);
    ASSERT_NE(shellHandle.GetPtr(), nullptr);
    EXPECT_NEAR(shellHandle.GetPtr()->GetPosition().z, high, 1.0f) << "waiting for its delay";
    EXPECT_TRUE(RunUntilGone(shellHandle, 60));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Projectile: Rocket exploded"), std::string::npos) << log;
    EXPECT_NE(log.find("Projectile: IndirectFireProjectile exploded"), std::string::npos) << log;
    EXPECT_EQ(player.GetFiredProjectileCount(), 0u) << "gone projectiles leave the list";
}

// The effects of an explosion and of an impact go by the names "ProjectileExplosionEffect" and
// "ProjectileImpactEffect" in the game's scene.
TEST_F(ProjectileSampleGame, ExplosionAndImpactEffectsAreNamed)
{
    const auto count = [](const char* name) {
        std::uint32_t found = 0;
        for (const Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject())
            found += object->GetName() == String(name) && !object->IsPendingDeletion() ? 1u : 0u;
        return found;
    };
    Player& player = *Player::GetPlayer(0);
    const std::uint32_t explosions = count("ProjectileExplosionEffect");
    Object* const rocket =
        Fire("Rocket", player.GetPosition() + Vector3D(60.0f, 0.0f, 80.0f), Vector3D(300.0f, 0.0f, 0.0f));
    ASSERT_NE(rocket, nullptr);
    static_cast<Projectile*>(rocket->GetGameComponent())->Explode();
    EXPECT_EQ(count("ProjectileExplosionEffect"), explosions + 1);

    const ProjectileSettings* const rocketSettings =
        m_application->GetLevelSettings().GetProjectileSettings(String("Rocket"));
    const std::uint32_t impacts = count("ProjectileImpactEffect");
    EXPECT_TRUE(Projectile::PlayImpactEffect(rocketSettings, ObjectType_WorldGeometry, player.GetPosition(),
                                             Quaternion::Identity, nullptr, -1));
    EXPECT_EQ(count("ProjectileImpactEffect"), impacts + 1);
}

// The sample rocket carries a light from its "AttachedLight" that flies with it; the sample shell's
// "CountdownFlashingLight" starts dark and flashes with the countdown's brightness. Both lights end with
// their projectiles.
TEST_F(ProjectileSampleGame, TheSampleRocketAndShellCarryTheirLights)
{
    Player& player = *Player::GetPlayer(0);

    const Vector3D start = player.GetPosition() + Vector3D(60.0f, 0.0f, 80.0f);
    Object* const rocket = Fire("Rocket", start, Vector3D(300.0f, 0.0f, 0.0f));
    ASSERT_NE(rocket, nullptr);
    const auto& rocketProjectile = *static_cast<Projectile*>(rocket->GetGameComponent());
    const ObjectHandle rocketHandle = rocket->GetHandle();
    const ObjectHandle rocketLight = rocketProjectile.GetAttachedLightObject();
    ASSERT_NE(rocketLight.GetPtr(), nullptr);
    EXPECT_NE(rocketLight.GetPtr()->GetLightComponent(), nullptr);
    EXPECT_FALSE(rocketProjectile.GetCountdownLightObject().IsValid()) << "the rocket names no countdown light";
    RunFrames(7);
    ASSERT_NE(rocketHandle.GetPtr(), nullptr);
    const float before = rocketHandle.GetPtr()->GetPosition().x;
    RunFrames(1);
    ASSERT_NE(rocketHandle.GetPtr(), nullptr);
    const float after = rocketHandle.GetPtr()->GetPosition().x;
    EXPECT_GT(after, start.x + 30.0f);
    // 20 units behind the rocket where it was at the frame's attachment update, before or after its move.
    const float lightX = rocketLight.GetPtr()->GetPosition().x;
    EXPECT_GE(lightX, before - 20.5f);
    EXPECT_LE(lightX, after - 19.5f);
    EXPECT_TRUE(RunUntilGone(rocketHandle, 60));
    EXPECT_EQ(rocketLight.GetPtr(), nullptr);

    Object* const shell = Fire("Shell", player.GetPosition() + Vector3D(250.0f, 0.0f, 300.0f), Vector3D());
    ASSERT_NE(shell, nullptr);
    const auto& shellProjectile = *static_cast<Projectile*>(shell->GetGameComponent());
    const ObjectHandle shellHandle = shell->GetHandle();
    const ObjectHandle countdown = shellProjectile.GetCountdownLightObject();
    ASSERT_NE(countdown.GetPtr(), nullptr);
    const auto* const light = static_cast<const LightComponent*>(countdown.GetPtr()->GetLightComponent());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetIntensity(), 0.0f) << "dark until the countdown runs";
    float brightest = 0.0f;
    for (int frame = 0; frame < 30 && shellHandle.GetPtr(); ++frame) {
        RunFrames(1);
        if (!shellHandle.GetPtr())
            break;
        EXPECT_FLOAT_EQ(light->GetIntensity(), shellProjectile.GetCountdownBrightness());
        brightest = std::max(brightest, light->GetIntensity());
    }
    EXPECT_GT(brightest, 0.5f) << "it flashes";
    EXPECT_TRUE(RunUntilGone(shellHandle, 60));
    EXPECT_EQ(countdown.GetPtr(), nullptr);
}

// An attached-light record makes its light through the running game: the one light object of its file, shown
// or hidden as asked, attached to the owner; a record without a file makes nothing.
TEST_F(ProjectileSampleGame, AnAttachedLightRecordMakesItsLightInTheGame)
{
    Object* const owner = GetScene().CreateObject(String("LightOwner"));
    owner->SetPosition(Vector3D(100.0f, 0.0f, 50.0f));
    AttachedLightSettings settings;
    EXPECT_FALSE(settings.CreateLight(*owner, false).IsValid());
    settings.Load(String("(Light=(QuenFile=Weapons\\\\MuzzleLight.quen, PositionOffset=0 0 30))"));
    for (const bool hidden : {false, true}) {
        const ObjectHandle light = settings.CreateLight(*owner, hidden);
        ASSERT_NE(light.GetPtr(), nullptr) << hidden;
        EXPECT_NE(light.GetPtr()->GetLightComponent(), nullptr);
        EXPECT_EQ(light.GetPtr()->IsHidden(), hidden);
        EXPECT_NEAR(light.GetPtr()->GetPosition().z, 80.0f, 0.5f);
    }
}

} // namespace
} // namespace Kestrum::Test
