#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/RobotBehaviorSuppressor.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/CombatRules.h"
#include "game/weapons/Weapon.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The volley a planted gunner fires, whatever its kind: the four attack states of a volley and the times, heat,
// self-damage and kick that drive them. The turret, the suppressor and the six-pack share the numbers of these
// states; the blimp's own are mapped onto them (its "Aim" is the stationary aim).
enum class VolleyState : std::int32_t { Other = 0, Firing = 1, StationaryAim = 2, Spinup = 3, Spindown = 4 };

constexpr float VolleyStep = 1.0f / 32.0f;
constexpr float VolleyMaxHealth = 100.0f;

struct VolleySettings {
    float stationaryAimTime;
    float spoolUpTime;
    float fireTime;
    float spoolDownTime;
    float overheatCap;
    float heatPerSecond;
    float coolingPerSecond;
    // Percent of the maximum health a second.
    float selfDamagePerSecond;
    float kickDegrees;
    float kickCapDegrees;
};

template <class Record>
void FillVolleyRecord(Record& record, const VolleySettings& volley)
{
    record.stationaryAimTime = volley.stationaryAimTime;
    record.gunSpoolUpTime = volley.spoolUpTime;
    record.fireTime = volley.fireTime;
    record.gunSpoolDownTime = volley.spoolDownTime;
    record.overheatCap = volley.overheatCap;
    record.overheatDelta = volley.heatPerSecond;
    record.cooldownRate = volley.coolingPerSecond;
    record.overheatDamagePerSec = volley.selfDamagePerSecond;
    record.perShotKickBack = volley.kickDegrees;
    record.perShotKickBackCap = volley.kickCapDegrees;
}

// The blimp's record names its aim before a volley "BlimpAimTime".
template <>
void FillVolleyRecord(BlimpRobotSettings& record, const VolleySettings& volley)
{
    record.aimTime = volley.stationaryAimTime;
    record.gunSpoolUpTime = volley.spoolUpTime;
    record.fireTime = volley.fireTime;
    record.gunSpoolDownTime = volley.spoolDownTime;
    record.overheatCap = volley.overheatCap;
    record.overheatDelta = volley.heatPerSecond;
    record.cooldownRate = volley.coolingPerSecond;
    record.overheatDamagePerSec = volley.selfDamagePerSecond;
    record.perShotKickBack = volley.kickDegrees;
    record.perShotKickBackCap = volley.kickCapDegrees;
}

// One gunner of a kind as the table drives it: made from a record, put into its first stationary aim with a player
// in front of it, stepped by the host's update; each round it fires kicks its barrel.
class VolleyGunner {
public:
    virtual ~VolleyGunner() = default;
    // The gunner in its first stationary aim, its timers at 0.
    virtual void Plant() = 0;
    // One host update, then the kick of each round the update fired.
    virtual void Step() = 0;
    virtual std::int32_t GetAttackState() const = 0;
    virtual float GetHeat() const = 0;
    virtual float GetOverheatPercentage() const = 0;
    virtual float GetKickTotal() const = 0;
    virtual const Robot& GetRobot() const = 0;
    // Rounds fired so far.
    std::uint32_t GetRounds() const { return m_uRounds; }

protected:
    std::uint32_t m_uRounds = 0;
};

class VolleyTurret : public VolleyGunner {
public:
    VolleyTurret(StationaryRobot& robot, RobotBehaviorTurret& turret, Weapon& weapon)
        : m_robot(robot), m_turret(turret), m_weapon(weapon)
    {
    }
    // The turret's attack machine leaves Idle for its stationary aim on its first update.
    void Plant() override
    {
        m_robot.UpdateState(VolleyStep);
        ASSERT_EQ(m_turret.GetAttackState(), RobotBehaviorTurret::LongRangeStationaryAim);
        ASSERT_EQ(m_turret.GetStationaryAimTimer(), 0.0f);
    }
    void Step() override
    {
        const std::uint32_t before = m_turret.GetShotsFired();
        m_robot.UpdateState(VolleyStep);
        for (std::uint32_t shot = before; shot < m_turret.GetShotsFired(); ++shot) {
            m_turret.OnWeaponFired(m_weapon);
            ++m_uRounds;
        }
    }
    std::int32_t GetAttackState() const override { return m_turret.GetAttackState(); }
    float GetHeat() const override { return m_turret.GetHeat(); }
    float GetOverheatPercentage() const override { return m_turret.GetOverheatPercentage(); }
    float GetKickTotal() const override { return m_turret.GetKickTotal(); }
    const Robot& GetRobot() const override { return m_robot; }

private:
    StationaryRobot& m_robot;
    RobotBehaviorTurret& m_turret;
    Weapon& m_weapon;
};

