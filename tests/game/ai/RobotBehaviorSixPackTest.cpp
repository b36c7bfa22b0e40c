#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/RobotBehaviorShooter.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/settings/SettingsKeyTable.h"
#include "game/weapons/CombatRules.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using SixPack = RobotBehaviorSixPack;

constexpr float SixPackTestPi = 3.14159265f;

RobotFiringSettings SixPackPattern(std::initializer_list<std::pair<float, float>> points, const bool aimAtPlayer = false)
{
    RobotFiringSettings pattern;
    for (const auto& [angle, time] : points)
        pattern.points.PushBack(RobotFiringSettings::Point{angle, time});
    pattern.aimAtPlayer = aimAtPlayer;
    return pattern;
}

// A six-pack standing at the origin, facing +x, on an object of its own with an online component, offline (this
// machine decides). Its guns are weapons without settings on objects of their own, placed where their muzzles
// are: a gun's side is the side of the robot its object stands on.
class SixPackTest : public PhysicsWorldFixture {
protected:
    // A step that adds up exactly.
    static constexpr float Step = 1.0f / 32.0f;

    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        CombatRules::SetFallback(CombatState());
        GlobalRandom::Seed(1);
        playerSettings.health = 100.0f;
        settings.SetName(String("SixPack"));
        settings.aggroRadius = 1000.0f;
        settings.deaggroRadius = 1500.0f;
        settings.maxAggroSpeed = 200.0f;
        SixPackRobotSettings& six = settings.sixPack;
        six.stationaryAimTime = 0.25f;
        six.gunSpoolUpTime = 0.25f;
        six.gunSpoolDownTime = 0.25f;
        six.fireTime = 0.5f;
        six.introDuration = 0.5f;
        six.movementRangeFromSpawn = Vector2D(200.0f, 400.0f);
        six.meleeEnabled = false;
        for (int weapon = 0; weapon < 6; ++weapon)
            six.maxAimDelta.PushBack(SixPackTestPi);
    }
    void TearDown() override
    {
        Player::DestroyAll();
        SetOnlineServices(nullptr);
        PhysicsWorldFixture::TearDown();
        GameEventManager::Destroy();
    }

    // Guns at the given x offsets (negative: the -x flank), 30 units up.
    SixPack& AddSixPack(std::initializer_list<float> gunOffsets, const Vector3D& position = Vector3D())
    {
        Object& object = MakeObject();
        PrepareRobotObject(object, "SixPackUnderTest", position, 1400);
        robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        robot->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        robot->SetFacingDirection(true);
        guns.clear();
        for (const float offset : gunOffsets) {
            guns.push_back(GiveWeapon(*robot, MakeObject(), position + Vector3D(offset, 0.0f, 30.0f)));
            EXPECT_NE(guns.back(), nullptr);
        }
        behavior = new (MemoryBudgets::Game) SixPack(*robot);
        robot->SetBehavior(behavior);
        robot->RegisterReplicatedVariables();
        behavior->InitializeAnimationControlParameters();
        return *behavior;
    }
    StandInPlayer& AddPlayer(const Vector3D& position)
    {
        Object& object = MakeObject();
        return MakeStandInPlayer(object, position);
    }
    void Update(const int steps = 1)
    {
        // The robot's own target update (it asks the behaviour), then the behaviour's update.
        for (int step = 0; step < steps; ++step) {
            robot->UpdateAggroTarget();
            behavior->Tick(Step);
        }
    }
    // Updates until the attack machine is in the state, at most the bound; false when it never got there.
    bool UpdateUntilAttack(const std::int32_t state, const int bound = 400)
    {
        for (int step = 0; step < bound; ++step) {
            if (behavior->GetAttackState() == state)
                return true;
            Update();
        }
        return behavior->GetAttackState() == state;
    }

    RecordingOnlineServices onlineServices;
    PlayerSettings playerSettings;
    RobotSettings settings;
    GroundRobot* robot = nullptr;
    SixPack* behavior = nullptr;
    std::vector<Weapon*> guns;
};

