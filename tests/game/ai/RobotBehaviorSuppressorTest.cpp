#include "core/math/GlobalRandom.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorSuppressor.h"
#include "game/characters/DamageInfo.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/services/GameServices.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/OnlineComponent.h"

#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace Kestrum::Test {
namespace {

using Suppressor = RobotBehaviorSuppressor;

constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;

// The area blows dealt, as the application would be asked for them.
class RecordingAreaEffects : public AreaEffectService {
public:
    struct Blow {
        Object* excluded;
        Character* source;
        Vector3D centre;
        float outerRadius;
        std::uint32_t mask;
        std::int32_t damageType;
        float scale;
    };
    std::uint32_t ApplyAreaEffect(Object* excluded, Character* source, const Vector3D& centre,
                                  const AreaOfEffectDamageSettings& settings, std::uint32_t collisionMask,
                                  AreaEffectHits&, Object*, std::int32_t damageType, float extraScale) override
    {
        blows.push_back({excluded, source, centre, settings.outerRadius, collisionMask, damageType, extraScale});
        return 0;
    }
    std::vector<Blow> blows;
};

// The suppressor with its state word open to the test, as a client's would be written by the host.
class OpenSuppressor : public RobotBehaviorSuppressor {
public:
    using RobotBehaviorSuppressor::RobotBehaviorSuppressor;
    std::int32_t& Word() { return *GetStateAddress(); }
};

// A suppressor on a box of its own (40 x 60 x 120, facing right, at the origin) with a record of its own, and players
// on objects of their own, in an offline game (this machine decides). Steps of 1/32 s add up exactly.
class SuppressorTest : public PhysicsWorldFixture {
protected:
    static constexpr float Step = 1.0f / 32.0f;

    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        SetOnlineServices(&services);
        registry.areaEffects = &areaEffects;
        GameServices::Set(&registry);
        GlobalRandom::Seed(1);
        playerSettings.health = 100.0f;
        settings.SetName(String("Suppressor"));
        settings.maxAggroSpeed = 200.0f;
        settings.aggroRadius = 1500.0f;
        settings.deaggroRadius = 1500.0f;
        settings.playerCollidedKnockbackVelocity = Vector3D(500.0f, 0.0f, 200.0f);
        SuppressorRobotSettings& record = settings.suppressor;
        record.stationaryAimTime = 0.5f;
        record.gunSpoolUpTime = 0.25f;
        record.fireTime = 1.0f;
        record.gunSpoolDownTime = 0.25f;
        record.perShotKickBack = 10.0f;
        record.perShotKickBackCap = -1.0f;
        record.overheatCap = 1.0f;
        record.overheatDelta = 2.0f;
        record.cooldownRate = 1.0f;
        record.overheatDamagePerSec = 30.0f;
        record.maxAimDelta = 90.0f;
        record.meleeChargeTime = 0.5f;
        record.meleeCooldownTime = 1.0f;
        record.stayAndRetargetChance = 1.0f;
        record.stayAndKeepTargetChance = 1.0f;
        record.moveChance = 2.0f;
        record.movementRangeFromSpawn = Vector2D(-300.0f, 500.0f);
        record.meleeSettings.outerRadius = 80.0f;
        record.meleeEnabled = true;
    }
    void TearDown() override
    {
        Player::DestroyAll();
        GameServices::Set(nullptr);
        SetOnlineServices(nullptr);
        PhysicsWorldFixture::TearDown();
    }

