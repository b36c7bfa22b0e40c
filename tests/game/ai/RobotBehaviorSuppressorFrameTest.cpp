#include "core/objects/Object.h"
#include "engine/sound/SoundManager.h"
#include "game/ai/RobotBehaviorSuppressor.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/weapons/Weapon.h"
#include "platform/sound/EventSystem.h"
#include "render/draw/Material.h"
#include "render/draw/MaterialParameter.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/ModelComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Suppressor = RobotBehaviorSuppressor;

// Sounds that no device mixes stay as a frame left them.
struct ManualSoundOutput {
    const ScopedEnvironmentVariable output{"KESTRUM_SOUND_OUTPUT", "manual"};
};

// The game on the packed sample content, on the gunner alley, whose spawner at x 1400 makes one suppressor once a
// player comes within 700 units. The other kinds the player wakes on the way are taken away as they appear.
class SuppressorFrameTest : private ManualSoundOutput, public SampleGameTest {
protected:
    SuppressorFrameTest() : SampleGameTest("suppressor-frame", "mission Adventure3 3\n") {}

    // The gun whirrs playing (the spin-up's and the gun stream's).
    static std::vector<Audio::PlayingEventRecord> Whirrs()
    {
        std::vector<Audio::PlayingEventRecord> records;
        std::vector<Audio::PlayingEventRecord> whirrs;
        const SoundManager* const sound = SoundManager::GetInstance();
        if (sound && sound->GetEventSystem())
            sound->GetEventSystem()->GetPlayingEvents(records);
        for (const Audio::PlayingEventRecord& record : records) {
            if (record.event.find("GunWhirr") != std::string::npos)
                whirrs.push_back(record);
        }
        return whirrs;
    }
    static std::size_t CountHeld(const std::vector<Audio::PlayingEventRecord>& records, const bool held)
    {
        std::size_t count = 0;
        for (const Audio::PlayingEventRecord& record : records)
            count += record.held == held && !record.stopping ? 1u : 0u;
        return count;
    }

    // The living suppressor; every other robot is taken away.
    Robot* KeepOnlySuppressor()
    {
        Robot* found = nullptr;
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (!robot || robot->IsDead())
                continue;
            if (robot->GetRobotTypeName() == String("Suppressor"))
                found = robot;
            else
                robot->DestroyWithoutDeathEffects();
        }
        return found;
    }
};

