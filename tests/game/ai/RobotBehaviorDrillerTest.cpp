#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorDriller.h"
#include "game/characters/DamageInfo.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Driller = RobotBehaviorDriller;

// The driller with its state word open to the test, as a client's would be written by the host.
class OpenDriller : public RobotBehaviorDriller {
public:
    using RobotBehaviorDriller::RobotBehaviorDriller;
    std::int32_t& Word() { return *GetStateAddress(); }
};

// A driller on a movement box of its own (40 x 60 x 120) standing at the origin, facing right, on a record of short
// times with a stretch of 500 units either side of it; players on objects of their own. An offline game: this
// machine decides.
class DrillerTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        SetOnlineServices(&services);
        GlobalRandom::Seed(1);
        playerSettings.health = 100.0f;
        settings.SetName(String("Driller"));
        settings.aggroRadius = 1000.0f;
        settings.deaggroRadius = 1500.0f;
        settings.maxAggroSpeed = 300.0f;
        settings.playerCollidedKnockbackVelocity = Vector3D(450.0f, 0.0f, 350.0f);
        DrillerRobotSettings& driller = settings.driller;
        driller.movementRangeFromSpawn = Vector2D(-500.0f, 500.0f);
        driller.patrolTime = 0.3f;
        driller.emergeTime = 0.2f;
        driller.emergeEnablePlayerCollisionTime = 0.1f;
        driller.postEmergePauseTime = 0.1f;
        driller.fireTime = 0.2f;
        driller.postFirePauseTime = 0.1f;
        driller.preRetractPauseTime = 0.1f;
        driller.retractTime = 0.2f;
        driller.roundsOfFiringPerEmergence = 2;
        driller.maxAimDelta = 90.0f;
        driller.meleeDamageSettings.outerRadius = 0.0f;
    }
    void TearDown() override
    {
        Player::DestroyAll();
        SetOnlineServices(nullptr);
        PhysicsWorldFixture::TearDown();
    }

    // The driller on the record as the test has it now.
    void MakeDriller()
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Robot);
        object.SetOnlineComponent(new OnlineComponent());
        auto* const mover = new CorvaneMovementComponent(*scene, Vector3D(20.0f, 30.0f, 60.0f));
        object.SetMovementComponent(mover);
        mover->SetPositionFromBase(Vector3D());
        robot = new GroundRobot();
        object.SetGameComponent(robot);
        static_cast<OnlineComponent*>(object.GetOnlineComponent())->OnNetworkIDsAssigned();
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        robot->SetFacingDirection(true);
        behavior = new OpenDriller(*robot);
        robot->SetBehavior(behavior);
        robot->RegisterReplicatedVariables();
        behavior->InitializeAnimationControlParameters();
    }
    // A player standing at the point; with a movement box (20 x 20 x 60 half extents) when boxed.
    Player& AddPlayer(const Vector3D& position, const bool boxed = false)
    {
        Player* const player = Player::Create(Player::GetPlayerCount(), true);
        player->ApplySettings(playerSettings, PlayerSetupContext());
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetAttachmentComponent(new AttachmentComponent());
        if (boxed) {
            auto* const mover = new CorvaneMovementComponent(*scene, Vector3D(20.0f, 20.0f, 60.0f));
            object.SetMovementComponent(mover);
            mover->SetPositionFromBase(position);
        }
        object.SetGameComponent(player);
        object.SetPosition(position);
        return *player;
    }
    // Updates of dt until the condition holds; at most the count.
    bool TickUntil(const std::function<bool()>& condition, const int updates = 400, const float dt = 0.05f)
    {
        for (int update = 0; update < updates && !condition(); ++update)
            behavior->Tick(dt);
        return condition();
    }

    RecordingOnlineServices services;
    PlayerSettings playerSettings;
    RobotSettings settings;
    GroundRobot* robot = nullptr;
    OpenDriller* behavior = nullptr;
};