class VolleySuppressor : public VolleyGunner {
public:
    VolleySuppressor(GroundRobot& robot, RobotBehaviorSuppressor& suppressor, Weapon& weapon, Object& player)
        : m_robot(robot), m_suppressor(suppressor), m_weapon(weapon), m_player(player)
    {
    }
    // Its attack machine waits in "Aim" until the movement machine plants it.
    void Plant() override
    {
        m_robot.SetAggroTarget(&m_player);
        m_suppressor.SetMovementState(RobotBehaviorSuppressor::Movement_Turret);
        ASSERT_EQ(m_suppressor.GetAttackState(), RobotBehaviorSuppressor::Attack_StationaryAim);
        ASSERT_EQ(m_suppressor.GetStationaryAimTimer(), 0.0f);
    }
    // The suppressor counts no rounds of its own: an update that begins and ends in "Long Range" fired one.
    void Step() override
    {
        const bool wasFiring = m_suppressor.GetAttackState() == RobotBehaviorSuppressor::Attack_LongRange;
        m_suppressor.Tick(VolleyStep);
        if (wasFiring && m_suppressor.GetAttackState() == RobotBehaviorSuppressor::Attack_LongRange) {
            m_suppressor.OnWeaponFired(m_weapon);
            ++m_uRounds;
        }
    }
    std::int32_t GetAttackState() const override { return m_suppressor.GetAttackState(); }
    float GetHeat() const override { return m_suppressor.GetHeat(); }
    float GetOverheatPercentage() const override { return m_suppressor.GetOverheatPercentage(); }
    float GetKickTotal() const override { return m_suppressor.GetKickTotal(); }
    const Robot& GetRobot() const override { return m_robot; }

private:
    GroundRobot& m_robot;
    RobotBehaviorSuppressor& m_suppressor;
    Weapon& m_weapon;
    Object& m_player;
};

class VolleySixPack : public VolleyGunner {
public:
    VolleySixPack(GroundRobot& robot, RobotBehaviorSixPack& sixPack, Weapon& weapon)
        : m_robot(robot), m_sixPack(sixPack), m_weapon(weapon)
    {
    }
    void Plant() override
    {
        m_sixPack.SetMovementState(RobotBehaviorSixPack::Turret);
        ASSERT_EQ(m_sixPack.GetAttackState(), RobotBehaviorSixPack::LongRangeStationaryAim);
        ASSERT_EQ(m_sixPack.GetStationaryAimTimer(), 0.0f);
    }
    void Step() override
    {
        const std::uint32_t before = m_sixPack.GetShotsRequested(0);
        m_robot.UpdateAggroTarget();
        m_sixPack.Tick(VolleyStep);
        for (std::uint32_t shot = before; shot < m_sixPack.GetShotsRequested(0); ++shot) {
            m_sixPack.OnWeaponFired(m_weapon);
            ++m_uRounds;
        }
    }
    std::int32_t GetAttackState() const override { return m_sixPack.GetAttackState(); }
    float GetHeat() const override { return m_sixPack.GetHeat().heat; }
    float GetOverheatPercentage() const override { return m_sixPack.GetOverheatPercentage(); }
    float GetKickTotal() const override { return m_sixPack.GetKick().total; }
    const Robot& GetRobot() const override { return m_robot; }

private:
    GroundRobot& m_robot;
    RobotBehaviorSixPack& m_sixPack;
    Weapon& m_weapon;
};

