#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorCharger.h"
#include "game/characters/DamageInfo.h"
#include "game/level/HazardComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/HazardSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Projectile.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr float Step = 1.0f / 30.0f;

// The charger with its replicated words in reach, as the replication writes them.
class ChargerWithWords : public RobotBehaviorCharger {
public:
    using RobotBehaviorCharger::RobotBehaviorCharger;
    std::int32_t& StateWord() { return *GetStateAddress(); }
    std::int32_t& DirectionWord() { return *GetFacingDirectionAddress(); }
};

// Chargers on box robots on the movement test level, beside its player, with a record of their own.
class ChargerTest : public SampleGameTest {
protected:
    ChargerTest() : SampleGameTest("charger-behavior", "mission Adventure2 0\n") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        m_settings.maxSpeed = 100.0f;
        m_settings.minSpeed = 100.0f;
        m_settings.maxAggroSpeed = 200.0f;
        m_settings.minAggroSpeed = 200.0f;
        m_settings.enemyDetectionRangeHorizontal = 200.0f;
        m_settings.enemyDetectionRangeVertical = 100.0f;
        m_settings.preAttackTime = 0.5f;
        m_settings.attackStartSpeed = 10.0f;
        m_settings.attackEndSpeed = 2.0f;
        m_settings.attackDistance = 12.0f;
        m_settings.attackRecoveryTime = 1.0f;
        m_settings.attackAngle1 = 0.0f;
        m_settings.attackAngle2 = 0.0f;
        m_settings.attackHitLength = 60.0f;
        m_settings.attackVictimKnockBack = Vector3D(300.0f, 0.0f, 200.0f);
        m_settings.maxRampUpDegrees = 45.0f;
        m_settings.jumpVelocity = 500.0f;
        m_settings.turnAroundAtLedge = true;
        m_settings.horde.jumpChance = 0.0f;
    }

    Player& GetPlayer() const { return *Player::GetPlayer(0); }

    // A charger standing on the ground at the offset from the player, facing right or left.
    template <typename Behavior = RobotBehaviorCharger>
    Behavior* MakeCharger(const Vector3D& offset, const bool facingRight = true)
    {
        const Vector3D base = GetPlayer().GetPosition() + offset;
        GroundRobot* const robot = SpawnBoxRobot("Charger", base, Vector3D(20.0f, 20.0f, 30.0f), 100.0f);
        if (!robot)
            return nullptr;
        robot->SetSettings(&m_settings);
        auto* const behavior = new (MemoryBudgets::Game) Behavior(*robot);
        robot->SetBehavior(behavior);
        robot->SetFacingDirection(facingRight);
        behavior->SetInitialFacing(facingRight);
        robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        return behavior;
    }
    void Destroy(Object* object) { GetScene().DestroyObject(object); }
    static GroundRobot& RobotOf(const RobotBehavior& behavior) { return static_cast<GroundRobot&>(behavior.GetRobot()); }

    RobotSettings m_settings;
};

