#include "core/math/GlobalRandom.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorCharger.h"
#include "game/level/HazardComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/HazardSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotDamageSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

constexpr float ChopperStep = 1.0f / 30.0f;

// The sample suicide chopper and pouncer spawned by the game on the movement test level, away from its player.
class ChopperTest : public SampleGameTest {
protected:
    ChopperTest() : SampleGameTest("chopper-behavior", "mission Adventure2 0\n") {}

    Player& GetPlayer() const { return *Player::GetPlayer(0); }

    // A robot of the sample kind (its record copied, so a test may change it) at the offset from the player.
    Robot* SpawnKind(const char* kind, RobotSettings& settings, const Vector3D& offset)
    {
        const LevelService* const level = GameServices::Level();
        const RobotSettings* const record = level ? level->GetLevelSettings().GetRobotSettings(String(kind)) : nullptr;
        if (!record)
            return nullptr;
        settings = *record;
        Robot* const robot = SpawnRobot(true, GetPlayer().GetPosition() + offset, settings, String(kind), nullptr,
                                        String(), Quaternion::Identity, String(), 1);
        if (robot)
            robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        return robot;
    }

    RobotSettings m_chopperSettings;
    RobotSettings m_pouncerSettings;
};

// The fuel tank: the first chase arms it (its next stage) once, and the charge takes it to its last stage, at
// no health, where it explodes; its blast ends the chopper that carried it. The charge lasts one host update.
TEST_F(ChopperTest, TheFuelTankArmsOnceAndTheChargeSetsItOff)
{
    Robot* const robot = SpawnKind("SuicideChopper", m_chopperSettings, Vector3D(1500.0f, 0.0f, 0.0f));
    ASSERT_NE(robot, nullptr);
    auto* const chopper = dynamic_cast<RobotBehaviorSuicideChopper*>(robot->GetBehavior());
    ASSERT_NE(chopper, nullptr);
    robot->SpawnFuelTank();
    HazardComponent* const tank = chopper->GetFuelTank();
    ASSERT_NE(tank, nullptr) << "the sample tank is a hazard";
    ASSERT_NE(tank->GetHazardSettings(), nullptr);
    ASSERT_EQ(tank->GetLevelCount(), 3);
    chopper->Tick(ChopperStep);
    EXPECT_TRUE(tank->IsAttached());
    const float full = tank->GetMaxHealth();
    ASSERT_GT(full, 0.0f);

    testing::internal::CaptureStderr();
    chopper->SetState(RobotBehaviorCharger::State_Patrol);
    EXPECT_EQ(tank->GetCurrentLevel(), 0) << "patrolling leaves the tank intact";
    chopper->SetState(RobotBehaviorCharger::State_ChaseTarget);
    EXPECT_TRUE(chopper->IsFuelTankArmed());
    EXPECT_EQ(tank->GetCurrentLevel(), 1);
    EXPECT_FLOAT_EQ(tank->GetHealth(), full * 0.5f);
    chopper->SetState(RobotBehaviorCharger::State_Patrol);
    chopper->SetState(RobotBehaviorCharger::State_ChaseTarget);
    EXPECT_EQ(tank->GetCurrentLevel(), 1) << "armed only the first time";

    chopper->SetState(RobotBehaviorCharger::State_PreAttack);
    chopper->SetState(RobotBehaviorCharger::State_Attack);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tank->GetCurrentLevel(), 2);
    EXPECT_TRUE(tank->IsAtLastLevel());
    EXPECT_TRUE(tank->IsDead());
    EXPECT_NE(log.find("exploded at"), std::string::npos) << log;
    EXPECT_TRUE(robot->IsDead()) << "the tank's blast ends its robot\n" << log;
    EXPECT_EQ(chopper->GetState(), RobotBehaviorCharger::State_TakingDamage);
}