// Each gun fires at the nearest living player on its own side of the robot within the aggro radius (measured from
// the muzzle), whatever the other guns see; a gun with nobody on its side has no target.
TEST_F(SixPackTest, EachGunTargetsThePlayersOnItsOwnSide)
{
    struct Case {
        const char* name;
        std::vector<Vector3D> players;
        int leftTarget;
        int rightTarget;
    };
    const Case cases[] = {
        {"one in front", {Vector3D(400.0f, 0.0f, 0.0f)}, -1, 0},
        {"one behind", {Vector3D(-400.0f, 0.0f, 0.0f)}, 0, -1},
        {"one on each side", {Vector3D(-300.0f, 0.0f, 0.0f), Vector3D(600.0f, 0.0f, 50.0f)}, 0, 1},
        {"the nearer of two in front", {Vector3D(800.0f, 0.0f, 0.0f), Vector3D(300.0f, 0.0f, 0.0f)}, -1, 1},
        {"the earlier of two at the same distance", {Vector3D(500.0f, 0.0f, 0.0f), Vector3D(500.0f, 0.0f, 0.0f)}, -1, 0},
        {"beyond the aggro radius", {Vector3D(1100.0f, 0.0f, 0.0f)}, -1, -1},
        {"straight above the robot counts for both sides", {Vector3D(0.0f, 0.0f, 300.0f)}, 0, 0},
        {"nobody", {}, -1, -1},
    };
    for (const Case& test : cases) {
        SixPack& six = AddSixPack({-40.0f, 40.0f});
        std::vector<StandInPlayer*> players;
        for (const Vector3D& at : test.players)
            players.push_back(&AddPlayer(at));
        EXPECT_TRUE(six.WantsAggroTarget()) << test.name;
        const auto expected = [&](const int index) -> PlayerCharacter* {
            return index < 0 ? nullptr : players[index];
        };
        EXPECT_EQ(six.GetWeaponTarget(0), expected(test.leftTarget)) << test.name << ": the -x gun";
        EXPECT_EQ(six.GetWeaponTarget(1), expected(test.rightTarget)) << test.name << ": the +x gun";
        for (StandInPlayer* const player : players)
            player->SetHealth(0.0f);
        EXPECT_TRUE(six.WantsAggroTarget());
        EXPECT_EQ(six.GetWeaponTarget(1), nullptr) << test.name << ": a dead player is nobody's target";
    }
}

// With a chance of 1 every gun takes a random candidate of its side; the index drawn never reaches the count,
// whatever the draw, and every candidate is drawn now and then.
TEST_F(SixPackTest, ARandomTargetIsAlwaysOneOfTheCandidates)
{
    settings.sixPack.chanceToPickRandomTarget = 1.0f;
    SixPack& six = AddSixPack({40.0f});
    StandInPlayer* const candidates[] = {&AddPlayer(Vector3D(200.0f, 0.0f, 0.0f)), &AddPlayer(Vector3D(500.0f, 0.0f, 0.0f)),
                                         &AddPlayer(Vector3D(900.0f, 0.0f, 0.0f))};
    AddPlayer(Vector3D(-200.0f, 0.0f, 0.0f));
    int picked[3] = {};
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        GlobalRandom::Seed(seed * 2654435761u);
        six.DecideAfterVolley();
        const PlayerCharacter* const target = six.GetWeaponTarget(0);
        ASSERT_NE(target, nullptr) << seed;
        int index = -1;
        for (int i = 0; i < 3; ++i)
            index = candidates[i] == target ? i : index;
        ASSERT_GE(index, 0) << seed << ": the player behind the gun is no candidate";
        ++picked[index];
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(picked[i], 0) << "candidate " << i;
}

// A gun's allowed angles: "AllAngles" in any letter case leaves the angle free; a list snaps it to the nearest
// allowed one (0 in the file points straight up, 90 toward -x). A gun with a target on a side it may not point to
// still takes the nearest allowed angle.
TEST_F(SixPackTest, AimLimitsSnapEachGunToItsAllowedAngles)
{
    SettingsTextList limits;
    limits.PushBack(String("(0, 90)"));
    limits.PushBack(String("allANGLES"));
    SettingsKeyDetail::LoadAimAngleLimits(limits, settings.sixPack.aimAngleLimits);
    struct Case {
        const char* name;
        Vector3D player;
        std::uint32_t gun;
        float expected;
    };
    const float up = 0.5f * SixPackTestPi;
    const Case cases[] = {
        {"level toward -x", Vector3D(-500.0f, 0.0f, 30.0f), 0, SixPackTestPi},
        {"steeply up toward -x", Vector3D(-100.0f, 0.0f, 530.0f), 0, up},
        {"just below level toward -x", Vector3D(-500.0f, 0.0f, -100.0f), 0, SixPackTestPi},
        {"a little up toward -x: nearer level", Vector3D(-500.0f, 0.0f, 200.0f), 0, SixPackTestPi},
        {"free gun, up toward +x", Vector3D(400.0f, 0.0f, 330.0f), 1, std::atan2(300.0f, 360.0f)},
        {"free gun, down toward +x", Vector3D(400.0f, 0.0f, -270.0f), 1, 2.0f * SixPackTestPi + std::atan2(-300.0f, 360.0f)},
    };
    for (const Case& test : cases) {
        SixPack& six = AddSixPack({-40.0f, 40.0f});
        EXPECT_EQ(six.GetAllowedAngleCount(0), 2u);
        EXPECT_EQ(six.GetAllowedAngleCount(1), 0u);
        StandInPlayer& player = AddPlayer(test.player);
        six.SetMovementState(SixPack::Idle);
        Update();
        EXPECT_EQ(six.GetMovementState(), SixPack::Turret) << test.name;
        EXPECT_EQ(six.GetAttackState(), SixPack::LongRangeStationaryAim) << test.name;
        EXPECT_NEAR(six.GetAimAngle(test.gun), test.expected, 1.0e-4f) << test.name;
        player.SetHealth(0.0f);
    }
}

