#include "core/events/GameEventManager.h"
#include "core/math/MathFunctions.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/ai/RobotBehaviorShooter.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/OnlineComponent.h"

#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {


// A shooter robot and a player on objects of their own, outside any scene; offline, so this machine decides.
class ShooterTest : public testing::Test {
protected:
    // A step that adds up exactly: 4 steps between shots at 480 rounds a minute, 64 between bursts.
    static constexpr float Step = 1.0f / 32.0f;

    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        settings.SetName(String("Shooter"));
        settings.minSpeed = 200.0f;
        settings.maxSpeed = 200.0f;
        settings.aggroRadius = 5000.0f;
        settings.deaggroRadius = 5000.0f;
        settings.turnAroundRate = 0.0f;
        settings.canMove = true;
        settings.maxMoveTime = 3.0f;
        settings.idealShootingDistance = 700.0f;
        settings.idealShootingDistanceRadius = 100.0f;
        settings.validShootAngles.PushBack(0.0f);
        settings.validShootAngles.PushBack(180.0f);
        settings.maxKick = DegreesToRadians(10.0f);
        settings.shootingAnimationLengthSeconds = 0.5f;
        settings.roundsPerMinute = 480;
        settings.numBurstFireShots = 3;
        settings.secondsBetweenBursts = 2.0f;
        settings.secondsPreparingForBurst = 0.5f;
        settings.shellEjectTime = 0.1f;
    }
    void TearDown() override
    {
        objects.clear();
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    RobotBehaviorShooter& AddShooter(const Vector3D& position = Vector3D(), const bool facingRight = true)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(position);
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetReplicationId(1400);
        robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorShooter(*robot);
        robot->SetBehavior(behavior);
        robot->RegisterReplicatedVariables();
        behavior->SetInitialFacing(facingRight);
        robot->SetFacingDirection(facingRight);
        return *behavior;
    }
    StandInPlayer& AddPlayer(const Vector3D& position)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        object.SetObjectType(ObjectType_Player);
        object.SetPosition(position);
        auto* const player = new (MemoryBudgets::Game) StandInPlayer();
        object.SetGameComponent(player);
        player->SetMaxHealth(100.0f);
        player->SetHealth(100.0f);
        // The robot's body picks its target at the end of each update, after its behaviour ran: here the player
        // is its target from the first update on, as if he had stood there a frame before.
        if (robot)
            robot->UpdateAggroTarget();
        return *player;
    }
    // A gun without settings: it fires nothing, but keeps the aim each shot gives it.
    Weapon& GiveWeapon()
    {
        objects.push_back(std::make_unique<Object>(true));
        auto* const weapon = new (MemoryBudgets::Game) Weapon();
        objects.back()->SetGameComponent(weapon);
        EXPECT_TRUE(robot->AddWeapon(objects.back()->GetHandle()));
        return *weapon;
    }
    void Update(const int steps = 1)
    {
        for (int step = 0; step < steps; ++step)
            robot->UpdateState(Step);
    }

    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    GroundRobot* robot = nullptr;
};

using Shooter = RobotBehaviorShooter;

// Where the player stands decides where the robot walks: it picks a spot "IdealShootingDistance" short of the
// player on its own side and walks there at its move speed, or, within "IdealShootingDistanceRadius" of that
// spot, gets ready to shoot. A robot that may not move gets ready at once; without a player it waits.
TEST_F(ShooterTest, TheStatesFollowTheDistanceToThePlayer)
{
    struct Case {
        const char* name;
        float playerX;
        bool canMove;
        bool withPlayer;
        std::int32_t state;
        float velocityTarget;
    };
    const Case cases[] = {
        {"at the ideal distance to the right", 760.0f, true, true, Shooter::ReadyToShoot, 0.0f},
        {"at the ideal distance to the left", -650.0f, true, true, Shooter::ReadyToShoot, 0.0f},
        {"far to the right", 1500.0f, true, true, Shooter::Movement, 200.0f},
        {"far to the left", -1500.0f, true, true, Shooter::Movement, -200.0f},
        {"too close on the right: it backs off", 300.0f, true, true, Shooter::Movement, -200.0f},
        {"too close on the left: it backs off", -300.0f, true, true, Shooter::Movement, 200.0f},
        {"no player", 1500.0f, true, false, Shooter::Waiting, 0.0f},
    };
    for (const Case& test : cases) {
        settings.canMove = test.canMove;
        Shooter& shooter = AddShooter();
        StandInPlayer* const player = test.withPlayer ? &AddPlayer(Vector3D(test.playerX, 0.0f, 0.0f)) : nullptr;
        Update(2);
        EXPECT_EQ(shooter.GetState(), test.state) << test.name;
        EXPECT_FLOAT_EQ(shooter.GetHorizontalVelocityTarget(), test.velocityTarget) << test.name;
        EXPECT_EQ(shooter.IsAggravated(), test.withPlayer) << test.name;
        if (player) {
            EXPECT_EQ(shooter.GetFacingDirection(), test.playerX > 0.0f ? 1 : 0) << test.name << ": it faces him";
        }
        objects.clear();
    }
}