// The host's state machine: each row starts a charger in a state under given conditions and runs its updates.
TEST_F(ChargerTest, TheStateMachineFollowsItsTable)
{
    using C = RobotBehaviorCharger;
    struct Case {
        const char* what;
        std::int32_t from;
        bool onGround;
        bool target;
        float playerDistance;
        float seconds;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"spawned in the air waits", C::State_Spawned, false, false, 1000.0f, Step, C::State_Spawned},
        {"spawned on the ground patrols", C::State_Spawned, true, false, 1000.0f, Step, C::State_Patrol},
        {"patrol without a target", C::State_Patrol, true, false, 100.0f, Step, C::State_Patrol},
        {"patrol with a target chases", C::State_Patrol, true, true, 1000.0f, Step, C::State_ChaseTarget},
        {"chase, player out of the box", C::State_ChaseTarget, true, true, 1000.0f, Step, C::State_ChaseTarget},
        {"chase, player in the box", C::State_ChaseTarget, true, true, 150.0f, Step, C::State_PreAttack},
        {"chase in the air", C::State_ChaseTarget, false, true, 150.0f, Step, C::State_ChaseTarget},
        {"chase, target lost, player near", C::State_ChaseTarget, true, false, 150.0f, Step, C::State_PreAttack},
        {"chase, target lost, player far", C::State_ChaseTarget, true, false, 1000.0f, Step, C::State_Patrol},
        {"wind-up not over", C::State_PreAttack, true, true, 150.0f, 0.4f, C::State_PreAttack},
        {"wind-up over", C::State_PreAttack, true, true, 150.0f, 0.55f, C::State_Attack},
        // 12 / ((10 + 2) / 2) = 2 s, and the robot stands still.
        {"charge within its duration", C::State_Attack, true, true, 150.0f, 1.9f, C::State_Attack},
        {"charge past its duration", C::State_Attack, true, true, 150.0f, 2.1f, C::State_PostAttack},
        {"recovering", C::State_PostAttack, true, true, 150.0f, 0.9f, C::State_PostAttack},
        {"recovered with a target", C::State_PostAttack, true, true, 150.0f, 1.05f, C::State_ChaseTarget},
        {"recovered without a target", C::State_PostAttack, true, false, 1000.0f, 1.05f, C::State_Patrol},
        {"taking damage stays", C::State_TakingDamage, true, true, 150.0f, 1.0f, C::State_TakingDamage},
    };
    for (const Case& row : cases) {
        RobotBehaviorCharger* const charger = MakeCharger(Vector3D(row.playerDistance, 0.0f, 0.0f));
        ASSERT_NE(charger, nullptr);
        GroundRobot& robot = RobotOf(*charger);
        robot.SetAggroTarget(row.target ? GetPlayer().GetOwner() : nullptr);
        robot.SetGroundProbe(row.onGround, Vector3D(0.0f, 0.0f, 1.0f));
        charger->SetState(row.from);
        ASSERT_EQ(charger->GetState(), row.from) << row.what;
        // Updates of 0.05 s, the last one shortened to the row's time.
        float left = row.seconds;
        while (left > 1e-4f && charger->GetState() == row.from) {
            const float dt = left < 0.05f ? left : 0.05f;
            charger->UpdateStateMachine(dt);
            left -= dt;
        }
        EXPECT_EQ(charger->GetState(), row.expected)
            << row.what << ": " << RobotBehaviorCharger::GetStateName(charger->GetState());
        if (row.from == C::State_Attack) {
            EXPECT_FLOAT_EQ(charger->GetAttackDuration(), row.expected == C::State_Attack ? 2.0f : 0.0f) << row.what;
        }
        Destroy(robot.GetOwner());
    }
}

// Entering the states sets the robot's flags: the charge passes through players and takes no slide hits, the
// gradual turn and the jump are allowed only while walking; a dead robot stays in TakingDamage.
TEST_F(ChargerTest, EntryActionsSetTheBodysFlagsAndADeadChargerStaysDown)
{
    RobotBehaviorCharger* const charger = MakeCharger(Vector3D(150.0f, 0.0f, 0.0f));
    ASSERT_NE(charger, nullptr);
    GroundRobot& robot = RobotOf(*charger);
    charger->SetState(RobotBehaviorCharger::State_ChaseTarget);
    EXPECT_TRUE(robot.AllowsGradualTurn());
    EXPECT_TRUE(robot.IsJumpAllowed());
    charger->SetState(RobotBehaviorCharger::State_Attack);
    EXPECT_TRUE(robot.IsPassThroughPlayers());
    EXPECT_FALSE(robot.IsSlideVulnerable());
    EXPECT_FALSE(robot.AllowsGradualTurn());
    EXPECT_FALSE(robot.IsJumpAllowed());
    EXPECT_EQ(charger->GetAttackStart().x, robot.GetPosition().x);
    charger->SetState(RobotBehaviorCharger::State_PostAttack);
    EXPECT_FALSE(robot.IsPassThroughPlayers());
    EXPECT_TRUE(robot.IsSlideVulnerable());

    robot.Died();
    EXPECT_EQ(charger->GetState(), RobotBehaviorCharger::State_TakingDamage);
    const std::int32_t previous = charger->GetPreviousState();
    charger->SetState(RobotBehaviorCharger::State_Patrol);
    EXPECT_EQ(charger->GetState(), RobotBehaviorCharger::State_TakingDamage);
    EXPECT_EQ(charger->GetPreviousState(), previous) << "no entry actions for the dead";
}

