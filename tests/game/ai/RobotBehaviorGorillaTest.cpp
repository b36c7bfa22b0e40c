#include "core/math/GlobalRandom.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorGorilla.h"
#include "game/characters/DamageInfo.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/settings/RobotSettings.h"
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
#include <string>

namespace Kestrum::Test {
namespace {

using Gorilla = RobotBehaviorGorilla;

// The gorilla with its state word open to the test, as a client's would be written by the host.
class OpenGorilla : public RobotBehaviorGorilla {
public:
    using RobotBehaviorGorilla::RobotBehaviorGorilla;
    std::int32_t& Word() { return *GetStateAddress(); }
};

// A gorilla on a box of its own (40 x 60 x 120, facing right, standing at the origin) with a record of its own,
// and players on objects of their own, in an offline game (this machine decides).
class GorillaTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        SetOnlineServices(&services);
        GlobalRandom::Seed(1);
        playerSettings.health = 100.0f;
        settings.SetName(String("Gorilla"));
        settings.maxAggroSpeed = 260.0f;
        settings.deaggroRadius = 5000.0f;
        settings.attackVictimKnockBack = Vector3D(600.0f, 0.0f, 450.0f);
        GorillaRobotSettings& gorilla = settings.gorilla;
        gorilla.aggroEllipseCenterXOffset = 200.0f;
        gorilla.aggroEllipseXAxisLen = 2400.0f;
        gorilla.aggroEllipseZAxisLen = 600.0f;
        gorilla.aggroZDistToAlwaysShoot = 250.0f;
        gorilla.mediumRangeBoundaryXDistance = 700.0f;
        gorilla.shortRangeBoundaryXDistance = 350.0f;
        gorilla.longRangeShootProb = 0.75f;
        gorilla.mediumRangeShootProb = 0.5f;
        gorilla.shortRangeShootProb = 0.25f;
        gorilla.meleeChaseDuration = 4.0f;
        gorilla.blockTookDamageDuration = 0.6f;
        gorilla.blockCooldownDuration = 1.0f;
        gorilla.blockSpeedRatio = 0.5f;
        gorilla.patrolXRange = 300.0f;
        gorilla.aimDuration = 0.5f;
        gorilla.meleeSwipeDistanceX = 90.0f;
        gorilla.meleeSwipeDistanceZ = 120.0f;
        gorilla.playerBoneGrabDist = 120.0f;
        gorilla.playerBoneSwipeDist = 90.0f;
        robot = &AddRobot(settings, Vector3D());
        gorillaBehavior = new OpenGorilla(*robot);
        robot->SetBehavior(gorillaBehavior);
        robot->RegisterReplicatedVariables();
        gorillaBehavior->InitializeAnimationControlParameters();
    }
    void TearDown() override
    {
        Player::DestroyAll();
        SetOnlineServices(nullptr);
        PhysicsWorldFixture::TearDown();
    }

    GroundRobot& AddRobot(const RobotSettings& record, const Vector3D& base)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Robot);
        object.SetOnlineComponent(new OnlineComponent());
        auto* const mover = new CorvaneMovementComponent(*scene, Vector3D(20.0f, 30.0f, 60.0f));
        object.SetMovementComponent(mover);
        mover->SetPositionFromBase(base);
        auto* const made = new GroundRobot();
        object.SetGameComponent(made);
        static_cast<OnlineComponent*>(object.GetOnlineComponent())->OnNetworkIDsAssigned();
        made->SetSettings(&record);
        made->SetMaxHealth(100.0f);
        made->SetHealth(100.0f);
        made->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        made->SetFacingDirection(true);
        return *made;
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

    RecordingOnlineServices services;
    PlayerSettings playerSettings;
    RobotSettings settings;
    GroundRobot* robot = nullptr;
    OpenGorilla* gorillaBehavior = nullptr;
};