// A robot that may not move goes from Waiting to ReadyToShoot in the update in which it would start moving.
TEST_F(ShooterTest, ARobotThatMayNotMoveIsReadyInTheUpdateItSeesThePlayer)
{
    settings.canMove = false;
    Shooter& shooter = AddShooter();
    AddPlayer(Vector3D(2000.0f, 0.0f, 0.0f));
    Update();
    EXPECT_EQ(shooter.GetState(), Shooter::ReadyToShoot);
    EXPECT_EQ(shooter.GetPreviousState(), Shooter::Waiting);
}

// The destination is chosen as the Movement state begins and stays when the player moves on; the walk ends at
// "MaxMoveTime" (the body on this branch does not walk), a drop ahead ends it at once.
TEST_F(ShooterTest, TheWalkKeepsItsDestinationAndEndsAfterMaxMoveTimeOrAtADrop)
{
    Shooter& shooter = AddShooter();
    StandInPlayer& player = AddPlayer(Vector3D(1500.0f, 0.0f, 0.0f));
    Update(2);
    ASSERT_EQ(shooter.GetState(), Shooter::Movement);
    ASSERT_TRUE(shooter.IsMoveTargetChosen());
    EXPECT_FLOAT_EQ(shooter.GetMoveTarget().x, 800.0f);
    player.GetOwner()->SetPosition(Vector3D(3000.0f, 0.0f, 0.0f));
    Update(10);
    EXPECT_FLOAT_EQ(shooter.GetMoveTarget().x, 800.0f) << "the destination does not follow the player";
    int updates = 12;
    while (shooter.GetState() == Shooter::Movement && updates < 200) {
        Update();
        ++updates;
    }
    EXPECT_EQ(shooter.GetState(), Shooter::ReadyToShoot);
    EXPECT_GT(shooter.GetMovementTime(), settings.maxMoveTime);
    EXPECT_EQ(updates, 98) << "entered in the first update, timed from the second";

    // A new walk, to the drop the ledge probe reports ahead.
    objects.clear();
    Shooter& walker = AddShooter();
    AddPlayer(Vector3D(1500.0f, 0.0f, 0.0f));
    Update(2);
    ASSERT_EQ(walker.GetState(), Shooter::Movement);
    walker.OnPathBlocked();
    EXPECT_EQ(walker.GetState(), Shooter::ReadyToShoot);
}

// A robot knocked into the air keeps its sideways speed, signed by its facing, as its velocity target, and in
// ReadyToShoot on the ground it stops within the update.
TEST_F(ShooterTest, AJuggledRobotKeepsItsSpeedAlongItsFacingAndAReadyOneStops)
{
    for (const bool right : {true, false}) {
        Shooter& shooter = AddShooter(Vector3D(), right);
        AddPlayer(Vector3D(right ? 760.0f : -760.0f, 0.0f, 0.0f));
        Update(2);
        ASSERT_EQ(shooter.GetState(), Shooter::ReadyToShoot);
        robot->SetVelocity(Vector3D(30.0f, 0.0f, 40.0f));
        robot->SetJugglePhysicsMode(true);
        Update();
        EXPECT_FLOAT_EQ(shooter.GetHorizontalVelocityTarget(), right ? 50.0f : -50.0f);
        robot->SetJugglePhysicsMode(false);
        robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        Vector3D acceleration;
        shooter.ComputeVelocity(acceleration, 0.5f);
        EXPECT_FLOAT_EQ(acceleration.x, -60.0f);
        EXPECT_FLOAT_EQ(acceleration.z, -80.0f);
        objects.clear();
    }
}

