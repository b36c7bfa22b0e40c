/*
 * Checks the rules of projectiles, rockets and falling shells one at a time: impact packing,
 * network ids, weapon damage, contacts, lifetime, sticking, homing and the calls a host makes on
 * its clients. The fixture builds bare objects in a physics world, and the tests change its shared
 * settings first, then make a projectile and drive it by calling OnContact and Tick themselves.
 * Combat state, the player list, the network ids and the fallback frame are static, so they
 * outlive a test and are reset around it. A derived fixture starts a network client, so that the
 * same calls can be checked from both sides.
 */
#include "core/events/GameEventManager.h"
#include "core/math/MathFunctions.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/settings/ProjectileSettings.h"
#include "game/weapons/CombatRules.h"
#include "game/weapons/IndirectFireProjectile.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Rocket.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponHit.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/AttachmentBoneSource.h"
#include "world/components/AttachmentComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Kestrum::Test {
namespace {

// The event value that OnContact takes as the start of a touch. The tests pass 0x4 and 0x100 for
// events that must not deal a hit of their own.
constexpr std::uint32_t StartTouch = 0x2;

// An animation component with one movable bone, "Hand".
class OneBoneSkeleton : public Component, public IAttachmentBoneSource {
public:
    OneBoneSkeleton() : Component(ComponentTypes::Animation, String("Unknown OneBoneSkeleton")) {}
    // Names other than "Hand" give -1, so a contact on a shape called "Body" names no bone of this
    // skeleton.
    std::int32_t GetBoneIndex(const String& name) const override { return name == String("Hand") ? 0 : -1; }
    // The index is ignored because there is one bone. The transform is built from the field on
    // each call, so a change to it shows at the next query.
    Matrix4D GetBoneTransform(std::int32_t) override { return Matrix4D::CreateTranslation(bone); }
    void ForcePoseUpdate() override {}
    // Tests write here to move the bone. It starts 50 up, and the sticking test raises it to 80.
    Vector3D bone = Vector3D(0.0f, 0.0f, 50.0f);
};

// Players, robots and projectiles on objects of a physics world, offline (this process is the host).
class ProjectileWorld : public PhysicsWorldFixture {
protected:
    // Combat state, the id cursor and the reserved ids are static, so what an earlier test left
    // there would otherwise change which mask, outcome or id this test sees.
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        CombatRules::SetFallback(CombatState());
        Projectile::ResetNetworkIdCursor();
        ClearNetworkObjectIds();
        // The class name selects what Projectile::Create builds. Tests that cast the result to
        // Rocket or IndirectFireProjectile must change this name before they call MakeProjectile.
        settings.className = String("Bullet");
    }
    void TearDown() override
    {
        // The players go first, while the physics world and the objects that carry them still
        // exist; the base teardown comes last.
        Player::DestroyAll();
        CombatRules::SetFallback(CombatState());
        PhysicsWorldFixture::TearDown();
    }

    Player& MakePlayer(const Vector3D& position)
    {
        // The new player's index is the current player count, so players made in a row get
        // consecutive indices.
        Player* const player = Player::Create(Player::GetPlayerCount(), true);
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetPosition(position);
        object.SetGameComponent(player);
        player->ApplySettings(playerSettings, PlayerSetupContext());
        return *player;
    }
    // Makes a robot with exactly 100 health, so that tests can read the damage dealt as 100 minus
    // the health left. It gets no physics actor and no animation component; a test that needs a
    // skeleton adds one.
    template <typename RobotClass = GroundRobot>
    RobotClass& MakeRobot(const Vector3D& position)
    {
        auto* const robot = new (MemoryBudgets::Game) RobotClass();
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(position);
        object.SetGameComponent(robot);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        return *robot;
    }
    // A wall is just an object of the world geometry type at a position, without an actor. That is
    // enough because the tests report contacts by hand. The sticking test also uses one as the
    // source of a blast.
    Object& MakeWall(const Vector3D& position)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_WorldGeometry);
        object.SetPosition(position);
        return object;
    }
    // Makes a projectile without going through Projectile::Spawn. The first range, 10 to 20, is
    // its contact damage and the second, 30 to 40, its explosion damage; the expected losses of 20
    // and the blast maximum of 40 below come from these. The fixture's settings are used unless
    // others are passed in.
    Projectile& MakeProjectile(Character* shooter, const Vector3D& position, bool withActor = false,
                               const ProjectileSettings* with = nullptr)
    {
        Projectile* const projectile =
            Projectile::Create(shooter, with ? *with : settings, Vector2D(10.0f, 20.0f), Vector2D(30.0f, 40.0f));
        Object& object = MakeObject();
        object.SetGameComponent(projectile);
        object.SetPosition(position);
        // Travel distance counts from the launch position, so it is set here and a test can then
        // move the object to imitate flight.
        projectile->SetLaunchPosition(position);
        // The side is taken from the type of the shooter's object. Without a shooter the
        // projectile keeps its default.
        if (shooter && shooter->GetOwner())
            projectile->SetFiredByRobot(shooter->GetOwner()->GetObjectType() == ObjectType_Robot);
        // An actor is needed only where a test reads or applies velocities or lets the projectile
        // stick. Its sphere starts at the object's own position, so the two agree from the first
        // tick.
        if (withActor) {
            PhysXShapeDesc desc;
            desc.kind = PhysXShapeDesc::Sphere;
            desc.position = position;
            desc.sphereRadius = 5.0f;
            desc.density = 1.0f;
            desc.owner = object.GetHandle();
            object.SetPhysXActorComponent(scene->CreateActor(desc));
        }
        return *projectile;
    }

    ProjectileSettings settings;
    PlayerSettings playerSettings;
};

