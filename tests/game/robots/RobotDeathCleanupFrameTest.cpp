/*
 * Kills a robot inside the running sample game and checks what goes with it: a shield that is a
 * separate object in one test, looping sounds and a looping particle effect in the other. Whatever
 * may disappear is followed through an object handle taken before the death, so a removed object
 * reads as null instead of leaving a dangling pointer. The second test builds its robot settings
 * from two sample records, then confirms that the sounds and the effect are running before it
 * kills the robot.
 */
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the gorilla's level: the gorilla stands there with its shield.
class RobotDeathCleanupFrameTest : public SampleGameTest {
protected:
    RobotDeathCleanupFrameTest() : SampleGameTest("robot-death-cleanup-frame", "mission Adventure3 1\n") {}

    // Gives null while no match exists, so a caller can poll it frame after frame. An object
    // without a game component fails the cast and is passed over.
    static Robot* FindLiving(const char* const typeName)
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (robot && robot->GetRobotTypeName() == String(typeName) && !robot->IsDead())
                return robot;
        }
        return nullptr;
    }
    static const FxParticleComponent* ParticlesOf(const Robot& robot)
    {
        return dynamic_cast<const FxParticleComponent*>(robot.GetOwner()->GetParticleComponent());
    }
};

// The gorilla's shield plate is its own object: it leaves with the gorilla's death, not with the corpse.
TEST_F(RobotDeathCleanupFrameTest, ADeadGorillasShieldGoes)
{
    Robot* gorilla = nullptr;
    // The assignment inside the condition leaves the robot in gorilla once the poll succeeds.
    ASSERT_TRUE(RunFramesUntil(300, [&] { return (gorilla = FindLiving("Gorilla")) != nullptr; }));
    ASSERT_NE(gorilla->GetShield(), nullptr);
    const ObjectHandle shield = gorilla->GetShield()->GetHandle();

    gorilla->Died();
    RunFrames(2);
    EXPECT_EQ(shield.GetPtr(), nullptr);
}

// A robot that leaves a corpse stops its idle and attack sounds and its "RunningEffect" when it dies: the corpse
// lies silent and still.
TEST_F(RobotDeathCleanupFrameTest, ACorpseIsSilentAndItsRunningEffectEnds)
{
    const LevelSettings& level = m_application->GetLevelSettings();
    const RobotSettings* const testBot = level.GetRobotSettings(String("TestBot"));
    const RobotSettings* const fan = level.GetRobotSettings(String("FanBot"));
    ASSERT_NE(testBot, nullptr);
    ASSERT_NE(fan, nullptr);
    // A copy, so the changes below don't reach the level's shared "TestBot" record.
    RobotSettings settings = *testBot;
    settings.idleSoundEvent = fan->idleSoundEvent;
    settings.attackSoundEvent = fan->idleSoundEvent;
    settings.runningEffect.LoadFromString(String("(EffectBank=Fx\\Corvane.fxb, EffectName=Checkpoint.Idle)"));
    ASSERT_TRUE(settings.runningEffect.IsValid());
    // Straight to a corpse that lies for 7 seconds.
    settings.damage.deathEffects.Clear();
    settings.damage.leaveCorpse = true;
    // Must outlast the wait of up to 90 frames below, or the last check would find no body.
    settings.damage.corpseLifetime = 7.0f;

    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    Robot* const robot = SpawnRobot(true, player->GetPosition() + Vector3D(300.0f, 0.0f, 0.0f), settings,
                                    String("TestBot"), nullptr, String(), Quaternion::Identity, String(), 1);
    ASSERT_NE(robot, nullptr);
    RunFrames(2);
    SoundEvent& idle = robot->GetRobotSound(Robot::Sound_Idle);
    SoundEvent& attack = robot->GetRobotSound(Robot::Sound_Attack);
    // The attack sound is started by hand, while the idle sound must already be running after two
    // frames.
    attack.Start(robot->GetPosition(), Vector3D(), false);
    ASSERT_TRUE(idle.IsActive());
    ASSERT_TRUE(attack.IsActive());
    const FxParticleComponent* const particles = ParticlesOf(*robot);
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(particles->FindEndlessFx(), nullptr) << "the running effect loops until stopped";

    const ObjectHandle body = robot->GetOwner()->GetHandle();
    robot->Died();
    // No frame runs between the death and these two checks, so Died() itself has to stop the
    // sounds. The effect gets up to 90 frames.
    EXPECT_FALSE(idle.IsActive());
    EXPECT_FALSE(attack.IsActive());
    // A missing body or particle component counts as not ended, so a corpse that vanishes can't
    // pass for a still one.
    const auto effectEnded = [&] {
        const Object* const corpse = body.GetPtr();
        const auto* const effects =
            corpse ? dynamic_cast<const FxParticleComponent*>(corpse->GetParticleComponent()) : nullptr;
        return corpse && effects && effects->FindEndlessFx() == nullptr;
    };
    EXPECT_TRUE(RunFramesUntil(90, effectEnded));
    EXPECT_NE(body.GetPtr(), nullptr) << "the corpse is still there";
}

} // namespace
} // namespace Kestrum::Test
