#include "core/events/GameEventManager.h"
#include "core/math/MathFunctions.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/robots/StationaryRobot.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/settings/WeaponSettings.h"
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
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Test {
namespace {

using Turret = RobotBehaviorTurret;

// A turret on a stationary robot and, when asked, a player, on objects of their own outside any scene; offline,
// so this machine decides. The times add up exactly in steps of 1/32 s.
class TurretTest : public testing::Test {
protected:
    static constexpr float Step = 1.0f / 32.0f;

    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        settings.SetName(String("Turret"));
        settings.aggroRadius = 2000.0f;
        settings.deaggroRadius = 2000.0f;
        settings.useGravity = false;
        TurretRobotSettings& turret = settings.turret;
        turret.stationaryAimTime = 0.25f;
        turret.gunSpoolUpTime = 0.125f;
        turret.fireTime = 0.25f;
        turret.gunSpoolDownTime = 0.125f;
        turret.maxAimDelta = 180.0f;
        turret.overheatCap = 10.0f;
        turret.overheatDelta = 8.0f;
        turret.cooldownRate = 4.0f;
        turret.overheatDamagePerSec = 10.0f;
    }
    void TearDown() override
    {
        objects.clear();
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    // maxHealth is the health the spawn gives the robot after its behaviour read its settings.
    Turret& AddTurret(const float maxHealth = 100.0f, const Vector3D& position = Vector3D())
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(position);
        object.SetName(String("TurretUnderTest"));
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetReplicationId(1400);
        robot = new (MemoryBudgets::Game) StationaryRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        auto* const behavior = new (MemoryBudgets::Game) Turret(*robot);
        robot->SetBehavior(behavior);
        behavior->ReadSettings();
        robot->SetMaxHealth(maxHealth);
        robot->SetHealth(maxHealth);
        robot->SetTakesDamageFromRobots(settings.canTakeDamageFromRobots);
        robot->RegisterReplicatedVariables();
        return *behavior;
    }
    StandInPlayer& AddPlayer(const Vector3D& position)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        return MakeStandInPlayer(object, position);
    }
    // A gun without settings: it fires nothing, but the turret's shots reach it.
    Weapon& GiveWeapon()
    {
        objects.push_back(std::make_unique<Object>(true));
        auto* const weapon = new (MemoryBudgets::Game) Weapon();
        objects.back()->SetGameComponent(weapon);
        EXPECT_TRUE(robot->AddWeapon(objects.back()->GetHandle()));
        return *weapon;
    }
    void Update(const int steps = 1, const float dt = Step)
    {
        for (int step = 0; step < steps; ++step)
            robot->UpdateState(dt);
    }
    // Updates of dt until the attack state is the one given, at most limit; the updates it took.
    int UpdateUntilAttack(Turret& turret, const std::int32_t state, const int limit = 1000, const float dt = Step)
    {
        int steps = 0;
        while (turret.GetAttackState() != state && steps < limit) {
            Update(1, dt);
            ++steps;
        }
        return steps;
    }

    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    StationaryRobot* robot = nullptr;
};

