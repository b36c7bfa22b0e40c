#include "core/math/Quaternion.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorAerialPatrol.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/ModelComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"
#include "core/math/NurbsCurve.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A flying behaviour at its least: no flight of its own, the body's fall once dead.
class FallingFlyerBehavior : public RobotBehavior {
public:
    explicit FallingFlyerBehavior(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_AerialPatrol) {}
    void ComputeVelocity(Vector3D& acceleration, const float dt) override
    {
        (void)dt;
        acceleration += static_cast<AerialPatrolRobot&>(GetRobot()).GetGravity();
    }
    void UpdateTurnAndFire(const float dt) override
    {
        (void)dt;
        ++turnAndFireUpdates;
    }
    int turnAndFireUpdates = 0;
};

// What a spawner handed a behaviour, for the flying kinds' names.
struct HandOver {
    std::string robot;
    const NurbsCurve* path = nullptr;
    bool hasBox = false;
    AABB box;
    bool hasRetreat = false;
    Vector3D retreat;
    bool hasHome = false;
    Vector3D home;
};
std::vector<HandOver> g_handOvers;

// A flying behaviour of the patrol's or the blimp's type that records what it is handed.
class RecordingFlyerBehavior : public RobotBehavior {
public:
    RecordingFlyerBehavior(Robot& robot, const std::int32_t type) : RobotBehavior(robot, type)
    {
        g_handOvers.emplace_back();
        m_index = g_handOvers.size() - 1;
    }
    void SetSpawnPath(const NurbsCurve* path) override
    {
        RobotBehavior::SetSpawnPath(path);
        Record().path = path;
    }
    void SetMovementVolume(const AABB& box) override
    {
        Record().hasBox = true;
        Record().box = box;
    }
    void SetRetreatTarget(const Vector3D& point) override
    {
        Record().hasRetreat = true;
        Record().retreat = point;
    }
    void SetHomePosition(const Vector3D& position) override
    {
        Record().hasHome = true;
        Record().home = position;
    }

private:
    HandOver& Record() { return g_handOvers[m_index]; }
    std::size_t m_index = 0;
};

RobotBehavior* CreateRecordingFlyer(Robot& robot)
{
    return new (MemoryBudgets::Game) RecordingFlyerBehavior(robot, RobotBehaviorType_AerialPatrol);
}
RobotBehavior* CreateRecordingBlimp(Robot& robot)
{
    return new (MemoryBudgets::Game) RecordingFlyerBehavior(robot, RobotBehaviorType_Blimp);
}
RobotBehavior* CreatePatrol(Robot& robot)
{
    return new (MemoryBudgets::Game) RobotBehaviorAerialPatrol(robot);
}
RobotBehavior* CreateBlimp(Robot& robot)
{
    return new (MemoryBudgets::Game) RobotBehaviorBlimp(robot);
}

// The area effects of the application, with each call's values kept.
class RecordingAreaEffects : public AreaEffectService {
public:
    explicit RecordingAreaEffects(AreaEffectService* next) : m_next(next) {}
    std::uint32_t ApplyAreaEffect(Object* excluded, Character* source, const Vector3D& centre,
                                  const AreaOfEffectDamageSettings& settings, std::uint32_t collisionMask,
                                  AreaEffectHits& found, Object* fullStrength, std::int32_t damageType,
                                  float extraScale) override
    {
        calls.push_back({settings.damageMin, settings.damageMax, collisionMask, damageType, extraScale, centre});
        return m_next ? m_next->ApplyAreaEffect(excluded, source, centre, settings, collisionMask, found, fullStrength,
                                                damageType, extraScale)
                      : 0u;
    }
    struct Call {
        float damageMin;
        float damageMax;
        std::uint32_t mask;
        std::int32_t type;
        float scale;
        Vector3D centre;
    };
    std::vector<Call> calls;

private:
    AreaEffectService* m_next;
};