// A volley lasts until every patterned gun has fired its last point and, for a gun without a pattern that has a
// target, until "SixPackFireTime"; a patterned gun fires each of its points once, with or without a target.
TEST_F(SixPackTest, AVolleyRunsUntilTheLastPatternPointAndTheFireTime)
{
    struct Case {
        const char* name;
        float fireTime;
        bool playerInFront;
        float volleyEnd;
        std::uint32_t unpatternedShots;
    };
    const Case cases[] = {
        {"no target: the pattern alone", 0.5f, false, 0.9f, 0},
        {"a target and a short fire time: the pattern decides", 0.5f, true, 0.9f, 16},
        {"a target and a long fire time: the fire time decides", 1.5f, true, 1.5f, 48},
    };
    for (const Case& test : cases) {
        settings.sixPack.fireTime = test.fireTime;
        settings.firingPatterns.Clear();
        settings.firingPatterns.PushBack(SixPackPattern({}, true));
        settings.firingPatterns.PushBack(SixPackPattern({{0.5f, 0.1f}, {1.0f, 0.3f}, {1.5f, 0.9f}}));
        SixPack& six = AddSixPack({40.0f, 40.0f});
        StandInPlayer* const player = test.playerInFront ? &AddPlayer(Vector3D(500.0f, 0.0f, 30.0f)) : nullptr;
        six.SetMovementState(SixPack::Turret);
        ASSERT_TRUE(UpdateUntilAttack(SixPack::LongRange)) << test.name;
        std::vector<float> shotTimes;
        std::uint32_t patterned = 0;
        while (six.GetAttackState() == SixPack::LongRange && six.GetFireTimer() < 5.0f) {
            Update();
            if (six.GetShotsRequested(1) != patterned) {
                patterned = six.GetShotsRequested(1);
                shotTimes.push_back(six.GetFireTimer());
            }
        }
        EXPECT_EQ(six.GetAttackState(), SixPack::LongRangeSpindown) << test.name;
        EXPECT_EQ(patterned, 3u) << test.name << ": every point once";
        ASSERT_EQ(shotTimes.size(), 3u) << test.name;
        EXPECT_NEAR(shotTimes[0], 0.125f, 1.0e-5f) << test.name << ": the first update past 0.1 s";
        EXPECT_NEAR(shotTimes[2], 0.90625f, 1.0e-5f) << test.name;
        EXPECT_GE(six.GetFireTimer(), test.volleyEnd) << test.name;
        EXPECT_LT(six.GetFireTimer(), test.volleyEnd + Step + 1.0e-5f) << test.name;
        EXPECT_EQ(six.GetShotsRequested(0), test.unpatternedShots) << test.name;
        if (player)
            player->SetHealth(0.0f);
    }
}