// The fan of the charge's probe: nine rays centred on the horizontal in the order 0, 4, -4, 1, -1, 3, -3, 2, -2
// steps, mirrored for a robot facing -X, reaching from (|v.x| + 0.1) behind the robot to the reach ahead. A robot
// running toward -X faster than its reach still probes ahead of it, and a reach that leaves no length casts nothing.
TEST(ChargerProbe, TheFanCoversTheStretchAheadInBothFacings)
{
    using Rays = RobotBehaviorCharger::ProbeRay[RobotBehaviorCharger::ProbeRayCount];
    const float order[] = {0.0f, 8.0f, -8.0f, 2.0f, -2.0f, 6.0f, -6.0f, 4.0f, -4.0f};
    struct Case {
        const char* what;
        bool facingRight;
        float velocityX;
        float angle1;
        float angle2;
        float reach;
        std::uint32_t count;
        float originX;
        float length;
        float stepScale;
    };
    const Case cases[] = {
        {"+X standing, equal angles: 2 degree steps", true, 0.0f, 10.0f, 10.0f, 60.0f, 9u, 100.0f - 0.1f, 60.1f, 1.0f},
        {"+X running", true, 300.0f, 30.0f, -30.0f, 60.0f, 9u, 100.0f - 300.1f, 360.1f, 60.0f / 9.0f / 2.0f},
        {"-X standing", false, 0.0f, 0.0f, 0.0f, 60.0f, 9u, 100.0f + 0.1f, 60.1f, 1.0f},
        {"-X running faster than its reach", false, -500.0f, 0.0f, 0.0f, 60.0f, 9u, 100.0f + 500.1f, 560.1f, 1.0f},
        {"-X backing off while facing -X", false, 200.0f, 0.0f, 0.0f, 60.0f, 9u, 100.0f + 200.1f, 260.1f, 1.0f},
        {"no length left", true, 0.0f, 0.0f, 0.0f, -0.1f, 0u, 0.0f, 0.0f, 1.0f},
        {"negative length", false, -10.0f, 0.0f, 0.0f, -50.0f, 0u, 0.0f, 0.0f, 1.0f},
    };
    const Vector3D position(100.0f, 0.0f, 40.0f);
    for (const Case& row : cases) {
        Rays rays;
        const std::uint32_t count = RobotBehaviorCharger::ComputeProbeRays(
            position, Vector3D(row.velocityX, 0.0f, 0.0f), row.facingRight, row.angle1, row.angle2, row.reach, rays);
        ASSERT_EQ(count, row.count) << row.what;
        const float sign = row.facingRight ? 1.0f : -1.0f;
        for (std::uint32_t index = 0; index < count; ++index) {
            const float degrees = order[index] * row.stepScale;
            EXPECT_NEAR(rays[index].origin.x, row.originX, 1e-3f) << row.what << " ray " << index;
            EXPECT_FLOAT_EQ(rays[index].origin.z, position.z) << row.what;
            EXPECT_NEAR(rays[index].length, row.length, 1e-3f) << row.what;
            EXPECT_NEAR(rays[index].direction.x, sign * std::cos(degrees * 0.017453292f), 1e-5f) << row.what << index;
            EXPECT_NEAR(rays[index].direction.z, std::sin(degrees * 0.017453292f), 1e-5f) << row.what << index;
            // The ray ends the reach ahead of the robot.
            EXPECT_NEAR(rays[index].origin.x + sign * rays[index].length, position.x + sign * row.reach, 1e-3f)
                << row.what;
        }
    }
}

// In a charge the probe finds the player just ahead, facing either way and at any speed, and hits him once per
// ray cast with the knockback pointing the way the robot runs; a player beyond the reach is not touched.
TEST_F(ChargerTest, TheChargeHitsThePlayerAheadFacingEitherWay)
{
    struct Case {
        const char* what;
        float offset;
        bool facingRight;
        float velocityX;
        bool hits;
    };
    const Case cases[] = {
        {"facing +X, player ahead", -40.0f, true, 0.0f, true},
        {"facing -X, player ahead", 40.0f, false, 0.0f, true},
        {"facing -X at 500 a second", 40.0f, false, -500.0f, true},
        {"facing +X at 500 a second", -40.0f, true, 500.0f, true},
        {"facing +X, player beyond the reach", -200.0f, true, 0.0f, false},
        {"facing -X, player beyond the reach", 200.0f, false, 0.0f, false},
    };
    m_settings.attackAngle1 = 20.0f;
    m_settings.attackAngle2 = -20.0f;
    for (const Case& row : cases) {
        RobotBehaviorCharger* const charger = MakeCharger(Vector3D(row.offset, 0.0f, 0.0f), row.facingRight);
        ASSERT_NE(charger, nullptr);
        GroundRobot& robot = RobotOf(*charger);
        charger->SetState(RobotBehaviorCharger::State_Attack);
        robot.SetVelocity(Vector3D(row.velocityX, 0.0f, 0.0f));
        GetPlayer().ClearPendingDamageAcceleration();
        charger->UpdateAttackHit(Step);
        EXPECT_EQ(charger->GetAttackHitCount(), row.hits ? 1u : 0u) << row.what;
        if (row.hits) {
            EXPECT_FALSE(robot.IsPassThroughPlayers()) << row.what;
            ASSERT_TRUE(GetPlayer().HasPendingDamageAcceleration()) << row.what;
            EXPECT_EQ(GetPlayer().GetPendingDamageAcceleration().x > 0.0f, row.facingRight) << row.what;
        }
        Destroy(robot.GetOwner());
    }
}