// The choice between firing and a charge: one draw r; the ranged attack when its chance p of the distance band
// is above r. Above the height difference it always fires; a target outside the aggro ellipse is always charged.
// Band boundaries belong to the nearer band. A charge runs at the target's position.
TEST_F(GorillaTest, TheAttackChoiceFollowsTheDistanceBand)
{
    struct Case {
        const char* name;
        float dx;
        float dz;
        float p;
    };
    const Case cases[] = {
        {"long range", 1000.0f, 0.0f, 0.75f},
        {"on the medium boundary", 700.0f, 0.0f, 0.5f},
        {"medium range", 500.0f, 0.0f, 0.5f},
        {"on the short boundary", 350.0f, 0.0f, 0.25f},
        {"short range", 100.0f, 0.0f, 0.25f},
        {"short range, far above", 100.0f, 260.0f, 1.0f},
        {"behind, outside the ellipse", -1100.0f, 0.0f, 0.0f},
    };
    Player& player = AddPlayer(Vector3D());
    for (const Case& test : cases) {
        const Vector3D target = RobotAt() + Vector3D(test.dx, 0.0f, test.dz);
        player.GetOwner()->SetPosition(target);
        gorillaBehavior->ReceiveAggroTarget(player.GetOwner());
        int ranged = 0;
        for (std::uint32_t draw = 1; draw <= 40; ++draw) {
            const std::uint32_t seed = draw * 2654435761u;
            gorillaBehavior->SetMovementState(Gorilla::Movement_Idle);
            gorillaBehavior->SetAttackState(Gorilla::Attack_None);
            GlobalRandom::Seed(seed);
            const float r = GlobalRandom::UniformRandomFloat32();
            GlobalRandom::Seed(seed);
            gorillaBehavior->DecideAttack();
            const bool expectRanged = test.p > r;
            EXPECT_FALSE(gorillaBehavior->MayDecide()) << test.name;
            if (expectRanged) {
                ++ranged;
                EXPECT_EQ(gorillaBehavior->GetMovementState(), Gorilla::Movement_Idle) << test.name << " r " << r;
                EXPECT_EQ(gorillaBehavior->GetAttackState(), Gorilla::Attack_RangedAim) << test.name << " r " << r;
            } else {
                EXPECT_EQ(gorillaBehavior->GetMovementState(), Gorilla::Movement_Chase) << test.name << " r " << r;
                EXPECT_EQ(gorillaBehavior->GetAttackState(), Gorilla::Attack_None) << test.name << " r " << r;
                EXPECT_FLOAT_EQ(gorillaBehavior->GetWaypoint().x, target.x) << test.name;
                EXPECT_FLOAT_EQ(gorillaBehavior->GetChaseTimer(), 4.0f) << test.name;
            }
        }
        if (test.p > 0.0f && test.p < 1.0f) {
            EXPECT_GT(ranged, 0) << test.name;
            EXPECT_LT(ranged, 40) << test.name;
        }
    }
}