// During the intro the guns neither aim nor fire, even a pattern gun whose aim follows its pattern; once the robot
// is planted the same gun aims and fires.
TEST_F(SixPackTest, TheIntroBlocksAimingAndFiring)
{
    settings.firingPatterns.PushBack(SixPackPattern({{0.7f, 0.05f}, {0.9f, 0.2f}}));
    SixPack& six = AddSixPack({40.0f});
    six.SetMovementState(SixPack::Intro);
    six.SetAttackState(SixPack::LongRange);
    Update(8);
    EXPECT_EQ(six.GetMovementState(), SixPack::Intro);
    EXPECT_EQ(six.GetAttackState(), SixPack::LongRange) << "no attack logic runs";
    EXPECT_EQ(six.GetAimAngle(0), 0.0f);
    EXPECT_EQ(six.GetShotsRequested(0), 0u);
    EXPECT_EQ(six.GetFireTimer(), 0.0f);
    EXPECT_NEAR(six.GetIntroTimer(), 8 * Step, 1.0e-6f);
    Update(8);
    EXPECT_EQ(six.GetMovementState(), SixPack::MoveToPosition) << "the intro lasts its duration";
    EXPECT_EQ(six.GetAttackState(), SixPack::Aim);
    EXPECT_NEAR(six.GetAimAngle(0), 0.7f, 1.0e-6f) << "planted, the pattern gun aims";

    six.SetMovementState(SixPack::Turret);
    ASSERT_TRUE(UpdateUntilAttack(SixPack::LongRangeSpindown));
    EXPECT_EQ(six.GetShotsRequested(0), 2u);
}

// "SixPackMaxAimDelta" 0 freezes a gun's animation aim at level (0.5); a gun with a speed eases toward its angle
// by speed / pi per second, mirrored when its flag says so.
TEST_F(SixPackTest, AnAimSpeedOfZeroFreezesTheAnimationAim)
{
    settings.sixPack.maxAimDelta.Clear();
    settings.sixPack.maxAimDelta.PushBack(0.0f);
    settings.sixPack.maxAimDelta.PushBack(SixPackTestPi);
    settings.sixPack.maxAimDelta.PushBack(SixPackTestPi);
    settings.sixPack.mirrorAnimAimAngle.PushBack(false);
    settings.sixPack.mirrorAnimAimAngle.PushBack(false);
    settings.sixPack.mirrorAnimAimAngle.PushBack(true);
    SixPack& six = AddSixPack({40.0f, 40.0f, 40.0f});
    // Straight up from the muzzles.
    AddPlayer(Vector3D(40.0f, 0.0f, 830.0f));
    six.SetMovementState(SixPack::Idle);
    Update(8);
    for (std::uint32_t gun = 0; gun < 3; ++gun)
        EXPECT_NEAR(six.GetAimAngle(gun), 0.5f * SixPackTestPi, 1.0e-4f) << gun;
    EXPECT_EQ(six.GetAimValue(0), 0.5f);
    EXPECT_NEAR(six.GetAimValue(1), 0.5f + 8 * Step, 1.0e-5f) << "one unit of aim a second";
    EXPECT_NEAR(six.GetAimValue(2), 0.5f - 8 * Step, 1.0e-5f) << "mirrored";
    Update(40);
    EXPECT_EQ(six.GetAimValue(0), 0.5f);
    EXPECT_NEAR(six.GetAimValue(1), 1.0f, 1.0e-5f);
    EXPECT_NEAR(six.GetAimValue(2), 0.0f, 1.0e-5f);
}

// Heat: a cap of 0 or less never overheats (the percentage stays 0, never NaN, and the robot never hurts itself);
// with a cap the volley reaches it, the percentage is 1 and the robot loses whole points.
TEST_F(SixPackTest, AnOverheatCapOfZeroNeverOverheats)
{
    struct Case {
        const char* name;
        float cap;
        float percentage;
        bool selfDamage;
    };
    const Case cases[] = {
        {"cap 0", 0.0f, 0.0f, false},
        {"negative cap", -1.0f, 0.0f, false},
        {"a cap the volley reaches", 0.25f, 1.0f, true},
    };
    for (const Case& test : cases) {
        settings.sixPack.overheatCap = test.cap;
        settings.sixPack.overheatDelta = 2.0f;
        settings.sixPack.overheatDamagePerSec = 20.0f;
        settings.sixPack.fireTime = 1.0f;
        SixPack& six = AddSixPack({40.0f});
        StandInPlayer& player = AddPlayer(Vector3D(500.0f, 0.0f, 30.0f));
        six.SetMovementState(SixPack::Turret);
        ASSERT_TRUE(UpdateUntilAttack(SixPack::LongRangeSpindown)) << test.name;
        EXPECT_FALSE(std::isnan(six.GetOverheatPercentage())) << test.name;
        EXPECT_EQ(six.GetOverheatPercentage(), test.percentage) << test.name;
        const float health = robot->GetHealth();
        EXPECT_EQ(health < 100.0f, test.selfDamage) << test.name;
        EXPECT_EQ(health, std::floor(health)) << test.name << ": whole points only";
        player.SetHealth(0.0f);
    }
}