// A new turret leaves Spawned and attack Idle on its first update, waits "TurretStationaryAimTime", spins up for
// "TurretGunSpoolUpTime", fires on every update while the burst's clock is at most "TurretFireTime" (the update at
// exactly the fire time fires too), spins down and aims again; each change is logged. Without a player it aims at
// pi and fires all the same.
TEST_F(TurretTest, TheCycleRunsAimSpinUpBurstSpinDownByItsTimes)
{
    Turret& turret = AddTurret();
    GiveWeapon();
    testing::internal::CaptureStderr();
    Update();
    EXPECT_EQ(turret.GetMovementState(), Turret::Idle);
    EXPECT_EQ(turret.GetAttackState(), Turret::LongRangeStationaryAim);
    EXPECT_EQ(UpdateUntilAttack(turret, Turret::LongRangeSpinup), 8) << "0.25 s of aiming";
    EXPECT_EQ(UpdateUntilAttack(turret, Turret::LongRange), 4) << "0.125 s of spin-up";
    EXPECT_EQ(turret.GetShotsFired(), 0u);
    EXPECT_EQ(UpdateUntilAttack(turret, Turret::LongRangeSpindown), 9) << "8 firing updates, then the change";
    EXPECT_EQ(turret.GetShotsFired(), 8u);
    EXPECT_FLOAT_EQ(turret.GetHeat(), 2.25f) << "9 updates of the burst at 8 a second";
    EXPECT_EQ(turret.GetFireSoundStarts(), 1u) << "the fire sound sounds as the burst ends";
    EXPECT_EQ(UpdateUntilAttack(turret, Turret::LongRangeStationaryAim), 4) << "0.125 s of spin-down";
    EXPECT_FLOAT_EQ(turret.GetHeat(), 2.25f - 4.0f * 0.125f) << "cooling runs outside the burst only";
    EXPECT_FLOAT_EQ(turret.GetTargetAngle(), Pi) << "no player: straight left";
    Update(8);
    EXPECT_FLOAT_EQ(turret.GetWeaponAngle(), Pi);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* const line :
         {"\"TurretUnderTest\" turret movement \"Idle\" attack \"Idle\"",
          "turret movement \"Idle\" attack \"Long Range Stationary Aim\"",
          "turret movement \"Idle\" attack \"Long Range Spinup\"", "turret movement \"Idle\" attack \"Long Range\"",
          "turret movement \"Idle\" attack \"Long Range Spindown\""})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The held trigger of an unpatterned burst fires at the gun's refire delay from the burst's start to its fire time:
// rounds at 0, 1/16, ..., 4/16 of a 0.25 s burst, five whatever the length of the robot's updates. A time-sliced robot
// whose update covers several of those times fires each of them.
TEST_F(TurretTest, ABurstFiresItsRoundsAtTheirTimesWhateverTheUpdateLength)
{
    WeaponSettings gun;
    gun.refireDelay = 1.0f / 16.0f;
    gun.fireEventType = WeaponSettings::ButtonRepeat;
    for (const float dt : {Step, 2.0f * Step, 3.0f * Step, 5.0f * Step, 0.5f}) {
        objects.clear();
        Turret& turret = AddTurret();
        GiveWeapon().Initialize(gun);
        ASSERT_LT(UpdateUntilAttack(turret, Turret::LongRange, 1000, dt), 1000);
        EXPECT_EQ(turret.GetShotsFired(), 0u);
        ASSERT_LT(UpdateUntilAttack(turret, Turret::LongRangeSpindown, 1000, dt), 1000);
        EXPECT_EQ(turret.GetShotsFired(), 5u) << "updates of " << dt << " s";
        UpdateUntilAttack(turret, Turret::LongRange, 1000, dt);
        UpdateUntilAttack(turret, Turret::LongRangeSpindown, 1000, dt);
        EXPECT_EQ(turret.GetShotsFired(), 10u) << "the next burst counts from its own start; updates of " << dt;
    }
}

// Overheating costs health but is no blow: the turret neither enters a damage state (knockback, then the stun
// chain) nor raises its health bar for it; a blow from someone else still knocks it back.
TEST_F(TurretTest, OverheatCostsHealthWithoutKnockingBackOrStunning)
{
    settings.turret.fireTime = 10.0f;
    settings.turret.overheatDelta = 1000.0f;
    settings.damage.showHealthWhenDamaged = true;
    Turret& turret = AddTurret(300.0f);
    GiveWeapon();
    auto* const damage = new (MemoryBudgets::Game) RobotDamageBehavior(*robot);
    robot->SetDamageBehavior(damage);
    damage->LoadSettings();
    UpdateUntilAttack(turret, Turret::LongRange);
    for (int step = 0; step < 64; ++step) {
        Update();
        ASSERT_EQ(damage->GetDamageState(), RobotDamageBehavior::NotInDamageState) << step;
    }
    EXPECT_LT(robot->GetHealth(), 300.0f - 50.0f) << "two seconds at the cap";
    EXPECT_EQ(turret.GetAttackState(), Turret::LongRange);

    StandInPlayer& player = AddPlayer(Vector3D(100.0f, 0.0f, 0.0f));
    DamageInfo blow;
    blow.Source = &player;
    blow.SourceObject = player.GetOwner();
    blow.Amount = 5.0f;
    blow.Type = DamageType_Melee;
    robot->TakeDamage(blow);
    EXPECT_EQ(damage->GetDamageState(), RobotDamageBehavior::Knockback);
}