    OpenSuppressor& AddSuppressor(const Vector3D& base = Vector3D())
    {
        Object& object = MakeObject();
        object.SetName(String("Suppressor_1"));
        object.SetObjectType(ObjectType_Robot);
        object.SetOnlineComponent(new OnlineComponent());
        auto* const mover = new CorvaneMovementComponent(*scene, Vector3D(20.0f, 30.0f, 60.0f));
        object.SetMovementComponent(mover);
        mover->SetPositionFromBase(base);
        robot = new GroundRobot();
        object.SetGameComponent(robot);
        static_cast<OnlineComponent*>(object.GetOnlineComponent())->OnNetworkIDsAssigned();
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        robot->SetFacingDirection(true);
        behavior = new OpenSuppressor(*robot);
        robot->SetBehavior(behavior);
        robot->RegisterReplicatedVariables();
        behavior->InitializeAnimationControlParameters();
        return *behavior;
    }
    Player& AddPlayer(const Vector3D& position)
    {
        Player* const player = Player::Create(Player::GetPlayerCount(), true);
        player->ApplySettings(playerSettings, PlayerSetupContext());
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetAttachmentComponent(new AttachmentComponent());
        object.SetGameComponent(player);
        object.SetPosition(position);
        return *player;
    }
    Vector3D RobotAt() const { return robot->GetPosition(); }
    // A seed whose first draw falls in [low, high).
    static std::uint32_t SeedDrawingIn(const float low, const float high)
    {
        for (std::uint32_t seed = 1; seed < 100000; ++seed) {
            GlobalRandom::Seed(seed);
            const float r = GlobalRandom::UniformRandomFloat32();
            if (r >= low && r < high)
                return seed;
        }
        ADD_FAILURE() << "no seed draws in [" << low << ", " << high << ")";
        return 1;
    }
    // Puts the robot in turret mode with its volley just begun aiming.
    void Plant()
    {
        behavior->SetMovementState(Suppressor::Movement_Turret);
        ASSERT_EQ(behavior->GetAttackState(), Suppressor::Attack_StationaryAim);
    }

    RecordingOnlineServices services;
    RecordingAreaEffects areaEffects;
    GameServices registry;
    PlayerSettings playerSettings;
    RobotSettings settings;
    GroundRobot* robot = nullptr;
    OpenSuppressor* behavior = nullptr;
};

// After a volley one draw r times the weights' total picks: up to the retarget weight the target is chosen afresh
// (the nearest player), up to retarget + keep the target stays, above it the robot walks to a new spot. Staying
// plants the robot again; with nobody in range it idles. All weights 0 always walks on.
TEST_F(SuppressorTest, TheChoiceAfterAVolleyFollowsTheWeightedDraw)
{
    AddSuppressor();
    Player& near = AddPlayer(RobotAt() + Vector3D(400.0f, 0.0f, 0.0f));
    Player& far = AddPlayer(RobotAt() + Vector3D(-900.0f, 0.0f, 0.0f));
    struct Case {
        const char* name;
        float retarget;
        float keep;
        float move;
        float low;
        float high;
        bool playersInRange;
        Object* target;
        std::int32_t movement;
        std::int32_t attack;
    };
    const Case cases[] = {
        // Weights 1, 1, 2: r x 4 in [0, 1] retargets, (1, 2] keeps, above walks.
        {"lowest draw retargets", 1.0f, 1.0f, 2.0f, 0.0f, 0.05f, true, near.GetOwner(), Suppressor::Movement_Turret,
         Suppressor::Attack_StationaryAim},
        {"draw just under a quarter retargets", 1.0f, 1.0f, 2.0f, 0.2f, 0.249f, true, near.GetOwner(),
         Suppressor::Movement_Turret, Suppressor::Attack_StationaryAim},
        {"draw past a quarter keeps the target", 1.0f, 1.0f, 2.0f, 0.26f, 0.49f, true, far.GetOwner(),
         Suppressor::Movement_Turret, Suppressor::Attack_StationaryAim},
        {"draw past a half walks on", 1.0f, 1.0f, 2.0f, 0.51f, 0.99f, true, near.GetOwner(),
         Suppressor::Movement_MoveToPosition, Suppressor::Attack_Aim},
        {"top draw walks on", 1.0f, 1.0f, 2.0f, 0.999f, 1.0f, true, near.GetOwner(),
         Suppressor::Movement_MoveToPosition, Suppressor::Attack_Aim},
        {"all weights 0 walk on, keeping the target", 0.0f, 0.0f, 0.0f, 0.0f, 0.05f, true, far.GetOwner(),
         Suppressor::Movement_MoveToPosition, Suppressor::Attack_Aim},
        {"staying with nobody in range idles", 1.0f, 0.0f, 0.0f, 0.5f, 0.6f, false, nullptr,
         Suppressor::Movement_Idle, Suppressor::Attack_Aim},
    };
    for (const Case& test : cases) {
        settings.suppressor.stayAndRetargetChance = test.retarget;
        settings.suppressor.stayAndKeepTargetChance = test.keep;
        settings.suppressor.moveChance = test.move;
        behavior->InitializeAnimationControlParameters();
        near.SetHealth(100.0f);
        far.SetHealth(100.0f);
        behavior->SetMovementState(Suppressor::Movement_Idle);
        behavior->SetAttackState(Suppressor::Attack_Aim);
        robot->SetAggroTarget(far.GetOwner());
        behavior->SetMovementState(Suppressor::Movement_Turret);
        ASSERT_EQ(robot->GetAggroTarget(), far.GetOwner()->GetHandle()) << test.name << ": the far player stays";
        if (!test.playersInRange) {
            near.SetHealth(0.0f);
            far.SetHealth(0.0f);
        }
        GlobalRandom::Seed(SeedDrawingIn(test.low, test.high));
        behavior->DecideAfterVolley();
        EXPECT_EQ(behavior->GetMovementState(), test.movement) << test.name;
        EXPECT_EQ(behavior->GetAttackState(), test.attack) << test.name;
        const ObjectHandle expected = test.target ? test.target->GetHandle() : ObjectHandle();
        EXPECT_EQ(robot->GetAggroTarget(), expected) << test.name;
    }
}