// One emergence from the patrol: the approach, the emerge, N bursts each with its post-fire pause, the pre-retract
// pause, the retract and the patrol again. With no bursts at all the driller goes from the post-emerge pause to the
// pre-retract pause without starting one (no side, no fire flag, nothing left running).
TEST_F(DrillerTest, OneEmergenceFiresItsBurstsAndRetracts)
{
    struct Case {
        std::uint32_t bursts;
        std::vector<std::int32_t> states;
    };
    const std::int32_t side = Driller::Attack_FiringLeft;
    const Case cases[] = {
        {0, {Driller::Attack_EmergeLeft, Driller::Attack_PostEmergePause, Driller::Attack_PreRetractPause,
             Driller::Attack_Retract, Driller::Attack_Patrol}},
        {1, {Driller::Attack_EmergeLeft, Driller::Attack_PostEmergePause, side, Driller::Attack_PreRetractPause,
             Driller::Attack_Retract, Driller::Attack_Patrol}},
        {3, {Driller::Attack_EmergeLeft, Driller::Attack_PostEmergePause, side, Driller::Attack_PostFirePauseLeft, side,
             Driller::Attack_PostFirePauseLeft, side, Driller::Attack_PreRetractPause, Driller::Attack_Retract,
             Driller::Attack_Patrol}},
    };
    for (const Case& test : cases) {
        settings.driller.roundsOfFiringPerEmergence = test.bursts;
        MakeDriller();
        // The player stands ahead of it, right where it will come up.
        AddPlayer(Vector3D(5.0f, 0.0f, 0.0f));
        ASSERT_TRUE(TickUntil([&] { return behavior->GetMovementState() == Driller::Movement_Attacking; }))
            << test.bursts;
        std::vector<std::int32_t> states = {behavior->GetAttackState()};
        ASSERT_TRUE(TickUntil([&] {
            if (behavior->GetAttackState() != states.back())
                states.push_back(behavior->GetAttackState());
            return behavior->GetMovementState() == Driller::Movement_Patrolling;
        })) << test.bursts;
        EXPECT_EQ(states, test.states) << test.bursts << " bursts";
        EXPECT_EQ(behavior->GetBurstsStarted(), test.bursts);
        EXPECT_EQ(behavior->GetFiringSide(), Driller::Side_None);
        EXPECT_FALSE(behavior->IsContinuousFireRunning());
        Player::DestroyAll();
    }
}

// The side of the next burst from the living players within the aggro radius: only ahead gives Left, only behind
// Right; otherwise the other side than the burst under way, and a draw (below 0.5 Left) when none is. The emerge
// side follows the same choice with no burst under way.
TEST_F(DrillerTest, TheFiringSideFollowsThePlayers)
{
    struct Case {
        const char* name;
        std::vector<float> playerX;
        std::int32_t current;
        std::int32_t expected; // Side_None: the draw decides
    };
    const Case cases[] = {
        {"ahead", {300.0f}, Driller::Side_None, Driller::Side_Left},
        {"ahead, right burst", {300.0f, 600.0f}, Driller::Side_Right, Driller::Side_Left},
        {"level with it counts as ahead", {0.0f}, Driller::Side_Right, Driller::Side_Left},
        {"behind", {-300.0f}, Driller::Side_Left, Driller::Side_Right},
        {"behind, none under way", {-300.0f}, Driller::Side_None, Driller::Side_Right},
        {"both, left burst", {300.0f, -300.0f}, Driller::Side_Left, Driller::Side_Right},
        {"both, right burst", {300.0f, -300.0f}, Driller::Side_Right, Driller::Side_Left},
        {"both, none under way", {300.0f, -300.0f}, Driller::Side_None, Driller::Side_None},
        {"none in range, left burst", {1500.0f}, Driller::Side_Left, Driller::Side_Right},
        {"none, none under way", {}, Driller::Side_None, Driller::Side_None},
    };
    settings.driller.roundsOfFiringPerEmergence = 1000;
    MakeDriller();
    for (const Case& test : cases) {
        Player::DestroyAll();
        for (const float x : test.playerX)
            AddPlayer(Vector3D(x, 0.0f, 0.0f));
        behavior->SetAttackState(Driller::Attack_Patrol);
        if (test.current != Driller::Side_None)
            behavior->SetAttackState(test.current == Driller::Side_Left ? Driller::Attack_FiringLeft
                                                                        : Driller::Attack_FiringRight);
        ASSERT_EQ(behavior->GetFiringSide(), test.current) << test.name;
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            GlobalRandom::Seed(seed);
            const float u = GlobalRandom::UniformRandomFloat32();
            const std::int32_t expected =
                test.expected != Driller::Side_None ? test.expected : (u < 0.5f ? Driller::Side_Left : Driller::Side_Right);
            GlobalRandom::Seed(seed);
            EXPECT_EQ(behavior->ChooseFiringSide(), expected) << test.name << " draw " << u;
            if (test.current == Driller::Side_None) {
                GlobalRandom::Seed(seed);
                EXPECT_EQ(behavior->GetEmergeState(), expected == Driller::Side_Left ? Driller::Attack_EmergeLeft
                                                                                    : Driller::Attack_EmergeRight)
                    << test.name;
            }
        }
    }
    // A dead player is nobody.
    Player::DestroyAll();
    AddPlayer(Vector3D(-300.0f, 0.0f, 0.0f));
    Player& dead = AddPlayer(Vector3D(300.0f, 0.0f, 0.0f));
    dead.SetHealth(-1.0f);
    ASSERT_TRUE(dead.IsDead());
    behavior->SetAttackState(Driller::Attack_FiringLeft);
    EXPECT_EQ(behavior->ChooseFiringSide(), Driller::Side_Right);
}