// Contacts: a wall is a contact steeper than "MaxRampUpDegrees" on the side the robot faces. A patrolling
// robot turns round at it, a chasing one jumps, a charging one hits it once per charge; its own target is never
// a wall. At a ledge only a patrolling robot with "TurnAroundAtLedge" turns.
TEST_F(ChargerTest, WallsAndLedgesTurnJumpOrStopTheCharger)
{
    using C = RobotBehaviorCharger;
    struct Case {
        const char* what;
        std::int32_t state;
        bool facingRight;
        Vector3D normal;
        bool touchTarget;
        bool turns;
        bool jumps;
        bool hitsWall;
    };
    const Vector3D fromRight(-1.0f, 0.0f, 0.0f);
    const Vector3D fromLeft(1.0f, 0.0f, 0.0f);
    // 30 degrees from the vertical: under the 45 degree ramp, no wall.
    const Vector3D ramp(-0.5f, 0.0f, 0.8660254f);
    const Case cases[] = {
        {"patrol into a wall ahead", C::State_Patrol, true, fromRight, false, true, false, false},
        {"patrol facing -X into a wall", C::State_Patrol, false, fromLeft, false, true, false, false},
        {"patrol, wall behind", C::State_Patrol, true, fromLeft, false, false, false, false},
        {"patrol up a ramp", C::State_Patrol, true, ramp, false, false, false, false},
        {"chase into a wall", C::State_ChaseTarget, true, fromRight, false, false, true, false},
        {"chase into its own target", C::State_ChaseTarget, true, fromRight, true, false, false, false},
        {"charge into a wall", C::State_Attack, true, fromRight, false, false, false, true},
    };
    for (const Case& row : cases) {
        RobotBehaviorCharger* const charger = MakeCharger(Vector3D(300.0f, 0.0f, 0.0f), row.facingRight);
        ASSERT_NE(charger, nullptr);
        GroundRobot& robot = RobotOf(*charger);
        robot.SetAggroTarget(GetPlayer().GetOwner());
        charger->SetState(row.state);
        Object* other = row.touchTarget ? GetPlayer().GetOwner() : GetScene().CreateObject(String("Wall"));
        charger->OnContact(other, "", "", 0, row.normal, robot.GetPosition(), Vector3D());
        charger->OnContact(other, "", "", 0, row.normal, robot.GetPosition(), Vector3D());
        const bool turned = robot.GetFacing() != (row.facingRight ? 1 : 0);
        EXPECT_EQ(turned, row.turns) << row.what;
        EXPECT_EQ(robot.GetJumpPrepTimer() >= 0.0f, row.jumps) << row.what;
        EXPECT_EQ((charger->GetAttackFlags() & C::AttackFlag_HitWall) != 0, row.hitsWall) << row.what;
        if (row.hitsWall) {
            charger->SetState(C::State_PostAttack);
            EXPECT_EQ(charger->GetAttackFlags() & C::AttackFlag_HitWall, 0u) << "a new charge may hit again";
        }
        if (!row.touchTarget)
            Destroy(other);
        Destroy(robot.GetOwner());
    }

    struct Ledge {
        const char* what;
        std::int32_t state;
        bool turnAtLedge;
        bool turns;
    };
    const Ledge ledges[] = {
        {"patrol turns at a ledge", C::State_Patrol, true, true},
        {"patrol without TurnAroundAtLedge runs on", C::State_Patrol, false, false},
        {"chase runs on", C::State_ChaseTarget, true, false},
    };
    for (const Ledge& row : ledges) {
        m_settings.turnAroundAtLedge = row.turnAtLedge;
        RobotBehaviorCharger* const charger = MakeCharger(Vector3D(300.0f, 0.0f, 0.0f));
        ASSERT_NE(charger, nullptr);
        charger->SetState(row.state);
        charger->OnPathBlocked();
        EXPECT_EQ(RobotOf(*charger).GetFacing() == 0, row.turns) << row.what;
        Destroy(RobotOf(*charger).GetOwner());
    }
}