// The flyer range (mission 4 of "Adventure3"): a floor from x -400 to 4400, a screen wall at x 1580 to 1620
// hanging from z 260 to 500, the flyers' box and path and the blimp's exit. The level's spawners stay asleep: the
// tests make their own robots.
class AerialPatrolRobotFrameTest : public SampleGameTest {
protected:
    AerialPatrolRobotFrameTest() : SampleGameTest("aerial-robot-frame", "mission Adventure3 4\n") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GameServices::Level(), nullptr);
        m_planeY = GameServices::Level()->GetPlayerPlaneY();
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn))) {
                spawner->SetRequiresTrigger(true);
                spawner->SetActivated(false);
            }
        }
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            if (auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent()))
                robot->DestroyWithoutDeathEffects();
        }
        RunFrames(1);
    }

    AerialPatrolRobot* SpawnFlyer(const Vector3D& position)
    {
        const LevelService* const level = GameServices::Level();
        const RobotSettings* const settings = level ? level->GetLevelSettings().GetRobotSettings(String("Flyer")) : nullptr;
        if (!settings)
            return nullptr;
        return dynamic_cast<AerialPatrolRobot*>(SpawnRobot(true, position, *settings, String("Flyer"), nullptr, String(),
                                                           Quaternion::Identity, String(), 1));
    }

    // A stand-in player on a box of the players' group at the point, which rays meet.
    StandInPlayer* AddPlayer(const char* name, const Vector3D& centre)
    {
        SceneManager& scene = GetScene();
        Object* const object = scene.CreateObject(String(name));
        object->SetObjectType(ObjectType_Player);
        object->SetPosition(centre);
        auto* const player = new (MemoryBudgets::Game) StandInPlayer();
        object->SetGameComponent(player);
        player->SetMaxHealth(100.0f);
        player->SetHealth(100.0f);
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Box;
        desc.position = centre;
        desc.halfExtents = Vector3D(20.0f, 20.0f, 40.0f);
        desc.collisionGroup = 5;
        desc.density = 1.0f;
        desc.owner = object->GetHandle();
        PhysXActorComponent* const body = scene.GetPhysicsScene()->CreateActor(desc);
        if (!body)
            return nullptr;
        body->MakeKinematic();
        object->SetPhysXActorComponent(body);
        m_standIns.push_back(object);
        return player;
    }
    void RemovePlayers()
    {
        for (Object* object : m_standIns)
            if (IObjectOwner* const owner = object->GetOwner())
                owner->DestroyObject(object);
        m_standIns.clear();
        RunFrames(1);
    }
    Vector3D At(const float x, const float z) const { return Vector3D(x, m_planeY, z); }

    float m_planeY = 0.0f;
    std::vector<Object*> m_standIns;
};

} // namespace