// Runs through all 65536 values of the packed form: the low 4 bits hold the surface kind, the next
// 7 the angle and the top 5 the player index.
TEST(ProjectileImpactPacking, EveryPackedValueUnpacksToItsFieldsAndPacksBack)
{
    // The counter is wider than the packed type on purpose: a 16-bit one would wrap from 0xFFFF to
    // 0 and the loop would never end.
    for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
        const auto packed = static_cast<std::uint16_t>(value);
        const ImpactInfo impact = Projectile::UnpackImpactInfo(packed);
        ASSERT_EQ(impact.surfaceKind, static_cast<std::int32_t>(value & 15)) << value;
        const std::int32_t top = static_cast<std::int32_t>(value >> 11);
        // 0x8800 is 17 << 11, so top values from 17 up unpack to -1, while 0 to 16 come back as
        // they are.
        ASSERT_EQ(impact.playerIndex, value >= 0x8800 ? -1 : top) << value;
        // Indices 17 to 30 cannot be told from "none" once unpacked; every other value makes the trip unchanged.
        const std::uint32_t expected = value >= 0x8800 ? (value & 0x7FF) | (31u << 11) : value;
        // For example, 0x8805 has 17 in its top bits, unpacks to player -1 and packs back as
        // 0xF805, because "none" is written as 31. The angle has to survive the trip through a
        // quaternion without slipping to a neighbouring step.
        ASSERT_EQ(Projectile::PackImpactInfo(impact.surfaceKind, impact.rotation, impact.playerIndex), expected)
            << value;
    }
}

TEST(ProjectileImpactPacking, AnglesTruncateToSevenBitsAndUnknownImpactsAreRefused)
{
    const float step = 2.0f * Pi / 128.0f;
    // Shifts the surface kind out and masks the player index away, which leaves the 7 angle bits.
    const auto angleBits = [](std::uint16_t packed) { return (packed >> 4) & 127; };
    EXPECT_EQ(angleBits(Projectile::PackImpactInfo(0, Quaternion::CreateFromRotationY(step * 5.0f), 0)), 5);
    EXPECT_EQ(angleBits(Projectile::PackImpactInfo(0, Quaternion::CreateFromRotationY(step * 5.0f - 0.002f), 0)), 4)
        << "just below a step is the step below";
    // A turn is 65535 units, not 65536: 127/128 of a turn lands just below step 127.
    EXPECT_EQ(angleBits(Projectile::PackImpactInfo(0, Quaternion::CreateFromRotationY(-step), 0)), 126);
    // Player -1 fills the five top bits, which read back as 31.
    EXPECT_EQ(Projectile::PackImpactInfo(2, Quaternion::Identity, -1) >> 11, 31);

    struct Case {
        std::int32_t kind;
        std::int32_t player;
        bool playable;
    };
    // Surface kinds up to 8 and player indices up to 3 can be played, and -1 stands for no player.
    // Kind 9 and player 4 are the first refused values; 15 is the largest kind that fits its bits,
    // and 16 the largest index that does not unpack to "none".
    for (const Case test : {Case{0, -1, true}, Case{8, 3, true}, Case{9, 0, false}, Case{15, 0, false},
                            Case{1, 4, false}, Case{1, 16, false}}) {
        const ImpactInfo impact =
            Projectile::UnpackImpactInfo(Projectile::PackImpactInfo(test.kind, Quaternion::Identity, test.player));
        EXPECT_EQ(Projectile::IsPlayableImpact(impact), test.playable) << test.kind << " " << test.player;
    }
}

// Ids run from 23 to 372, which makes 350 of them. This test has no fixture, so it clears the
// shared id state itself at the start and again at the end.
TEST(ProjectileNetworkIds, TheCursorWrapsSkipsIdsInUseAndGivesNoneWhenAllAreTaken)
{
    Projectile::ResetNetworkIdCursor();
    ClearNetworkObjectIds();
    EXPECT_EQ(Projectile::AllocateNetworkId(), 23);
    ReserveNetworkObjectId(24);
    ReserveNetworkObjectId(25);
    EXPECT_EQ(Projectile::AllocateNetworkId(), 26) << "ids in use are skipped";
    // The cursor stands after 26, so these 345 calls hand out 27 to 371 and the next one must give
    // 372.
    for (int i = 0; i < 345; ++i)
        Projectile::AllocateNetworkId();
    EXPECT_EQ(Projectile::AllocateNetworkId(), 372);
    // 23 was handed out at the start and comes round again, because allocating an id does not
    // reserve it; an id counts as in use only once it is reserved.
    EXPECT_EQ(Projectile::AllocateNetworkId(), 23) << "the cursor wraps after 372";

    // Fills the whole range, including 24 and 25, which are reserved already.
    for (std::uint16_t id = 23; id <= 372; ++id)
        ReserveNetworkObjectId(id);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Projectile::AllocateNetworkId(), NoNetworkObjectId);
    EXPECT_EQ(Projectile::AllocateNetworkId(), NoNetworkObjectId);
    EXPECT_EQ(Projectile::GetIdExhaustionLogCount(), 1u) << "logged once per frame";
    // The message is limited to one per frame, and here the frame moves only when told to. The
    // next failure is therefore logged again and the count goes from 1 to 2.
    Projectile::AdvanceFallbackFrame();
    EXPECT_EQ(Projectile::AllocateNetworkId(), NoNetworkObjectId);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Projectile::GetIdExhaustionLogCount(), 2u);
    EXPECT_NE(log.find("Projectile: all 350 projectile network ids are in use"), std::string::npos) << log;
    // With one id free, the search has to find it wherever the cursor stands.
    ReleaseNetworkObjectId(100);
    EXPECT_EQ(Projectile::AllocateNetworkId(), 100);
    ClearNetworkObjectIds();
}