TEST_F(ChopperTest, TheChargeOfAChopperLastsOneHostUpdate)
{
    Robot* const robot = SpawnKind("SuicideChopper", m_chopperSettings, Vector3D(1500.0f, 0.0f, 0.0f));
    ASSERT_NE(robot, nullptr);
    auto* const chopper = dynamic_cast<RobotBehaviorSuicideChopper*>(robot->GetBehavior());
    ASSERT_NE(chopper, nullptr);
    EXPECT_EQ(chopper->GetFuelTank(), nullptr) << "no tank spawned: arming and the last stage are skipped";
    chopper->SetState(RobotBehaviorCharger::State_ChaseTarget);
    EXPECT_FALSE(chopper->IsFuelTankArmed());
    chopper->SetState(RobotBehaviorCharger::State_Attack);
    EXPECT_TRUE(static_cast<GroundRobot*>(robot)->IsPassThroughPlayers());
    EXPECT_EQ(chopper->GetAttackDuration(), 0.0f);
    chopper->UpdateStateMachine(ChopperStep);
    EXPECT_EQ(chopper->GetState(), RobotBehaviorCharger::State_PostAttack);
    EXPECT_EQ(chopper->GetHopTimer(), -1.0f) << "a chopper never hops";
}

// The wreck: it spins with the angular acceleration drawn at the death (none for a zero maximum), moves no slower
// than "SuicideRocketCorpseMaxSpeed", and explodes on the host at the first contact from 0.1 s after the death on.
TEST_F(ChopperTest, TheWreckSpinsAndExplodesOnItsFirstContactAfterTheFuse)
{
    struct Case {
        const char* what;
        float maxAngularAccel;
        float contactAfter;
        bool explodes;
    };
    const Case cases[] = {
        {"a contact at 0.05 s does nothing", 2.0f, 0.05f, false},
        {"a contact at 0.1 s explodes", 2.0f, 0.1f + 1e-4f, true},
        {"no spin without angular acceleration", 0.0f, 0.2f, true},
    };
    for (const Case& row : cases) {
        Robot* const robot = SpawnKind("SuicideChopper", m_chopperSettings, Vector3D(1500.0f, 0.0f, 0.0f));
        ASSERT_NE(robot, nullptr);
        m_chopperSettings.suicideRocketMaxAngularAccel = row.maxAngularAccel;
        auto* const chopper = dynamic_cast<RobotBehaviorSuicideChopper*>(robot->GetBehavior());
        ASSERT_NE(chopper, nullptr);
        // A ragdoll would take the wreck away at its death.
        const RobotDamageSettings* const damage =
            robot->GetDamageBehavior() ? robot->GetDamageBehavior()->GetSettings() : nullptr;
        ASSERT_NE(damage, nullptr);
        EXPECT_FALSE(damage->canRagdoll) << row.what;
        const Quaternion before = robot->GetOwner()->GetRotation();
        robot->Died();
        ASSERT_TRUE(robot->IsDead());
        EXPECT_EQ(robot->GetRagdollCount(), 0u) << row.what;
        EXPECT_EQ(chopper->GetAngularAcceleration().IsZero(1e-6f), row.maxAngularAccel == 0.0f) << row.what;
        EXPECT_GE(chopper->GetMoveSpeed(), m_chopperSettings.suicideRocketCorpseMaxSpeed) << row.what;
        Vector3D acceleration;
        chopper->ComputeMoveAcceleration(acceleration, 0.5f);
        EXPECT_FLOAT_EQ(acceleration.x, m_chopperSettings.suicideRocketCorpseAcceleration.x * 0.5f) << row.what;

        float time = 0.0f;
        while (time + 0.01f <= row.contactAfter) {
            chopper->TickDead(0.01f);
            time += 0.01f;
        }
        chopper->TickDead(row.contactAfter - time);
        EXPECT_NEAR(chopper->GetTimeSinceDeath(), row.contactAfter, 1e-4f) << row.what;
        const Quaternion after = robot->GetOwner()->GetRotation();
        const bool spun = std::fabs(after.w - before.w) + std::fabs(after.x - before.x) +
                              std::fabs(after.y - before.y) + std::fabs(after.z - before.z) >
                          1e-6f;
        EXPECT_EQ(spun, row.maxAngularAccel > 0.0f) << row.what;
        Object* wall = GetScene().CreateObject(String("Wall"));
        chopper->OnContact(wall, "", "", 0, Vector3D(-1.0f, 0.0f, 0.0f), robot->GetPosition(), Vector3D());
        EXPECT_EQ(robot->HasExploded(), row.explodes) << row.what;
        GetScene().DestroyObject(wall);
    }
}