// The blimp aims in "Aim" (its stationary aim) and numbers its volley states its own way.
class VolleyBlimp : public VolleyGunner {
public:
    VolleyBlimp(AerialPatrolRobot& robot, RobotBehaviorBlimp& blimp, Weapon& weapon)
        : m_robot(robot), m_blimp(blimp), m_weapon(weapon)
    {
    }
    // Turret mode past the intro: the guns aim from a fresh aim timer.
    void Plant() override
    {
        m_blimp.SetMovementState(RobotBehaviorBlimp::Turret);
        ASSERT_EQ(m_blimp.GetAttackState(), RobotBehaviorBlimp::Aim);
        ASSERT_EQ(m_blimp.GetAimTimer(), 0.0f);
    }
    void Step() override
    {
        const std::uint32_t before = m_blimp.GetShotsRequested(0);
        m_blimp.Tick(VolleyStep);
        for (std::uint32_t shot = before; shot < m_blimp.GetShotsRequested(0); ++shot) {
            m_blimp.OnWeaponFired(m_weapon);
            ++m_uRounds;
        }
    }
    std::int32_t GetAttackState() const override
    {
        switch (m_blimp.GetAttackState()) {
        case RobotBehaviorBlimp::Aim:
            return static_cast<std::int32_t>(VolleyState::StationaryAim);
        case RobotBehaviorBlimp::LongRange:
            return static_cast<std::int32_t>(VolleyState::Firing);
        case RobotBehaviorBlimp::LongRangeSpinup:
            return static_cast<std::int32_t>(VolleyState::Spinup);
        case RobotBehaviorBlimp::LongRangeSpindown:
            return static_cast<std::int32_t>(VolleyState::Spindown);
        default:
            return static_cast<std::int32_t>(VolleyState::Other);
        }
    }
    float GetHeat() const override { return m_blimp.GetHeat().heat; }
    float GetOverheatPercentage() const override { return m_blimp.GetOverheatPercentage(); }
    float GetKickTotal() const override { return m_blimp.GetKick().total; }
    const Robot& GetRobot() const override { return m_robot; }

private:
    AerialPatrolRobot& m_robot;
    RobotBehaviorBlimp& m_blimp;
    Weapon& m_weapon;
};

enum class GunnerKind { Turret, Suppressor, SixPack, Blimp };

const char* GunnerKindName(const GunnerKind kind)
{
    switch (kind) {
    case GunnerKind::Turret:
        return "turret";
    case GunnerKind::Suppressor:
        return "suppressor";
    case GunnerKind::SixPack:
        return "six-pack";
    case GunnerKind::Blimp:
        return "blimp";
    }
    return "?";
}