// The first burst comes at once; its shots leave 60 / "RoundsPerMinute" seconds apart, the first along the aim
// angle, the others within "MaxKickDegrees" of it; each queues a shell. The burst ends once all are fired and
// "ShootingAnimationLengthSeconds" has passed, and the next begins "SecondsBetweenBursts" after it began.
TEST_F(ShooterTest, BurstsFireTheirShotsApartWithKickAfterTheFirst)
{
    Shooter& shooter = AddShooter();
    Weapon& weapon = GiveWeapon();
    AddPlayer(Vector3D(760.0f, 0.0f, 0.0f));
    struct Shot {
        int step;
        float angle;
    };
    std::vector<Shot> shots;
    std::vector<int> burstStarts;
    std::int32_t lastShots = 0;
    std::int32_t lastState = shooter.GetState();
    const int steps = static_cast<int>(4.5f / Step);
    for (int step = 1; step <= steps; ++step) {
        Update();
        if (shooter.GetState() == Shooter::Shooting && lastState != Shooter::Shooting)
            burstStarts.push_back(step);
        if (shooter.GetShotsFired() != lastShots && shooter.GetShotsFired() > 0)
            shots.push_back({step, weapon.GetAimAngle()});
        lastShots = shooter.GetShotsFired();
        lastState = shooter.GetState();
    }
    ASSERT_EQ(burstStarts.size(), 3u);
    EXPECT_EQ(burstStarts[0], 3) << "moving, then ready, then firing";
    EXPECT_EQ(burstStarts[1] - burstStarts[0], 64) << "2 s";
    EXPECT_EQ(burstStarts[2] - burstStarts[1], 64);
    ASSERT_EQ(shots.size(), 9u);
    const float kick = DegreesToRadians(10.0f);
    bool anyKick = false;
    for (std::size_t shot = 0; shot < shots.size(); ++shot) {
        const std::size_t inBurst = shot % 3;
        if (inBurst == 0) {
            EXPECT_EQ(shots[shot].step, burstStarts[shot / 3] + 1) << shot;
            EXPECT_FLOAT_EQ(shots[shot].angle, 0.0f) << "the first shot goes along the aim: " << shot;
        } else {
            EXPECT_EQ(shots[shot].step - shots[shot - 1].step, 4) << "0.125 s apart: " << shot;
            const float offset = std::remainder(shots[shot].angle, 6.2831855f);
            EXPECT_LE(std::fabs(offset), kick + 1.0e-6f) << shot;
            anyKick = anyKick || offset != 0.0f;
        }
    }
    EXPECT_TRUE(anyKick);
    EXPECT_EQ(shooter.GetAimAngle(), 0.0f);
    EXPECT_EQ(shooter.GetPendingShellCount(), 9u) << "the movement step ages the shell timers";
    Vector3D acceleration;
    shooter.ComputeVelocity(acceleration, 0.05f);
    EXPECT_EQ(shooter.GetPendingShellCount(), 9u);
    shooter.ComputeVelocity(acceleration, 0.05f);
    EXPECT_EQ(shooter.GetPendingShellCount(), 0u) << "at \"ShellEjectTime\" each timer goes";
    EXPECT_EQ(shooter.GetShellsEjected(), 0u) << "no shell file: no shell";
}

// "RoundsPerMinute" 0 or below fires nothing: the burst holds no shots and ends after the animation's length,
// where a zero used to leave the robot shooting for ever and a negative one fired every update.
TEST_F(ShooterTest, NoRoundsPerMinuteFiresNoShotsAndEndsTheBurst)
{
    for (const std::int32_t rate : {0, -60}) {
        settings.roundsPerMinute = rate;
        Shooter& shooter = AddShooter();
        AddPlayer(Vector3D(760.0f, 0.0f, 0.0f));
        Update(3);
        ASSERT_EQ(shooter.GetState(), Shooter::Shooting) << rate;
        Update(static_cast<int>(settings.shootingAnimationLengthSeconds / Step) + 1);
        EXPECT_EQ(shooter.GetShotsFired(), 0) << rate;
        EXPECT_EQ(shooter.GetPendingShellCount(), 0u) << rate;
        EXPECT_NE(shooter.GetState(), Shooter::Shooting) << rate;
        objects.clear();
    }
}

