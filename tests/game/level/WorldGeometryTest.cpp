#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/characters/Character.h"
#include "game/level/DynamicWorldGeometry.h"
#include "game/level/LevelObjectFactory.h"
#include "game/player/CorvaneMovementComponent.h"
#include "online/NetworkManager.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/OnlineComponent.h"
#include "world/components/WorldGeometryComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr float GeometryFrame = 1.0f / 60.0f;

// The world damage component of an object: records the contacts handed to it.
class RecordingWorldDamage : public Component, public PhysXContactListener {
public:
    RecordingWorldDamage() : Component(ComponentTypes::WorldDamage, String("Unknown RecordingWorldDamage")) {}

    void OnContact(Object* other, const char*, const char*, std::uint32_t events, const Vector3D& normal,
                   const Vector3D&, const Vector3D&) override
    {
        contacts.push_back({other, events, normal});
    }

    struct Contact {
        Object* other;
        std::uint32_t events;
        Vector3D normal;
    };
    std::vector<Contact> contacts;
};

// A character that falls under its gravity and stands on what it meets.
class FallingCharacter : public Character {
public:
    void MoveStep(const float dt) override { UpdateCharacterMovement(dt); }
};

// A physics scene with the level factory's rows, an event manager and replicated sets that record what is
// registered in them.
class WorldGeometryTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        RegisterLevelObjectTypes(nullptr, {});
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
    }

    void TearDown() override
    {
        SetOnlineServices(nullptr);
        objects.clear();
        GameEventManager::Destroy();
        PhysicsWorldFixture::TearDown();
    }

    // An object named name at position, given the components its settings text names (a static box of the
    // half extents as its physics actor when asked).
    Object& MakeLevelObject(const char* name, const std::string& settings, const Vector3D& position = Vector3D(),
                            const Vector3D& actorHalfExtents = Vector3D())
    {
        Object& object = MakeObject();
        object.SetName(String(name));
        object.SetPosition(position);
        if (!actorHalfExtents.IsZero(1e-6f))
            object.SetPhysXActorComponent(
                scene->AddActorComponent(StaticBox(position, actorHalfExtents, object.GetHandle())));
        IniFile data;
        EXPECT_TRUE(data.ParseText(String(settings.c_str()), String(name), false));
        CreateComponentsFromIni(object, data, false);
        return object;
    }

    // Moving geometry of that data, in this test's scene, post-loaded at position; its box is 100 x 100 x 20.
    DynamicWorldGeometry& MakeMovingGeometry(const char* name, const std::string& keys,
                                             const Vector3D& position = Vector3D())
    {
        Object& object = MakeObject();
        object.SetName(String(name));
        object.SetPosition(position);
        object.SetBounds(AABB(Vector3D(-50.0f, -50.0f, -10.0f), Vector3D(50.0f, 50.0f, 10.0f)));
        IniFile data;
        EXPECT_TRUE(data.ParseText(String(("[Lift]\nObjectType = DynamicWorldGeometry\n" + keys).c_str()),
                                   String(name), false));
        CreateComponentsFromIni(object, data, false);
        auto* const geometry = dynamic_cast<DynamicWorldGeometry*>(object.GetGameComponent());
        EXPECT_NE(geometry, nullptr);
        geometry->SetPhysicsScene(scene);
        object.OnPostLoad();
        return *geometry;
    }

    static Vector3D FootOf(const DynamicWorldGeometry& geometry)
    {
        const auto* const movement =
            static_cast<const MovementComponent*>(geometry.GetOwner()->GetMovementComponent());
        return movement->GetPosition() - Vector3D(0.0f, 0.0f, movement->GetExtents().z);
    }

    static void Run(DynamicWorldGeometry& geometry, const float seconds)
    {
        for (int frame = 0; frame < static_cast<int>(seconds / GeometryFrame + 0.5f); ++frame)
            geometry.PostTick(GeometryFrame);
    }

    static void Fire(const char* event)
    {
        GameEventManager* const events = GameEventManager::GetInstance();
        events->TriggerEvent(events->FindEvent(String(event)));
    }

    RecordingOnlineServices onlineServices;
};