// The turret aims at its target player from its aim origin at its turn rate, holds that aim through the burst, and
// each round's kick lifts the aim toward straight up until the cap; the weapon is aimed where the barrel points.
TEST_F(TurretTest, ItTurnsAtItsRateTowardThePlayerAndTheKickLiftsTheAim)
{
    settings.turret.maxAimDelta = 90.0f;
    settings.turret.perShotKickBack = 10.0f;
    settings.turret.perShotKickBackCap = 25.0f;
    Turret& turret = AddTurret();
    Weapon& weapon = GiveWeapon();
    AddPlayer(Vector3D(500.0f, 0.0f, 0.0f));
    Update();
    ASSERT_NE(robot->GetAggroTargetPlayer(), nullptr);
    Update();
    EXPECT_FLOAT_EQ(turret.GetTargetAngle(), 0.0f) << "the player is level to the right";
    EXPECT_NEAR(turret.GetWeaponAngle(), 0.5f - 2.0f * DegreesToRadians(90.0f) * Step, 1.0e-6f)
        << "a step of turning each update";
    UpdateUntilAttack(turret, Turret::LongRange);
    EXPECT_NEAR(turret.GetWeaponAngle(), 0.0f, 1.0e-6f);
    for (int round = 0; round < 4; ++round)
        turret.OnWeaponFired(weapon);
    EXPECT_NEAR(turret.GetKickTotal(), DegreesToRadians(25.0f), 1.0e-6f);
    EXPECT_NEAR(turret.GetTargetAngle(), DegreesToRadians(25.0f), 1.0e-6f);
    EXPECT_NEAR(turret.GetReplicatedTargetAngle(), 10.0f * DegreesToRadians(25.0f), 1.0e-5f);
    Update();
    const float turned = turret.GetWeaponAngle();
    EXPECT_NEAR(turned, DegreesToRadians(90.0f) * Step, 1.0e-6f) << "the barrel follows the kick";
    Update();
    EXPECT_NEAR(turret.GetReplicatedWeaponAngle(), 100.0f * turned, 1.0e-4f) << "the angle of the last round";
    EXPECT_NEAR(weapon.GetAimAngle(), turned, 1.0e-6f);
}

// A step pattern fires each point once, on the update whose burst clock passes the point's time; a continuous one
// fires on every update inside the pattern's span; the burst ends once no point lies ahead. With
// "FixedWeaponRotation" each round leaves at its point's own angle while the barrel stays put; without it the
// barrel follows the pattern's angle.
TEST_F(TurretTest, PatternsFireTheirPointsByTheBurstsClock)
{
    struct Case {
        bool continuous;
        bool fixedRotation;
        std::uint32_t shots;
    };
    const Case cases[] = {{false, false, 3u}, {true, false, 8u}, {false, true, 3u}, {true, true, 8u}};
    for (const Case& c : cases) {
        objects.clear();
        RobotFiringSettings pattern;
        for (const auto& [angle, time] : {std::pair{0.25f, 0.125f}, std::pair{0.5f, 0.25f}, std::pair{0.75f, 0.375f}}) {
            RobotFiringSettings::Point point;
            point.angle = angle;
            point.time = time;
            pattern.points.PushBack(point);
        }
        pattern.continuousFire = c.continuous;
        pattern.fixedWeaponRotation = c.fixedRotation;
        settings.firingPatterns.Clear();
        settings.firingPatterns.PushBack(pattern);
        Turret& turret = AddTurret();
        Weapon& weapon = GiveWeapon();
        turret.SetSpawnOrientation(Quaternion::Identity);
        UpdateUntilAttack(turret, Turret::LongRange);
        EXPECT_EQ(UpdateUntilAttack(turret, Turret::LongRangeSpindown), 12) << "the last point at 0.375 s";
        EXPECT_EQ(turret.GetShotsFired(), c.shots) << c.continuous << c.fixedRotation;
        if (c.fixedRotation) {
            EXPECT_EQ(turret.GetWeaponAngle(), 0.0f);
            EXPECT_NEAR(weapon.GetAimAngle(), 0.75f, 1.0e-6f) << "the last point's own angle";
        } else {
            EXPECT_NEAR(turret.GetTargetAngle(), c.continuous ? 0.6875f : 0.75f, 1.0e-6f) << "the burst's last aim";
            Update();
            EXPECT_NEAR(turret.GetTargetAngle(), 0.25f, 1.0e-6f) << "the burst over, the pattern aims from its start";
        }
    }
}