// Calls ApplyWeaponDamage directly, with a damage range of 10 to 50. Between the falloff start at
// 100 and the travel limit at 300 the damage drops linearly from 50 to 10.
TEST_F(ProjectileWorld, WeaponDamageFallsOffIsDeflectedFilteredAndPushes)
{
    Player& shooter = MakePlayer(Vector3D());
    GroundRobot& robotShooter = MakeRobot(Vector3D(-500.0f, 0.0f, 0.0f));
    settings.damageFalloffStartDistance = 100.0f;
    settings.maxTravelDistance = 300.0f;
    settings.deflectedDamageMultiplier = 3.0f;

    struct Case {
        const char* name;
        float distance;
        bool deflected;
        bool robotShooter;
        bool takesFromRobots;
        float falloffStart;
        float expected;
    };
    // Halfway, at 200, (200 - 100) / (300 - 100) is 0.5, which gives 50 - 0.5 * 40 = 30. The
    // deflected round does 50 * 3 * 0.5 = 75, still below the target's 100 health, so no loss is
    // cut short at zero.
    const Case cases[] = {
        {"inside the falloff start", 100.0f, false, false, false, 100.0f, 50.0f},
        {"halfway", 200.0f, false, false, false, 100.0f, 30.0f},
        {"at the travel limit", 300.0f, false, false, false, 100.0f, 10.0f},
        {"beyond it", 900.0f, false, false, false, 100.0f, 10.0f},
        {"no falloff without a start", 900.0f, false, false, false, 0.0f, 50.0f},
        {"deflected: multiplier times scale", 50.0f, true, false, false, 100.0f, 50.0f * 3.0f * 0.5f},
        {"a robot's round, robot immune", 50.0f, false, true, false, 100.0f, 0.0f},
        {"a robot's round, robot takes it", 50.0f, false, true, true, 100.0f, 50.0f},
    };
    for (const Case& test : cases) {
        settings.damageFalloffStartDistance = test.falloffStart;
        // Each case gets a fresh target at full health, so damage does not add up from one case to
        // the next.
        GroundRobot& target = MakeRobot(Vector3D(test.distance, 0.0f, 0.0f));
        target.SetTakesDamageFromRobots(test.takesFromRobots);
        // The cast gives both branches a common type; a GroundRobot and a Player could not meet in
        // one conditional expression otherwise.
        const Character& from = test.robotShooter ? static_cast<Character&>(robotShooter) : shooter;
        // The deflect scale of 0.5 is passed in each case but counts only for the deflected one:
        // the first case still deals its full 50.
        ApplyWeaponDamage(&settings, 10.0f, 50.0f, 1.0f, from.GetOwner()->GetHandle(), nullptr, target.GetOwner(),
                          Vector3D(), Vector3D(test.distance, 0.0f, 0.0f), Vector3D(), Vector3D(1.0f, 0.0f, 0.0f),
                          String("Body"), test.deflected, 0.5f, false, 0.0f, 0.0f, 0);
        EXPECT_NEAR(100.0f - target.GetHealth(), test.expected, 1e-3f) << test.name;
    }

    // Knock-back along the direction raised by the added Z; a round that does not stun adds the target's velocity.
    settings.projectileKnockBack = 200.0f;
    // Adding 1 to the Z of the direction (1, 0, 0) and normalising gives about (0.707, 0, 0.707).
    // Times 200, that is about 141.4 on each axis.
    settings.projectileKnockBackAddedZDirection = 1.0f;
    settings.stuns = false;
    GroundRobot& moving = MakeRobot(Vector3D(10.0f, 0.0f, 0.0f));
    // The target falls at 30, and its velocity is added to the push, so the expected Z is about
    // 141.4 - 30 = 111.4 while X stays at 141.4.
    moving.SetVelocity(Vector3D(0.0f, 0.0f, -30.0f));
    ApplyWeaponDamage(&settings, 10.0f, 50.0f, 1.0f, shooter.GetOwner()->GetHandle(), nullptr, moving.GetOwner(),
                      Vector3D(), Vector3D(10.0f, 0.0f, 0.0f), Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), String("Body"),
                      false, 1.0f, false, 0.0f, 0.0f, 0);
    ASSERT_TRUE(moving.HasPendingDamageAcceleration());
    const float side = 200.0f / std::sqrt(2.0f);
    EXPECT_NEAR(moving.GetPendingDamageAcceleration().x, side, 1e-2f);
    EXPECT_NEAR(moving.GetPendingDamageAcceleration().z, side - 30.0f, 1e-2f);

    // Non-finite positions never reach a target.
    GroundRobot& untouched = MakeRobot(Vector3D(10.0f, 0.0f, 0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Same call as before except for the NaN in the hit position. The comparison after it is exact
    // because the health must not have been touched at all.
    ApplyWeaponDamage(&settings, 10.0f, 50.0f, 1.0f, shooter.GetOwner()->GetHandle(), nullptr, untouched.GetOwner(),
                      Vector3D(), Vector3D(nan, 0.0f, 0.0f), Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), String(), false,
                      1.0f, false, 0.0f, 0.0f, 0);
    EXPECT_EQ(untouched.GetHealth(), 100.0f);
}

// The hub changes a player's mask: outside it the mask lacks bit 0x00400000, and inside it is the
// same as for a round without a shooter.
TEST_F(ProjectileWorld, CollisionMasksFollowTheShooterAndTheHub)
{
    Player& player = MakePlayer(Vector3D());
    GroundRobot& robot = MakeRobot(Vector3D());
    EXPECT_EQ(GetWeaponCollisionMask(nullptr), 0xa8e0001eu);
    EXPECT_EQ(GetWeaponCollisionMask(&robot), 0x8060001eu);
    EXPECT_EQ(GetWeaponCollisionMask(&player), 0xa8a0001eu);
    CombatState hub;
    hub.inHub = true;
    CombatRules::SetFallback(hub);
    EXPECT_EQ(GetWeaponCollisionMask(&player), 0xa8e0001eu);
    // True gives the mask that a robot's round also gets from ComputeExplosionDamage in
    // HealthAndDeflection; false adds bit 0x20000000.
    EXPECT_EQ(Projectile::GetExplosionDamageMask(true), 0x08E21000u);
    EXPECT_EQ(Projectile::GetExplosionDamageMask(false), 0x28E21000u);
}