// A projectile that touches the charger makes it angry at the player who fired it, unless it has a player as its
// target already; a robot's projectile changes nothing.
TEST_F(ChargerTest, APlayersProjectileMakesAnIdleChargerAngry)
{
    RobotBehaviorCharger* const charger = MakeCharger(Vector3D(300.0f, 0.0f, 0.0f));
    RobotBehaviorCharger* const shooter = MakeCharger(Vector3D(600.0f, 0.0f, 0.0f));
    ASSERT_NE(charger, nullptr);
    ASSERT_NE(shooter, nullptr);
    GroundRobot& robot = RobotOf(*charger);
    Player* const remote = Player::Create(3, false);
    ASSERT_NE(remote, nullptr);
    Object* const remoteObject = GetScene().CreateObject(String("RemotePlayer"));
    remoteObject->SetObjectType(ObjectType_Player);
    remoteObject->SetGameComponent(remote);
    const auto touch = [&](Character* by) {
        Object* bullet = GetScene().CreateObject(String("Bullet"));
        bullet->SetObjectType(ObjectType_Projectile);
        bullet->SetGameComponent(new (MemoryBudgets::Game) Projectile(by, nullptr, Vector2D(), Vector2D()));
        charger->OnContact(bullet, "", "", 0, Vector3D(-1.0f, 0.0f, 0.0f), robot.GetPosition(), Vector3D());
        Destroy(bullet);
    };
    touch(&RobotOf(*shooter));
    EXPECT_FALSE(robot.GetAggroTarget().IsValid()) << "a robot's shot";
    touch(&GetPlayer());
    EXPECT_EQ(robot.GetAggroTarget(), GetPlayer().GetOwner()->GetHandle());
    touch(remote);
    EXPECT_EQ(robot.GetAggroTarget(), GetPlayer().GetOwner()->GetHandle()) << "the target stays";
    EXPECT_EQ(robot.GetFacing(), 1) << "a projectile is no wall";
    Destroy(remoteObject);
}

// The drive never divides by a step of no time: every "(x - v) / dt" term is left out and the result stays
// finite, whatever the state and whether the robot stands or flies.
TEST_F(ChargerTest, AStepOfNoTimeGivesAFiniteAcceleration)
{
    using C = RobotBehaviorCharger;
    const std::int32_t states[] = {C::State_Patrol, C::State_ChaseTarget, C::State_PreAttack, C::State_Attack,
                                   C::State_PostAttack, C::State_TakingDamage};
    RobotBehaviorCharger* const charger = MakeCharger(Vector3D(300.0f, 0.0f, 0.0f));
    ASSERT_NE(charger, nullptr);
    GroundRobot& robot = RobotOf(*charger);
    robot.SetAggroTarget(GetPlayer().GetOwner());
    for (const bool onGround : {true, false}) {
        for (const std::int32_t state : states) {
            charger->SetState(state);
            robot.SetGroundProbe(onGround, Vector3D(0.0f, 0.0f, 1.0f));
            for (const float dt : {0.0f, 1e-9f, 1.1920929e-7f, Step}) {
                robot.SetVelocity(Vector3D(-150.0f, 0.0f, 20.0f));
                Vector3D acceleration;
                charger->ComputeVelocity(acceleration, dt);
                EXPECT_TRUE(acceleration.IsFinite())
                    << C::GetStateName(state) << (onGround ? " on the ground" : " in the air") << ", dt " << dt;
            }
        }
    }
    // A proper step still drives: in the air the horizontal speed becomes the facing's full speed.
    robot.SetGroundProbe(false, Vector3D());
    charger->SetState(C::State_Patrol);
    robot.SetVelocity(Vector3D(-150.0f, 0.0f, 0.0f));
    Vector3D acceleration;
    charger->ComputeMoveAcceleration(acceleration, 0.1f);
    EXPECT_NEAR(acceleration.x, (charger->GetMoveSpeed() + 150.0f) / 0.1f, 1e-2f);
}