// A shot kicks the gun that fired it toward the vertical; the kick of a volley is shared by all guns and stops at
// the cap.
TEST_F(SixPackTest, ShotsKickTheirGunTowardTheVerticalUpToTheSharedCap)
{
    settings.sixPack.perShotKickBack = 10.0f;
    settings.sixPack.perShotKickBackCap = 25.0f;
    SixPack& six = AddSixPack({-40.0f, 40.0f});
    AddPlayer(Vector3D(-500.0f, 0.0f, 30.0f));
    AddPlayer(Vector3D(500.0f, 0.0f, 30.0f));
    six.SetMovementState(SixPack::Turret);
    ASSERT_TRUE(UpdateUntilAttack(SixPack::LongRange));
    // The angle comes from an arc cosine, which is coarse next to level.
    ASSERT_NEAR(six.GetAimAngle(0), SixPackTestPi, 1.0e-3f);
    ASSERT_NEAR(six.GetAimAngle(1), 0.0f, 1.0e-3f);
    const float left = six.GetAimAngle(0);
    const float right = six.GetAimAngle(1);
    const float ten = DegreesToRadians(10.0f);
    six.OnWeaponFired(*guns[0]);
    six.OnWeaponFired(*guns[1]);
    six.OnWeaponFired(*guns[0]);
    six.OnWeaponFired(*guns[1]);
    EXPECT_NEAR(six.GetAimAngle(0), left - 1.5f * ten, 1.0e-5f)
        << "-x rises by lowering the angle; its second shot gets what is left of the cap";
    EXPECT_NEAR(six.GetAimAngle(1), right + ten, 1.0e-5f) << "the fourth shot finds the cap spent";
    EXPECT_NEAR(six.GetKick().total, DegreesToRadians(25.0f), 1.0e-5f);
}

// Carried: the robot rides on its carrier at the carrier kind's attachment, the network stops placing it, it
// brakes and its guns stay still. Set down, it stands where it was put, walks in again ("Spawned", then "Intro")
// and walks within its range from there.
TEST_F(SixPackTest, ACarriedRobotRidesAndWalksInAgainWhenSetDown)
{
    settings.carriedByAttachments.Resize(RobotSettings::BehaviorKindCount);
    settings.carriedByAttachments[RobotBehaviorType_Shooter].targetBone = String("Hook");
    settings.carriedByAttachments[RobotBehaviorType_Shooter].positionOffset = Vector3D(0.0f, 0.0f, -100.0f);
    settings.firingPatterns.PushBack(SixPackPattern({{0.7f, 0.05f}}));

    Object& carrierObject = MakeObject();
    carrierObject.SetObjectType(ObjectType_Robot);
    carrierObject.SetOnlineComponent(new OnlineComponent());
    carrierObject.SetPosition(Vector3D(100.0f, 0.0f, 400.0f));
    auto* const carrier = new (MemoryBudgets::Game) GroundRobot();
    carrierObject.SetGameComponent(carrier);
    carrier->SetBehavior(new (MemoryBudgets::Game) RobotBehaviorShooter(*carrier));
    ASSERT_TRUE(carrier->SetNetworkId(1500));

    SixPack& six = AddSixPack({40.0f});
    six.SetMovementState(SixPack::Turret);
    ASSERT_TRUE(UpdateUntilAttack(SixPack::LongRangeSpinup));
    const std::int32_t attack = six.GetAttackState();
    six.SetCarriedBy(1500, Vector3D(100.0f, 0.0f, 300.0f));
    EXPECT_EQ(six.GetMovementState(), SixPack::Carried);
    EXPECT_EQ(six.GetCarrierId(), 1500);
    Object* const object = robot->GetOwner();
    auto* const attachment = dynamic_cast<AttachmentComponent*>(object->GetAttachmentComponent());
    ASSERT_NE(attachment, nullptr);
    EXPECT_TRUE(attachment->IsAttached());
    EXPECT_EQ(attachment->GetParentHandle(), carrierObject.GetHandle());
    EXPECT_EQ(attachment->GetPoint(0).targetBone, String("Hook"));
    auto* const online = static_cast<OnlineComponent*>(object->GetOnlineComponent());
    EXPECT_FALSE(online->GetApplyPosition());
    EXPECT_FALSE(online->GetApplyOrientation());
    robot->SetVelocity(Vector3D(50.0f, 0.0f, -20.0f));
    Vector3D acceleration;
    six.ComputeVelocity(acceleration, Step);
    EXPECT_FLOAT_EQ(acceleration.x, -50.0f / Step);
    EXPECT_EQ(acceleration.z, 0.0f) << "no gravity while carried";
    Update(20);
    EXPECT_EQ(six.GetAttackState(), attack) << "no attack logic while carried";
    EXPECT_EQ(six.GetShotsRequested(0), 0u);

    testing::internal::CaptureStderr();
    six.SetCarriedBy(Robot::NotCarried, Vector3D(900.0f, 0.0f, 0.0f));
    const std::string setDown = testing::internal::GetCapturedStderr();
    EXPECT_NE(setDown.find("six-pack set down, was carried by robot 1500"), std::string::npos)
        << "the line names the carrier it left: " << setDown;
    EXPECT_EQ(six.GetMovementState(), SixPack::Spawned);
    EXPECT_EQ(six.GetCarrierId(), Robot::NotCarried);
    EXPECT_FALSE(attachment->IsAttached());
    EXPECT_EQ(object->GetPosition().x, 900.0f);
    EXPECT_TRUE(online->GetApplyPosition());
    EXPECT_TRUE(online->GetApplyOrientation());
    EXPECT_EQ(six.GetTargetPositionRange().x, 1100.0f);
    EXPECT_EQ(six.GetTargetPositionRange().y, 1300.0f);
    Update();
    EXPECT_EQ(six.GetMovementState(), SixPack::Intro) << "it walks in again";
    EXPECT_GE(six.GetTargetPositionValue().x, 1100.0f);
    EXPECT_LE(six.GetTargetPositionValue().x, 1300.0f);
    Update(16);
    EXPECT_EQ(six.GetMovementState(), SixPack::MoveToPosition);
    robot->SetVelocity(Vector3D());
    acceleration = Vector3D();
    six.ComputeVelocity(acceleration, Step);
    EXPECT_FLOAT_EQ(acceleration.x, 200.0f / Step) << "toward its target at its aggro speed";
}