// The sample suicide chopper dies into its wreck whatever the death draws say: a ragdoll (the walkers' chance of
// one in four) would end the robot at once, with no wreck left to fly. Seeds whose first draw falls inside that
// chance show it.
TEST_F(ChopperTest, TheSampleChopperAlwaysLeavesItsWreck)
{
    int seeds = 0;
    for (std::uint32_t seed = 1; seed < 200 && seeds < 6; ++seed) {
        GlobalRandom::Seed(seed);
        if (GlobalRandom::UniformRandomFloat32() > 0.25f)
            continue;
        ++seeds;
        Robot* const robot = SpawnKind("SuicideChopper", m_chopperSettings, Vector3D(1500.0f, 0.0f, 0.0f));
        ASSERT_NE(robot, nullptr);
        auto* const chopper = dynamic_cast<RobotBehaviorSuicideChopper*>(robot->GetBehavior());
        ASSERT_NE(chopper, nullptr);
        GlobalRandom::Seed(seed);
        robot->Died();
        ASSERT_TRUE(robot->IsDead());
        EXPECT_FALSE(robot->HasExploded()) << "seed " << seed;
        ASSERT_NE(robot->GetDamageBehavior(), nullptr);
        EXPECT_NE(robot->GetDamageBehavior()->GetDamageState(), RobotDamageBehavior::Ragdoll) << "seed " << seed;
        chopper->TickDead(0.2f);
        Object* wall = GetScene().CreateObject(String("Wall"));
        chopper->OnContact(wall, "", "", 0, Vector3D(-1.0f, 0.0f, 0.0f), robot->GetPosition(), Vector3D());
        EXPECT_TRUE(robot->HasExploded()) << "the wreck's contact, seed " << seed;
        GetScene().DestroyObject(wall);
    }
    EXPECT_EQ(seeds, 6);
}

// The pouncer leaps at its target on entering the wind-up, with the vertical speed 200 whatever the distance; with
// no move speed it does not leap. From the charge on it is a charger.
TEST_F(ChopperTest, ThePouncerLeapsIntoItsWindUp)
{
    for (const float timeScale : {1.0f, 0.0f}) {
        Robot* const robot = SpawnKind("Pouncer", m_pouncerSettings, Vector3D(1500.0f, 0.0f, 0.0f));
        ASSERT_NE(robot, nullptr);
        auto* const pouncer = dynamic_cast<RobotBehaviorPouncerChopper*>(robot->GetBehavior());
        ASSERT_NE(pouncer, nullptr);
        auto& ground = static_cast<GroundRobot&>(*robot);
        robot->SetAggroTarget(GetPlayer().GetOwner());
        robot->SetTimeScale(timeScale);
        pouncer->SetState(RobotBehaviorCharger::State_ChaseTarget);
        pouncer->SetState(RobotBehaviorCharger::State_PreAttack);
        EXPECT_EQ(ground.GetJumpPrepTimer() >= 0.0f, timeScale > 0.0f) << "time scale " << timeScale;
        EXPECT_EQ(ground.IsJumpAllowed(), timeScale > 0.0f) << "time scale " << timeScale;
        pouncer->SetState(RobotBehaviorCharger::State_Attack);
        EXPECT_TRUE(ground.IsPassThroughPlayers());
        EXPECT_GT(pouncer->GetAttackDuration(), 0.0f) << "the charger's charge";
    }
    EXPECT_EQ(RobotBehaviorPouncerChopper::GetPounceJumpSpeed(0.01f), 200.0f);
    EXPECT_EQ(RobotBehaviorPouncerChopper::GetPounceJumpSpeed(1000.0f), 200.0f);
}

} // namespace
} // namespace Kestrum::Test