// Successive spots lie in alternating halves of the range around the spawn x; the robot walks to one and plants.
TEST_F(SuppressorTest, SpotsAlternateBetweenTheHalvesOfTheRange)
{
    AddSuppressor();
    EXPECT_FLOAT_EQ(behavior->GetMovementBounds().x, -300.0f);
    EXPECT_FLOAT_EQ(behavior->GetMovementBounds().y, 500.0f);
    Vector2D range;
    behavior->GetMovementRange(range);
    EXPECT_FLOAT_EQ(range.x, -300.0f) << "the range from the spawn, for a spawner";
    ASSERT_TRUE(robot->IsOnGround());
    bool upper = behavior->GetMoveTarget().x > 100.0f;
    for (int spot = 0; spot < 12; ++spot) {
        behavior->ChooseMoveTarget();
        const float x = behavior->GetMoveTarget().x;
        EXPECT_GE(x, -300.0f) << spot;
        EXPECT_LE(x, 500.0f) << spot;
        const bool nowUpper = x >= 100.0f;
        EXPECT_NE(nowUpper, upper) << "spot " << spot << " at " << x;
        upper = nowUpper;
    }
    // Arrival within 10 units plants the robot and starts the volley's aim.
    behavior->SetMovementState(Suppressor::Movement_MoveToPosition);
    behavior->SetAnchorPoint(RobotAt() + Vector3D(10.5f, 0.0f, 0.0f));
    behavior->Tick(Step);
    EXPECT_EQ(behavior->GetMovementState(), Suppressor::Movement_MoveToPosition);
    behavior->SetAnchorPoint(RobotAt() + Vector3D(9.5f, 0.0f, 0.0f));
    behavior->Tick(Step);
    EXPECT_EQ(behavior->GetMovementState(), Suppressor::Movement_Turret);
    EXPECT_EQ(behavior->GetAttackState(), Suppressor::Attack_StationaryAim);
}