// Left of the screen wall at x 1300: a player behind the wall is hidden, one on the flyer's side is seen. A clear
// far player wins over a hidden near one; with both hidden the nearer is the target, and of two hidden ones at the
// same distance the later in the player list. The target's offset is kept for the aim.
TEST_F(AerialPatrolRobotFrameTest, ThePlayerInLineOfSightIsPreferredOverANearerHiddenOne)
{
    AerialPatrolRobot* const flyer = SpawnFlyer(At(1300.0f, 300.0f));
    ASSERT_NE(flyer, nullptr);
    ASSERT_GE(flyer->GetAggroRadius(), 800.0f);
    struct Case {
        const char* name;
        float firstX;
        float secondX;
        int expected;
    };
    const Case cases[] = {
        {"hidden near, clear far", 1800.0f, 700.0f, 1},
        {"clear far, hidden near", 700.0f, 1800.0f, 0},
        {"both clear", 900.0f, 700.0f, 0},
        {"both hidden", 2000.0f, 1800.0f, 1},
        {"both hidden at one distance", 1800.0f, 1800.0f, 1},
        {"hidden and out of range", 2600.0f, 1800.0f, 1},
    };
    for (const Case& test : cases) {
        StandInPlayer* const players[2] = {AddPlayer("StandIn1", At(test.firstX, 300.0f)),
                                           AddPlayer("StandIn2", At(test.secondX, 300.0f))};
        ASSERT_NE(players[0], nullptr);
        ASSERT_NE(players[1], nullptr);
        const std::uint32_t rays = flyer->GetLineOfSightRayCount();
        flyer->UpdateAggroTarget();
        EXPECT_GT(flyer->GetLineOfSightRayCount(), rays) << test.name;
        EXPECT_EQ(flyer->GetAggroTarget(), players[test.expected]->GetOwner()->GetHandle()) << test.name;
        const Vector3D offset = players[test.expected]->GetPosition() - flyer->GetPosition();
        EXPECT_NEAR(flyer->GetAggroTargetOffset().x, offset.x, 0.01f) << test.name;
        RemovePlayers();
    }
    // Nobody in range: no target.
    ASSERT_NE(AddPlayer("StandIn1", At(3000.0f, 300.0f)), nullptr);
    flyer->UpdateAggroTarget();
    EXPECT_FALSE(flyer->GetAggroTarget().IsValid());
}

// Aiming at a player straight below snaps weapon 0 to 270 degrees, one above and ahead to the nearest allowed
// angle (the flyer's are 0, 180, 225, 270 and 315); starting to aim at a player behind turns the flyer to him.
// While combat is paused aiming does not start, but it stops.
TEST_F(AerialPatrolRobotFrameTest, AimingSnapsWeaponZeroAndTurnsToTheTarget)
{
    AerialPatrolRobot* const flyer = SpawnFlyer(At(2900.0f, 260.0f));
    ASSERT_NE(flyer, nullptr);
    ASSERT_GT(flyer->GetWeaponCount(), 0u);
    Weapon* const gun = flyer->GetWeaponComponent(0);
    ASSERT_NE(gun, nullptr);
    StandInPlayer* const below = AddPlayer("StandIn1", At(2900.0f, 40.0f));
    ASSERT_NE(below, nullptr);
    flyer->UpdateAggroTarget();
    ASSERT_EQ(flyer->GetAggroTargetPlayer(), below);
    flyer->SetFacingDirection(1, 0.0f);
    flyer->SetAiming(true);
    EXPECT_TRUE(flyer->IsAiming());
    EXPECT_TRUE(flyer->FacedTargetAtAimStart()) << "straight below counts as ahead of a flyer facing right";
    EXPECT_FLOAT_EQ(flyer->GetShootingAngle(), 270.0f);
    EXPECT_NEAR(gun->GetAimAngle(), 270.0f * 0.017453292f, 1e-4f);
    const float angleParameter = flyer->GetControlParameterFloat(flyer->GetAnimationId(AerialPatrolRobot::Anim_ShootingAngle));
    EXPECT_NEAR(angleParameter, 0.0f, 0.01f) << "straight down";
    flyer->SetAiming(false);
    RemovePlayers();

    // Behind and a little below: the flyer faces him at once and aims at 180.
    StandInPlayer* const behind = AddPlayer("StandIn1", At(2500.0f, 200.0f));
    ASSERT_NE(behind, nullptr);
    flyer->UpdateAggroTarget();
    ASSERT_EQ(flyer->GetAggroTargetPlayer(), behind);
    flyer->SetAiming(true);
    EXPECT_FALSE(flyer->FacedTargetAtAimStart());
    EXPECT_EQ(flyer->GetFacing(), 0);
    EXPECT_FLOAT_EQ(flyer->GetShootingAngle(), 180.0f);
    EXPECT_NEAR(gun->GetAimAngle(), 3.1415927f, 1e-4f);

    // Combat paused: only a stop is taken.
    flyer->SetAiming(false);
    m_application->SetCombatPaused(true);
    flyer->SetAiming(true);
    EXPECT_FALSE(flyer->IsAiming());
    m_application->SetCombatPaused(false);
    flyer->SetAiming(true);
    ASSERT_TRUE(flyer->IsAiming());
    m_application->SetCombatPaused(true);
    flyer->SetAiming(false);
    EXPECT_FALSE(flyer->IsAiming());
    m_application->SetCombatPaused(false);
}