// Each gunner stands at the origin facing +x with its gun 30 units up, on an object of its own, offline (this
// machine decides), with a living player 600 units in front: out of melee reach, inside the aggro radius. After a
// volley the suppressor, the six-pack and the blimp stay and keep their target, so every kind aims again. Steps of
// 1/32 s add up exactly.
class GunnerVolleyTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        GameServices::Set(&registry);
        CombatRules::SetFallback(CombatState());
        GlobalRandom::Seed(1);
    }
    void TearDown() override
    {
        gunner.reset();
        GameServices::Set(nullptr);
        SetOnlineServices(nullptr);
        PhysicsWorldFixture::TearDown();
        GameEventManager::Destroy();
    }

    // A fresh record of the kind's name with the volley's values and the rest of the kinds' quiet defaults.
    RobotSettings& MakeSettings(const GunnerKind kind, const VolleySettings& volley)
    {
        records.push_back(std::make_unique<RobotSettings>());
        RobotSettings& settings = *records.back();
        settings.aggroRadius = 1500.0f;
        settings.deaggroRadius = 1500.0f;
        settings.maxAggroSpeed = 200.0f;
        settings.useGravity = false;
        switch (kind) {
        case GunnerKind::Turret:
            settings.SetName(String("Turret"));
            FillVolleyRecord(settings.turret, volley);
            settings.turret.maxAimDelta = 180.0f;
            break;
        case GunnerKind::Suppressor:
            settings.SetName(String("Suppressor"));
            FillVolleyRecord(settings.suppressor, volley);
            settings.suppressor.maxAimDelta = 90.0f;
            settings.suppressor.meleeEnabled = false;
            settings.suppressor.stayAndRetargetChance = 0.0f;
            settings.suppressor.stayAndKeepTargetChance = 1.0f;
            settings.suppressor.moveChance = 0.0f;
            settings.suppressor.movementRangeFromSpawn = Vector2D(-300.0f, 500.0f);
            break;
        case GunnerKind::SixPack:
            settings.SetName(String("SixPack"));
            FillVolleyRecord(settings.sixPack, volley);
            settings.sixPack.meleeEnabled = false;
            settings.sixPack.stayAndRetargetChance = 0.0f;
            settings.sixPack.stayAndKeepTargetChance = 1.0f;
            settings.sixPack.moveChance = 0.0f;
            settings.sixPack.movementRangeFromSpawn = Vector2D(200.0f, 400.0f);
            settings.sixPack.maxAimDelta.PushBack(3.1415927f);
            break;
        case GunnerKind::Blimp:
            settings.SetName(String("Blimp"));
            FillVolleyRecord(settings.blimp, volley);
            settings.blimp.meleeEnabled = false;
            settings.blimp.stayAndRetargetChance = 0.0f;
            settings.blimp.stayAndKeepTargetChance = 1.0f;
            settings.blimp.moveChance = 0.0f;
            settings.blimp.movementRangeFromSpawn = Vector2D(-300.0f, 300.0f);
            settings.blimp.maxAimDelta.PushBack(3.1415927f);
            break;
        }
        return settings;
    }

    Object& AddPlayer()
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetPosition(Vector3D(600.0f, 0.0f, 30.0f));
        auto* const player = new (MemoryBudgets::Game) StandInPlayer();
        object.SetGameComponent(player);
        player->SetMaxHealth(100.0f);
        player->SetHealth(100.0f);
        return object;
    }

    // A gun without settings, 30 units up: it fires nothing, but the gunner's shots reach it.
    Weapon& AddGun(Robot& robot)
    {
        Object& object = MakeObject();
        object.SetPosition(Vector3D(20.0f, 0.0f, 30.0f));
        auto* const weapon = new (MemoryBudgets::Game) Weapon();
        object.SetGameComponent(weapon);
        EXPECT_TRUE(robot.AddWeapon(object.GetHandle()));
        return *weapon;
    }

    Object& AddRobotObject(const char* name)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Robot);
        object.SetName(String(name));
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetReplicationId(static_cast<std::uint16_t>(1400 + objects.size()));
        return object;
    }

    // The gunner of the kind, made as its spawn makes it: its behaviour reads the record, then it gets its health.
    VolleyGunner& AddGunner(const GunnerKind kind, const VolleySettings& volley)
    {
        RobotSettings& settings = MakeSettings(kind, volley);
        Object& player = AddPlayer();
        switch (kind) {
        case GunnerKind::Turret: {
            Object& object = AddRobotObject("VolleyTurret");
            auto* const robot = new (MemoryBudgets::Game) StationaryRobot();
            object.SetGameComponent(robot);
            robot->SetSettings(&settings);
            Weapon& weapon = AddGun(*robot);
            auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorTurret(*robot);
            robot->SetBehavior(behavior);
            behavior->ReadSettings();
            robot->SetMaxHealth(VolleyMaxHealth);
            robot->SetHealth(VolleyMaxHealth);
            robot->RegisterReplicatedVariables();
            behavior->InitializeAnimationControlParameters();
            gunner = std::make_unique<VolleyTurret>(*robot, *behavior, weapon);
            break;
        }
        case GunnerKind::Suppressor: {
            Object& object = AddRobotObject("VolleySuppressor");
            auto* const mover = new CorvaneMovementComponent(*scene, Vector3D(20.0f, 30.0f, 60.0f));
            object.SetMovementComponent(mover);
            mover->SetPositionFromBase(Vector3D());
            auto* const robot = new (MemoryBudgets::Game) GroundRobot();
            object.SetGameComponent(robot);
            static_cast<OnlineComponent*>(object.GetOnlineComponent())->OnNetworkIDsAssigned();
            robot->SetSettings(&settings);
            robot->SetMaxHealth(VolleyMaxHealth);
            robot->SetHealth(VolleyMaxHealth);
            robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
            robot->SetFacingDirection(true);
            Weapon& weapon = AddGun(*robot);
            auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorSuppressor(*robot);
            robot->SetBehavior(behavior);
            robot->RegisterReplicatedVariables();
            behavior->InitializeAnimationControlParameters();
            gunner = std::make_unique<VolleySuppressor>(*robot, *behavior, weapon, player);
            break;
        }
        case GunnerKind::SixPack: {
            Object& object = AddRobotObject("VolleySixPack");
            auto* const robot = new (MemoryBudgets::Game) GroundRobot();
            object.SetGameComponent(robot);
            robot->SetSettings(&settings);
            robot->SetMaxHealth(VolleyMaxHealth);
            robot->SetHealth(VolleyMaxHealth);
            robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
            robot->SetFacingDirection(true);
            Weapon& weapon = AddGun(*robot);
            auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorSixPack(*robot);
            robot->SetBehavior(behavior);
            robot->RegisterReplicatedVariables();
            behavior->InitializeAnimationControlParameters();
            gunner = std::make_unique<VolleySixPack>(*robot, *behavior, weapon);
            break;
        }
        case GunnerKind::Blimp: {
            Object& object = AddRobotObject("VolleyBlimp");
            auto* const robot = new (MemoryBudgets::Game) AerialPatrolRobot();
            object.SetGameComponent(robot);
            robot->SetSettings(&settings);
            robot->SetMaxHealth(VolleyMaxHealth);
            robot->SetHealth(VolleyMaxHealth);
            robot->SetFacingDirection(true);
            Weapon& weapon = AddGun(*robot);
            auto* const behavior = new (MemoryBudgets::Game) RobotBehaviorBlimp(*robot);
            robot->SetBehavior(behavior);
            robot->RegisterReplicatedVariables();
            behavior->InitializeAnimationControlParameters();
            gunner = std::make_unique<VolleyBlimp>(*robot, *behavior, weapon);
            break;
        }
        }
        return *gunner;
    }

    RecordingOnlineServices onlineServices;
    GameServices registry;
    std::vector<std::unique_ptr<RobotSettings>> records;
    std::unique_ptr<VolleyGunner> gunner;
};