// With no chance of a random pick the nearest living player in range is the target; with certainty every living
// player in range is picked now and then, and nobody else ever. A target in range and alive is kept.
TEST_F(SuppressorTest, TheTargetIsTheNearestOrARandomPlayerInRange)
{
    AddSuppressor();
    Player& a = AddPlayer(RobotAt() + Vector3D(600.0f, 0.0f, 400.0f));
    Player& b = AddPlayer(RobotAt() + Vector3D(-300.0f, 0.0f, 0.0f));
    Player& outside = AddPlayer(RobotAt() + Vector3D(1600.0f, 0.0f, 0.0f));
    Player& dead = AddPlayer(RobotAt() + Vector3D(100.0f, 0.0f, 0.0f));
    dead.SetHealth(0.0f);
    struct Case {
        const char* name;
        float chance;
    };
    for (const Case& test : {Case{"nearest", 0.0f}, Case{"random", 1.0f}}) {
        settings.suppressor.chanceToPickRandomTarget = test.chance;
        behavior->InitializeAnimationControlParameters();
        std::map<const Object*, int> picks;
        for (std::uint32_t seed = 1; seed <= 200; ++seed) {
            GlobalRandom::Seed(seed * 7919u);
            robot->SetAggroTarget(nullptr);
            EXPECT_TRUE(behavior->WantsAggroTarget());
            const Object* const target = robot->GetAggroTarget().GetPtr();
            ++picks[target];
        }
        EXPECT_EQ(picks.count(outside.GetOwner()), 0u) << test.name;
        EXPECT_EQ(picks.count(dead.GetOwner()), 0u) << test.name;
        EXPECT_EQ(picks.count(nullptr), 0u) << test.name;
        if (test.chance == 0.0f) {
            EXPECT_EQ(picks[b.GetOwner()], 200) << test.name;
        } else {
            EXPECT_GT(picks[a.GetOwner()], 20) << test.name;
            EXPECT_GT(picks[b.GetOwner()], 20) << test.name;
        }
    }
    // A target in range is kept, one that leaves the range is replaced.
    settings.suppressor.chanceToPickRandomTarget = 0.0f;
    behavior->InitializeAnimationControlParameters();
    robot->SetAggroTarget(a.GetOwner());
    behavior->WantsAggroTarget();
    EXPECT_EQ(robot->GetAggroTarget(), a.GetOwner()->GetHandle());
    a.GetOwner()->SetPosition(RobotAt() + Vector3D(1000.0f, 0.0f, 1200.0f));
    behavior->WantsAggroTarget();
    EXPECT_EQ(robot->GetAggroTarget(), b.GetOwner()->GetHandle());
}

// A volley through the update: stationary aim 0.5 s, spin-up 0.25 s, fire while the fire timer is within 1 s,
// spin-down 0.25 s, then the choice. Heat rises 2 a second to the cap of 1, then the robot loses whole health points
// only (30 a second), and cools between volleys. A cap of 0 or less never overheats: no self-damage, percentage 0.
TEST_F(SuppressorTest, AVolleyHeatsTheGunAndCostsWholeHealthPointsAtTheCap)
{
    struct Case {
        const char* name;
        float cap;
        float expectedLoss;
    };
    const Case cases[] = {
        // 33 firing updates, the heat at the cap from the 16th: 18 updates x 30/32 = 16.875 -> 16 points.
        {"cap 1", 1.0f, 16.0f},
        {"cap 0", 0.0f, 0.0f},
        {"negative cap", -1.0f, 0.0f},
    };
    settings.suppressor.stayAndRetargetChance = 0.0f;
    settings.suppressor.stayAndKeepTargetChance = 1.0f;
    settings.suppressor.moveChance = 0.0f;
    Player& player = AddPlayer(Vector3D(600.0f, 0.0f, 0.0f));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        settings.suppressor.overheatCap = test.cap;
        AddSuppressor();
        Plant();
        robot->SetAggroTarget(player.GetOwner());
        std::map<std::int32_t, int> entered;
        std::int32_t attack = behavior->GetAttackState();
        float health = robot->GetHealth();
        float maxHeat = 0.0f;
        for (int step = 1; step <= 80; ++step) {
            behavior->Tick(Step);
            if (behavior->GetAttackState() != attack && !entered.count(behavior->GetAttackState()))
                entered[behavior->GetAttackState()] = step;
            attack = behavior->GetAttackState();
            const float loss = health - robot->GetHealth();
            EXPECT_EQ(loss, std::floor(loss)) << "step " << step;
            health = robot->GetHealth();
            maxHeat = std::max(maxHeat, behavior->GetHeat());
            ASSERT_TRUE(std::isfinite(behavior->GetOverheatPercentage())) << step;
            ASSERT_GE(behavior->GetOverheatPercentage(), 0.0f);
            ASSERT_LE(behavior->GetOverheatPercentage(), 1.0f);
            if (test.cap <= 0.0f) {
                ASSERT_EQ(behavior->GetOverheatPercentage(), 0.0f) << step;
            }
        }
        EXPECT_EQ(entered[Suppressor::Attack_Spinup], 16);
        EXPECT_EQ(entered[Suppressor::Attack_LongRange], 24);
        EXPECT_EQ(entered[Suppressor::Attack_Spindown], 57) << "33 firing updates";
        EXPECT_EQ(entered[Suppressor::Attack_StationaryAim], 65) << "the choice planted it again";
        EXPECT_FLOAT_EQ(100.0f - robot->GetHealth(), test.expectedLoss);
        if (test.cap > 0.0f) {
            EXPECT_FLOAT_EQ(maxHeat, test.cap);
            EXPECT_LT(behavior->GetHeat(), test.cap) << "cooling after the volley";
        }
        robot->SetAggroTarget(nullptr);
    }
}