// The settings pick the group of the object's physics actor and the drop-through flag; the object becomes world
// geometry. Objects without a game component get it, with the keys before their first section.
TEST_F(WorldGeometryTest, SettingsPickTheActorsGroup)
{
    const struct {
        const char* keys;
        std::uint16_t group;
        bool dropThrough;
    } cases[] = {
        {"CanDropThrough = false\n", WorldGeometryComponent::SolidGroup, false},
        {"BlockBullets = false\n", WorldGeometryComponent::BulletTransparentGroup, false},
        {"KillboxWall = true\nBlockBullets = false\n", WorldGeometryComponent::KillboxWallGroup, false},
        {"KillboxWall = true\n", WorldGeometryComponent::KillboxWallGroup, false},
        {"CanDropThrough = true\n", WorldGeometryComponent::SolidGroup, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.keys);
        Object& object = MakeLevelObject("Room.Ledge", each.keys,
                                         Vector3D(0.0f, 0.0f, 100.0f), Vector3D(50.0f, 50.0f, 5.0f));
        const auto* const geometry = dynamic_cast<WorldGeometryComponent*>(object.GetGameComponent());
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(static_cast<PhysXActorComponent*>(object.GetPhysXActorComponent())->GetCollisionGroup(),
                  each.group);
        EXPECT_EQ(geometry->CanDropThrough(), each.dropThrough);
        EXPECT_EQ(object.GetObjectType(), ObjectType_WorldGeometry);
    }

    Object& bare = MakeLevelObject("Room.Rock", "[Other]\nKey = 1\n");
    ASSERT_NE(dynamic_cast<WorldGeometryComponent*>(bare.GetGameComponent()), nullptr)
        << "world geometry even without its section, and without an actor";
    EXPECT_EQ(bare.GetObjectType(), ObjectType_WorldGeometry);
}

// Groups outside 0 to 31 are refused, from data or from a host, and change nothing.
TEST_F(WorldGeometryTest, GroupsOutsideThePhysicsRangeAreRefused)
{
    Object& object = MakeLevelObject("Room.Wall", "BlockBullets = false\n", Vector3D(),
                                     Vector3D(10.0f, 10.0f, 10.0f));
    auto* const actor = static_cast<PhysXActorComponent*>(object.GetPhysXActorComponent());
    for (const std::int64_t group : {32ll, -1ll, 0x10000ll}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(WorldGeometryComponent::ApplyCollisionGroup(object, group)) << group;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
        EXPECT_EQ(actor->GetCollisionGroup(), WorldGeometryComponent::BulletTransparentGroup);
    }
    EXPECT_TRUE(WorldGeometryComponent::ApplyCollisionGroup(object, 31));
    EXPECT_EQ(actor->GetCollisionGroup(), 31u);

    // A character's replicated group.
    Object& body = MakeObject();
    auto* const online = new OnlineComponent();
    body.SetOnlineComponent(online);
    auto* const character = new Character();
    body.SetGameComponent(character);
    body.SetMovementComponent(CorvaneMovementComponent::Create(*scene, Vector3D(500.0f, 0.0f, 50.0f),
                                                               Vector3D(20.0f, 20.0f, 40.0f)));
    online->AssignNetworkIDs(true);
    std::int32_t* const replicated = RecordedVariablesOf(body).Find<std::int32_t>("CollisionGroup");
    ASSERT_NE(replicated, nullptr);
    *replicated = 16;
    character->HandleEvent(HString("CollisionGroup"));
    EXPECT_EQ(character->GetCollisionGroup(), 16u);
    for (const std::int32_t group : {32, -3, 0xFFFF}) {
        *replicated = group;
        testing::internal::CaptureStderr();
        character->HandleEvent(HString("CollisionGroup"));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos) << group;
        EXPECT_EQ(character->GetCollisionGroup(), 16u) << group;
    }
}