// Works through which explode flag applies to which pair of shooter and target. Robots count as
// enemies of a player's round and as friends of a robot's; another player is a friend outside the
// hub and an enemy inside it.
TEST_F(ProjectileWorld, ContactOutcomes)
{
    enum Target { World, EnemyRobot, FriendlyRobot, PlayerOutsideHub, PlayerInHub };
    struct Case {
        const char* name;
        Target target;
        bool explodeOnWorld, explodeOnEnemy, explodeOnFriendly, dealDamage;
        bool exploded;
        // Health the target loses. A contact that explodes expects 0 even with dealDamageOnContact
        // set, because the explosion takes the place of the contact damage.
        float damage;
    };
    const Case cases[] = {
        {"world, explodes on world", World, true, false, false, true, true, 0.0f},
        {"world, explodes on enemies only", World, false, true, false, true, false, 0.0f},
        {"player's round on a robot: enemy", EnemyRobot, false, true, false, true, true, 0.0f},
        {"player's round on a robot, friendly only: damage", EnemyRobot, false, false, true, true, false, 20.0f},
        {"player's round on a robot without contact damage", EnemyRobot, false, false, false, false, false, 0.0f},
        {"robot's round on a robot: friendly", FriendlyRobot, false, false, true, true, true, 0.0f},
        {"robot's round on an immune robot", FriendlyRobot, false, true, false, true, false, 0.0f},
        {"player's round on a player outside the hub: friendly", PlayerOutsideHub, false, true, false, true, false,
         20.0f},
        {"player's round on a player in the hub: enemy", PlayerInHub, false, true, false, true, true, 0.0f},
        {"in the hub a hit costs no health", PlayerInHub, false, false, true, true, false, 0.0f},
    };
    for (const Case& test : cases) {
        CombatState state;
        // The hub state is set before the projectile is made and touched, since it decides whether
        // a player counts as an enemy and whether a hit costs health.
        state.inHub = test.target == PlayerInHub;
        CombatRules::SetFallback(state);
        settings.explodeOnWorldContact = test.explodeOnWorld;
        settings.explodeOnEnemyContact = test.explodeOnEnemy;
        settings.explodeOnFriendlyContact = test.explodeOnFriendly;
        settings.dealDamageOnContact = test.dealDamage;
        Player& shooterPlayer = MakePlayer(Vector3D(-100.0f, 0.0f, 0.0f));
        GroundRobot& shooterRobot = MakeRobot(Vector3D(-100.0f, 0.0f, 0.0f));
        // This range does not show in the results: the robot targets keep their default immunity
        // to robots' rounds, so both FriendlyRobot cases expect no loss.
        shooterRobot.SetDamageRange(Vector2D(15.0f, 20.0f));
        Character* const shooter = test.target == FriendlyRobot ? static_cast<Character*>(&shooterRobot)
                                                                 : static_cast<Character*>(&shooterPlayer);
        Projectile& projectile = MakeProjectile(shooter, Vector3D());
        Object* other = nullptr;
        Character* victim = nullptr;
        if (test.target == World) {
            other = &MakeWall(Vector3D(10.0f, 0.0f, 0.0f));
        } else if (test.target == EnemyRobot || test.target == FriendlyRobot) {
            victim = &MakeRobot(Vector3D(10.0f, 0.0f, 0.0f));
        } else {
            victim = &MakePlayer(Vector3D(10.0f, 0.0f, 0.0f));
        }
        if (victim)
            other = victim->GetOwner();
        // Read before the contact because a player's starting health comes from its settings and
        // need not be 100.
        const float before = victim ? victim->GetHealth() : 0.0f;
        projectile.OnContact(other, "Body", "Round", StartTouch, Vector3D(-1.0f, 0.0f, 0.0f), Vector3D(10.0f, 0.0f, 0.0f),
                             Vector3D());
        EXPECT_EQ(projectile.HasExploded(), test.exploded) << test.name;
        // destroyOnCollision keeps its default here, so the projectile ends whether it exploded or
        // not. Tests that need it to survive a touch switch the setting off.
        EXPECT_TRUE(projectile.IsBeingDestroyed()) << test.name << ": a destroying contact";
        if (victim) {
            EXPECT_NEAR(before - victim->GetHealth(), test.damage, 1e-3f) << test.name;
        }
        // The next case makes its own shooter and target; players left over would stay in the
        // shared list.
        Player::DestroyAll();
    }
}

TEST_F(ProjectileWorld, OnlyTheFirstHitDamagesAndTheShootersOwnObjectIsNoHit)
{
    // The projectile has to survive its first hit, or the later contact would be ignored for a
    // different reason than the one tested.
    settings.destroyOnCollision = false;
    Player& shooter = MakePlayer(Vector3D(-100.0f, 0.0f, 0.0f));
    GroundRobot& robot = MakeRobot(Vector3D(10.0f, 0.0f, 0.0f));
    Projectile& projectile = MakeProjectile(&shooter, Vector3D());
    projectile.OnContact(shooter.GetOwner(), "Body", "Round", StartTouch, Vector3D(), Vector3D(), Vector3D());
    EXPECT_FALSE(projectile.HasContacted());
    projectile.OnContact(robot.GetOwner(), "Body", "Round", 0x4, Vector3D(), Vector3D(), Vector3D());
    EXPECT_FALSE(projectile.HasContacted()) << "not a start of touch";
    projectile.OnContact(robot.GetOwner(), "Body", "Round", StartTouch, Vector3D(), Vector3D(), Vector3D());
    // A later event on the robot that was already hit. The touch before it took 20, the top of the
    // contact range, so 100 - 20 = 80 must still hold afterwards.
    projectile.OnContact(robot.GetOwner(), "Body", "Round", 0x100, Vector3D(), Vector3D(), Vector3D());
    EXPECT_TRUE(projectile.HasContacted());
    EXPECT_FLOAT_EQ(robot.GetHealth(), 80.0f) << "the bounce deals nothing";
}

// One physics report can carry several contacts. The first one explodes the projectile, so the
// second robot must be left alone although it would otherwise set off another explosion.
TEST_F(ProjectileWorld, AProjectileEndedByAContactIgnoresTheRestOfTheReport)
{
    settings.explodeOnEnemyContact = true;
    settings.dealDamageOnContact = true;
    Player& shooter = MakePlayer(Vector3D(-100.0f, 0.0f, 0.0f));
    GroundRobot& first = MakeRobot(Vector3D(10.0f, 0.0f, 0.0f));
    GroundRobot& second = MakeRobot(Vector3D(12.0f, 0.0f, 0.0f));
    Projectile& projectile = MakeProjectile(&shooter, Vector3D());
    testing::internal::CaptureStderr();
    projectile.OnContact(first.GetOwner(), "Body", "Round", StartTouch, Vector3D(), Vector3D(), Vector3D());
    projectile.OnContact(second.GetOwner(), "Body", "Round", StartTouch, Vector3D(), Vector3D(), Vector3D());
    const std::string log = testing::internal::GetCapturedStderr();
    // The first and last occurrence are at the same place when the word appears once.
    EXPECT_EQ(log.find("exploded"), log.rfind("exploded")) << "one explosion: " << log;
    EXPECT_FLOAT_EQ(second.GetHealth(), 100.0f);
}