// The approach point: the mean X of the players on the one side that has any (a draw picks the side when both
// have, the middle of the stretch when none has), one unit to the left, or to the right when 25 x u <= 0.5 for a
// second draw u, clamped to the stretch (-500 .. 500 around the spawn).
TEST_F(DrillerTest, TheApproachPointIsNearThePlayersAndOnTheStretch)
{
    struct Case {
        const char* name;
        std::vector<float> playerX;
        float ahead;  // the mean ahead; NaN when none
        float behind; // the mean behind; NaN when none
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"one ahead", {300.0f}, 300.0f, none},
        {"two ahead", {200.0f, 400.0f}, 300.0f, none},
        {"one behind", {-250.0f}, none, -250.0f},
        {"both sides", {300.0f, -200.0f, -100.0f}, 300.0f, -150.0f},
        {"out of range", {1200.0f}, none, none},
        {"nobody", {}, none, none},
        {"beyond the right end", {800.0f}, 800.0f, none},
        {"beyond the left end", {-900.0f}, none, -900.0f},
    };
    MakeDriller();
    int rightOnes = 0;
    for (const Case& test : cases) {
        Player::DestroyAll();
        for (const float x : test.playerX)
            AddPlayer(Vector3D(x, 0.0f, 0.0f));
        for (std::uint32_t seed = 1; seed <= 120; ++seed) {
            behavior->SetMovementState(Driller::Movement_Patrolling);
            GlobalRandom::Seed(seed * 7919u);
            float x = 0.0f;
            if (!std::isnan(test.ahead) && !std::isnan(test.behind))
                x = GlobalRandom::UniformRandomFloat32() < 0.5f ? test.behind : test.ahead;
            else if (!std::isnan(test.ahead))
                x = test.ahead;
            else if (!std::isnan(test.behind))
                x = test.behind;
            const bool right = 25.0f * GlobalRandom::UniformRandomFloat32() <= 0.5f;
            rightOnes += right ? 1 : 0;
            const float expected = std::clamp(right ? x + 1.0f : x - 1.0f, -500.0f, 500.0f);
            GlobalRandom::Seed(seed * 7919u);
            behavior->SetMovementState(Driller::Movement_MoveToAttackingPosition);
            ASSERT_FLOAT_EQ(behavior->GetDestination().x, expected) << test.name << " seed " << seed;
        }
    }
    EXPECT_GT(rightOnes, 0) << "the draws reached the rare step to the right";
}