// One volley from the first stationary aim, by the host's update, the same for every kind. A timer changes the
// state on the update it reaches its time; a gun fires on every update its volley clock is within the fire time,
// and the update past it ends the volley, so a fire time of F steps spans F + 1 updates of heat and F rounds. Heat
// rises only in those updates and cools in all others, never below 0 nor, with a cap, above it; at the cap the gunner
// costs itself its percentage of its maximum health a second in whole points (the fraction waits). A cap of 0 or
// less never overheats: no self-damage and a percentage of 0, never NaN. The kick total is the rounds' kicks up to
// the cap; a negative cap never limits.
TEST_F(GunnerVolleyTest, EveryGunnerTimesHeatsAndKicksItsVolleyByTheSameRules)
{
    struct Case {
        const char* name;
        VolleySettings volley;
        // Updates after the plant on which spin-up, firing and spin-down are entered and the volley ends.
        int spinup;
        int firing;
        int spindown;
        int end;
        float heatAtSpindown;
        float heatAtEnd;
        float selfDamage;
        std::uint32_t rounds;
        float kickDegrees;
    };
    const Case cases[] = {
        // The heat reaches the cap of 1 on the 8th of 17 firing updates: 10 updates at 30 a second = 9.375 points.
        {"cap 1 reached mid-volley", {0.25f, 0.125f, 0.5f, 0.25f, 1.0f, 4.0f, 2.0f, 30.0f, 10.0f, 25.0f},
         8, 12, 29, 37, 1.0f, 0.5f, 9.0f, 16, 25.0f},
        {"cap 0: no overheat, no kick cap", {0.25f, 0.125f, 0.5f, 0.25f, 0.0f, 4.0f, 2.0f, 30.0f, 2.0f, -1.0f},
         8, 12, 29, 37, 2.125f, 1.625f, 0.0f, 16, 32.0f},
        {"negative cap; cooled to 0; kick cap 0", {0.125f, 0.125f, 0.25f, 0.25f, -1.0f, 1.0f, 4.0f, 30.0f, 10.0f, 0.0f},
         4, 8, 17, 25, 0.28125f, 0.0f, 0.0f, 8, 0.0f},
        // A 64-a-second heat reaches the cap on the first firing update: 33 updates at 50 a second = 51.5625.
        {"cap at once, a long volley", {0.0625f, 0.0625f, 1.0f, 0.125f, 2.0f, 64.0f, 1.0f, 50.0f, 1.0f, 20.0f},
         2, 4, 37, 41, 2.0f, 1.875f, 51.0f, 32, 20.0f},
        {"cap never reached", {0.25f, 0.125f, 0.5f, 0.25f, 10.0f, 2.0f, 2.0f, 30.0f, 1.0f, 100.0f},
         8, 12, 29, 37, 1.0625f, 0.5625f, 0.0f, 16, 16.0f},
        // Zero times: each state lasts one update; the volley's one update fires no round but heats, and the
        // overheat costs 2 points at once.
        {"zero times", {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 32.0f, 8.0f, 64.0f, 10.0f, 25.0f},
         1, 2, 3, 4, 0.5f, 0.25f, 2.0f, 0, 0.0f},
    };
    for (const GunnerKind kind : {GunnerKind::Turret, GunnerKind::Suppressor, GunnerKind::SixPack, GunnerKind::Blimp}) {
        for (const Case& test : cases) {
            const std::string label = std::string(GunnerKindName(kind)) + ", " + test.name;
            SCOPED_TRACE(label);
            VolleyGunner& gun = AddGunner(kind, test.volley);
            gun.Plant();
            if (testing::Test::HasFatalFailure())
                return;
            const VolleySettings& volley = test.volley;
            int entered[5] = {0, -1, -1, -1, -1};
            int end = -1;
            float heatAtSpindown = -1.0f;
            float health = gun.GetRobot().GetHealth();
            std::int32_t state = gun.GetAttackState();
            for (int update = 1; update <= 200 && end < 0; ++update) {
                gun.Step();
                const std::int32_t now = gun.GetAttackState();
                if (now != state) {
                    if (now >= 1 && now <= 4 && entered[now] < 0)
                        entered[now] = update;
                    if (state == static_cast<std::int32_t>(VolleyState::Spindown))
                        end = update;
                    if (now == static_cast<std::int32_t>(VolleyState::Spindown))
                        heatAtSpindown = gun.GetHeat();
                }
                state = now;
                const float heat = gun.GetHeat();
                const float shown = gun.GetOverheatPercentage();
                const float loss = health - gun.GetRobot().GetHealth();
                health = gun.GetRobot().GetHealth();
                ASSERT_TRUE(std::isfinite(heat)) << update;
                ASSERT_GE(heat, 0.0f) << update;
                if (volley.overheatCap > 0.0f) {
                    ASSERT_LE(heat, volley.overheatCap) << update;
                }
                ASSERT_TRUE(std::isfinite(shown)) << update;
                ASSERT_GE(shown, 0.0f) << update;
                ASSERT_LE(shown, 1.0f) << update;
                if (volley.overheatCap <= 0.0f) {
                    ASSERT_EQ(shown, 0.0f) << update;
                }
                EXPECT_EQ(loss, std::floor(loss)) << "whole points only, update " << update;
                if (volley.kickCapDegrees >= 0.0f) {
                    ASSERT_LE(gun.GetKickTotal(), DegreesToRadians(volley.kickCapDegrees) + 1.0e-6f) << update;
                }
            }
            EXPECT_EQ(entered[static_cast<int>(VolleyState::Spinup)], test.spinup);
            EXPECT_EQ(entered[static_cast<int>(VolleyState::Firing)], test.firing);
            EXPECT_EQ(entered[static_cast<int>(VolleyState::Spindown)], test.spindown);
            EXPECT_EQ(end, test.end);
            EXPECT_EQ(gun.GetAttackState(), static_cast<std::int32_t>(VolleyState::StationaryAim))
                << "aiming again for the next volley";
            EXPECT_FLOAT_EQ(heatAtSpindown, test.heatAtSpindown);
            EXPECT_FLOAT_EQ(gun.GetHeat(), test.heatAtEnd);
            if (volley.overheatCap > 0.0f) {
                EXPECT_FLOAT_EQ(gun.GetOverheatPercentage(), test.heatAtEnd / volley.overheatCap);
            }
            EXPECT_FLOAT_EQ(VolleyMaxHealth - gun.GetRobot().GetHealth(), test.selfDamage);
            EXPECT_EQ(gun.GetRounds(), test.rounds);
            EXPECT_NEAR(gun.GetKickTotal(), DegreesToRadians(test.kickDegrees), 1.0e-5f);
        }
    }
}

} // namespace
} // namespace Kestrum::Test