// Each round kicks the barrel toward the vertical by the per-shot kick; a cap limits the volley's total, a
// negative cap never does, and the barrel never crosses straight up whichever side it aims at.
TEST_F(SuppressorTest, KickLiftsTheBarrelTowardTheVerticalWithoutCrossingIt)
{
    struct Case {
        const char* name;
        float start;
        float capDegrees;
        float end;
    };
    const float kick = 10.0f * 0.017453292f;
    const Case cases[] = {
        {"ahead, no cap", 0.2f, -1.0f, HalfPi - 1.1920929e-7f},
        {"behind, no cap", Pi - 0.2f, -1.0f, HalfPi + 1.1920929e-7f},
        {"ahead below the horizon wraps up", 2.0f * Pi - 0.3f, -1.0f, HalfPi - 1.1920929e-7f},
        {"ahead, cap 25 degrees", 0.2f, 25.0f, 0.2f + 25.0f * 0.017453292f},
        {"behind, cap 25 degrees", Pi - 0.2f, 25.0f, Pi - 0.2f - 25.0f * 0.017453292f},
    };
    AddSuppressor();
    for (const Case& test : cases) {
        settings.suppressor.perShotKickBackCap = test.capDegrees;
        behavior->InitializeAnimationControlParameters();
        behavior->SetAttackState(Suppressor::Attack_Aim);
        behavior->SetAttackState(Suppressor::Attack_LongRange);
        behavior->SetAimAngle(test.start);
        Weapon weapon;
        const bool ahead = test.start < HalfPi || test.start > 1.5f * Pi;
        for (int shot = 0; shot < 40; ++shot) {
            behavior->OnWeaponFired(weapon);
            const float angle = behavior->GetAimAngle();
            if (ahead) {
                EXPECT_TRUE(angle < HalfPi || angle > 1.5f * Pi) << test.name << " shot " << shot << ": " << angle;
            } else {
                EXPECT_TRUE(angle > HalfPi && angle <= Pi) << test.name << " shot " << shot << ": " << angle;
            }
        }
        EXPECT_NEAR(behavior->GetAimAngle(), test.end, 1.0e-5f) << test.name;
        if (test.capDegrees >= 0.0f) {
            EXPECT_NEAR(behavior->GetKickTotal(), test.capDegrees * 0.017453292f, 1.0e-6f) << test.name;
        } else {
            EXPECT_NEAR(behavior->GetKickTotal(), 40.0f * kick, 1.0e-4f) << test.name;
        }
        // A new volley starts a new total.
        behavior->SetAttackState(Suppressor::Attack_Spindown);
        behavior->SetAttackState(Suppressor::Attack_LongRange);
        EXPECT_EQ(behavior->GetKickTotal(), 0.0f) << test.name;
    }
}