// The aggro ellipse lies ahead of the robot; its boundary is inside, depth never matters. Of two players at
// the same distance the earlier in the list becomes the target.
TEST_F(GorillaTest, TheNearestPlayerInTheEllipseBecomesTheTarget)
{
    const Vector3D at = RobotAt();
    struct Case {
        const char* name;
        Vector3D offset;
        bool inside;
    };
    const Case cases[] = {
        {"on the far end of the x axis", Vector3D(1400.0f, 0.0f, 0.0f), true},
        {"just past it", Vector3D(1400.5f, 0.0f, 0.0f), false},
        {"on the near end", Vector3D(-1000.0f, 0.0f, 0.0f), true},
        {"deep in the level", Vector3D(100.0f, 5000.0f, 0.0f), true},
        {"on the top", Vector3D(200.0f, 0.0f, 300.0f), true},
        {"above the top", Vector3D(200.0f, 0.0f, 301.0f), false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(gorillaBehavior->IsInAggroEllipse(at + test.offset), test.inside) << test.name;

    Player& first = AddPlayer(at + Vector3D(-300.0f, 0.0f, 0.0f));
    Player& second = AddPlayer(at + Vector3D(300.0f, 0.0f, 0.0f));
    AddPlayer(at + Vector3D(-1300.0f, 0.0f, 0.0f));
    EXPECT_TRUE(gorillaBehavior->WantsAggroTarget());
    EXPECT_EQ(robot->GetAggroTarget(), first.GetOwner()->GetHandle()) << "a tie keeps the earlier player";
    EXPECT_TRUE(gorillaBehavior->IsAggroed());

    // A dead target is dropped; the next choice takes the living one.
    first.SetHealth(0.0f);
    gorillaBehavior->WantsAggroTarget();
    EXPECT_FALSE(robot->GetAggroTarget().IsValid());
    EXPECT_FALSE(gorillaBehavior->IsAggroed());
    gorillaBehavior->WantsAggroTarget();
    EXPECT_EQ(robot->GetAggroTarget(), second.GetOwner()->GetHandle());
}

// After a hit the shield rises (with a shield object) and absorbs hits from the front only: a hit must land
// past the front half of the robot's box. Hits from behind, with the shield down or gone, are taken.
TEST_F(GorillaTest, TheShieldAbsorbsHitsFromTheFrontOnly)
{
    Object& shield = MakeObject();
    robot->SetShield(shield.GetHandle());
    const float x = RobotAt().x;
    const auto hitAt = [](const float hitX) {
        DamageInfo damage;
        damage.Amount = 10.0f;
        damage.Type = DamageType_Projectile;
        damage.HitPosition = Vector3D(hitX, 0.0f, 60.0f);
        return damage;
    };
    EXPECT_FALSE(gorillaBehavior->AbsorbsDamage(hitAt(x + 100.0f))) << "no shield before a hit";

    gorillaBehavior->PlayHitReaction();
    gorillaBehavior->Tick(0.1f);
    ASSERT_EQ(gorillaBehavior->GetBlockState(), Gorilla::Block_Shield);
    struct Case {
        const char* name;
        bool facingRight;
        float offset;
        bool absorbed;
    };
    const Case cases[] = {
        {"facing right, from the front", true, 21.0f, true},
        {"facing right, on the front face", true, 20.0f, false},
        {"facing right, from behind", true, -100.0f, false},
        {"facing left, from the front", false, -21.0f, true},
        {"facing left, from behind", false, 100.0f, false},
    };
    for (const Case& test : cases) {
        robot->SetFacingDirection(test.facingRight);
        EXPECT_EQ(gorillaBehavior->AbsorbsDamage(hitAt(x + test.offset)), test.absorbed) << test.name;
    }

    // Through the robot's own damage intake: a front hit takes no health, a hit from behind does.
    robot->SetFacingDirection(true);
    robot->TakeDamage(hitAt(x + 100.0f));
    EXPECT_EQ(robot->GetHealth(), 100.0f);
    robot->TakeDamage(hitAt(x - 100.0f));
    EXPECT_EQ(robot->GetHealth(), 90.0f);

    // Gone, the shield absorbs nothing and the block ends at the next update.
    robot->SetShield(ObjectHandle());
    EXPECT_FALSE(gorillaBehavior->AbsorbsDamage(hitAt(x + 100.0f)));
    gorillaBehavior->Tick(0.1f);
    EXPECT_EQ(gorillaBehavior->GetBlockState(), Gorilla::Block_Cooldown);
}

// A gorilla that dies with its shield cooling down ends idle with every machine at rest; it does not decide
// on a new attack as a block cooldown's end otherwise would.
TEST_F(GorillaTest, ADeadGorillaDecidesNothingMore)
{
    Object& shield = MakeObject();
    robot->SetShield(shield.GetHandle());
    Player& player = AddPlayer(RobotAt() + Vector3D(300.0f, 0.0f, 0.0f));
    gorillaBehavior->ReceiveAggroTarget(player.GetOwner());
    gorillaBehavior->PlayHitReaction();
    gorillaBehavior->Tick(0.1f);
    gorillaBehavior->Tick(0.6f);
    ASSERT_EQ(gorillaBehavior->GetBlockState(), Gorilla::Block_Cooldown);
    robot->SetHealth(0.0f);
    gorillaBehavior->OnRobotDied();
    EXPECT_EQ(gorillaBehavior->GetMovementState(), Gorilla::Movement_Idle);
    EXPECT_EQ(gorillaBehavior->GetAttackState(), Gorilla::Attack_None);
    EXPECT_EQ(gorillaBehavior->GetBlockState(), Gorilla::Block_None);
}

// Pattern angles are given for a robot facing right: facing left a point of 0.3 rad is fired at pi - 0.3. A
// point's angle holds until its time; with continuous fire the angle runs between the points.
TEST_F(GorillaTest, PatternAnglesFollowTheFacingAndThePointsTimes)
{
    RobotFiringSettings pattern;
    pattern.points.PushBack({0.3f, 0.2f});
    pattern.points.PushBack({0.9f, 0.6f});
    settings.firingPatterns.PushBack(pattern);
    gorillaBehavior->InitializeAnimationControlParameters();
    ASSERT_EQ(gorillaBehavior->GetFiringSettings().points.GetSize(), 2u);
    struct Case {
        const char* name;
        bool facingRight;
        float time;
        float angle;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"before the first point", true, 0.1f, 0.3f},
        {"between the points", true, 0.4f, 0.9f},
        {"past the last", true, 1.0f, 0.9f},
        {"facing left, before the first point", false, 0.1f, pi - 0.3f},
        {"facing left, past the last", false, 1.0f, pi - 0.9f},
    };
    for (const Case& test : cases) {
        robot->SetFacingDirection(test.facingRight);
        EXPECT_NEAR(gorillaBehavior->GetPatternAngle(test.time), test.angle, 1e-5f) << test.name;
    }
    EXPECT_TRUE(gorillaBehavior->AnyPatternPointAfter(0.59f));
    EXPECT_FALSE(gorillaBehavior->AnyPatternPointAfter(0.6f)) << "the firing ends in the update that reaches the last";

    settings.firingPatterns[0].continuousFire = true;
    gorillaBehavior->InitializeAnimationControlParameters();
    robot->SetFacingDirection(true);
    EXPECT_NEAR(gorillaBehavior->GetPatternAngle(0.4f), 0.6f, 1e-5f) << "halfway between the points";
    robot->SetFacingDirection(false);
    EXPECT_NEAR(gorillaBehavior->GetPatternAngle(0.4f), pi - 0.6f, 1e-5f);
}

// The grab reaches ahead of the robot only, the throw lets go ahead of it with the release velocity's x mirrored
// by facing.
TEST_F(GorillaTest, GrabRangeAndReleasePointFollowTheFacing)
{
    settings.gorilla.meleeGrabDistanceX = 140.0f;
    settings.gorilla.meleeGrabDistanceZ = 160.0f;
    settings.gorilla.meleeThrowReleaseOffset = Vector3D(40.0f, 0.0f, 60.0f);
    const Vector3D at = RobotAt();
    struct Case {
        const char* name;
        bool facingRight;
        Vector3D offset;
        bool inRange;
    };
    const Case cases[] = {
        {"ahead", true, Vector3D(100.0f, 0.0f, 0.0f), true},
        {"at the reach", true, Vector3D(140.0f, 0.0f, 80.0f), true},
        {"past the reach", true, Vector3D(141.0f, 0.0f, 0.0f), false},
        {"too high", true, Vector3D(100.0f, 0.0f, 81.0f), false},
        {"behind", true, Vector3D(-10.0f, 0.0f, 0.0f), false},
        {"facing left, ahead", false, Vector3D(-100.0f, 0.0f, 0.0f), true},
        {"facing left, behind", false, Vector3D(10.0f, 0.0f, 0.0f), false},
    };
    for (const Case& test : cases) {
        robot->SetFacingDirection(test.facingRight);
        EXPECT_EQ(gorillaBehavior->IsInGrabRange(at + test.offset), test.inRange) << test.name;
    }
    robot->SetFacingDirection(true);
    EXPECT_TRUE(gorillaBehavior->GetThrowReleasePosition().Equals(at + Vector3D(40.0f, 0.0f, 60.0f), 1e-3f));
    robot->SetFacingDirection(false);
    EXPECT_TRUE(gorillaBehavior->GetThrowReleasePosition().Equals(at + Vector3D(-40.0f, 0.0f, 60.0f), 1e-3f));
}

// A step of (almost) no time adds no (x - v) / dt: the acceleration stays finite whatever the state.
TEST_F(GorillaTest, AStepOfNoTimeAddsNoDrive)
{
    Player& player = AddPlayer(RobotAt() + Vector3D(500.0f, 0.0f, 0.0f));
    gorillaBehavior->ReceiveAggroTarget(player.GetOwner());
    robot->SetVelocity(Vector3D(120.0f, 0.0f, 0.0f));
    for (const std::int32_t movement : {Gorilla::Movement_Idle, Gorilla::Movement_Chase, Gorilla::Movement_Patrol}) {
        gorillaBehavior->SetMovementState(movement);
        for (const float dt : {0.0f, 1.0e-8f, 1.1920929e-7f}) {
            Vector3D acceleration;
            gorillaBehavior->ComputeVelocity(acceleration, dt);
            EXPECT_TRUE(acceleration.IsFinite()) << movement << " dt " << dt;
            EXPECT_EQ(acceleration.x, 0.0f) << movement << " dt " << dt;
        }
        Vector3D acceleration;
        gorillaBehavior->ComputeVelocity(acceleration, 0.1f);
        EXPECT_NE(acceleration.x, 0.0f) << "an update of real time drives the robot, state " << movement;
    }
}

// Grab and swipe reach follow each robot's own record, whichever gorilla asked first.
TEST_F(GorillaTest, ReachComesFromEachRobotsOwnRecord)
{
    RobotSettings shortArms = settings;
    shortArms.gorilla.playerBoneGrabDist = 50.0f;
    shortArms.gorilla.playerBoneSwipeDist = 30.0f;
    GroundRobot& other = AddRobot(shortArms, Vector3D(1000.0f, 0.0f, 0.0f));
    auto* const otherGorilla = new RobotBehaviorGorilla(other);
    other.SetBehavior(otherGorilla);
    EXPECT_FLOAT_EQ(gorillaBehavior->GetGrabDistanceSquared(), 120.0f * 120.0f);
    EXPECT_FLOAT_EQ(gorillaBehavior->GetSwipeDistanceSquared(), 90.0f * 90.0f);
    EXPECT_FLOAT_EQ(otherGorilla->GetGrabDistanceSquared(), 50.0f * 50.0f);
    EXPECT_FLOAT_EQ(otherGorilla->GetSwipeDistanceSquared(), 30.0f * 30.0f);
}

// A player who comes into the swipe box is swiped, even mid-aim, and becomes the target; the swipe ends once
// nobody stands in the box.
TEST_F(GorillaTest, APlayerCloseByIsSwipedWhileHeStaysInTheBox)
{
    Player& far = AddPlayer(RobotAt() + Vector3D(600.0f, 0.0f, 0.0f));
    gorillaBehavior->ReceiveAggroTarget(far.GetOwner());
    gorillaBehavior->SetAttackState(Gorilla::Attack_RangedAim);
    Player& near = AddPlayer(RobotAt() + Vector3D(-40.0f, 0.0f, 10.0f));
    gorillaBehavior->Tick(0.05f);
    EXPECT_EQ(gorillaBehavior->GetAttackState(), Gorilla::Attack_MeleeSwipe);
    EXPECT_EQ(robot->GetAggroTarget(), near.GetOwner()->GetHandle());
    near.GetOwner()->SetPosition(RobotAt() + Vector3D(-46.0f, 0.0f, 10.0f));
    gorillaBehavior->Tick(0.05f);
    EXPECT_NE(gorillaBehavior->GetAttackState(), Gorilla::Attack_MeleeSwipe) << "out of the box the swipe ends";
}

// On a client the host's words drive the three machines: any 32-bit word, and aim angles that are no numbers,
// leave every field inside its table, the aim parameter a number and the robot's drive finite. A field outside
// its table keeps the value applied last.
TEST_F(GorillaTest, AClientFollowsAnyStateWordWithoutLeavingItsTables)
{
    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    ASSERT_TRUE(client.StartClient());
    ASSERT_EQ(NetworkManager::GetInstance(), &client);
    Player& player = AddPlayer(RobotAt() + Vector3D(300.0f, 0.0f, 0.0f));
    gorillaBehavior->ReceiveAggroTarget(player.GetOwner());

    const auto* const online = static_cast<OnlineComponent*>(robot->GetOwner()->GetOnlineComponent());
    auto* const book = static_cast<RecordingVariables*>(online->GetReplicatedVariables());
    ASSERT_NE(book, nullptr);
    float* const aimAngle = book->Find<float>("AimAngle");
    Vector3D* const waypoint = book->Find<Vector3D>("Waypoint");
    ASSERT_NE(aimAngle, nullptr);
    ASSERT_NE(waypoint, nullptr);

    gorillaBehavior->Word() = Gorilla::MakeStateWord(Gorilla::Movement_Chase, Gorilla::Attack_RangedFire,
                                                     Gorilla::Block_Shield);
    gorillaBehavior->Tick(0.033f);
    ASSERT_EQ(gorillaBehavior->GetMovementState(), Gorilla::Movement_Chase);
    ASSERT_EQ(gorillaBehavior->GetAttackState(), Gorilla::Attack_RangedFire);
    gorillaBehavior->Word() = 7 | (Gorilla::Attack_MeleeGrab << 3) | (3 << 7);
    gorillaBehavior->Tick(0.033f);
    EXPECT_EQ(gorillaBehavior->GetMovementState(), Gorilla::Movement_Chase) << "movement 7 keeps the last good";
    EXPECT_EQ(gorillaBehavior->GetAttackState(), Gorilla::Attack_MeleeGrab);
    EXPECT_EQ(gorillaBehavior->GetBlockState(), Gorilla::Block_Shield) << "block 3 keeps the last good";

    std::mt19937 random(49);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1.0e30f, -7.5f, 2.0f};
    for (int step = 0; step < 2000; ++step) {
        gorillaBehavior->Word() = static_cast<std::int32_t>(random());
        *aimAngle = odd[random() % 6];
        gorillaBehavior->HandleEvent(HString("AimAngle"));
        if (step % 7 == 0) {
            *waypoint = Vector3D(odd[random() % 6], 0.0f, 0.0f);
            gorillaBehavior->HandleEvent(HString("Waypoint"));
        }
        gorillaBehavior->Tick(0.033f);
        Vector3D acceleration;
        gorillaBehavior->ComputeVelocity(acceleration, 0.033f);
        ASSERT_LT(gorillaBehavior->GetMovementState(), Gorilla::MovementStateCount) << step;
        ASSERT_LT(gorillaBehavior->GetAttackState(), Gorilla::AttackStateCount) << step;
        ASSERT_LT(gorillaBehavior->GetBlockState(), Gorilla::BlockStateCount) << step;
        ASSERT_TRUE(std::isfinite(gorillaBehavior->GetAimAngle())) << step;
        ASSERT_TRUE(std::isfinite(gorillaBehavior->GetAimParameter())) << step;
        ASSERT_TRUE(gorillaBehavior->GetWaypoint().IsFinite()) << step;
        ASSERT_TRUE(acceleration.IsFinite()) << step;
        ASSERT_FALSE(gorillaBehavior->GetDebugStateText().IsEmpty());
    }
    client.Disconnect();
}