// With its network a flyer told to face the other way only stores the facing; its updates turn it at
// "TurnAroundRate" (360 degrees a second), showing "IsTurning" until it faces the new side. "MovementSpeed" is the
// share of "MaxAirSpeed" (300), at least 0.2 once it moves at all.
TEST_F(AerialPatrolRobotFrameTest, TheNetworkSeesTheTurnAndTheSpeed)
{
    AerialPatrolRobot* const flyer = SpawnFlyer(At(2900.0f, 260.0f));
    ASSERT_NE(flyer, nullptr);
    auto* const behavior = new (MemoryBudgets::Game) FallingFlyerBehavior(*flyer);
    flyer->SetBehavior(behavior);
    const std::uint16_t turning = flyer->GetAnimationId(AerialPatrolRobot::Anim_IsTurning);
    const std::uint16_t speed = flyer->GetAnimationId(AerialPatrolRobot::Anim_MovementSpeed);
    for (std::uint32_t id = 0; id < AerialPatrolRobot::AnimationIdCount; ++id) {
        if (id == AerialPatrolRobot::Anim_AttackTime)
            continue;
        EXPECT_NE(flyer->GetAnimationId(static_cast<AerialPatrolRobot::AnimationId>(id)), Character::InvalidAnimationId)
            << "id " << id;
    }
    EXPECT_EQ(flyer->GetAnimationId(AerialPatrolRobot::Anim_AttackTime), Character::InvalidAnimationId);
    ASSERT_EQ(flyer->GetFacing(), 1);
    const float right = flyer->GetFacingAngle();
    flyer->SetFacingDirection(0, 0.0f);
    EXPECT_EQ(flyer->GetFacing(), 0);
    EXPECT_EQ(flyer->GetFacingAngle(), right) << "the update turns it";
    flyer->UpdateState(0.1f);
    EXPECT_NEAR(std::fabs(flyer->GetFacingAngle() - right), 0.6283185f, 1e-3f) << "36 degrees in 0.1 s";
    EXPECT_GT(flyer->GetControlParameterFloat(turning), 0.5f);
    for (int step = 0; step < 10; ++step)
        flyer->UpdateState(0.1f);
    EXPECT_NEAR(flyer->GetFacingAngle(), -right, 1e-5f);
    EXPECT_LT(flyer->GetControlParameterFloat(turning), 0.5f);
    EXPECT_EQ(behavior->turnAndFireUpdates, 11) << "the patrol's turn and fire, once an update";

    // Speeds as shares of the kind's top speed: still, barely moving (raised to 0.2), half, past the top.
    const float top = flyer->GetSettings()->maxAirSpeed;
    ASSERT_GT(top, 10.0f);
    struct Case {
        float velocityX;
        float expected;
    };
    for (const Case test : {Case{0.0f, 0.0f}, Case{0.01f * top, 0.2f}, Case{0.5f * top, 0.5f}, Case{3.0f * top, 1.0f}}) {
        flyer->SetVelocity(Vector3D(test.velocityX, 0.0f, 0.0f));
        flyer->UpdateState(0.0f);
        EXPECT_NEAR(flyer->GetControlParameterFloat(speed), test.expected, 1e-5f) << test.velocityX;
    }
}