// Contacts go on to the object's world damage component unchanged; without one they go nowhere.
TEST_F(WorldGeometryTest, ContactsReachTheWorldDamageComponent)
{
    Object& object = MakeLevelObject("Room.Crusher", "KillboxWall = false\n");
    Object& other = MakeObject();
    auto* const geometry = static_cast<WorldGeometryComponent*>(object.GetGameComponent());
    geometry->OnContact(&other, "a", "b", 8u, Vector3D(0.0f, 0.0f, 1.0f), Vector3D(), Vector3D());

    auto* const damage = new RecordingWorldDamage();
    object.AddComponent(damage);
    geometry->OnContact(&other, "a", "b", 8u, Vector3D(0.0f, 0.0f, 1.0f), Vector3D(), Vector3D());
    ASSERT_EQ(damage->contacts.size(), 1u);
    EXPECT_EQ(damage->contacts[0].other, &other);
    EXPECT_EQ(damage->contacts[0].events, 8u);
    EXPECT_FLOAT_EQ(damage->contacts[0].normal.z, 1.0f);
}

// Speed 100 along an offset of 200: a looping geometry is open after 2 s and closed again after 4 s; one that
// does not loop stays open. An offset of no length leaves it where it is.
TEST_F(WorldGeometryTest, TravelFollowsTheTriangleWaveOrStopsOpen)
{
    const struct {
        const char* keys;
        float seconds;
        float x;
    } cases[] = {
        {"Looping = true\n", 1.0f, 100.0f},  {"Looping = true\n", 2.0f, 200.0f},
        {"Looping = true\n", 3.0f, 100.0f},  {"Looping = true\n", 4.0f, 0.0f},
        {"Looping = true\n", 6.0f, 200.0f},  {"Looping = false\n", 1.0f, 100.0f},
        {"Looping = false\n", 2.0f, 200.0f}, {"Looping = false\n", 5.0f, 200.0f},
    };
    float y = 0.0f;
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.keys) + " after " + std::to_string(each.seconds) + " s");
        // Each geometry in a lane of its own.
        y += 300.0f;
        DynamicWorldGeometry& geometry =
            MakeMovingGeometry("Room.Door", std::string(each.keys) + "Speed = 100\nOpenOffset = 200 0 0\n",
                               Vector3D(0.0f, y, 0.0f));
        EXPECT_FLOAT_EQ(geometry.GetSpeed(), 0.25f) << "cycles per second";
        EXPECT_EQ(geometry.GetOwner()->GetObjectType(), ObjectType_DynamicWorldGeometry);
        Run(geometry, each.seconds);
        EXPECT_NEAR(FootOf(geometry).x, each.x, 0.5f);
        EXPECT_NEAR(FootOf(geometry).z, 0.0f, 0.01f);
    }

    DynamicWorldGeometry& still = MakeMovingGeometry("Room.Still", "Speed = 100\nOpenOffset = 0 0 0\n",
                                                     Vector3D(0.0f, -500.0f, 0.0f));
    EXPECT_EQ(still.GetSpeed(), 0.0f);
    Run(still, 3.0f);
    EXPECT_TRUE(FootOf(still).IsFinite());
    EXPECT_NEAR((FootOf(still) - Vector3D(0.0f, -500.0f, 0.0f)).Length(), 0.0f, 0.01f);
    EXPECT_TRUE(still.GetLastMove().IsZero(1e-6f));
}

// The geometry replicates whether it moves and where it is.
TEST_F(WorldGeometryTest, ReplicatesActiveAndPosition)
{
    DynamicWorldGeometry& geometry = MakeMovingGeometry("Room.Lift", "EventName = Go\nOpenOffset = 0 0 100\n");
    ASSERT_NE(geometry.GetOwner()->GetOnlineComponent(), nullptr);
    const RecordingVariables& variables = RecordedVariablesOf(*geometry.GetOwner());
    bool* const active = variables.Find<bool>("Active");
    ASSERT_NE(active, nullptr);
    EXPECT_FALSE(*active) << "waits for its event";
    EXPECT_NE(variables.Find<Vector3D>("PositionCache"), nullptr);
    Fire("Room.Go");
    EXPECT_TRUE(*active);
}