// Checks what ends a projectile without a contact: its lifetime, its distance from the launch
// position and its distance from the players.
TEST_F(ProjectileWorld, LifetimeTravelAndDistanceEndAProjectile)
{
    struct Case {
        const char* name;
        float lifetime;
        bool explodeAtEnd;
        float maxTravel;
        float moveBy;
        float playerDistance; // negative: no player
        bool ended;
        bool exploded;
    };
    const Case cases[] = {
        {"lifetime 0 ends on the first tick", 0.0f, false, -1.0f, 0.0f, 100.0f, true, false},
        {"and explodes when asked", 0.0f, true, -1.0f, 0.0f, 100.0f, true, true},
        {"the default lifetime never ends", -1.0f, false, -1.0f, 0.0f, 100.0f, false, false},
        {"past the travel distance", -1.0f, false, 100.0f, 150.0f, 100.0f, true, false},
        {"within the travel distance", -1.0f, false, 100.0f, 50.0f, 100.0f, false, false},
        {"no player near enough", -1.0f, false, -1.0f, 0.0f, 600.0f, true, false},
        {"no players at all", -1.0f, false, -1.0f, 0.0f, -1.0f, true, false},
    };
    for (const Case& test : cases) {
        settings.lifetime = test.lifetime;
        settings.explodeAtEndOfLifetime = test.explodeAtEnd;
        settings.maxTravelDistance = test.maxTravel;
        // A player at 100 keeps the projectile going, one at 600 is too far, and having no player
        // counts as too far as well.
        settings.distFromPlayersToDestroy = 500.0f;
        if (test.playerDistance >= 0.0f)
            MakePlayer(Vector3D(test.playerDistance, 0.0f, 0.0f));
        Projectile& projectile = MakeProjectile(nullptr, Vector3D());
        // The launch position stays at the origin, so moveBy is the distance travelled: 150 is
        // past the limit of 100 and 50 is within it.
        projectile.GetOwner()->SetPosition(Vector3D(test.moveBy, 0.0f, 0.0f));
        // Up to 30 ticks of 0.1 s give 3 simulated seconds, which bounds the cases that are
        // expected to go on.
        for (int tick = 0; tick < 30 && !projectile.IsBeingDestroyed(); ++tick)
            projectile.Tick(0.1f);
        EXPECT_EQ(projectile.IsBeingDestroyed(), test.ended) << test.name;
        EXPECT_EQ(projectile.HasExploded(), test.exploded) << test.name;
        Player::DestroyAll();
    }
}

TEST_F(ProjectileWorld, AStuckProjectileFollowsTheBoneAndAnExplosionKnocksItOff)
{
    settings.sticksOnRobotContact = true;
    // A projectile that sticks has to outlive the contact, so destruction on collision is off.
    settings.destroyOnCollision = false;
    settings.dealDamageOnContact = false;
    Player& shooter = MakePlayer(Vector3D(-100.0f, 0.0f, 0.0f));
    GroundRobot& carrier = MakeRobot(Vector3D(100.0f, 0.0f, 0.0f));
    auto* const skeleton = new (MemoryBudgets::Game) OneBoneSkeleton();
    // The attachment follows whatever bone source the carrier's animation component offers, so the
    // skeleton has to be in place before the contact names "Hand".
    carrier.GetOwner()->SetAnimationComponent(skeleton);
    Projectile& projectile = MakeProjectile(&shooter, Vector3D(90.0f, 0.0f, 60.0f), true);
    // The contact point, (95, 0, 55), differs from the projectile's own position, (90, 0, 60), so
    // the checks below can tell which of the two it was attached at.
    projectile.OnContact(carrier.GetOwner(), "Hand", "Round", StartTouch, Vector3D(), Vector3D(95.0f, 0.0f, 55.0f),
                         Vector3D());
    ASSERT_TRUE(projectile.IsStuck());
    auto* const attachment = static_cast<AttachmentComponent*>(projectile.GetOwner()->GetAttachmentComponent());
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->GetParentHandle(), carrier.GetOwner()->GetHandle());

    skeleton->bone = Vector3D(0.0f, 0.0f, 80.0f);
    // The attachment is ticked by hand, as no game loop runs here. It has to land at the contact
    // point moved by the bone's rise: Z is 55 + 30 = 85, and X stays at 95.
    attachment->Tick(0.0f);
    const Vector3D followed = projectile.GetOwner()->GetPosition();
    EXPECT_NEAR(followed.x, 95.0f, 1e-2f);
    EXPECT_NEAR(followed.z, 85.0f, 1e-2f) << "the bone rose by 30";

    // An explosion to the left of the projectile knocks it off to the right, horizontally, a frame later.
    Object& blast = MakeWall(Vector3D(0.0f, 0.0f, 85.0f));
    DamageInfo explosion;
    explosion.Type = DamageType_Explosive;
    explosion.SourceObject = &blast;
    explosion.ApplyKnockback = true;
    // The knockback points straight up with length 300. The projectile keeps the length but takes
    // the horizontal direction away from the blast, which is at the same height, so the result is
    // (300, 0, 0).
    explosion.Knockback = Vector3D(0.0f, 0.0f, 300.0f);
    projectile.OnStuckTargetDamaged(explosion);
    EXPECT_FALSE(projectile.IsStuck());
    ASSERT_TRUE(projectile.IsApplyVelocityPending());
    EXPECT_NEAR(projectile.GetVelocityToApply().x, 300.0f, 1e-2f);
    EXPECT_NEAR(projectile.GetVelocityToApply().z, 0.0f, 1e-2f);
    projectile.Tick(0.0f);
    EXPECT_TRUE(projectile.IsApplyVelocityPending()) << "not in the frame of the hit";
    // The velocity waits until the frame number has changed. A tick alone is not enough, as the
    // check just above shows.
    Projectile::AdvanceFallbackFrame();
    projectile.Tick(0.0f);
    EXPECT_FALSE(projectile.IsApplyVelocityPending());

    // An exploding projectile is not knocked off.
    Projectile& other = MakeProjectile(&shooter, Vector3D(90.0f, 0.0f, 60.0f), true);
    // "Body" is not a bone of the skeleton, yet the projectile sticks all the same.
    other.OnContact(carrier.GetOwner(), "Body", "Round", StartTouch, Vector3D(), Vector3D(95.0f, 0.0f, 55.0f),
                    Vector3D());
    ASSERT_TRUE(other.IsStuck());
    other.Explode();
    other.OnStuckTargetDamaged(explosion);
    EXPECT_TRUE(other.IsStuck());
}