// The explosion deals the robot's explosion damage once, as explosive damage, without the groups the flyers leave
// out; a second explosion of the same robot (the host's call arriving again, or the wreck's contact) deals none.
TEST_F(AerialPatrolRobotFrameTest, ASecondExplosionDealsNoSecondAreaDamage)
{
    AerialPatrolRobot* const flyer = SpawnFlyer(At(2900.0f, 260.0f));
    ASSERT_NE(flyer, nullptr);
    ASSERT_GT(flyer->GetExplosionDamageMax(), 0.0f);
    GameServices* const services = GameServices::Get();
    ASSERT_NE(services, nullptr);
    AreaEffectService* const real = services->areaEffects;
    RecordingAreaEffects recording(real);
    services->areaEffects = &recording;
    flyer->Explode(true, nullptr);
    flyer->Explode(true, nullptr);
    services->areaEffects = real;
    EXPECT_TRUE(flyer->HasExploded());
    ASSERT_EQ(recording.calls.size(), 1u);
    EXPECT_EQ(flyer->GetExplosionAreaDamageCount(), 1u);
    const RecordingAreaEffects::Call& call = recording.calls[0];
    EXPECT_FLOAT_EQ(call.damageMin, flyer->GetExplosionDamageMin());
    EXPECT_FLOAT_EQ(call.damageMax, flyer->GetExplosionDamageMax());
    EXPECT_EQ(call.mask & (0x20u | 0x400000u), 0u);
    EXPECT_NE(call.mask, 0u);
    EXPECT_EQ(call.type, 4);
    EXPECT_FLOAT_EQ(call.scale, 1.0f);
    RunFrames(2);

    // A body that crumbled does not explode afterwards.
    AerialPatrolRobot* const crumbled = SpawnFlyer(At(2700.0f, 260.0f));
    ASSERT_NE(crumbled, nullptr);
    services->areaEffects = &recording;
    crumbled->Crumble(true);
    crumbled->Explode(true, nullptr);
    services->areaEffects = real;
    EXPECT_EQ(recording.calls.size(), 1u);
    EXPECT_EQ(crumbled->GetExplosionAreaDamageCount(), 0u);
    RunFrames(2);
}

// Through the game's frames: a living flyer holds its height; once dead it falls with the scene's gravity and its
// model is tinted out.
TEST_F(AerialPatrolRobotFrameTest, ADeadFlyerFallsWithTheScenesGravityAndALiveOneDoesNot)
{
    AerialPatrolRobot* const flyer = SpawnFlyer(At(2900.0f, 260.0f));
    ASSERT_NE(flyer, nullptr);
    flyer->SetBehavior(new (MemoryBudgets::Game) FallingFlyerBehavior(*flyer));
    const ObjectHandle handle = flyer->GetOwner()->GetHandle();
    EXPECT_TRUE(flyer->GetGravity().IsZero(1e-6f));
    const float startZ = flyer->GetPosition().z;
    RunFrames(30);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_NEAR(flyer->GetPosition().z, startZ, 0.5f) << "alive, it does not fall by itself";

    flyer->SetHealth(0.0f);
    flyer->Died();
    ASSERT_TRUE(flyer->IsDead());
    const Vector3D gravity = flyer->GetGravity();
    EXPECT_LT(gravity.z, 0.0f);
    EXPECT_EQ(gravity.z, GetPhysicsScene()->GetGravity().z);
    float lowest = flyer->GetPosition().z;
    for (int frame = 0; frame < 10 && handle.IsValid(); ++frame) {
        RunFrames(1);
        if (handle.IsValid())
            lowest = flyer->GetPosition().z;

    }
    EXPECT_LT(lowest, startZ - 20.0f) << "it fell";
    if (handle.IsValid()) {
        EXPECT_LT(flyer->GetVelocity().z, 0.0f);
        if (auto* const model = static_cast<ModelComponent*>(flyer->GetOwner()->GetModelComponent())) {
            const Vector4D& tint = model->GetEffectColour();
            EXPECT_EQ(tint.w, 0.0f);
        }
    }
}