// The aim: among the allowed angles that do not point behind the robot, the one that points most toward the
// target; ties keep the earlier one, and 0 when none points toward it. "ShootAtAnyAngle" aims straight at it.
TEST(ShooterAim, TheAllowedAngleThatPointsMostTowardTheTarget)
{
    struct Case {
        const char* name;
        std::vector<float> angles;
        bool anyAngle;
        bool facingRight;
        Vector3D toTarget;
        float expected;
    };
    const Case cases[] = {
        {"0 and 180 facing left, target ahead", {0.0f, 180.0f}, false, false, {-500.0f, 0.0f, 0.0f}, 180.0f},
        {"0 and 180 facing right, target ahead", {0.0f, 180.0f}, false, true, {500.0f, 0.0f, 0.0f}, 0.0f},
        {"only 90, target above", {90.0f}, false, true, {0.0f, 0.0f, 300.0f}, 90.0f},
        {"only 90, target above, facing left", {90.0f}, false, false, {0.0f, 0.0f, 300.0f}, 90.0f},
        {"only 90, target level on the left", {90.0f}, false, false, {-300.0f, 0.0f, 0.0f}, 0.0f},
        {"only 90, target level on the right", {90.0f}, false, true, {300.0f, 0.0f, 0.0f}, 0.0f},
        {"the steeper of two", {0.0f, 30.0f, 60.0f}, false, true, {100.0f, 0.0f, 300.0f}, 60.0f},
        {"the flatter of two", {0.0f, 30.0f, 60.0f}, false, true, {300.0f, 0.0f, 20.0f}, 0.0f},
        {"down at a target below", {0.0f, -45.0f}, false, true, {200.0f, 0.0f, -200.0f}, -45.0f},
        {"a tie keeps the earlier", {30.0f, -30.0f}, false, true, {300.0f, 0.0f, 0.0f}, 30.0f},
        {"behind only: 0", {180.0f}, false, true, {300.0f, 0.0f, 0.0f}, 0.0f},
        {"no angles: 0", {}, false, true, {300.0f, 0.0f, 100.0f}, 0.0f},
        {"any angle", {0.0f}, true, true, {100.0f, 0.0f, 100.0f}, 45.0f},
        {"any angle behind and below", {0.0f}, true, false, {-100.0f, 0.0f, -100.0f}, -135.0f},
    };
    for (const Case& test : cases) {
        RobotSettings settings;
        settings.shootAtAnyAngle = test.anyAngle;
        for (const float angle : test.angles)
            settings.validShootAngles.PushBack(angle);
        EXPECT_NEAR(RobotBehaviorShooter::ChooseAimAngle(settings, test.facingRight, test.toTarget), test.expected,
                    1.0e-4f)
            << test.name;
    }
}

// The damage states: a hit's damage state holds the robot in TakingDamage until it ends; a dead robot rests
// there whatever is asked of it.
TEST_F(ShooterTest, DamageStatesHoldTheRobotAndADeadOneRestsInTakingDamage)
{
    Shooter& shooter = AddShooter();
    AddPlayer(Vector3D(760.0f, 0.0f, 0.0f));
    Update(3);
    ASSERT_EQ(shooter.GetState(), Shooter::Shooting);
    shooter.OnEnterDamageState();
    Update(10);
    EXPECT_EQ(shooter.GetState(), Shooter::TakingDamage);
    shooter.OnExitDamageState();
    EXPECT_EQ(shooter.GetState(), Shooter::Waiting);
    EXPECT_EQ(shooter.GetTimeSinceLastShot(), 0.0f);
    robot->SetHealth(0.0f);
    shooter.OnRobotDied();
    EXPECT_EQ(shooter.GetState(), Shooter::TakingDamage);
    for (const std::int32_t state : {Shooter::Waiting, Shooter::Movement, Shooter::Shooting}) {
        shooter.SetState(state);
        EXPECT_EQ(shooter.GetState(), Shooter::TakingDamage);
    }
    shooter.OnExitDamageState();
    EXPECT_EQ(shooter.GetState(), Shooter::TakingDamage);
}