// A step of no time adds no "(x - v) / dt" term in any movement state; the next real step does.
TEST_F(SixPackTest, AStepOfNoTimeAddsNoVelocityTerms)
{
    SixPack& six = AddSixPack({40.0f});
    robot->SetVelocity(Vector3D(80.0f, 0.0f, 0.0f));
    for (const std::int32_t movement : {SixPack::Spawned, SixPack::Intro, SixPack::Idle, SixPack::MoveToPosition,
                                        SixPack::Turret, SixPack::Carried}) {
        six.SetMovementState(movement);
        for (const float dt : {0.0f, 1.0e-8f, 1.1920929e-7f}) {
            Vector3D acceleration;
            six.ComputeVelocity(acceleration, dt);
            EXPECT_TRUE(acceleration.IsFinite()) << movement << " dt " << dt;
            EXPECT_EQ(acceleration.x, 0.0f) << movement << " dt " << dt;
        }
        Vector3D acceleration;
        six.ComputeVelocity(acceleration, Step);
        EXPECT_NE(acceleration.x, 0.0f) << movement;
    }
}

// A player touching the robot takes its "Other_Damage_Min" with the push and a stun when he can be hurt; a player
// in his hit cooldown, or a robot without contact damage, only pushes.
TEST_F(SixPackTest, TouchingPlayersTakeTheContactDamage)
{
    struct Case {
        const char* name;
        float contactDamage;
        int touches;
        float health;
    };
    const Case cases[] = {
        {"one touch", 7.0f, 1, 93.0f},
        {"a second touch in the hit cooldown", 7.0f, 2, 93.0f},
        {"no contact damage", 0.0f, 1, 100.0f},
    };
    playerSettings.damageCooldown = 0.5f;
    for (const Case& test : cases) {
        SixPack& six = AddSixPack({40.0f});
        robot->SetExplosionDamageRange(test.contactDamage, test.contactDamage + 5.0f);
        six.InitializeAnimationControlParameters();
        EXPECT_EQ(six.GetContactDamage(), test.contactDamage);
        Player* const player = Player::Create(Player::GetPlayerCount(), true);
        player->ApplySettings(playerSettings, PlayerSetupContext());
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetAttachmentComponent(new AttachmentComponent());
        object.SetGameComponent(player);
        object.SetPosition(Vector3D(60.0f, 0.0f, 0.0f));
        for (int touch = 0; touch < test.touches; ++touch)
            six.ApplyContactKnockback(player, Vector3D(300.0f, 0.0f, 200.0f));
        EXPECT_EQ(player->GetHealth(), test.health) << test.name;
    }
}