// A remote player's hold leaves his own machine out of his replication until the hold ends.
TEST_F(GorillaTest, AHeldRemotePlayersMachineIsLeftOutOfHisReplication)
{
    Player* const remote = Player::Create(Player::GetPlayerCount(), false);
    remote->ApplySettings(playerSettings, PlayerSetupContext());
    Object& object = MakeObject();
    object.SetObjectType(ObjectType_Player);
    object.SetAttachmentComponent(new AttachmentComponent());
    object.SetOnlineComponent(new OnlineComponent());
    object.SetGameComponent(remote);
    static_cast<OnlineComponent*>(object.GetOnlineComponent())->OnNetworkIDsAssigned();
    Net::NetworkGuid machine;
    machine.g = 77;
    remote->SetOwnerPeer(machine);
    auto* const book =
        static_cast<RecordingVariables*>(static_cast<OnlineComponent*>(object.GetOnlineComponent())->GetReplicatedVariables());
    ASSERT_NE(book, nullptr);

    remote->AttachToRobot(*robot->GetOwner(), String(), Vector3D(), Vector3D());
    EXPECT_TRUE(book->leftOut);
    EXPECT_EQ(book->leftOutMachine, machine);
    remote->DetachFromRobot(RobotAt(), Vector3D(300.0f, 0.0f, 500.0f));
    EXPECT_FALSE(book->leftOut);
    EXPECT_EQ(book->leftOutMachine, machine);
}

} // namespace
} // namespace Kestrum::Test