// With an event name the geometry waits for the event on the host; each firing toggles it, and a stopped
// geometry stays where it is and resumes from there. A client ignores the event.
TEST_F(WorldGeometryTest, TheEventTogglesMovementOnTheHostOnly)
{
    DynamicWorldGeometry& geometry =
        MakeMovingGeometry("Room.Gate", "EventName = Open\nSpeed = 100\nOpenOffset = 200 0 0\n");
    EXPECT_EQ(GameEventManager::GetInstance()->FindEvent(String("Room.Open")) != GameEventManager::InvalidEventId,
              true)
        << "the name is scoped by the owner";
    Run(geometry, 1.0f);
    EXPECT_NEAR(FootOf(geometry).x, 0.0f, 0.01f) << "waits for its event";

    testing::internal::CaptureStderr();
    Fire("Room.Open");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Level: moving geometry \"Room.Gate\" started"),
              std::string::npos);
    Run(geometry, 1.0f);
    EXPECT_NEAR(FootOf(geometry).x, 100.0f, 0.5f);

    testing::internal::CaptureStderr();
    Fire("Room.Open");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Level: moving geometry \"Room.Gate\" stopped"),
              std::string::npos);
    Run(geometry, 1.0f);
    EXPECT_NEAR(FootOf(geometry).x, 100.0f, 0.5f) << "stopped where it was";
    EXPECT_TRUE(geometry.GetLastMove().IsZero(1e-6f));
    Fire("Room.Open");
    Run(geometry, 1.0f);
    EXPECT_NEAR(FootOf(geometry).x, 200.0f, 0.5f) << "resumed from there";

    DynamicWorldGeometry& clientGate =
        MakeMovingGeometry("Yard.Gate", "EventName = Open\nSpeed = 100\nOpenOffset = 200 0 0\n",
                           Vector3D(0.0f, 500.0f, 0.0f));
    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    ASSERT_TRUE(client.StartClient());
    testing::internal::CaptureStderr();
    Fire("Yard.Open");
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("moving geometry"), std::string::npos);
    EXPECT_FALSE(clientGate.IsMoving());
}

// A lift going up carries a character standing on it; going down it lifts nothing and the character falls
// back onto it.
TEST_F(WorldGeometryTest, ALiftCarriesACharacterUpAndLetsItFallBack)
{
    DynamicWorldGeometry& lift = MakeMovingGeometry("Room.Lift", "Speed = 100\nOpenOffset = 0 0 200\n");
    Object& body = MakeObject();
    MovementComponent* const movement =
        CorvaneMovementComponent::Create(*scene, Vector3D(0.0f, 0.0f, 65.0f), Vector3D(20.0f, 20.0f, 40.0f));
    body.SetMovementComponent(movement);
    movement->SetCollisionGroup(5);
    auto* const character = new FallingCharacter();
    body.SetGameComponent(character);
    const auto feet = [&] { return movement->GetPosition().z - movement->GetExtents().z; };
    const auto top = [&] { return FootOf(lift).z + 20.0f; };

    // The physics step carries the boxes' actors to where they were moved. The lift marks what it raised.
    bool lifted = false;
    const auto frame = [&] {
        lift.PostTick(GeometryFrame);
        lifted = lifted || character->IsCarriedByPlatform();
        character->Tick(GeometryFrame);
        Frame(GeometryFrame);
    };
    for (int i = 0; i < 30; ++i)
        frame();
    ASSERT_TRUE(character->IsOnGround()) << "standing on the lift";

    float highest = 0.0f;
    for (float t = 0.5f; t < 2.0f; t += GeometryFrame) {
        frame();
        EXPECT_GE(feet(), top() - 0.5f) << "never sinks into the lift at " << t << " s";
        highest = std::max(highest, feet());
    }
    EXPECT_TRUE(lifted);
    EXPECT_GT(highest, 200.0f) << "carried up with it";

    for (float t = 2.0f; t < 3.5f; t += GeometryFrame) {
        frame();
        EXPECT_TRUE(lift.GetLastMove().IsZero(1e-6f)) << "going down";
        EXPECT_GE(feet(), top() - 0.5f) << "never falls through at " << t << " s";
    }
    EXPECT_LT(feet(), top() + 10.0f) << "fell back onto it";
    EXPECT_LT(feet(), highest - 50.0f);
}

} // namespace
} // namespace Kestrum::Test