// Melee: a living player within the blow's outer radius starts a charge; the charge runs its time to the blow,
// then the cooldown runs before the next charge. Switched off, nothing happens (the six-pack has no shove).
TEST_F(SixPackTest, ANearPlayerDrawsAChargeABlowAndACooldown)
{
    settings.sixPack.meleeSettings.outerRadius = 150.0f;
    settings.sixPack.meleeChargeTime = 0.25f;
    settings.sixPack.meleeCooldownTime = 0.5f;
    for (const bool enabled : {true, false}) {
        settings.sixPack.meleeEnabled = enabled;
        SixPack& six = AddSixPack({40.0f});
        StandInPlayer& far = AddPlayer(Vector3D(200.0f, 0.0f, 0.0f));
        six.SetMovementState(SixPack::Idle);
        Update();
        EXPECT_EQ(six.GetMeleeState(), SixPack::MeleeNone) << enabled << ": outside the radius";
        StandInPlayer& near = AddPlayer(Vector3D(-120.0f, 0.0f, 0.0f));
        Update();
        if (!enabled) {
            Update(40);
            EXPECT_EQ(six.GetMeleeState(), SixPack::MeleeNone) << "melee off";
            far.SetHealth(0.0f);
            near.SetHealth(0.0f);
            continue;
        }
        EXPECT_EQ(six.GetMeleeState(), SixPack::MeleeCharge);
        Update(7);
        EXPECT_EQ(six.GetMeleeState(), SixPack::MeleeCharge) << "the charge lasts its time";
        Update();
        EXPECT_EQ(six.GetMeleeState(), SixPack::MeleeAttack);
        near.SetHealth(0.0f);
        Update();
        EXPECT_EQ(six.GetMeleeState(), SixPack::MeleeCooldown) << "the blow lands even with the player gone";
        Update(15);
        EXPECT_EQ(six.GetMeleeState(), SixPack::MeleeCooldown);
        Update();
        EXPECT_EQ(six.GetMeleeState(), SixPack::MeleeNone);
        far.SetHealth(0.0f);
    }
}

// A host and a client on loopback; the client's manager is the process's own, so the robot made here follows the
// host as a client's does.
class SixPackClientTest : public SixPackTest {
protected:
    void SetUp() override
    {
        SixPackTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        SetOnlineServices(&onlineServices);
    }
    void TearDown() override
    {
        loopback.Disconnect();
        SixPackTest::TearDown();
    }
    RecordingVariables& Variables() const { return RecordedVariablesOf(*robot->GetOwner()); }

    LoopbackClient loopback;
};

// A client keeps the last good value of every field: a machine's state outside its table keeps that machine's
// last state (the other machines follow), bit 9 is dropped, an angle that is not finite or past a turn either way
// and a percentage outside [0, 1] keep the last good value.
TEST_F(SixPackClientTest, AClientKeepsTheLastGoodValueOfEachField)
{
    SixPack& six = AddSixPack({-40.0f, 40.0f});
    RecordingVariables& variables = Variables();
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const angle = variables.Find<float>("AngleToAggroTarget_1");
    auto* const overheat = variables.Find<float>("OverheatPercentage");
    ASSERT_TRUE(state && angle && overheat);
    const std::int32_t good = SixPack::WithSpawn(
        SixPack::WithAttack(SixPack::WithMovement(0, SixPack::Turret), SixPack::LongRange), 7);
    *state = good;
    robot->HandleEvent(RobotBehavior::GetStateVariableName());
    EXPECT_EQ(six.GetState(), good);
    struct Case {
        const char* name;
        std::int32_t word;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"movement 7", SixPack::WithMovement(good, 7), good},
        {"attack 6, melee follows", SixPack::WithMelee(SixPack::WithAttack(good, 6), SixPack::MeleeCharge),
         SixPack::WithMelee(good, SixPack::MeleeCharge)},
        {"melee 5", SixPack::WithMelee(good, 5), SixPack::WithMelee(good, SixPack::MeleeCharge)},
        {"spawn 12, attack follows", SixPack::WithAttack(SixPack::WithSpawn(good, 12), SixPack::Aim),
         SixPack::WithAttack(good, SixPack::Aim)},
        {"bit 9 and the high bits", static_cast<std::int32_t>(0xFFFFC000u) | (1 << 9) | good, good},
    };
    for (const Case& test : cases) {
        *state = test.word;
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        EXPECT_EQ(six.GetState(), test.expected) << test.name;
        EXPECT_EQ(six.GetPreviousState(), six.GetState()) << test.name;
    }
    *angle = 1.25f;
    robot->HandleEvent(HString("AngleToAggroTarget_1"));
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 100.0f}) {
        *angle = bad;
        robot->HandleEvent(HString("AngleToAggroTarget_1"));
        EXPECT_EQ(six.GetAimAngle(1), 1.25f) << bad;
    }
    *overheat = 0.5f;
    robot->HandleEvent(HString("OverheatPercentage"));
    *overheat = std::numeric_limits<float>::quiet_NaN();
    robot->HandleEvent(HString("OverheatPercentage"));
    EXPECT_EQ(six.GetOverheatPercentage(), 0.5f);
    Update();
    EXPECT_EQ(six.GetShotsRequested(0) + six.GetShotsRequested(1), 0u) << "a client fires nothing itself";
}