// Patrolling shuttles between the ends of the stretch, turning within 10 units of one; a wall met on the way makes
// the spot where it stands the destination, a floor, a player or a robot does not.
TEST_F(DrillerTest, PatrolTurnsAtTheEndsAndAtWalls)
{
    settings.driller.patrolTime = 100.0f;
    MakeDriller();
    behavior->Tick(0.05f);
    ASSERT_EQ(behavior->GetMovementState(), Driller::Movement_Patrolling);
    EXPECT_FLOAT_EQ(behavior->GetDestination().x, 500.0f) << "from the middle it heads right";
    Object* const owner = robot->GetOwner();
    auto* const mover = static_cast<CorvaneMovementComponent*>(owner->GetMovementComponent());
    mover->SetPositionFromBase(Vector3D(490.5f, 0.0f, 0.0f));
    behavior->Tick(0.05f);
    EXPECT_FLOAT_EQ(behavior->GetDestination().x, -500.0f) << "within 10 units of the end it turns";
    mover->SetPositionFromBase(Vector3D(100.0f, 0.0f, 0.0f));

    Object& wall = MakeObject();
    wall.SetObjectType(ObjectType_WorldGeometry);
    Object& someone = MakeObject();
    someone.SetObjectType(ObjectType_Player);
    struct Case {
        const char* name;
        Object* other;
        Vector3D normal;
        bool onGround;
        bool turns;
    };
    const Case cases[] = {
        {"the floor", &wall, Vector3D(0.05f, 0.0f, 0.98f), true, false},
        {"a player", &someone, Vector3D(-1.0f, 0.0f, 0.0f), true, false},
        {"nothing", nullptr, Vector3D(-1.0f, 0.0f, 0.0f), true, false},
        {"a wall in the air", &wall, Vector3D(-1.0f, 0.0f, 0.0f), false, false},
        {"a wall", &wall, Vector3D(-1.0f, 0.0f, 0.0f), true, true},
    };
    for (const Case& test : cases) {
        behavior->SetAnchorPoint(Vector3D(-500.0f, 0.0f, 0.0f));
        robot->SetGroundProbe(test.onGround, Vector3D(0.0f, 0.0f, 1.0f));
        behavior->OnContact(test.other, "", "", 0, test.normal, Vector3D(), Vector3D());
        EXPECT_FLOAT_EQ(behavior->GetDestination().x, test.turns ? robot->GetPosition().x : -500.0f) << test.name;
    }
    // Standing on its own destination beyond the middle, it heads for the left end next.
    robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
    behavior->Tick(0.05f);
    EXPECT_FLOAT_EQ(behavior->GetDestination().x, -500.0f);
}

// Underground it cannot be hurt: only in movement state Attacking, or once dead.
TEST_F(DrillerTest, UndergroundTheDrillerTakesNoDamage)
{
    MakeDriller();
    AddPlayer(Vector3D(5.0f, 0.0f, 0.0f));
    DamageInfo shot;
    shot.Amount = 10.0f;
    shot.Type = DamageType_Projectile;
    for (std::int32_t state = 0; state < Driller::MovementStateCount; ++state) {
        behavior->Word() = Driller::WithMovement(behavior->GetState(), state);
        behavior->OnStateChanged();
        EXPECT_EQ(behavior->CanTakeDamage(shot), state == Driller::Movement_Attacking)
            << Driller::GetMovementStateName(state);
    }
    behavior->SetMovementState(Driller::Movement_Patrolling);
    robot->TakeDamage(shot);
    EXPECT_FLOAT_EQ(robot->GetHealth(), 100.0f);
    ASSERT_TRUE(TickUntil([&] { return behavior->GetMovementState() == Driller::Movement_Attacking; }));
    robot->TakeDamage(shot);
    EXPECT_LT(robot->GetHealth(), 100.0f);
}