// Steps rockets through their states with ticks of 0.1 s and compares the state and speed after
// each tick.
TEST_F(ProjectileWorld, RocketStates)
{
    // A projectile can end when no player is near, as the lifetime cases show, so one stands at
    // the launch point.
    MakePlayer(Vector3D(0.0f, 0.0f, 0.0f));
    Object& wall = MakeWall(Vector3D(50.0f, 0.0f, 0.0f));
    struct Case {
        const char* name;
        float preIgnition, ignition, dud;
        bool touchEarly;
        std::vector<Rocket::State> states; // after each 0.1 s tick
    };
    using S = Rocket::State;
    // With 0.15 s of pre-ignition, the tick at 0.1 s still waits and the one at 0.2 s ignites; 0.1
    // s of ignition later the rocket flies. A dud time of 0.25 s lasts through two ticks and ends
    // on the third. Without pre-ignition there is no time in which a touch could make a dud.
    const Case cases[] = {
        {"straight to flight", 0.0f, 0.0f, 0.0f, false, {S::Flying, S::Flying}},
        {"pre-ignition then ignition then flight", 0.15f, 0.1f, 0.0f, false,
         {S::PreIgnition, S::Ignition, S::Flying, S::Flying}},
        {"a touch before ignition: dud, then drunken", 0.5f, 0.0f, 0.25f, true,
         {S::Dud, S::Dud, S::Drunken, S::Drunken}},
        {"no pre-ignition, no dud", 0.0f, 0.0f, 0.25f, true, {S::Flying}},
    };
    for (const Case& test : cases) {
        settings.className = String("Rocket");
        settings.preIgnitionSeconds = test.preIgnition;
        settings.ignitionSeconds = test.ignition;
        settings.dudSeconds = test.dud;
        settings.rocketMaxSpeed = 500.0f;
        settings.drunkenSpeed = 200.0f;
        // The early touch must change the rocket's state, not end the rocket.
        settings.destroyOnCollision = false;
        settings.drunkenMinAngleChange = 10.0f;
        settings.drunkenMaxAngleChange = 20.0f;
        // The cast relies on the class name set above, from which Create builds a Rocket. The
        // actor is needed because the velocity is read back from it.
        auto& rocket = static_cast<Rocket&>(MakeProjectile(nullptr, Vector3D(), true));
        // The touch comes before the first tick, while a rocket with a pre-ignition time has not
        // yet lit.
        if (test.touchEarly)
            rocket.OnContact(&wall, "Wall", "Rocket", StartTouch, Vector3D(), Vector3D(), Vector3D());
        for (std::size_t tick = 0; tick < test.states.size(); ++tick) {
            rocket.Tick(0.1f);
            EXPECT_EQ(rocket.GetState(), test.states[tick]) << test.name << " tick " << tick;
            if (rocket.GetState() == S::Ignition) {
                EXPECT_TRUE(rocket.GetLinearVelocity().IsZero(FloatEpsilon)) << test.name;
            } else if (rocket.GetState() == S::Flying) {
                EXPECT_NEAR(rocket.GetLinearVelocity().x, 500.0f, 1e-2f) << test.name;
            } else if (rocket.GetState() == S::Drunken) {
                // Drunken flight changes direction, so only the speed can be compared.
                EXPECT_NEAR(rocket.GetLinearVelocity().Length(), 200.0f, 1e-2f) << test.name;
            }
        }
        if (test.touchEarly && test.preIgnition > 0.0f) {
            EXPECT_FALSE(rocket.HasContacted()) << "a dud ignores contacts";
            EXPECT_NEAR(rocket.GetOwner()->GetPosition().z, 50.0f, 30.0f) << "jumped up 50 when it turned drunken";
        }
    }
}

// The rocket starts out along +X with its target straight above, a quarter turn away, so the turn
// limit decides how far it gets.
TEST_F(ProjectileWorld, AHomingRocketTurnsTowardItsTargetAndForgetsUnknownIds)
{
    settings.className = String("Rocket");
    settings.homing = true;
    settings.rocketMaxSpeed = 100.0f;
    settings.homingMaxTurnRadiansPerSec = 1.0f;
    Player& target = MakePlayer(Vector3D(0.0f, 0.0f, 500.0f));
    auto& rocket = static_cast<Rocket&>(MakeProjectile(nullptr, Vector3D(), true));
    rocket.AcquireHomingTarget();
    ASSERT_EQ(rocket.GetHomingTarget(), target.GetOwner()->GetHandle()) << "the only living player";
    rocket.Tick(0.1f);
    EXPECT_EQ(rocket.GetState(), Rocket::Flying);
    EXPECT_GT(rocket.GetLinearVelocity().z, 0.0f) << "turning up toward the target";
    // At 1 radian per second, a tick of 0.1 s allows 0.1 radian, far less than the 1.57 to the
    // target. The velocity must therefore have turned by exactly the limit.
    EXPECT_NEAR(std::atan2(rocket.GetLinearVelocity().z, rocket.GetLinearVelocity().x), 0.1f, 1e-3f)
        << "at most the turn rate";

    // Nothing here goes by this id. The old target has to be dropped rather than kept, or the
    // rocket would go on chasing something the host no longer names.
    rocket.ClientReceiveHomingTaget(4321);
    EXPECT_FALSE(rocket.GetHomingTarget().IsValid()) << "an id of nothing here clears the target";
}