// Arbitrary 32-bit words and values through the client's path: every machine stays in its table, bit 9 stays
// clear, and no angle, aim value, percentage or acceleration is ever NaN.
TEST_F(SixPackClientTest, ArbitraryWordsAndValuesOnAClientNeverCrashOrGiveNaN)
{
    SixPack& six = AddSixPack({-40.0f, 40.0f, -40.0f, 40.0f, -40.0f, 40.0f});
    AddPlayer(Vector3D(300.0f, 0.0f, 0.0f));
    RecordingVariables& variables = Variables();
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const overheat = variables.Find<float>("OverheatPercentage");
    auto* const facing = variables.Find<bool>("TurretFacingForward");
    auto* const rangeX = variables.Find<float>("TargetPositionRange.X");
    ASSERT_TRUE(state && overheat && facing && rangeX);
    float* angles[6];
    for (int gun = 0; gun < 6; ++gun) {
        angles[gun] = variables.Find<float>(("AngleToAggroTarget_" + std::to_string(gun)).c_str());
        ASSERT_NE(angles[gun], nullptr);
    }
    std::mt19937 random(50);
    const auto asFloat = [](const std::uint32_t bits) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20000; ++round) {
        const std::uint32_t word = random();
        // Half the words are small, so that every state is visited often.
        *state = static_cast<std::int32_t>(round % 2 == 0 ? word & 0x3FFFu : word);
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        const int gun = round % 6;
        *angles[gun] = round % 3 == 0 ? asFloat(random()) : static_cast<float>(random() % 628) / 100.0f;
        robot->HandleEvent(HString(("AngleToAggroTarget_" + std::to_string(gun)).c_str()));
        *overheat = round % 4 == 0 ? asFloat(random()) : static_cast<float>(random() % 101) / 100.0f;
        robot->HandleEvent(HString("OverheatPercentage"));
        *rangeX = asFloat(random());
        robot->HandleEvent(HString("TargetPositionRange.X"));
        robot->SetGroundProbe(round % 7 != 0, Vector3D(0.0f, 0.0f, 1.0f));
        Update();
        Vector3D acceleration;
        six.ComputeVelocity(acceleration, Step);
        const std::int32_t now = six.GetState();
        ASSERT_LT(SixPack::MovementOf(now), SixPack::MovementStateCount) << round;
        ASSERT_LT(SixPack::AttackOf(now), SixPack::AttackStateCount) << round;
        ASSERT_LT(SixPack::MeleeOf(now), SixPack::MeleeStateCount) << round;
        ASSERT_LT(SixPack::SpawnOf(now), SixPackLauncher::StateCount) << round;
        ASSERT_EQ(now & ~0x3DFF, 0) << round << ": bit 9 and the high bits stay clear";
        ASSERT_EQ(six.GetPreviousState(), now) << round << ": every change is followed";
        for (std::uint32_t each = 0; each < 6; ++each) {
            ASSERT_TRUE(std::isfinite(six.GetAimAngle(each))) << round;
            ASSERT_TRUE(std::isfinite(six.GetAimValue(each))) << round;
        }
        ASSERT_GE(six.GetOverheatPercentage(), 0.0f) << round;
        ASSERT_LE(six.GetOverheatPercentage(), 1.0f) << round;
        ASSERT_TRUE(std::isfinite(six.GetTargetPositionRange().x)) << round;
        ASSERT_TRUE(acceleration.IsFinite()) << round;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("six-pack follows the host: movement"), std::string::npos);
    for (std::uint32_t each = 0; each < 6; ++each)
        EXPECT_EQ(six.GetShotsRequested(each), 0u);
}

} // namespace
} // namespace Kestrum::Test