// Through the game's frame: the suppressor walks to a spot around its spawn, plants itself, aims at the player from
// its gun's pivot bone, spins up and fires a volley through its gun whose rounds kick the barrel, spins down and
// decides again. Each change is logged.
TEST_F(SuppressorFrameTest, TheSuppressorWalksPlantsAndFiresAVolleyAtThePlayer)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const Vector3D start = player->GetPosition();
    player->TeleportToPosition(Vector3D(1900.0f, start.y, start.z + 20.0f), true, false);

    testing::internal::CaptureStderr();
    Robot* robot = nullptr;
    for (int frame = 0; frame < 300 && !(robot = KeepOnlySuppressor()); ++frame)
        RunFrames(1);
    ASSERT_NE(robot, nullptr) << testing::internal::GetCapturedStderr();
    auto* const behavior = dynamic_cast<Suppressor*>(robot->GetBehavior());
    ASSERT_NE(behavior, nullptr) << "the sample suppressor's \"Behavior\"";
    EXPECT_GE(behavior->GetAimBone(), 0) << "the sample network's gun pivot";
    EXPECT_NE(behavior->GetParameterId(Suppressor::Param_TurretMode), Character::InvalidAnimationId);
    EXPECT_NE(behavior->GetParameterId(Suppressor::Param_MeleeCharging), Character::InvalidAnimationId);
    ASSERT_NE(robot->GetCurrentWeaponComponent(), nullptr) << "the sample suppressor's gun";
    const float spawnX = robot->GetPosition().x;

    bool walked = false;
    bool planted = false;
    bool fired = false;
    bool spunDown = false;
    float kick = 0.0f;
    float hottest = 0.0f;
    bool glowFollowed = true;
    std::size_t heldWhileFiring = 0;
    std::vector<Audio::PlayingEventRecord> atSpindown;
    const auto* const model = dynamic_cast<const ModelComponent*>(robot->GetOwner()->GetModelComponent());
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetMaterialForGroup(0), nullptr);
    int frame = 0;
    for (; frame < 900 && !(spunDown && behavior->GetAttackState() != Suppressor::Attack_Spindown); ++frame) {
        RunFrames(1);
        KeepOnlySuppressor();
        walked = walked || behavior->GetMovementState() == Suppressor::Movement_MoveToPosition;
        planted = planted || (walked && behavior->GetMovementState() == Suppressor::Movement_Turret);
        if (behavior->GetAttackState() == Suppressor::Attack_LongRange) {
            fired = true;
            kick = std::max(kick, behavior->GetKickTotal());
            heldWhileFiring = std::max(heldWhileFiring, CountHeld(Whirrs(), true));
        }
        if (!spunDown && fired && behavior->GetAttackState() == Suppressor::Attack_Spindown) {
            spunDown = true;
            atSpindown = Whirrs();
        }
        hottest = std::max(hottest, behavior->GetOverheatPercentage());
        // The glow follows the heat on every material of the robot's model.
        for (std::uint32_t group = 0; model->GetMaterialForGroup(group); ++group) {
            const auto* const glow = dynamic_cast<const FloatMaterialParameter*>(
                model->GetMaterialForGroup(group)->FindParameter(HString("kestrum_Reflectivity")));
            glowFollowed = glowFollowed && glow && glow->GetValue() == behavior->GetOverheatPercentage();
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(walked) << log;
    EXPECT_TRUE(planted) << log;
    EXPECT_TRUE(fired) << log;
    EXPECT_LT(frame, 900) << "the volley ended and the next choice was made";
    EXPECT_GT(kick, 0.0f) << "rounds left the gun and kicked the barrel";
    EXPECT_LE(kick, 12.0f * 0.017453292f + 1.0e-5f) << "the sample's kick cap";
    EXPECT_TRUE(glowFollowed);
    // The spin-up's whirr and the gun's hold while the volley runs; the spin-down keys both off, and they wind down.
    EXPECT_EQ(heldWhileFiring, 2u);
    EXPECT_EQ(CountHeld(atSpindown, false), 2u);
    EXPECT_EQ(atSpindown.size(), 2u);
    EXPECT_EQ(hottest, 1.0f) << "the sample's volley reaches the heat cap";
    EXPECT_LT(robot->GetHealth(), robot->GetMaxHealth()) << "the heat at the cap cost the robot health";
    EXPECT_EQ(robot->GetHealth(), std::floor(robot->GetHealth())) << "whole points only";
    EXPECT_EQ(robot->GetAggroTarget(), player->GetOwner()->GetHandle());
    EXPECT_GT(behavior->GetAimAngle(), 0.0f);
    EXPECT_NEAR(robot->GetPosition().x, spawnX, 260.0f) << "within the range from its spawn";
    const std::string name = "Robots: \"Suppressor " + std::to_string(robot->GetNetworkId()) + "\" suppressor ";
    for (const char* line : {"movement \"Move To Position\" attack \"Aim\" melee \"Melee None\"",
                             "movement \"Turret\" attack \"Long Range Stationary Aim\" melee \"Melee None\"",
                             "movement \"Turret\" attack \"Long Range Spinup\" melee \"Melee None\"",
                             "movement \"Turret\" attack \"Long Range\" melee \"Melee None\"",
                             "movement \"Turret\" attack \"Long Range Spindown\" melee \"Melee None\""})
        EXPECT_NE(log.find(name + line), std::string::npos) << line << "\n" << log;
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// Through the game's frame: a player who steps up beside the planted suppressor is charged and struck by its area
// blow (the application's area effect around the robot), which hurts him; the cooldown follows.
TEST_F(SuppressorFrameTest, ThePlayerBesideTheSuppressorIsChargedAndStruck)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const Vector3D start = player->GetPosition();
    player->TeleportToPosition(Vector3D(1900.0f, start.y, start.z + 20.0f), true, false);
    testing::internal::CaptureStderr();
    Robot* robot = nullptr;
    for (int frame = 0; frame < 300 && !(robot = KeepOnlySuppressor()); ++frame)
        RunFrames(1);
    ASSERT_NE(robot, nullptr) << testing::internal::GetCapturedStderr();
    auto* const behavior = dynamic_cast<Suppressor*>(robot->GetBehavior());
    ASSERT_NE(behavior, nullptr);
    // Planted, so that it stands where the charge began when the blow lands.
    for (int frame = 0; frame < 600 && behavior->GetMovementState() != Suppressor::Movement_Turret; ++frame) {
        RunFrames(1);
        KeepOnlySuppressor();
    }
    ASSERT_EQ(behavior->GetMovementState(), Suppressor::Movement_Turret) << testing::internal::GetCapturedStderr();
    player->SetMaxHealth(1000.0f);
    player->SetHealth(1000.0f);
    const Vector3D at = robot->GetPosition();
    player->TeleportToPosition(Vector3D(at.x + 50.0f, start.y, start.z + 20.0f), true, false);

    bool charged = false;
    bool struck = false;
    float healthBefore = player->GetHealth();
    float blowDamage = 0.0f;
    for (int frame = 0; frame < 300 && behavior->GetMeleeState() != Suppressor::Melee_Cooldown; ++frame) {
        healthBefore = player->GetHealth();
        RunFrames(1);
        KeepOnlySuppressor();
        charged = charged || behavior->GetMeleeState() == Suppressor::Melee_Charge;
        if (behavior->GetMeleeState() == Suppressor::Melee_Cooldown) {
            struck = true;
            blowDamage = healthBefore - player->GetHealth();
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(charged) << log;
    EXPECT_TRUE(struck) << log;
    EXPECT_EQ(behavior->GetBlowCount(), 1u);
    EXPECT_GT(blowDamage, 0.0f) << "the blow hurt the player beside the robot\n" << log;
    const std::string name = "Robots: \"Suppressor " + std::to_string(robot->GetNetworkId()) + "\" suppressor movement ";
    EXPECT_NE(log.find("melee \"Melee Charge\""), std::string::npos) << log;
    EXPECT_NE(log.find("melee \"Melee Attack\""), std::string::npos) << log;
    EXPECT_NE(log.find("melee \"Melee Cooldown\""), std::string::npos) << log;
    EXPECT_NE(log.find(name), std::string::npos) << log;
    EXPECT_NE(log.find("suppressor blow at"), std::string::npos) << log;
    EXPECT_EQ(log.find("reaches 0 objects"), std::string::npos) << "the blow reached the player\n" << log;
}

} // namespace
} // namespace Kestrum::Test