// Hits on the charger's shield, a hazard the robot owns, mark the robot with a damage number: here for a hit of
// this machine's player, on the dealer's machine for another machine's player, at most once per
// update of the robot. Hits on a hazard that is not the shield, from the shield itself or from no source change
// nothing.
TEST_F(ChargerTest, ShieldHitsShowOneDamageNumberWhereTheDealerPlays)
{
    RobotBehaviorCharger* const charger = MakeCharger(Vector3D(300.0f, 0.0f, 0.0f));
    ASSERT_NE(charger, nullptr);
    GroundRobot& robot = RobotOf(*charger);
    HazardComponentSettings kind;
    kind.damageStates.PushBack(HazardDamageState());
    const auto makeHazard = [&](const char* name) {
        Object* const object = GetScene().CreateObject(String(name));
        auto* const hazard = new (MemoryBudgets::Game) HazardComponent();
        object->SetGameComponent(hazard);
        hazard->SetHazardSettings(&kind);
        hazard->AttachTo(*robot.GetOwner());
        return hazard;
    };
    HazardComponent* const shield = makeHazard("Shield");
    HazardComponent* const other = makeHazard("Other");
    robot.SetShield(shield->GetOwner()->GetHandle());
    Player* const remote = Player::Create(3, false);
    ASSERT_NE(remote, nullptr);
    ASSERT_FALSE(remote->IsLocalPlayer());
    // The hazard takes a player's hit only from a player with an object.
    Object* const remoteObject = GetScene().CreateObject(String("RemotePlayer"));
    remoteObject->SetObjectType(ObjectType_Player);
    remote->Component::SetOwner(remoteObject);

    DamageInfo hit;
    hit.Amount = 1.0f;
    struct Case {
        const char* what;
        HazardComponent* hazard;
        Character* source;
        bool self;
        std::uint32_t shown;
        bool sent;
    };
    const Case cases[] = {
        {"this machine's player", shield, &GetPlayer(), false, 1u, false},
        {"no source: the hazard refuses it", shield, nullptr, false, 0u, false},
        {"another machine's player", shield, remote, false, 0u, true},
        {"a hazard that is not the shield", other, &GetPlayer(), false, 0u, false},
        {"the shield itself", shield, shield, true, 0u, false},
    };
    for (const Case& row : cases) {
        charger->Tick(Step);
        const std::uint32_t before = robot.GetDamageNumberCount();
        hit.Source = row.source;
        hit.IsSelfDamage = row.self;
        row.hazard->ProcessDamage(hit);
        row.hazard->ProcessDamage(hit);
        EXPECT_EQ(robot.GetDamageNumberCount() - before, 2u * row.shown) << row.what;
        EXPECT_EQ(charger->IsDamageNumberSent(), row.sent) << row.what;
    }
    charger->Tick(Step);
    EXPECT_FALSE(charger->IsDamageNumberSent()) << "each update may send again";
    remote->Component::SetOwner(nullptr);
    Player::Destroy(remote);
}