// Players pass through it underground and for the first part of an emerge; when collision comes back every player
// whose movement box overlaps the driller's is pushed away with the contact knock-back (away from the driller), and
// a player clear of it is left alone.
TEST_F(DrillerTest, CollisionComingBackPushesOverlappingPlayersAway)
{
    MakeDriller();
    Player& right = AddPlayer(Vector3D(15.0f, 0.0f, 0.0f), true);
    Player& left = AddPlayer(Vector3D(-25.0f, 0.0f, 0.0f), true);
    Player& clear = AddPlayer(Vector3D(200.0f, 0.0f, 0.0f), true);
    behavior->Tick(0.05f);
    ASSERT_TRUE(behavior->IsPlayerCollisionDisabled());
    EXPECT_TRUE(robot->IsPassThroughPlayers());

    behavior->SetMovementState(Driller::Movement_Attacking);
    ASSERT_TRUE(Driller::AttackOf(behavior->GetState()) == Driller::Attack_EmergeLeft ||
                Driller::AttackOf(behavior->GetState()) == Driller::Attack_EmergeRight);
    behavior->Tick(0.05f);
    behavior->Tick(0.05f);
    EXPECT_TRUE(behavior->IsPlayerCollisionDisabled()) << "within the first 0.1 s of the emerge";
    EXPECT_FALSE(right.HasPendingDamageAcceleration());
    ASSERT_TRUE(TickUntil([&] { return !behavior->IsPlayerCollisionDisabled(); }, 2));
    EXPECT_FALSE(robot->IsPassThroughPlayers());
    ASSERT_TRUE(right.HasPendingDamageAcceleration());
    EXPECT_FLOAT_EQ(right.GetPendingDamageAcceleration().x, 450.0f);
    ASSERT_TRUE(left.HasPendingDamageAcceleration());
    EXPECT_FLOAT_EQ(left.GetPendingDamageAcceleration().x, -450.0f);
    EXPECT_FALSE(clear.HasPendingDamageAcceleration());
    right.ClearPendingDamageAcceleration();
    behavior->Tick(0.05f);
    EXPECT_FALSE(right.HasPendingDamageAcceleration()) << "the push comes once, as collision comes back";
}

// The emerge-stay effect is paused the pause delay after an emerge begins and resumed the resume delay after a
// retract begins; a delay of at most the float tolerance acts in the update the state begins.
TEST_F(DrillerTest, TheEmergeStayEffectPausesAfterTheEmergeAndResumesAfterTheRetract)
{
    struct Case {
        float pauseDelay;
        float resumeDelay;
        int pauseUpdates;  // updates after the one the emerge begins in
        int resumeUpdates; // updates after the one the retract begins in
    };
    const Case cases[] = {{0.0f, 0.0f, 0, 0}, {1.0e-7f, 1.0e-7f, 0, 0}, {0.12f, 0.22f, 3, 5}};
    for (const Case& test : cases) {
        settings.driller.postEmergePauseEmergeEffectTime = test.pauseDelay;
        settings.driller.postRetractUnPauseEmergeEffectTime = test.resumeDelay;
        settings.driller.emergeTime = 1.0f;
        settings.driller.retractTime = 1.0f;
        settings.driller.roundsOfFiringPerEmergence = 0;
        MakeDriller();
        behavior->Tick(0.05f);
        behavior->SetMovementState(Driller::Movement_Attacking);
        ASSERT_EQ(behavior->IsEmergeStayEffectPaused(), test.pauseDelay <= 1.1920929e-7f) << test.pauseDelay;
        int updates = 0;
        while (!behavior->IsEmergeStayEffectPaused() && updates < 100) {
            behavior->Tick(0.05f);
            ++updates;
        }
        EXPECT_EQ(updates, test.pauseUpdates) << test.pauseDelay;
        ASSERT_TRUE(TickUntil([&] { return behavior->GetAttackState() == Driller::Attack_PreRetractPause; }));
        EXPECT_TRUE(behavior->IsEmergeStayEffectPaused());
        behavior->SetAttackState(Driller::Attack_Retract);
        updates = 0;
        while (behavior->IsEmergeStayEffectPaused() && updates < 100) {
            behavior->Tick(0.05f);
            ++updates;
        }
        EXPECT_EQ(updates, test.resumeUpdates) << test.resumeDelay;
    }
}