// The host's replicated values: the state, the aim, the facing, the anger and the velocity target, each with the
// robot as its owner.
TEST_F(ShooterTest, TheHostReplicatesItsStateAimFacingAngerAndSpeed)
{
    Shooter& shooter = AddShooter();
    auto& variables = RecordedVariablesOf(*robot->GetOwner());
    AddPlayer(Vector3D(1500.0f, 0.0f, 300.0f));
    Update(2);
    ASSERT_NE(variables.Find<std::int32_t>("RobotBehavior::State"), nullptr);
    EXPECT_EQ(*variables.Find<std::int32_t>("RobotBehavior::State"), Shooter::Movement);
    ASSERT_NE(variables.Find<float>("HorizVelocityTarget"), nullptr);
    EXPECT_EQ(*variables.Find<float>("HorizVelocityTarget"), 200.0f);
    ASSERT_NE(variables.Find<std::int32_t>("ReplicatedDirection"), nullptr);
    EXPECT_EQ(*variables.Find<std::int32_t>("ReplicatedDirection"), 1);
    ASSERT_NE(variables.Find<bool>("Aggrivated"), nullptr);
    EXPECT_TRUE(*variables.Find<bool>("Aggrivated"));
    ASSERT_NE(variables.Find<float>("ShootingAngle"), nullptr);
    EXPECT_EQ(*variables.Find<float>("ShootingAngle"), shooter.GetAimAngle());
}

// A host and a client on loopback; the client's manager is the process's own, so the robots made here follow
// the host as a client's do.
class ShooterClientTest : public ShooterTest {
protected:
    void SetUp() override
    {
        ShooterTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        // The robots' sets record what arrives instead of the manager's.
        SetOnlineServices(&onlineServices);
    }
    void TearDown() override
    {
        objects.clear();
        loopback.Disconnect();
        ShooterTest::TearDown();
    }
    RecordingVariables& Variables() const { return RecordedVariablesOf(*robot->GetOwner()); }

    LoopbackClient loopback;
};

// A client follows the host's words: each change runs the new state's entry actions once; a state outside the
// table, a facing other than 0 or 1, an angle that is not finite and a speed no walk reaches keep the last good
// value.
TEST_F(ShooterClientTest, AClientKeepsTheLastGoodValueOfEachReplicatedField)
{
    Shooter& shooter = AddShooter();
    RecordingVariables& variables = Variables();
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const angle = variables.Find<float>("ShootingAngle");
    auto* const facing = variables.Find<std::int32_t>("ReplicatedDirection");
    auto* const speed = variables.Find<float>("HorizVelocityTarget");
    ASSERT_TRUE(state && angle && facing && speed);

    *state = Shooter::Shooting;
    robot->HandleEvent(RobotBehavior::GetStateVariableName());
    EXPECT_EQ(shooter.GetState(), Shooter::Shooting);
    EXPECT_EQ(shooter.GetPreviousState(), Shooter::Shooting) << "the change was followed";
    EXPECT_EQ(shooter.GetTimeSinceLastBurst(), 0.0f) << "the entry actions of Shooting ran";
    for (const std::int32_t word : {6, -1, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000u)}) {
        *state = word;
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        EXPECT_EQ(shooter.GetState(), Shooter::Shooting) << word;
    }
    *angle = 30.0f;
    robot->HandleEvent(HString("ShootingAngle"));
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        *angle = bad;
        robot->HandleEvent(HString("ShootingAngle"));
        EXPECT_EQ(shooter.GetAimAngle(), 30.0f);
        *speed = bad;
        robot->HandleEvent(HString("HorizVelocityTarget"));
        EXPECT_EQ(shooter.GetHorizontalVelocityTarget(), 0.0f);
    }
    *speed = -150.0f;
    robot->HandleEvent(HString("HorizVelocityTarget"));
    *speed = 1.0e30f;
    robot->HandleEvent(HString("HorizVelocityTarget"));
    EXPECT_EQ(shooter.GetHorizontalVelocityTarget(), -150.0f) << "no walk is that fast";
    *facing = 1;
    robot->HandleEvent(HString("ReplicatedDirection"));
    *facing = 2;
    robot->HandleEvent(HString("ReplicatedDirection"));
    EXPECT_EQ(shooter.GetFacingDirection(), 1);
    EXPECT_EQ(shooter.GetRefusedValueCount(), 10u);
    Update();
    EXPECT_TRUE(robot->IsFacingRight());
    EXPECT_EQ(shooter.GetShotsFired(), 0) << "a client fires nothing itself";
}