// The game's own spawn of the sample kind: the behaviour's sequence is seeded by the network id and draws the
// aggro speed and the hop first; a negative "MinAggroSpeed" reads as "MaxAggroSpeed" for this robot only, the
// kind's record keeping its value. Each walk state re-rolls the hop with two further draws.
TEST_F(ChargerTest, TheSpawnedChargerDrawsFromItsOwnSequenceAndLeavesTheRecordAlone)
{
    const LevelService* const level = GameServices::Level();
    ASSERT_NE(level, nullptr);
    const RobotSettings* const kind = level->GetLevelSettings().GetRobotSettings(String("Charger"));
    ASSERT_NE(kind, nullptr);
    RobotSettings settings = *kind;
    settings.minAggroSpeed = -1.0f;
    settings.maxAggroSpeed = 250.0f;
    Robot* const robot = SpawnRobot(true, GetPlayer().GetPosition() + Vector3D(400.0f, 0.0f, 0.0f), settings,
                                    String("Charger"), nullptr, String(), Quaternion::Identity, String(), 1);
    ASSERT_NE(robot, nullptr);
    auto* const charger = dynamic_cast<RobotBehaviorCharger*>(robot->GetBehavior());
    ASSERT_NE(charger, nullptr);
    EXPECT_EQ(charger->GetTypeCode(), RobotBehaviorType_Chopper);
    const std::uint32_t id = robot->GetNetworkId();
    ASSERT_NE(id, 0xFFFFu);
    EXPECT_EQ(charger->GetRandom().GetIndex(), (id % 1001u + 3u) % 1001u);
    EXPECT_FLOAT_EQ(charger->GetAggroSpeed(), 250.0f);
    EXPECT_FLOAT_EQ(settings.minAggroSpeed, -1.0f);
    EXPECT_FLOAT_EQ(kind->minAggroSpeed, 160.0f);
    const float r3 = StaticRandom::GetTableEntry((id % 1001u + 3u) % 1001u);
    EXPECT_FLOAT_EQ(charger->GetHopHeight(),
                    (1.0f - r3) * settings.horde.jumpHeightMin + r3 * settings.horde.jumpHeightMax);

    charger->SetState(RobotBehaviorCharger::State_Patrol);
    EXPECT_EQ(charger->GetRandom().GetIndex(), (id % 1001u + 5u) % 1001u);
    EXPECT_FLOAT_EQ(charger->GetHopTimer(), charger->GetHopInterval());
    EXPECT_GE(charger->GetHopInterval(), settings.horde.jumpTimerMin);
    EXPECT_LE(charger->GetHopInterval(), settings.horde.jumpTimerMax);
    // The hop comes when the timer runs out on the ground in a walk state.
    robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
    auto& ground = static_cast<GroundRobot&>(*robot);
    Vector3D acceleration;
    float walked = 0.0f;
    while (charger->GetHopCount() == 0 && walked < 10.0f) {
        charger->ComputeMoveAcceleration(acceleration, 0.05f);
        walked += 0.05f;
    }
    EXPECT_EQ(charger->GetHopCount(), 1u);
    EXPECT_NEAR(walked, charger->GetHopInterval(), 0.051f);
    EXPECT_GE(ground.GetJumpPrepTimer(), 0.0f) << "a quick jump was asked for";
}

// A client's copy of a charger, made under the host's id, replays the host's state changes from the state word and
// draws the same hop timings and hops the same hops, at the same random indexes. The host sends each state it
// enters on its own, also where it passes through several in one update (through the chase into the wind-up
// after a hit, out of the chase into the patrol and on into the wind-up, or out of the chase and back): the copy
// runs each entry once, as the host did, and none the host did not.
TEST_F(ChargerTest, AClientsCopyHopsAsTheHostsCharger)
{
    const LevelService* const level = GameServices::Level();
    ASSERT_NE(level, nullptr);
    const RobotSettings* const kind = level->GetLevelSettings().GetRobotSettings(String("Charger"));
    ASSERT_NE(kind, nullptr);
    ASSERT_GT(kind->horde.jumpChance, 0.0f);
    using C = RobotBehaviorCharger;
    // The states the host takes in each update; each reaches the copy in turn.
    const std::vector<std::vector<std::int32_t>> updates = {
        {C::State_Patrol},       {C::State_ChaseTarget},
        {C::State_PreAttack},    {C::State_Attack},
        {C::State_PostAttack},   {C::State_ChaseTarget, C::State_PreAttack},
        {C::State_TakingDamage}, {C::State_ChaseTarget, C::State_PreAttack},
        {C::State_Attack},       {C::State_PostAttack},
        {C::State_ChaseTarget},  {C::State_Patrol, C::State_ChaseTarget},
        {C::State_Patrol, C::State_PreAttack}, {C::State_Attack},
        {C::State_PostAttack},   {C::State_ChaseTarget, C::State_Patrol, C::State_PreAttack},
        {C::State_Attack},       {C::State_PostAttack},
        {C::State_ChaseTarget},  {C::State_Patrol}};
    struct Hop {
        std::uint32_t count;
        std::uint32_t index;
        float height;
        float interval;
        bool operator==(const Hop&) const = default;
    };
    // Each change, then six seconds of walking where the state walks; a record after every step.
    const auto play = [&](Robot& robot, const std::function<void(const std::vector<std::int32_t>&)>& change) {
        auto& charger = static_cast<RobotBehaviorCharger&>(*robot.GetBehavior());
        robot.SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        std::vector<Hop> record;
        for (const std::vector<std::int32_t>& update : updates) {
            change(update);
            for (int step = 0; step < 120; ++step) {
                Vector3D acceleration;
                charger.ComputeMoveAcceleration(acceleration, 0.05f);
                record.push_back({charger.GetHopCount(), charger.GetRandom().GetIndex(), charger.GetHopHeight(),
                                  charger.GetHopInterval()});
            }
        }
        return record;
    };
    const Vector3D where = GetPlayer().GetPosition() + Vector3D(1500.0f, 0.0f, 0.0f);
    Robot* const onHost =
        SpawnRobot(true, where, *kind, String("Charger"), nullptr, String(), Quaternion::Identity, String(), 1);
    ASSERT_NE(onHost, nullptr);
    const std::uint16_t id = onHost->GetNetworkId();
    const std::vector<Hop> hostHops = play(*onHost, [&](const std::vector<std::int32_t>& update) {
        for (const std::int32_t state : update)
            onHost->GetBehavior()->SetState(state);
    });
    ASSERT_GE(hostHops.back().count, 3u);
    Destroy(onHost->GetOwner());
    ASSERT_TRUE(RunUntil([&] { return Robot::FindRobotByNetworkId(id) == nullptr; }));

    // The client's copy: a ground robot of the kind under the host's id, its behaviour registered with its online
    // component as a spawned robot's is.
    NetworkManager* const network = NetworkManager::GetInstance();
    ASSERT_NE(network, nullptr);
    ASSERT_TRUE(network->StartClient());
    GroundRobot* const onClient = SpawnBoxRobot("ChargerCopy", where, Vector3D(20.0f, 20.0f, 30.0f), 100.0f);
    ASSERT_NE(onClient, nullptr);
    onClient->SetSettings(kind);
    auto* const copy = new (MemoryBudgets::Game) ChargerWithWords(*onClient);
    onClient->SetBehavior(copy);
    auto* const online = new (MemoryBudgets::Network) OnlineComponent();
    onClient->GetOwner()->SetOnlineComponent(online);
    online->SetNetworkObject(Robot::RobotNetworkSubObject, onClient);
    ASSERT_TRUE(onClient->SetNetworkId(id));
    copy->RegisterReplicatedVariables();
    ASSERT_EQ(copy->GetRandom().GetIndex(), (id % 1001u + 3u) % 1001u);
    const std::vector<Hop> clientHops = play(*onClient, [&](const std::vector<std::int32_t>& update) {
        for (const std::int32_t state : update) {
            copy->StateWord() = state;
            copy->HandleEvent(HString("RobotBehavior::State"));
        }
    });
    network->Disconnect();
    EXPECT_TRUE(clientHops == hostHops);
}