// Each round the gun fires lifts the target angle toward straight up by "DrillerPerShotKickBack" degrees until the
// burst's kick reaches "DrillerPerShotKickBackCap" degrees (a negative cap never limits): from below the horizon on
// the right it wraps up past 2 pi, on the left side it comes down toward pi/2, never across it. A new burst kicks
// afresh.
TEST_F(DrillerTest, EveryRoundKicksTheAimTowardStraightUpWithinTheBurstsCap)
{
    struct Case {
        const char* name;
        float cap;
        float start;
        std::vector<float> after; // the target angle after each round
    };
    const float d = DegreesToRadians(2.0f);
    const float twoPi = 6.2831855f;
    const Case cases[] = {
        {"level, ahead", 5.0f, 0.0f, {d, 2.0f * d, 2.5f * d, 2.5f * d}},
        {"near straight up", -1.0f, 1.55f, {1.5707963f - 1.1920929e-7f, 1.5707963f - 1.1920929e-7f}},
        {"behind", 5.0f, 3.0f, {3.0f - d, 3.0f - 2.0f * d, 3.0f - 2.5f * d}},
        {"below the right horizon", -1.0f, twoPi - d, {0.0f, d}},
    };
    settings.driller.perShotKickBack = 2.0f;
    settings.driller.roundsOfFiringPerEmergence = 10;
    Weapon weapon;
    for (const Case& test : cases) {
        settings.driller.perShotKickBackCap = test.cap;
        MakeDriller();
        float* const angle = RecordedVariablesOf(*robot->GetOwner()).Find<float>("AngleToAggroTarget");
        ASSERT_NE(angle, nullptr);
        behavior->SetAttackState(Driller::Attack_FiringLeft);
        *angle = test.start;
        for (std::size_t shot = 0; shot < test.after.size(); ++shot) {
            behavior->OnWeaponFired(weapon);
            EXPECT_NEAR(std::fmod(behavior->GetTargetAngle(), twoPi), test.after[shot], 1.0e-5f)
                << test.name << " round " << shot + 1;
        }
        behavior->SetAttackState(Driller::Attack_PostFirePauseLeft);
        behavior->SetAttackState(Driller::Attack_FiringLeft);
        EXPECT_EQ(behavior->GetKickTotal(), 0.0f) << test.name;
    }
}

// A step of no (scaled) time asks for no velocity: neither the drive toward the destination nor the brake divides
// by it. A real step drives.
TEST_F(DrillerTest, AStepOfNoScaledTimeAddsNoDrive)
{
    MakeDriller();
    behavior->Tick(0.05f);
    ASSERT_EQ(behavior->GetMovementState(), Driller::Movement_Patrolling);
    robot->SetVelocity(Vector3D(100.0f, 0.0f, 0.0f));
    struct Case {
        float dt;
        float scale;
        bool drives;
    };
    const Case cases[] = {{1.0e-8f, 1.0f, false}, {1.0f / 30.0f, 0.0f, false}, {1.0f / 30.0f, 1.0e-7f, false},
                          {0.0f, 1.0f, false},     {1.0f / 30.0f, 1.0f, true}};
    for (const Case& test : cases) {
        robot->SetTimeScale(test.scale);
        Vector3D acceleration;
        behavior->ComputeVelocity(acceleration, test.dt);
        EXPECT_TRUE(acceleration.IsFinite()) << test.dt << " x " << test.scale;
        if (test.drives)
            EXPECT_FLOAT_EQ(acceleration.x, (300.0f - 100.0f) * 30.0f);
        else
            EXPECT_EQ(acceleration.x, 0.0f) << test.dt << " x " << test.scale;
    }
}

// On a client a "Health" value moves the damage stages as on the host.
TEST_F(DrillerTest, AClientShowsTheDamageStagesTheHealthReaches)
{
    RobotDamageStateSettings stage;
    stage.name = String("Dented");
    stage.percentHealth = 0.5f;
    settings.damage.damageStates.PushBack(stage);
    MakeDriller();
    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    ASSERT_TRUE(client.StartClient());
    robot->SetHealth(40.0f);
    behavior->HandleEvent(HString("Health"));
    EXPECT_EQ(behavior->GetDamageStage(), 0);
    client.Disconnect();
}