// A player within the blow's outer radius starts a charge; the charge runs to the blow even if he leaves, the blow
// is the area effect around the robot (mask 0x400000, explosive, scale 1), then the cooldown and back to none.
TEST_F(SuppressorTest, AMeleeChargeEndsInOneAreaBlowAndACooldown)
{
    AddSuppressor();
    Player& player = AddPlayer(RobotAt() + Vector3D(70.0f, 0.0f, 0.0f));
    std::map<std::int32_t, int> entered;
    std::int32_t melee = behavior->GetMeleeState();
    for (int step = 1; step <= 64; ++step) {
        behavior->UpdateMelee(Step);
        if (step == 2)
            player.GetOwner()->SetPosition(RobotAt() + Vector3D(600.0f, 0.0f, 0.0f));
        if (behavior->GetMeleeState() != melee && !entered.count(behavior->GetMeleeState()))
            entered[behavior->GetMeleeState()] = step;
        melee = behavior->GetMeleeState();
    }
    EXPECT_EQ(entered[Suppressor::Melee_Charge], 1);
    EXPECT_EQ(entered[Suppressor::Melee_Attack], 17) << "0.5 s of charge";
    EXPECT_EQ(entered[Suppressor::Melee_Cooldown], 18) << "the blow, the update after";
    EXPECT_EQ(entered[Suppressor::Melee_None], 50) << "1 s of cooldown";
    EXPECT_EQ(behavior->GetMeleeState(), Suppressor::Melee_None) << "the player has left";
    ASSERT_EQ(areaEffects.blows.size(), 1u);
    const RecordingAreaEffects::Blow& blow = areaEffects.blows[0];
    EXPECT_EQ(blow.excluded, robot->GetOwner());
    EXPECT_EQ(blow.source, robot);
    EXPECT_EQ(blow.mask, 0x400000u);
    EXPECT_EQ(blow.damageType, DamageType_Explosive);
    EXPECT_FLOAT_EQ(blow.scale, 1.0f);
    EXPECT_FLOAT_EQ(blow.outerRadius, 80.0f);
    EXPECT_FLOAT_EQ(blow.centre.x, RobotAt().x);
}

// With melee off a walking robot shoves the players its box of velocity x 1.1 reaches, at most once per charge
// time; the box keeps a least size, so a robot walking toward -x finds them too. A robot at rest shoves nobody.
TEST_F(SuppressorTest, ShoveModePushesPlayersInTheWalkingBoxOncePerChargeTime)
{
    settings.suppressor.meleeEnabled = false;
    struct Case {
        const char* name;
        float velocityX;
        float playerOffset;
        std::uint32_t shoves;
        float pushX;
    };
    const Case cases[] = {
        {"walking toward -x, player ahead", -200.0f, -150.0f, 4u, -500.0f},
        {"walking toward +x, player ahead", 200.0f, 150.0f, 4u, 500.0f},
        {"walking toward +x, player beyond the box", 200.0f, 260.0f, 0u, 0.0f},
        {"walking toward +x, player behind", 200.0f, -150.0f, 4u, -500.0f},
    };
    float x = -8000.0f;
    for (const Case& test : cases) {
        // Each case on a stretch of its own.
        x += 2000.0f;
        AddSuppressor(Vector3D(x, 0.0f, 0.0f));
        behavior->SetPhysicsScene(scene);
        const Vector3D at = RobotAt() + Vector3D(test.playerOffset, 0.0f, 0.0f);
        Player& player = AddPlayer(at);
        // The player's body: two shapes in the players' group, both his.
        StaticBox(at, Vector3D(15.0f, 15.0f, 40.0f), player.GetOwner()->GetHandle(), 5);
        StaticBox(at + Vector3D(0.0f, 0.0f, 30.0f), Vector3D(10.0f, 10.0f, 10.0f), player.GetOwner()->GetHandle(), 5);
        Frame();
        for (int step = 0; step < 64; ++step) {
            robot->SetVelocity(Vector3D(test.velocityX, 0.0f, 0.0f));
            behavior->UpdateMelee(Step);
        }
        EXPECT_EQ(behavior->GetShoveCount(), test.shoves) << test.name;
        EXPECT_EQ(behavior->GetMeleeState(), Suppressor::Melee_None) << test.name;
        if (test.shoves > 0) {
            EXPECT_GT(player.GetPendingDamageAcceleration().x * test.pushX, 0.0f) << test.name;
        } else {
            EXPECT_EQ(player.GetPendingDamageAcceleration().x, 0.0f) << test.name;
        }
    }
    // The last robot comes to rest beside its player: no more shoves.
    const std::uint32_t shoves = behavior->GetShoveCount();
    for (int step = 0; step < 64; ++step) {
        robot->SetVelocity(Vector3D());
        behavior->UpdateMelee(Step);
    }
    EXPECT_EQ(behavior->GetShoveCount(), shoves) << "at rest";
    EXPECT_TRUE(areaEffects.blows.empty()) << "no blow without melee";
}