// At the cap the turret keeps firing and costs itself "TurretOverheatDamagePerSec" percent of its maximum health a
// second (the maximum the spawn gives it after the behaviour read its settings), in whole points. The damage names
// the turret itself: a turret that takes no damage from robots still takes it; an invincible one takes none. A cap of
// 0 means no overheat, shown as 0.
TEST_F(TurretTest, OverheatCostsWholePointsOfTheRealMaximumHealth)
{
    struct Case {
        float maxHealth;
        float cap;
        bool takesDamageFromRobots;
        bool invincible;
        float lostInTwoSeconds;
        float shownHeat;
    };
    const Case cases[] = {
        {100.0f, 10.0f, true, false, 20.0f, 1.0f},  {300.0f, 10.0f, true, false, 60.0f, 1.0f},
        {300.0f, 10.0f, false, false, 60.0f, 1.0f}, {300.0f, 10.0f, true, true, 0.0f, 1.0f},
        {300.0f, 0.0f, true, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        objects.clear();
        settings.turret.fireTime = 10.0f;
        settings.turret.overheatDelta = 1000.0f;
        settings.turret.overheatCap = c.cap;
        settings.turret.invincible = c.invincible;
        settings.canTakeDamageFromRobots = c.takesDamageFromRobots;
        Turret& turret = AddTurret(c.maxHealth);
        GiveWeapon();
        UpdateUntilAttack(turret, Turret::LongRange);
        Update();
        const float start = robot->GetHealth();
        float previous = start;
        for (int step = 0; step < 64; ++step) {
            Update();
            const float health = robot->GetHealth();
            EXPECT_EQ(health, std::floor(health)) << "whole points only";
            EXPECT_LE(previous - health, std::ceil(c.maxHealth * 0.1f * Step)) << step;
            previous = health;
        }
        EXPECT_NEAR(start - robot->GetHealth(), c.lostInTwoSeconds, 1.0f) << c.maxHealth << " " << c.cap;
        EXPECT_FLOAT_EQ(turret.GetOverheatPercentage(), c.shownHeat);
        EXPECT_TRUE(std::isfinite(turret.GetOverheatPercentage()));
        EXPECT_EQ(turret.GetAttackState(), Turret::LongRange) << "it keeps firing";
    }
}

// Retracting during a burst ends it at once (the burst's exit actions run); while retracted the turret has no
// target and stands still; emerging starts the cycle again from aiming. Invincible turrets refuse every hit.
TEST_F(TurretTest, RetractEndsTheBurstAndEmergeStartsTheCycleAgain)
{
    Turret& turret = AddTurret();
    GiveWeapon();
    AddPlayer(Vector3D(500.0f, 0.0f, 100.0f));
    UpdateUntilAttack(turret, Turret::LongRange);
    Update(2);
    ASSERT_GT(turret.GetFireTimer(), 0.0f);
    const std::uint32_t shots = turret.GetShotsFired();
    turret.Retract();
    EXPECT_EQ(turret.GetMovementState(), Turret::EmergeRetract);
    EXPECT_EQ(turret.GetAttackState(), Turret::AttackIdle);
    EXPECT_EQ(turret.GetFireTimer(), 0.0f);
    EXPECT_EQ(turret.GetFireSoundStarts(), 1u) << "the burst's exit actions ran";
    Update(40);
    EXPECT_EQ(turret.GetAttackState(), Turret::AttackIdle);
    EXPECT_EQ(turret.GetShotsFired(), shots);
    EXPECT_EQ(robot->GetAggroTargetPlayer(), nullptr);
    turret.Emerge();
    Update();
    EXPECT_EQ(turret.GetMovementState(), Turret::Idle);
    EXPECT_EQ(turret.GetAttackState(), Turret::LongRangeStationaryAim);
    EXPECT_NE(robot->GetAggroTargetPlayer(), nullptr);

    turret.SetInvincible(true);
    DamageInfo hit;
    hit.Amount = 30.0f;
    robot->TakeDamage(hit);
    EXPECT_EQ(robot->GetHealth(), 100.0f);
    turret.SetInvincible(false);
    robot->TakeDamage(hit);
    EXPECT_EQ(robot->GetHealth(), 70.0f);
}

// The fire sound starts once more as the turret dies, whatever it was doing.
TEST_F(TurretTest, ADyingTurretStartsItsFireSoundOnceMore)
{
    Turret& turret = AddTurret();
    GiveWeapon();
    UpdateUntilAttack(turret, Turret::LongRangeSpinup);
    ASSERT_EQ(turret.GetFireSoundStarts(), 0u);
    DamageInfo hit;
    hit.Amount = 500.0f;
    robot->TakeDamage(hit);
    ASSERT_TRUE(robot->IsDead());
    EXPECT_EQ(turret.GetFireSoundStarts(), 1u);
    EXPECT_EQ(turret.GetAttackState(), Turret::AttackIdle);
    Update(20);
    EXPECT_EQ(turret.GetShotsFired(), 0u);
}

// A host and a client on loopback; the client's manager is the process's own, so the robots made here follow the
// host as a client's do.
class TurretClientTest : public TurretTest {
protected:
    void SetUp() override
    {
        TurretTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        SetOnlineServices(&onlineServices);
    }
    void TearDown() override
    {
        objects.clear();
        loopback.Disconnect();
        TurretTest::TearDown();
    }
    RecordingVariables& Variables() const { return RecordedVariablesOf(*robot->GetOwner()); }

    LoopbackClient loopback;
};

// A client follows the host's word and values: a field outside its table, a non-finite angle and a heat outside
// [0, 1] keep the last good value; the client logs the states it follows, never fires and never decides.
TEST_F(TurretClientTest, AClientKeepsTheLastGoodValueOfEachField)
{
    Turret& turret = AddTurret();
    GiveWeapon();
    RecordingVariables& variables = Variables();
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const target = variables.Find<float>("ReplicatedAngleToAggroTarget");
    auto* const weapon = variables.Find<float>("ReplicatedWeaponAngle");
    auto* const heat = variables.Find<float>("OverheatPercentage");
    ASSERT_TRUE(state && target && weapon && heat);
    testing::internal::CaptureStderr();
    *state = Turret::Idle | (Turret::LongRange << Turret::AttackShift);
    robot->HandleEvent(RobotBehavior::GetStateVariableName());
    EXPECT_EQ(turret.GetAttackState(), Turret::LongRange);
    EXPECT_EQ(turret.GetPreviousState(), turret.GetState());
    struct WordCase {
        std::int32_t word;
        std::int32_t movement;
        std::int32_t attack;
    };
    const WordCase words[] = {
        {3 | (Turret::LongRangeSpindown << 3), Turret::Idle, Turret::LongRangeSpindown},  // movement 3: kept
        {Turret::EmergeRetract | (7 << 3), Turret::EmergeRetract, Turret::LongRangeSpindown}, // attack 7: kept
        {0x40 | Turret::Idle, Turret::EmergeRetract, Turret::LongRangeSpindown},              // bits above 5
        {-1, Turret::EmergeRetract, Turret::LongRangeSpindown},
    };
    for (const WordCase& c : words) {
        *state = c.word;
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        EXPECT_EQ(turret.GetMovementState(), c.movement) << c.word;
        EXPECT_EQ(turret.GetAttackState(), c.attack) << c.word;
    }
    *target = 15.0f;
    robot->HandleEvent(HString("ReplicatedAngleToAggroTarget"));
    *weapon = 150.0f;
    robot->HandleEvent(HString("ReplicatedWeaponAngle"));
    *heat = 0.25f;
    robot->HandleEvent(HString("OverheatPercentage"));
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f}) {
        *target = bad;
        robot->HandleEvent(HString("ReplicatedAngleToAggroTarget"));
        *weapon = bad;
        robot->HandleEvent(HString("ReplicatedWeaponAngle"));
        *heat = bad;
        robot->HandleEvent(HString("OverheatPercentage"));
    }
    *heat = 1.5f;
    robot->HandleEvent(HString("OverheatPercentage"));
    EXPECT_EQ(turret.GetReplicatedTargetAngle(), 15.0f);
    EXPECT_EQ(turret.GetReplicatedWeaponAngle(), 150.0f);
    EXPECT_EQ(turret.GetOverheatPercentage(), 0.25f);
    Update();
    EXPECT_FLOAT_EQ(turret.GetTargetAngle(), 1.5f) << "a tenth of the replicated value";
    EXPECT_FLOAT_EQ(robot->GetCurrentWeaponComponent()->GetAimAngle(), 1.5f) << "a hundredth of the weapon's";
    EXPECT_EQ(turret.GetShotsFired(), 0u);
    robot->SetJugglePhysicsMode(true);
    EXPECT_FALSE(robot->IsInJugglePhysicsMode()) << "a client's call changes nothing";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("turret movement \"Idle\" attack \"Long Range\""), std::string::npos) << log;
    EXPECT_NE(log.find("turret movement \"Emerge / Retract\" attack \"Long Range Spindown\""), std::string::npos) << log;
}