// On a client the host's words drive the three machines: any 32-bit word, target angles that are no numbers (or
// absurd) and either collision flag leave every field inside its table, the barrel angle a number and the drive
// finite. A field outside its table, and a refused angle, keep the last good value.
TEST_F(DrillerTest, AClientFollowsAnyStateWordWithoutLeavingItsTables)
{
    MakeDriller();
    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    ASSERT_TRUE(client.StartClient());
    ASSERT_EQ(NetworkManager::GetInstance(), &client);
    AddPlayer(Vector3D(300.0f, 0.0f, 0.0f));

    auto* const book = &RecordedVariablesOf(*robot->GetOwner());
    float* const angle = book->Find<float>("AngleToAggroTarget");
    bool* const collision = book->Find<bool>("DisablePlayerCollision");
    ASSERT_NE(angle, nullptr);
    ASSERT_NE(collision, nullptr);

    behavior->Word() = Driller::WithMelee(
        Driller::WithAttack(Driller::WithMovement(0, Driller::Movement_Attacking), Driller::Attack_FiringRight),
        Driller::Melee_Attack);
    behavior->Tick(0.033f);
    ASSERT_EQ(behavior->GetMovementState(), Driller::Movement_Attacking);
    ASSERT_EQ(behavior->GetAttackState(), Driller::Attack_FiringRight);
    ASSERT_EQ(behavior->GetMeleeState(), Driller::Melee_Attack);
    behavior->Word() = 7 | (15 << 3) | (Driller::Melee_Cooldown << 7);
    behavior->Tick(0.033f);
    EXPECT_EQ(behavior->GetMovementState(), Driller::Movement_Attacking) << "movement 7 keeps the last good";
    EXPECT_EQ(behavior->GetAttackState(), Driller::Attack_FiringRight) << "attack 15 keeps the last good";
    EXPECT_EQ(behavior->GetMeleeState(), Driller::Melee_Cooldown);
    *angle = 1.25f;
    behavior->HandleEvent(HString("AngleToAggroTarget"));
    *angle = std::numeric_limits<float>::quiet_NaN();
    behavior->HandleEvent(HString("AngleToAggroTarget"));
    EXPECT_FLOAT_EQ(behavior->GetTargetAngle(), 1.25f);

    std::mt19937 random(50);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1.0e30f, -7.5f, 2.0f};
    for (int step = 0; step < 2000; ++step) {
        behavior->Word() = static_cast<std::int32_t>(random());
        *angle = odd[random() % 6];
        behavior->HandleEvent(HString("AngleToAggroTarget"));
        if (step % 5 == 0) {
            *collision = (random() & 1) != 0;
            behavior->HandleEvent(HString("DisablePlayerCollision"));
        }
        behavior->Tick(0.033f);
        Vector3D acceleration;
        behavior->ComputeVelocity(acceleration, 0.033f);
        ASSERT_LT(behavior->GetMovementState(), Driller::MovementStateCount) << step;
        ASSERT_LT(behavior->GetAttackState(), Driller::AttackStateCount) << step;
        ASSERT_LT(behavior->GetMeleeState(), Driller::MeleeStateCount) << step;
        ASSERT_TRUE(std::isfinite(behavior->GetTargetAngle())) << step;
        ASSERT_TRUE(std::isfinite(behavior->GetWeaponAngle())) << step;
        ASSERT_GE(behavior->GetWeaponAngle(), 0.0f) << step;
        ASSERT_LT(behavior->GetWeaponAngle(), 6.2831855f) << step;
        ASSERT_TRUE(acceleration.IsFinite()) << step;
        ASSERT_FALSE(behavior->GetDebugStateText().IsEmpty());
    }
    EXPECT_GT(behavior->GetRefusedValueCount(), 0u);
    client.Disconnect();
}

} // namespace
} // namespace Kestrum::Test