// Arbitrary 32-bit words through the client's replicated path, with arbitrary bits for the angle and the speed:
// the client never leaves the table, never takes a value that is not finite and never moves by one.
TEST_F(ShooterClientTest, ArbitraryWordsOnAClientNeverCrashOrGiveNaN)
{
    Shooter& shooter = AddShooter();
    AddPlayer(Vector3D(760.0f, 0.0f, 0.0f));
    RecordingVariables& variables = Variables();
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const angle = variables.Find<float>("ShootingAngle");
    auto* const facing = variables.Find<std::int32_t>("ReplicatedDirection");
    auto* const speed = variables.Find<float>("HorizVelocityTarget");
    auto* const aggravated = variables.Find<bool>("Aggrivated");
    ASSERT_TRUE(state && angle && facing && speed && aggravated);
    std::mt19937 random(49);
    const auto asFloat = [](const std::uint32_t bits) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20000; ++round) {
        const std::uint32_t word = random();
        // Half the words are small, so that every state is visited often.
        *state = static_cast<std::int32_t>(round % 2 == 0 ? word % 8 : word);
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        *angle = round % 3 == 0 ? asFloat(random()) : static_cast<float>(random() % 360);
        robot->HandleEvent(HString("ShootingAngle"));
        *facing = static_cast<std::int32_t>(round % 4 == 0 ? random() : random() % 2);
        robot->HandleEvent(HString("ReplicatedDirection"));
        *speed = round % 5 == 0 ? asFloat(random()) : static_cast<float>(random() % 400) - 200.0f;
        robot->HandleEvent(HString("HorizVelocityTarget"));
        *aggravated = (random() & 1u) != 0;
        robot->HandleEvent(HString("Aggrivated"));
        robot->SetGroundProbe(round % 7 != 0, Vector3D(0.0f, 0.0f, 1.0f));
        Update();
        Vector3D acceleration;
        shooter.ComputeVelocity(acceleration, Step);
        ASSERT_TRUE(RobotBehaviorShooter::IsValidState(shooter.GetState())) << round;
        ASSERT_EQ(shooter.GetPreviousState(), shooter.GetState()) << round << ": every change is followed";
        ASSERT_TRUE(std::isfinite(shooter.GetAimAngle())) << round;
        ASSERT_TRUE(std::isfinite(shooter.GetHorizontalVelocityTarget())) << round;
        ASSERT_TRUE(shooter.GetFacingDirection() == 0 || shooter.GetFacingDirection() == 1) << round;
        ASSERT_TRUE(acceleration.IsFinite()) << round;
        ASSERT_TRUE(std::isfinite(robot->GetFacingAngle())) << round;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("shooter state follows the host: "), std::string::npos);
    EXPECT_EQ(shooter.GetShotsFired(), 0);
    EXPECT_EQ(shooter.GetPendingShellCount(), 0u);
}

// A robot section whose "RoundsPerMinute" is 0 or less is reported as it is read.
TEST(ShooterSettings, NoRoundsPerMinuteIsReportedAtLoad)
{
    struct Case {
        const char* value;
        bool reported;
    };
    for (const Case& test : {Case{"0", true}, Case{"-30", true}, Case{"600", false}}) {
        IniFile file;
        const std::string text = std::string("[Gunner]\nBehavior=Shooter\nRoundsPerMinute=") + test.value + "\n";
        ASSERT_TRUE(file.ParseText(String(text.c_str()), String("Gunner.ini"), false));
        RobotSettings settings;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(settings.Load(file, String("Gunner"), nullptr));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("Settings: robot \"Gunner\" key \"RoundsPerMinute\" is " + std::string(test.value) +
                           ": the robot fires no rounds") != std::string::npos,
                  test.reported)
            << log;
    }
}

} // namespace
} // namespace Kestrum::Test