// Contacts with level geometry that is not the floor stop a walking robot where it stands; players, projectiles,
// robots and the floor do not.
TEST_F(SuppressorTest, BumpingIntoTheLevelStopsTheWalk)
{
    AddSuppressor();
    Player& player = AddPlayer(RobotAt() + Vector3D(30.0f, 0.0f, 0.0f));
    Object& wall = MakeObject();
    const Vector3D target(400.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        Object* other;
        Vector3D normal;
        bool stops;
    };
    const Case cases[] = {
        {"no object", nullptr, Vector3D(-1.0f, 0.0f, 0.0f), false},
        {"a player", player.GetOwner(), Vector3D(-1.0f, 0.0f, 0.0f), false},
        {"the floor", &wall, Vector3D(0.05f, 0.0f, 0.95f), false},
        {"a wall", &wall, Vector3D(-1.0f, 0.0f, 0.0f), true},
    };
    for (const Case& test : cases) {
        behavior->SetAnchorPoint(target);
        behavior->OnContact(test.other, "", "", 0, test.normal, Vector3D(), Vector3D());
        EXPECT_FLOAT_EQ(behavior->GetMoveTarget().x, test.stops ? RobotAt().x : target.x) << test.name;
    }
}

// The walk toward the move target is capped at "MaxAggroSpeed"; a step of no time adds no term that divides by it,
// and a robot held by a campfire moment or a combat pause brakes.
TEST_F(SuppressorTest, TheWalkingDriveStaysFiniteForAStepOfNoTime)
{
    AddSuppressor();
    behavior->SetMovementState(Suppressor::Movement_MoveToPosition);
    behavior->SetAnchorPoint(RobotAt() + Vector3D(400.0f, 0.0f, 0.0f));
    robot->SetVelocity(Vector3D(50.0f, 0.0f, 0.0f));
    const Vector3D gravity = robot->GetGravity();
    struct Case {
        const char* name;
        float dt;
        float expectedX;
    };
    const Case cases[] = {
        {"a real step", 0.1f, (200.0f - 50.0f) / 0.1f},
        {"a step of no time", 0.0f, 0.0f},
        {"a step of epsilon", 1.1920929e-7f, 0.0f},
        {"a step below epsilon", 1.0e-9f, 0.0f},
    };
    for (const Case& test : cases) {
        Vector3D acceleration;
        behavior->ComputeVelocity(acceleration, test.dt);
        ASSERT_TRUE(acceleration.IsFinite()) << test.name;
        EXPECT_NEAR(acceleration.x - gravity.x, test.expectedX, 1.0e-2f) << test.name;
    }
    behavior->SetFlags(RobotBehavior::CampfireControlled);
    Vector3D braking;
    behavior->ComputeVelocity(braking, 0.1f);
    EXPECT_NEAR(braking.x - gravity.x, -500.0f, 1.0e-2f) << "campfire: braking in one step";
    behavior->Tick(Step);
    EXPECT_EQ(behavior->GetMovementState(), Suppressor::Movement_Idle);
    EXPECT_EQ(behavior->GetAttackState(), Suppressor::Attack_Aim);
}