// On a client the state word and the direction come from the host: arbitrary 32-bit words neither crash the
// replay nor leave a value outside the tables or a non-finite drive; a word outside the table keeps the last
// good state.
TEST_F(ChargerTest, AClientReplaysArbitraryWordsWithoutLeavingTheTables)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    ASSERT_NE(network, nullptr);
    ChargerWithWords* const charger = MakeCharger<ChargerWithWords>(Vector3D(150.0f, 0.0f, 0.0f));
    ASSERT_NE(charger, nullptr);
    GroundRobot& robot = RobotOf(*charger);
    robot.SetAggroTarget(GetPlayer().GetOwner());
    ASSERT_TRUE(network->StartClient());
    ASSERT_FALSE(network->IsServer());

    std::mt19937 random(49u);
    std::vector<std::int32_t> words = {0, 7, 8, -1, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max(), 4, 6, 3, 5, 2, 1};
    for (int index = 0; index < 400; ++index)
        words.push_back(static_cast<std::int32_t>(random()));
    const HString stateName("RobotBehavior::State");
    const HString directionName("ReplicatedDirection");
    std::int32_t lastGood = charger->GetState();
    for (const std::int32_t word : words) {
        charger->StateWord() = word;
        charger->HandleEvent(stateName);
        charger->DirectionWord() = static_cast<std::int32_t>(random());
        charger->HandleEvent(directionName);
        if (RobotBehaviorCharger::IsValidState(word))
            lastGood = word;
        charger->Tick(Step);
        ASSERT_EQ(charger->GetState(), lastGood) << "word " << word;
        ASSERT_TRUE(charger->GetFacingDirection() == 0 || charger->GetFacingDirection() == 1) << word;
        robot.SetVelocity(Vector3D(static_cast<float>(random() % 600) - 300.0f, 0.0f, 0.0f));
        Vector3D acceleration;
        charger->ComputeVelocity(acceleration, Step);
        ASSERT_TRUE(acceleration.IsFinite()) << "word " << word;
        ASSERT_TRUE(std::isfinite(robot.GetFacingAngle())) << "word " << word;
    }
    network->Disconnect();
    EXPECT_TRUE(network->IsServer());
}

} // namespace
} // namespace Kestrum::Test