// The level's spawners hand their robots what they name: the path spawner its curve, the box spawner the box of
// "FlyerBox" (its depth on the play plane), the blimp spawner the position of "BlimpExit"; the hover spawner
// nothing. The flyer's creation gives it its spawn position as its home. A client's copy of a robot gets the same.
TEST_F(AerialPatrolRobotFrameTest, TheSpawnersHandThePathTheBoxAndTheRetreatPointToTheBehaviors)
{
    RobotBehaviorFactory& factory = RobotBehaviorFactory::GetInstance();
    factory.Register(HString("Patrol"), &CreateRecordingFlyer);
    factory.Register(HString("Blimp"), &CreateRecordingBlimp);
    g_handOvers.clear();
    std::vector<SpawnComponent*> spawners;
    const char* const names[] = {"Spawn_PatrolPath_1", "Spawn_PatrolBox_1", "Spawn_PatrolHover_1", "Spawn_Blimp_1"};
    for (const char* const name : names) {
        SpawnComponent* found = nullptr;
        for (Object* object = Object::GetFirstLiveObject(); object && !found; object = object->GetNextLiveObject()) {
            if (object->GetShortName() == String(name) || object->GetName() == String(name))
                found = dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn));
        }
        ASSERT_NE(found, nullptr) << name;
        spawners.push_back(found);
    }
    for (SpawnComponent* spawner : spawners)
        EXPECT_NE(spawner->SpawnRobot(), nullptr) << spawner->GetSectionName().CStr();
    // The client's way in: the same robot made under a given id.
    Robot* const copy = spawners[0]->ClientSpawnRobotWithId(String("Flyer"), 1600);
    factory.Register(HString("Patrol"), &CreatePatrol);
    factory.Register(HString("Blimp"), &CreateBlimp);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(g_handOvers.size(), 5u);

    const NurbsCurve* const path =
        GetScene().FindCurve(String("FlyerPatrolPath"), spawners[0]->GetOwner()->GetPath(), true);
    ASSERT_NE(path, nullptr);
    const HandOver& onPath = g_handOvers[0];
    EXPECT_EQ(onPath.path, path);
    EXPECT_FALSE(onPath.hasBox);
    EXPECT_FALSE(onPath.hasRetreat);
    ASSERT_TRUE(onPath.hasHome);
    EXPECT_NEAR(onPath.home.x, 1000.0f, 0.01f);
    EXPECT_NEAR(onPath.home.z, 350.0f, 0.01f);

    const HandOver& inBox = g_handOvers[1];
    EXPECT_EQ(inBox.path, nullptr);
    ASSERT_TRUE(inBox.hasBox);
    EXPECT_NEAR(inBox.box.min.x, 2050.0f, 0.01f);
    EXPECT_NEAR(inBox.box.max.x, 2550.0f, 0.01f);
    EXPECT_NEAR(inBox.box.min.z, 250.0f, 0.01f);
    EXPECT_NEAR(inBox.box.max.z, 450.0f, 0.01f);
    EXPECT_NEAR((inBox.box.min.y + inBox.box.max.y) * 0.5f, m_planeY, 0.01f);
    const Object* const box = GetScene().FindObjectByPath(String("FlyerBox"), spawners[1]->GetOwner()->GetPath());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsHidden()) << "the box stays hidden";

    const HandOver& hovering = g_handOvers[2];
    EXPECT_EQ(hovering.path, nullptr);
    EXPECT_FALSE(hovering.hasBox);
    EXPECT_FALSE(hovering.hasRetreat);

    const HandOver& blimp = g_handOvers[3];
    ASSERT_TRUE(blimp.hasRetreat);
    EXPECT_NEAR(blimp.retreat.x, 4300.0f, 0.01f);
    EXPECT_NEAR(blimp.retreat.z, 700.0f, 0.01f);
    EXPECT_FALSE(blimp.hasHome) << "only the patrol gets a home";

    EXPECT_EQ(g_handOvers[4].path, path) << "the client's copy";
    EXPECT_EQ(copy->GetBehavior()->GetSpawnPath(), path);
}

} // namespace Kestrum::Test