// On a client the host's words drive the three machines: any 32-bit word, and aim angles and overheat percentages
// that are no numbers or out of range, leave every field inside its table and every value finite. A field outside
// its table keeps the value applied last.
TEST_F(SuppressorTest, AClientFollowsAnyStateWordWithoutLeavingItsTables)
{
    AddSuppressor();
    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    ASSERT_TRUE(client.StartClient());
    ASSERT_EQ(NetworkManager::GetInstance(), &client);
    AddPlayer(RobotAt() + Vector3D(300.0f, 0.0f, 0.0f));

    const auto* const online = static_cast<OnlineComponent*>(robot->GetOwner()->GetOnlineComponent());
    auto* const book = static_cast<RecordingVariables*>(online->GetReplicatedVariables());
    ASSERT_NE(book, nullptr);
    float* const aimAngle = book->Find<float>("AngleToAggroTarget");
    float* const overheat = book->Find<float>("OverheatPercentage");
    ASSERT_NE(aimAngle, nullptr);
    ASSERT_NE(overheat, nullptr);
    ASSERT_NE(book->Find<bool>("TurretFacingForward"), nullptr);

    behavior->Word() = Suppressor::Movement_Turret | (Suppressor::Attack_LongRange << 3) | (Suppressor::Melee_Charge << 6);
    behavior->HandleEvent(RobotBehavior::GetStateVariableName());
    ASSERT_EQ(behavior->GetMovementState(), Suppressor::Movement_Turret);
    ASSERT_EQ(behavior->GetAttackState(), Suppressor::Attack_LongRange);
    ASSERT_EQ(behavior->GetMeleeState(), Suppressor::Melee_Charge);
    behavior->Word() = 7 | (6 << 3) | (Suppressor::Melee_Cooldown << 6);
    behavior->Tick(Step);
    EXPECT_EQ(behavior->GetMovementState(), Suppressor::Movement_Turret) << "movement 7 keeps the last good";
    EXPECT_EQ(behavior->GetAttackState(), Suppressor::Attack_LongRange) << "attack 6 keeps the last good";
    EXPECT_EQ(behavior->GetMeleeState(), Suppressor::Melee_Cooldown);
    *aimAngle = 1.0f;
    behavior->HandleEvent(HString("AngleToAggroTarget"));
    *aimAngle = std::numeric_limits<float>::quiet_NaN();
    behavior->HandleEvent(HString("AngleToAggroTarget"));
    EXPECT_EQ(behavior->GetAimAngle(), 1.0f) << "a NaN keeps the last good angle";

    std::mt19937 random(50);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1.0e30f, -7.5f, 0.4f, 2.0f};
    for (int step = 0; step < 2000; ++step) {
        behavior->Word() = static_cast<std::int32_t>(random());
        *aimAngle = odd[random() % 7];
        behavior->HandleEvent(HString("AngleToAggroTarget"));
        *overheat = odd[random() % 7];
        behavior->HandleEvent(HString("OverheatPercentage"));
        behavior->Tick(Step);
        Vector3D acceleration;
        behavior->ComputeVelocity(acceleration, step % 5 == 0 ? 0.0f : Step);
        ASSERT_LT(behavior->GetMovementState(), Suppressor::MovementStateCount) << step;
        ASSERT_LT(behavior->GetAttackState(), Suppressor::AttackStateCount) << step;
        ASSERT_LT(behavior->GetMeleeState(), Suppressor::MeleeStateCount) << step;
        ASSERT_TRUE(std::isfinite(behavior->GetAimAngle())) << step;
        ASSERT_TRUE(std::isfinite(behavior->GetAimValue())) << step;
        ASSERT_GE(behavior->GetOverheatPercentage(), 0.0f) << step;
        ASSERT_LE(behavior->GetOverheatPercentage(), 1.0f) << step;
        ASSERT_TRUE(acceleration.IsFinite()) << step;
        ASSERT_FALSE(behavior->GetDebugStateText().IsEmpty());
    }
    EXPECT_GT(behavior->GetRefusedValueCount(), 0u);
    EXPECT_EQ(areaEffects.blows.size(), 0u) << "clients deal no blows";
    client.Disconnect();
}

// The debug text names the three machines' states, and an unknown value as such.
TEST_F(SuppressorTest, TheDebugTextNamesTheThreeStates)
{
    struct Case {
        std::int32_t word;
        const char* text;
    };
    const Case cases[] = {
        {0, "Movement State: Spawned Attack State: Aim Melee State: Melee None"},
        {3 | (2 << 3) | (3 << 6), "Movement State: Turret Attack State: Long Range Stationary Aim Melee State: Melee Cooldown"},
        {5 | (5 << 3) | (1 << 6), "Movement State: Unknown Movement State Attack State: Overheat Melee State: Melee Charge"},
        {2 | (7 << 3) | (4 << 6), "Movement State: Move To Position Attack State: Unknown Attack State Melee State: Unknown Melee State"},
    };
    for (const Case& test : cases) {
        EXPECT_STREQ(Suppressor::GetDebugStateText(test.word).CStr(), test.text);
    }
}

} // namespace
} // namespace Kestrum::Test