// A homing rocket chases the other side, never its shooter's: a player's rocket the living robots, even with its
// shooter and another player right in front of it; a robot's rocket the players, never a robot. With nobody of the
// other side alive it has no target.
TEST_F(ProjectileWorld, AHomingRocketNeverChasesItsShootersSide)
{
    settings.className = String("Rocket");
    settings.homing = true;
    settings.rocketMaxSpeed = 100.0f;
    settings.homingMaxRange = 1000.0f;
    // Both players stand nearer to the rocket than the robot ahead, so a choice by distance or
    // direction alone would pick the wrong side. The two robots are equally far away, which leaves
    // direction to decide between them.
    Player& shooter = MakePlayer(Vector3D(50.0f, 0.0f, 0.0f));
    Player& partner = MakePlayer(Vector3D(100.0f, 0.0f, 0.0f));
    GroundRobot& behind = MakeRobot(Vector3D(-300.0f, 0.0f, 0.0f));
    GroundRobot& ahead = MakeRobot(Vector3D(300.0f, 0.0f, 0.0f));
    // Repeated so that a choice which varies from shot to shot would show. A robot's rocket may
    // take either player, so both are accepted.
    for (int shot = 0; shot < 8; ++shot) {
        auto& rocket = static_cast<Rocket&>(MakeProjectile(&shooter, Vector3D(), true));
        rocket.AcquireHomingTarget();
        EXPECT_EQ(rocket.GetHomingTarget(), ahead.GetOwner()->GetHandle()) << "the robot in front, shot " << shot;
        auto& robotRocket = static_cast<Rocket&>(MakeProjectile(&behind, Vector3D(), true));
        robotRocket.AcquireHomingTarget();
        const ObjectHandle chased = robotRocket.GetHomingTarget();
        EXPECT_TRUE(chased == shooter.GetOwner()->GetHandle() || chased == partner.GetOwner()->GetHandle())
            << "a robot's rocket chases a player, shot " << shot;
    }
    // Robots at zero health still exist as objects but no longer count as living, so the search
    // must come back empty.
    ahead.SetHealth(0.0f);
    behind.SetHealth(0.0f);
    auto& late = static_cast<Rocket&>(MakeProjectile(&shooter, Vector3D(), true));
    late.AcquireHomingTarget();
    EXPECT_FALSE(late.GetHomingTarget().IsValid()) << "no living robot: no target, and never a player";
}

// A shell hangs where it was spawned until its launch delay has run out, then drops at
// rocketMaxSpeed.
TEST_F(ProjectileWorld, AShellWaitsForItsDelayThenFalls)
{
    settings.className = String("IndirectFireProjectile");
    settings.rocketMaxSpeed = 700.0f;
    settings.destroyOnCollision = false;
    Player& shooter = MakePlayer(Vector3D(0.0f, 0.0f, 0.0f));
    GroundRobot& robot = MakeRobot(Vector3D(0.0f, 0.0f, 0.0f));
    auto& shell = static_cast<IndirectFireProjectile&>(MakeProjectile(&shooter, Vector3D(0.0f, 0.0f, 800.0f), true));
    shell.SetLaunchDelay(0.25f);
    // The same contact is reported again once the shell falls, and counts then; the waiting state
    // is what makes the difference.
    shell.OnContact(robot.GetOwner(), "Body", "Shell", StartTouch, Vector3D(), Vector3D(), Vector3D());
    EXPECT_FALSE(shell.HasContacted()) << "a waiting shell touches nothing but its shooter";
    for (int tick = 0; tick < 2; ++tick) {
        shell.Tick(0.1f);
        EXPECT_EQ(shell.GetState(), IndirectFireProjectile::Waiting);
        EXPECT_TRUE(shell.GetLinearVelocity().IsZero(FloatEpsilon));
    }
    // Two ticks add up to 0.2 s, short of the 0.25 s delay; the third reaches 0.3 s and releases
    // the shell at its full speed, straight down.
    shell.Tick(0.1f);
    EXPECT_EQ(shell.GetState(), IndirectFireProjectile::Falling);
    EXPECT_FLOAT_EQ(shell.GetLinearVelocity().z, -700.0f);
    shell.OnContact(robot.GetOwner(), "Body", "Shell", StartTouch, Vector3D(), Vector3D(), Vector3D());
    EXPECT_TRUE(shell.HasContacted());

    auto& instant = static_cast<IndirectFireProjectile&>(MakeProjectile(&shooter, Vector3D(0.0f, 0.0f, 800.0f), true));
    instant.SetLaunchDelay(0.0f);
    instant.Tick(0.016f);
    EXPECT_EQ(instant.GetState(), IndirectFireProjectile::Falling) << "no delay: falls on its first tick";
}

TEST_F(ProjectileWorld, HealthAndDeflection)
{
    settings.takeDamage = true;
    settings.explodeOnDeath = true;
    settings.deflectedDamageMultiplier = 2.0f;
    Player& shooter = MakePlayer(Vector3D());
    Projectile& projectile = MakeProjectile(&shooter, Vector3D());
    // The damage scale of 1.5 raises the explosion's upper end from 40 to 60.
    projectile.SetDamageModifiers(false, 1.5f);
    EXPECT_FLOAT_EQ(projectile.ComputeExplosionDamage().damageMax, 40.0f * 1.5f);
    projectile.SetDeflected(true, 7);
    projectile.SetDeflectDamageScale(0.5f);
    const Projectile::ExplosionDamage deflected = projectile.ComputeExplosionDamage();
    // Once deflected, the blast uses the contact range of 10 to 20: 10 * 1.5 * 2 * 0.5 = 15. The
    // explosion range would have given 45.
    EXPECT_FLOAT_EQ(deflected.damageMin, 10.0f * 1.5f * 2.0f * 0.5f) << "the projectile range once deflected";
    EXPECT_TRUE(deflected.swappedMultipliers);

    GroundRobot& robot = MakeRobot(Vector3D());
    // A robot's own range replaces both ranges given to MakeProjectile, so contact and explosion
    // damage both end at 4.
    robot.SetDamageRange(Vector2D(3.0f, 4.0f));
    Projectile& robotRound = MakeProjectile(&robot, Vector3D());
    EXPECT_FALSE(robotRound.IsHostileToRobots());
    EXPECT_FLOAT_EQ(robotRound.GetProjectileDamage().y, 4.0f);
    EXPECT_FLOAT_EQ(robotRound.ComputeExplosionDamage().damageMax, 4.0f);
    EXPECT_EQ(robotRound.ComputeExplosionDamage().mask, 0x08E21000u);
}