// Arbitrary 32-bit words and values through the client's path: the turret never leaves its tables and never takes
// a value that is not finite.
TEST_F(TurretClientTest, ArbitraryWordsOnAClientNeverCrashOrGiveNaN)
{
    Turret& turret = AddTurret();
    GiveWeapon();
    AddPlayer(Vector3D(400.0f, 0.0f, 50.0f));
    RecordingVariables& variables = Variables();
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const target = variables.Find<float>("ReplicatedAngleToAggroTarget");
    auto* const weapon = variables.Find<float>("ReplicatedWeaponAngle");
    auto* const heat = variables.Find<float>("OverheatPercentage");
    ASSERT_TRUE(state && target && weapon && heat);
    std::mt19937 random(50);
    const auto asFloat = [](const std::uint32_t bits) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20000; ++round) {
        const std::uint32_t word = random();
        *state = static_cast<std::int32_t>(round % 2 == 0 ? word % 64 : word);
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        *target = round % 3 == 0 ? asFloat(random()) : static_cast<float>(random() % 630) / 10.0f;
        robot->HandleEvent(HString("ReplicatedAngleToAggroTarget"));
        *weapon = round % 3 == 1 ? asFloat(random()) : static_cast<float>(random() % 630);
        robot->HandleEvent(HString("ReplicatedWeaponAngle"));
        *heat = round % 4 == 0 ? asFloat(random()) : static_cast<float>(random() % 100) / 100.0f;
        robot->HandleEvent(HString("OverheatPercentage"));
        Update();
        ASSERT_LT(turret.GetMovementState(), Turret::MovementStateCount) << round;
        ASSERT_LT(turret.GetAttackState(), Turret::AttackStateCount) << round;
        ASSERT_EQ(turret.GetState() & ~0x3F, 0) << round;
        ASSERT_EQ(turret.GetPreviousState(), turret.GetState()) << round << ": every change is followed";
        ASSERT_TRUE(std::isfinite(turret.GetTargetAngle())) << round;
        ASSERT_TRUE(std::isfinite(turret.GetWeaponAngle())) << round;
        ASSERT_TRUE(std::isfinite(turret.GetOverheatPercentage())) << round;
        ASSERT_TRUE(std::isfinite(robot->GetCurrentWeaponComponent()->GetAimAngle())) << round;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("turret movement"), std::string::npos);
    EXPECT_EQ(turret.GetShotsFired(), 0u);
    EXPECT_GT(turret.GetRefusedValueCount(), 0u);
}

} // namespace
} // namespace Kestrum::Test