// The client's side of the calls, with this process a client of no one.
class ProjectileClient : public ProjectileWorld {
protected:
    // The event manager is created before the network manager and outlives it in TearDown. The
    // last check matters most: being no server is what makes the projectile's client calls act at
    // all.
    void SetUp() override
    {
        ProjectileWorld::SetUp();
        ASSERT_TRUE(GameEventManager::Create());
        network = std::make_unique<NetworkManager>();
        ASSERT_TRUE(network->Initialize());
        network->SetPort(0);
        ASSERT_TRUE(network->StartClient());
        ASSERT_FALSE(network->IsServer());
    }
    // Takes things down in the reverse order of SetUp, with the connection closed before its
    // manager is destroyed.
    void TearDown() override
    {
        network->Disconnect();
        network.reset();
        GameEventManager::Destroy();
        ProjectileWorld::TearDown();
    }
    std::unique_ptr<NetworkManager> network;
};

// Refused calls must leave the projectile as it was, so the checks run on one projectile, and the
// valid explosion at the end shows that it could still act.
TEST_F(ProjectileClient, TheHostsCallsCheckTheirValuesBeforeActing)
{
    MakePlayer(Vector3D());
    Projectile& projectile = MakeProjectile(nullptr, Vector3D(), true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(projectile.ClientPlayImpactEffect(Vector3D(nan, 0.0f, 0.0f), 0));
    EXPECT_FALSE(projectile.ClientPlayImpactEffect(Vector3D(), 12)) << "no such surface kind";
    // Surface kind 1 is valid, so the refusal comes from player index 5 in the top bits.
    EXPECT_FALSE(projectile.ClientPlayImpactEffect(Vector3D(), static_cast<std::uint16_t>(1 | (5u << 11))))
        << "no such player";
    // Player 3 is accepted although one player exists here: the index is checked against its
    // range, not against the players present.
    EXPECT_TRUE(projectile.ClientPlayImpactEffect(Vector3D(), static_cast<std::uint16_t>(2 | (3u << 11))));
    projectile.ClientExplode(Vector3D(0.0f, nan, 0.0f));
    EXPECT_FALSE(projectile.HasExploded());
    projectile.ClientDestroyWithImpactEffect(Vector3D(std::numeric_limits<float>::infinity(), 0.0f, 0.0f), 0);
    EXPECT_FALSE(projectile.IsBeingDestroyed());
    projectile.ClientExplode(Vector3D(5.0f, 0.0f, 5.0f));
    EXPECT_TRUE(projectile.HasExploded());
}

// A client's copy of a synchronised round that flies straight under its own speed runs ahead of the host's
// positions; a player's round, a falling one and one that waits to ignite follow them as they come.
TEST_F(ProjectileClient, AClientsCopyExtrapolatesOnlyRoundsThatFlyStraight)
{
    BasicSceneManager scenes;
    scenes.SetPhysicsScene(scene);
    WeaponWorld world;
    world.physics = scene;
    world.scenes = &scenes;
    // Projectile::Spawn, unlike MakeProjectile, needs this shared world for its physics scene and
    // scene manager.
    SetWeaponWorld(&world);
    Player& player = MakePlayer(Vector3D());
    struct Case {
        const char* name;
        bool byPlayer;
        bool hasGravity;
        float preIgnitionSeconds;
        bool extrapolates;
    };
    // The first case passes the test for a straight round, and each of the others changes one
    // condition that rules extrapolation out on its own. The round called a robot's is spawned
    // without a shooter.
    const Case cases[] = {
        {"a robot's straight round", false, false, 0.0f, true},
        {"a player's round", true, false, 0.0f, false},
        {"a falling round", false, true, 0.0f, false},
        {"a round that waits to ignite", false, false, 0.5f, false},
    };
    for (const Case& test : cases) {
        ProjectileSettings round;
        round.className = String("Bullet");
        // The synchronised round gets the online component that is checked below.
        round.clientsStayInSync = true;
        round.hasGravity = test.hasGravity;
        round.preIgnitionSeconds = test.preIgnitionSeconds;
        Object* const object = Projectile::Spawn(&round, test.byPlayer ? &player : nullptr, 0, Vector3D(50.0f, 0.0f, 50.0f),
                                                 Quaternion::Identity, Vector3D(100.0f, 0.0f, 0.0f), Vector2D(1.0f, 2.0f),
                                                 Vector2D(3.0f, 4.0f), false, 1.0f, nullptr, 0.0f, 0.0f);
        ASSERT_NE(object, nullptr) << test.name;
        ASSERT_NE(object->GetOnlineComponent(), nullptr) << test.name;
        EXPECT_EQ(static_cast<Projectile*>(object->GetGameComponent())->HasClientExtrapolation(), test.extrapolates)
            << test.name;
        // Ends the projectile within its own pass, while the settings it was spawned from still
        // exist.
        static_cast<Projectile*>(object->GetGameComponent())->Destroy();
    }
    // The world and the scene manager are locals, so the shared pointer is cleared before they go
    // out of scope.
    SetWeaponWorld(nullptr);
}

// The values passed are valid ones, and a client acts on such an explosion in the test above. Here
// it is the host's role alone that makes each call do nothing.
TEST_F(ProjectileWorld, TheHostIgnoresTheClientCalls)
{
    MakePlayer(Vector3D());
    Projectile& projectile = MakeProjectile(nullptr, Vector3D(), true);
    projectile.ClientExplode(Vector3D());
    projectile.ClientDestroy();
    projectile.ClientDestroyWithImpactEffect(Vector3D(), 0);
    EXPECT_FALSE(projectile.ClientPlayImpactEffect(Vector3D(), 0));
    EXPECT_FALSE(projectile.HasExploded());
    EXPECT_FALSE(projectile.IsBeingDestroyed());
}

} // namespace
} // namespace Kestrum::Test
