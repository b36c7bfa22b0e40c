/*
 * Drives hazards through their damage levels and checks what each level does: events, explosions,
 * loot, pushes, collision settings, hit effects, debris, lights and model swaps. Most tests build
 * a hazard on a bare object over a private physics scene, where recording services stand in for
 * the game's and note each call. The client fixture adds a connected host and client pair and
 * plays the host's part by writing replicated variables or sending the remote call. The last
 * fixture runs the sample game for levels that load content. Hazards hold a pointer to their
 * fixture's one settings object, so a test edits a level before the step that reads it.
 */
#include "core/events/GameEventManager.h"
#include "core/math/AABB.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/level/HazardComponent.h"
#include "game/services/GameServices.h"
#include "game/settings/HazardSettings.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/physics/Actor.h"
#include "platform/physics/PhysicsTypes.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/EventNames.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Counts area effects and ignores every argument. A test can tell that damage was dealt and how
// often, but not to whom or where.
class EffectsTestAreaEffects final : public AreaEffectService {
public:
    std::uint32_t ApplyAreaEffect(Object*, Character*, const Vector3D&, const AreaOfEffectDamageSettings&,
                                  std::uint32_t, AreaEffectHits&, Object*, std::int32_t, float) override
    {
        // The result is the running total, so the first call returns 1 and the second 2; it is not
        // a number of characters hit.
        return ++count;
    }
    std::uint32_t count = 0;
};

// Records only effects started at a position, which is how the hit effect tests see where an
// effect was played. The other two start calls give a fixed answer and leave no trace.
class EffectsTestEffects final : public EffectService {
public:
    bool StartEffect(const EffectSettings&, FxParticleComponent*, std::uint32_t) override { return false; }
    bool StartEffectOnObject(const EffectSettings&, Object*, std::uint32_t) override { return true; }
    Object* StartEffectAtPosition(const EffectSettings&, const Vector3D& position, const Quaternion&,
                                  std::uint32_t) override
    {
        positions.push_back(position);
        // No effect object exists here, so whoever asks for the effect gets null back even though
        // the position was recorded.
        return nullptr;
    }
    FxManager* GetFxManager() const override { return nullptr; }
    std::vector<Vector3D> positions;
};

// The level's loot calls, as the hazard makes them.
class EffectsTestLevel final : public QuietLevel {
public:
    void SpawnMissionDrop(const String& pickupName, const Vector3D& position, const Vector3D& velocity) override
    {
        // The name is copied into a std::string, so a drop can still be compared after the
        // caller's String has gone.
        drops.push_back(Drop{pickupName.CStr(), position, velocity});
    }
    struct Drop {
        std::string name;
        Vector3D position;
        Vector3D velocity;
    };
    std::vector<Drop> drops;
};

// Counts the triggers of a named event.
struct EventListener {
    // Registered by object address and member function, so the listener has to outlive its
    // callback: remove the callback before the listener leaves scope.
    void Heard() { ++heard; }
    int heard = 0;
};

// Builds one damage level with the given share of the maximum health; all other fields keep their
// defaults. With a maximum of 100, a percent of 50 means 50 health.
HazardDamageState EffectsLevel(const char* name, const float percent)
{
    HazardDamageState level;
    level.name = String(name);
    level.healthPercent = percent;
    return level;
}

// Hazards outside any scene over a physics scene of their own, with counting services; offline, so this machine
// is the host unless a test joins a loopback pair.
class HazardEffectsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The handle table and event manager come up before any object is made, since objects hand
        // out handles and hazards register events. TearDown takes things down in the opposite
        // order.
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(m_physics.Initialize());
        // Gravity points down the z axis, and the scene's box reaches 1e5 units each way, far
        // beyond where the tests place their bodies.
        ASSERT_TRUE(m_physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f),
                                          AABB(Vector3D(-1e5f, -1e5f, -1e5f), Vector3D(1e5f, 1e5f, 1e5f)),
                                          PhysXGroupCollisionList()));
        m_services.areaEffects = &m_area;
        m_services.effects = &m_effects;
        // The services are handed over by address, so a test can fill in another one later, as the
        // loot test does with the level.
        GameServices::Set(&m_services);
        // Cleared first so that 100 is the only entry, whatever a fresh settings object holds.
        m_settings.maxHealth.Clear();
        m_settings.maxHealth.PushBack(100.0f);
        m_settings.impactParticleEffect.LoadFromString(String("(EffectBank=Fx\\Corvane.fxb, EffectName=Spark)"));
        // The order sets the level indices: 0 is Intact, 1 is Dented and 2 is Gone. The tests rely
        // on 2 being the last level and 3 the first index out of range.
        m_settings.damageStates.PushBack(EffectsLevel("Intact", 100.0f));
        m_settings.damageStates.PushBack(EffectsLevel("Dented", 50.0f));
        m_settings.damageStates.PushBack(EffectsLevel("Gone", 0.0f));
        // Gives the last level a blast, so that reaching it on the host shows up as an area effect
        // in m_area.
        m_settings.damageStates.Back().explosion.outerRadius = 100.0f;
    }
    void TearDown() override
    {
        // Hazards go first, while the physics scene, the services and the event manager they use
        // still exist.
        m_objects.clear();
        m_physics.Shutdown();
        // m_services is a member of the fixture, so the global pointer must not outlive it.
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    // Returns a reference into the settings shared by all of the fixture's hazards. A change also
    // reaches hazards made earlier, so set a level up before it is applied or post-loaded.
    HazardDamageState& LevelSettings(const int index) { return m_settings.damageStates[static_cast<std::uint32_t>(index)]; }
    // A hazard on an object with a dynamic box of 10 units, with or without an online component.
    HazardComponent& AddHazard(const bool online = false)
    {
        // The fixture owns the object and the caller gets only a reference to its hazard, valid
        // until m_objects is cleared. OnPostLoad is not called here; a test that needs the
        // hazard's events calls it itself.
        m_objects.push_back(std::make_unique<Object>(true));
        Object& object = *m_objects.back();
        object.SetName(String("Barrel"));
        object.SetPosition(Vector3D(100.0f, 0.0f, 50.0f));
        object.AddComponent(new LifetimeComponent());
        if (online)
            object.SetOnlineComponent(new OnlineComponent());
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Box;
        desc.halfExtents = Vector3D(10.0f, 10.0f, 10.0f);
        desc.density = 1.0f;
        // The actor takes its start from the description, not from the object, so the position is
        // copied over to make both begin at (100, 0, 50).
        desc.position = object.GetPosition();
        // Group 5 is neither of the groups a hazard is expected to end up in, 21 or 23, so a
        // change of group can be seen.
        desc.collisionGroup = 5;
        desc.owner = object.GetHandle();
        object.SetPhysXActorComponent(m_physics.GetScene()->CreateActor(desc));
        auto* const hazard = static_cast<HazardComponent*>(HazardComponent::CreateForLevelObject(object));
        // The settings go in before the replicated variables are registered, so the hazard is
        // already configured at that point.
        hazard->SetHazardSettings(&m_settings);
        if (online)
            hazard->RegisterReplicatedVariables();
        return *hazard;
    }
    // For hazards whose object carries a PhysXActorComponent, as those from AddHazard do: the
    // result of the cast is dereferenced directly.
    static PhysXActorComponent& BodyOf(const HazardComponent& hazard)
    {
        return *dynamic_cast<PhysXActorComponent*>(hazard.GetOwner()->GetPhysXActorComponent());
    }

    HazardComponentSettings m_settings;
    PhysXManager m_physics;
    EffectsTestAreaEffects m_area;
    EffectsTestEffects m_effects;
    GameServices m_services;
    // Each object has its own allocation, so references to earlier hazards stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<Object>> m_objects;
};

// The "EventName" event advances the hazard one level at a time, with that level's share of the health; the last
// level fires its own event and the explode event, and a destroyed hazard leaves neither behind.
TEST_F(HazardEffectsTest, TheEventAdvancesOneLevelAndTheLastFiresTheExplodeEvent)
{
    // All event names are set before OnPostLoad, because the lookups below expect the events to be
    // registered once it has run.
    m_settings.eventName = String("Kick");
    m_settings.triggeredEventOnExplode = String("Boom");
    LevelSettings(1).triggeredEvent = String("Dent");
    HazardComponent& hazard = AddHazard();
    hazard.OnPostLoad();
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t kick = events.FindEvent(hazard.GetEventName());
    const std::int32_t boom = events.FindEvent(hazard.GetExplodeEventName());
    // The level's event is registered under a name qualified by the owning object, so the plain
    // "Dent" has to be qualified before the lookup.
    const std::int32_t dent = events.FindEvent(QualifyEventName(String("Dent"), hazard.GetOwner()));
    ASSERT_GE(kick, 0);
    ASSERT_GE(boom, 0);
    ASSERT_GE(dent, 0);
    EventListener dented;
    EventListener exploded;
    ASSERT_TRUE(events.AddCallback(dent, &dented, &EventListener::Heard));
    ASSERT_TRUE(events.AddCallback(boom, &exploded, &EventListener::Heard));

    // First kick: level 0 to 1, and 50 percent of 100 leaves 50 health. Only the level's own event
    // is heard.
    events.TriggerEvent(kick);
    EXPECT_EQ(hazard.GetCurrentLevel(), 1);
    EXPECT_FLOAT_EQ(hazard.GetHealth(), 50.0f);
    EXPECT_EQ(dented.heard, 1);
    EXPECT_EQ(exploded.heard, 0);
    // Second kick: level 1 to 2, the last one. The hazard dies, the explode event fires once and
    // the blast makes the single area effect.
    events.TriggerEvent(kick);
    EXPECT_TRUE(hazard.IsAtLastLevel());
    EXPECT_TRUE(hazard.HasDied());
    EXPECT_EQ(exploded.heard, 1);
    EXPECT_EQ(m_area.count, 1u);
    events.TriggerEvent(kick);
    EXPECT_EQ(exploded.heard, 1) << "nothing past the last level";

    // Both listeners are locals, so their callbacks are taken off before the test ends.
    events.RemoveCallback(boom, &exploded, &EventListener::Heard);
    events.RemoveCallback(dent, &dented, &EventListener::Heard);
    m_objects.clear();
    EXPECT_FALSE(events.IsEventRegistered(boom)) << "the explode event goes with its hazard";
    // Carries no expectation of its own: a callback left behind by the destroyed hazard would be
    // called here on a freed object.
    events.TriggerEvent(kick);
}

// Loot drops at the hazard's place plus the offset when the chance draw passes, never when the chance is nothing.
TEST_F(HazardEffectsTest, LootDropsWhenTheChancePasses)
{
    EffectsTestLevel level;
    m_services.level = &level;
    m_settings.rpgPickupName = String("BarrelLoot");
    m_settings.pickupDropOffset = Vector3D(0.0f, 0.0f, 40.0f);
    m_settings.pickupDropVelocity = Vector3D(0.0f, 0.0f, 300.0f);
    m_settings.persistAfterDeath = true;
    // Chances of 0 and 1 settle the draw whatever number comes up, so the test does not depend on
    // random values.
    for (const float chance : {0.0f, 1.0f}) {
        level.drops.clear();
        m_settings.chanceToDropRPGItems = chance;
        HazardComponent& hazard = AddHazard();
        hazard.ExplodeNow();
        ASSERT_TRUE(hazard.HasDied()) << chance;
        if (chance == 0.0f) {
            EXPECT_TRUE(level.drops.empty());
            continue;
        }
        ASSERT_EQ(level.drops.size(), 1u);
        EXPECT_EQ(level.drops[0].name, "BarrelLoot");
        // The hazard stands at (100, 0, 50) and the offset is (0, 0, 40), which gives (100, 0,
        // 90).
        EXPECT_TRUE(level.drops[0].position.Equals(Vector3D(100.0f, 0.0f, 90.0f), 1e-3f));
        EXPECT_TRUE(level.drops[0].velocity.Equals(Vector3D(0.0f, 0.0f, 300.0f), 1e-3f));
    }
    // The level double is a local that ends before TearDown destroys the hazards, so the services
    // must stop pointing to it.
    m_services.level = nullptr;
}

// A level's acceleration pushes the body with gravity off while its time runs, then gravity comes back and the
// body spins at the level's rate.
TEST_F(HazardEffectsTest, TheAccelerationPushesUntilItsTimeHasRun)
{
    HazardDamageState& dented = LevelSettings(1);
    dented.acceleration = Vector3D(0.0f, 0.0f, 400.0f);
    dented.accelerationTime = 0.3f;
    dented.postAccelerationRotationRate = 2.0f;
    HazardComponent& hazard = AddHazard();
    PhysXActorComponent& body = BodyOf(hazard);
    ASSERT_TRUE(body.IsSimulatedDynamic());
    hazard.ApplyDamageLevel(1);
    EXPECT_TRUE(hazard.GetAcceleration().Equals(Vector3D(0.0f, 0.0f, 400.0f), 1e-3f));

    // Read after the level is applied, so that the loop measures only what each update adds. The
    // test never steps the scene itself.
    float speed = body.GetLinearVelocity().z;
    for (int step = 0; step < 3; ++step) {
        hazard.UpdateState(0.1f);
        // An acceleration of 400 over a step of 0.1 s adds 40 to the speed; three steps use up the
        // 0.3 s.
        EXPECT_NEAR(body.GetLinearVelocity().z, speed + 40.0f, 1e-2f) << step;
        speed = body.GetLinearVelocity().z;
        EXPECT_TRUE(body.GetActor()->ReadBodyFlag(Physics::BodyFlags::DisableGravity)) << step;
    }
    EXPECT_NEAR(body.GetAngularVelocity().Length(), 0.0f, 1e-4f) << "no spin while pushed";
    // The fourth update finds the time used up: it restores gravity and sets the spin of 2.
    hazard.UpdateState(0.1f);
    EXPECT_FALSE(body.GetActor()->ReadBodyFlag(Physics::BodyFlags::DisableGravity));
    EXPECT_NEAR(body.GetAngularVelocity().Length(), 2.0f, 1e-3f);
    // Read again after the fourth update, so the fifth has to leave exactly this speed.
    speed = body.GetLinearVelocity().z;
    hazard.UpdateState(0.1f);
    EXPECT_FLOAT_EQ(body.GetLinearVelocity().z, speed) << "the push is over";
}

// After a rebuilt body: group 23 when carried, else 21; the frozen-Y flag when the level locks the body to the
// plane or the hazard is carried.
TEST_F(HazardEffectsTest, ReapplyingPhysicsSettingsSetsTheGroupAndTheFrozenFlag)
{
    struct Case {
        const char* what;
        bool lockToPlane;
        bool attached;
        std::uint16_t group;
        bool frozen;
    };
    const Case cases[] = {
        {"free", false, false, 21, false},
        {"locked to the plane", true, false, 21, true},
        {"carried", false, true, 23, true},
    };
    for (const Case& test : cases) {
        LevelSettings(0).lockPhysicsToPlane = test.lockToPlane;
        HazardComponent& hazard = AddHazard();
        // Made in every case but used as the carrier only in the carried one. The hazard reference
        // from before this push stays valid, since only the vector's pointers move.
        m_objects.push_back(std::make_unique<Object>(true));
        if (test.attached)
            hazard.AttachTo(*m_objects.back());
        PhysXActorComponent& body = BodyOf(hazard);
        // The group and the flag are first set to values that the call must change or confirm, so
        // the results below come from ReapplyPhysicsSettings and not from the body's creation.
        body.SetCollisionGroup(5);
        body.ClearBodyFlag(Physics::BodyFlags::FrozenPosY);
        hazard.ReapplyPhysicsSettings();
        EXPECT_FALSE(hazard.IsPhysicsPending()) << test.what;
        EXPECT_EQ(body.GetCollisionGroup(), test.group) << test.what;
        EXPECT_EQ(body.GetActor()->ReadBodyFlag(Physics::BodyFlags::FrozenPosY), test.frozen) << test.what;
    }
}

// The hazard's own host-side refusal: a hit effect arriving where this machine hosts is not played.
TEST_F(HazardEffectsTest, TheHostRefusesAHitEffectCall)
{
    // A manager that has joined nobody counts as the server, which is enough to put this machine
    // in the host's role.
    NetworkManager host;
    ASSERT_TRUE(host.IsServer());
    HazardComponent& hazard = AddHazard();
    testing::internal::CaptureStderr();
    hazard.ReceivePlayHitEffect(Vector3D(1.0f, 2.0f, 3.0f), 0, DamageType_Projectile);
    // Ends the capture begun above. GoogleTest allows one stderr capture at a time, so each start
    // needs its matching read.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hazard.GetRefusedCallCount(), 1u);
    EXPECT_EQ(hazard.GetHitEffectCount(), 0u);
    EXPECT_NE(log.find("Hazards: refused PlayHitEffect"), std::string::npos) << log;
}

// A client joined to a host on 127.0.0.1; its hazards' replicated sets record their variables so that a test
// writes what the host would send.
class HazardEffectsClientTest : public HazardEffectsTest {
protected:
    // Used for the hazard on both peers, so a call addressed through the host's object reaches its
    // counterpart on the client.
    static constexpr Net::NetworkID HazardId = 0x3B40;

    // Answers that this machine is not the server, which makes hazards act as a client's, while
    // the base class records their replicated variables.
    class ClientServices : public RecordingOnlineServices {
    public:
        bool IsServer() const override { return false; }
    };

    void SetUp() override
    {
        HazardEffectsTest::SetUp();
        ASSERT_TRUE(m_peers.Connect());
        // Installed before a test adds hazards, because AddHazard(true) registers the replicated
        // variables that this service records.
        SetOnlineServices(&m_clientServices);
    }
    void TearDown() override
    {
        // The hazards must go while the online services and the peers still exist. The base
        // TearDown clears the list again, which does nothing when it is empty.
        m_objects.clear();
        SetOnlineServices(nullptr);
        m_peers.Disconnect();
        HazardEffectsTest::TearDown();
    }
    // The replicated value arrives: written to its variable, then the name goes to the hazard.
    template <typename T>
    static void Receive(HazardComponent& hazard, const char* name, const T& value)
    {
        // The lookup is by type as well as name, so T must match the registered variable's type.
        // The assertion leaves only this helper; the calling test carries on.
        T* const variable = RecordedVariablesOf(*hazard.GetOwner()).Find<T>(name);
        ASSERT_NE(variable, nullptr) << name;
        *variable = value;
        // Sent after the write because the event carries only the name; the hazard takes the value
        // from the variable.
        hazard.HandleEvent(HString(name));
    }
    // The hazard's remote-call place on the manager's side, under the id.
    static Net::NetworkIDObject* Network(HazardComponent& hazard, NetworkManager& network)
    {
        // Needs a hazard made with an online component; without one the result is null. Otherwise
        // it registers the hazard, sets its place's class, assigns the id and binds the remote
        // calls on the given manager.
        Object& object = *hazard.GetOwner();
        EXPECT_TRUE(RegisterNetworkedComponent(object, hazard, ComponentTypes::Game));
        SetNetworkPlaceClass(object, hazard, ComponentTypes::Game);
        auto* const online = dynamic_cast<OnlineComponent*>(object.GetOnlineComponent());
        Net::NetworkIDObject* const target = online ? online->GetNetworkObject(ComponentTypes::Game) : nullptr;
        if (target) {
            // Each peer has its own id manager, and it is set before the id. That lets the same id
            // exist twice in one process, once for the host's hazard and once for the client's.
            target->SetNetworkIDManager(network.GetNetworkIDManager());
            EXPECT_TRUE(target->SetNetworkID(HazardId));
        }
        HazardComponent::BindRemoteCalls(network);
        return target;
    }
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(*m_peers.host, *m_peers.client, done); }

    ClientServices m_clientServices;
    LoopbackClient m_peers;
};

// A client applies only levels within 0 to count - 1 and only finite velocities; a good level is applied without
// area damage, and "Dead" brings the last level and the removal.
TEST_F(HazardEffectsClientTest, ReplicatedValuesAreCheckedBeforeTheyAreApplied)
{
    HazardComponent& hazard = AddHazard(true);
    PhysXActorComponent& body = BodyOf(hazard);
    testing::internal::CaptureStderr();
    // With three levels the valid indices are 0 to 2: 3 is the first one past the end, -1 lies
    // below the range and 1000 far above it.
    for (const std::int32_t level : {3, -1, 1000}) {
        Receive(hazard, "ReplicatedDamageLevel", level);
        EXPECT_EQ(hazard.GetCurrentLevel(), 0) << level;
        EXPECT_EQ(hazard.GetReplicatedLevel(), 0) << level;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Gives the body a known finite velocity, so a refused value shows as no change.
    body.SetLinearVelocity(Vector3D(1.0f, 0.0f, 0.0f));
    // The bad number sits in x once and in z once, so a check of a single component would not be
    // enough.
    for (const Vector3D& velocity : {Vector3D(nan, 0.0f, 0.0f), Vector3D(0.0f, 0.0f, infinity)}) {
        Receive(hazard, "NetVelocity", velocity);
        EXPECT_TRUE(body.GetLinearVelocity().Equals(Vector3D(1.0f, 0.0f, 0.0f), 1e-4f));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("replicated damage level 3 refused"), std::string::npos) << log;

    Receive(hazard, "NetVelocity", Vector3D(0.0f, 0.0f, 120.0f));
    EXPECT_TRUE(body.GetLinearVelocity().Equals(Vector3D(0.0f, 0.0f, 120.0f), 1e-3f));
    // The cast keeps the template type the same as in the refused values above, which Find needs
    // to locate the variable.
    Receive(hazard, "ReplicatedDamageLevel", std::int32_t(1));
    EXPECT_EQ(hazard.GetCurrentLevel(), 1);
    EXPECT_EQ(m_area.count, 0u) << "clients deal no area damage";
    EXPECT_FALSE(hazard.HasDied());

    // Goes from level 1 straight to the last one. That level has a blast radius, yet the area
    // count stays 0 because a client applies it.
    Receive(hazard, "Dead", true);
    EXPECT_TRUE(hazard.HasDied());
    EXPECT_TRUE(hazard.IsAtLastLevel());
    // The object is only marked for deletion; the fixture still owns it, so reading the hazard
    // here is valid.
    EXPECT_TRUE(hazard.GetOwner()->IsPendingDeletion());
    EXPECT_EQ(m_area.count, 0u);
}

// The hit effect's call: refused when it was not sent by the host or with a damage type out of range, never played
// with a position that is not finite; the host's good call plays it at the position.
TEST_F(HazardEffectsClientTest, TheHitEffectCallIsTakenOnlyFromTheHostWithGoodValues)
{
    // Two hazards in one process, one for each end of the connection: the call is addressed
    // through the first and handled by the second.
    HazardComponent& onHost = AddHazard(true);
    HazardComponent& onClient = AddHazard(true);
    const Net::NetworkIDObject* const hostTarget = Network(onHost, *m_peers.host);
    ASSERT_NE(hostTarget, nullptr);
    ASSERT_NE(Network(onClient, *m_peers.client), nullptr);

    testing::internal::CaptureStderr();
    // Called directly, not through the network, so no host is the sender. This first refusal is
    // part of the count expected below.
    onClient.ReceivePlayHitEffect(Vector3D(1.0f, 2.0f, 3.0f), 0, DamageType_Projectile);
    EXPECT_EQ(onClient.GetRefusedCallCount(), 1u) << "outside a call from the host";

    const RPCName& name = GetRPCName(RPCNames::HazardComponent_PlayHitEffect);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vector3D position;
        std::uint16_t type;
    };
    // Two calls have a bad position and two a bad damage type, from the first value past
    // DamageType_None up to 0xFFFF. Only the last two reach the handler and are refused, so the
    // count goes from 1 to 3.
    for (const Case& bad : {Case{Vector3D(nan, 0.0f, 0.0f), 0}, Case{Vector3D(0.0f, 0.0f, -std::numeric_limits<float>::infinity()), 0},
                            Case{Vector3D(1.0f, 2.0f, 3.0f), std::uint16_t(DamageType_None + 1)},
                            Case{Vector3D(1.0f, 2.0f, 3.0f), std::uint16_t(0xFFFF)}}) {
        ASSERT_TRUE(m_peers.host->CallRPC(name, hostTarget, bad.position, std::uint16_t(0), bad.type,
                                          Net::UnassignedNetworkGuid));
    }
    // A position that is not finite is dropped with the call's arguments, before the handler.
    const bool arrived = UpdateUntil([&] { return onClient.GetRefusedCallCount() == 3u; });
    // Read before the assertion, so the capture is closed and the log can be printed even when the
    // calls did not arrive.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(arrived) << onClient.GetRefusedCallCount() << "\n" << log;
    EXPECT_NE(log.find("not sent by the host"), std::string::npos) << log;
    EXPECT_NE(log.find("the damage type is out of range"), std::string::npos) << log;
    EXPECT_EQ(onClient.GetHitEffectCount(), 0u);
    EXPECT_TRUE(m_effects.positions.empty());

    // Differs from the refused calls only in its values, which shows that the earlier refusals do
    // not block a later good call.
    ASSERT_TRUE(m_peers.host->CallRPC(name, hostTarget, Vector3D(7.0f, 0.0f, 9.0f), std::uint16_t(0),
                                      std::uint16_t(DamageType_Explosive), Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return onClient.GetHitEffectCount() == 1u; }));
    ASSERT_EQ(m_effects.positions.size(), 1u);
    EXPECT_TRUE(m_effects.positions[0].Equals(Vector3D(7.0f, 0.0f, 9.0f), 1e-3f));
    EXPECT_EQ(onClient.GetHitSoundCount(), 0u) << "no hit sound for explosive damage";
    EXPECT_EQ(onClient.GetRefusedCallCount(), 3u);
}

// Hazards in the running sample game, where model swaps, debris and lights load their files.
class HazardEffectsSampleGame : public SampleGameTest {
protected:
    HazardEffectsSampleGame() : SampleGameTest("hazard-effects") {}

    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that function; this wrapper stops
        // here too, before the scene is used.
        ASSERT_NO_FATAL_FAILURE(SampleGameTest::SetUp());
        ASSERT_NE(GetScene().GetPhysicsScene(), nullptr);
        m_settings.maxHealth.Clear();
        m_settings.maxHealth.PushBack(100.0f);
        m_settings.persistAfterDeath = true;
        m_settings.damageStates.PushBack(EffectsLevel("Intact", 100.0f));
        m_settings.damageStates.PushBack(EffectsLevel("Changed", 50.0f));
        m_settings.damageStates.PushBack(EffectsLevel("Gone", 0.0f));
    }
    HazardDamageState& LevelSettings(const int index) { return m_settings.damageStates[static_cast<std::uint32_t>(index)]; }
    // A post-loaded hazard above the level's start on a dynamic box in group 5.
    HazardComponent& AddHazard(const char* name)
    {
        // The scene creates the object, and unlike the other fixture this one keeps no owning
        // pointer to it.
        Object* const object = GetScene().CreateObject(String(name));
        object->SetPosition(Vector3D(0.0f, 0.0f, 400.0f));
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Box;
        desc.halfExtents = Vector3D(10.0f, 10.0f, 10.0f);
        desc.density = 1.0f;
        desc.position = object->GetPosition();
        desc.collisionGroup = 5;
        desc.owner = object->GetHandle();
        object->SetPhysXActorComponent(GetScene().GetPhysicsScene()->CreateActor(desc));
        auto* const hazard = static_cast<HazardComponent*>(HazardComponent::CreateForLevelObject(*object));
        hazard->SetHazardSettings(&m_settings);
        // Post-load creates the level lights, so a test must fill in its level settings before it
        // calls AddHazard.
        hazard->OnPostLoad();
        return *hazard;
    }
    // A snapshot of live objects by handle value. Taken before a step, it lets a test pick out the
    // objects which that step created.
    static std::set<std::uint32_t> AllObjects()
    {
        std::set<std::uint32_t> handles;
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject())
            handles.insert(object->GetHandle().GetValue());
        return handles;
    }

    HazardComponentSettings m_settings;
};

// A level's model replaces the hazard's model; its physics is rebuilt from the model's collection after the next
// step, with the hazard's group and the frozen-Y flag of a level locked to the plane.
TEST_F(HazardEffectsSampleGame, AModelSwapRebuildsThePhysics)
{
    LevelSettings(1).model = FilePath::CreateContentFilePath(String("Levels\\Sample\\Shell.quen"));
    LevelSettings(1).lockPhysicsToPlane = true;
    HazardComponent& hazard = AddHazard("SwappingBarrel");
    Object& object = *hazard.GetOwner();
    // Kept only to compare addresses. The swap replaces both components, so these pointers must
    // not be dereferenced afterwards.
    const Component* const before = object.GetModelComponent();
    const Component* const oldBody = object.GetPhysXActorComponent();
    hazard.ApplyDamageLevel(1);
    EXPECT_NE(object.GetModelComponent(), nullptr);
    EXPECT_NE(object.GetModelComponent(), before);
    EXPECT_TRUE(hazard.IsPhysicsPending());
    // Compared exactly below: while the body is pending, an update of 0.1 s must leave the timer
    // untouched.
    const float spawnTimer = hazard.GetSpawnTimer();
    hazard.UpdateState(0.1f);
    EXPECT_EQ(hazard.GetSpawnTimer(), spawnTimer) << "the grace time waits for the new body";

    // The rebuild needs the running game to step, so frames are run until the pending state ends,
    // ten at most.
    ASSERT_TRUE(RunFramesUntil(10, [&] { return !hazard.IsPhysicsPending(); }));
    auto* const body = dynamic_cast<PhysXActorComponent*>(object.GetPhysXActorComponent());
    ASSERT_NE(body, nullptr);
    EXPECT_NE(static_cast<const Component*>(body), oldBody);
    // The name comes from the model's collection, which shows that this is the new body and not
    // the box made by AddHazard.
    EXPECT_EQ(body->GetActorName(), String("Shell"));
    EXPECT_EQ(body->GetCollisionGroup(), HazardComponent::HazardGroup);
    ASSERT_TRUE(body->IsSimulatedDynamic());
    EXPECT_TRUE(body->GetActor()->ReadBodyFlag(Physics::BodyFlags::FrozenPosY));
}

// Debris pieces live Clamp(lifetime, 0.01, 6) seconds, fading over 1 s; a carried hazard's pieces are corpses.
TEST_F(HazardEffectsSampleGame, DebrisPiecesGetTheirLifetime)
{
    LevelSettings(1).physicsBitsFile = FilePath::CreateContentFilePath(String("Levels\\Sample\\TestBotDebris.quen"));
    struct Case {
        const char* what;
        float lifetime;
        bool attached;
        float expected;
    };
    // Of these, 30 is cut to 6, 0 is raised to 0.01, and 2.5 lies inside the range and stays as it
    // is.
    const Case cases[] = {
        {"a long lifetime", 30.0f, false, 6.0f},
        {"no lifetime, carried", 0.0f, true, 0.01f},
        {"a lifetime within the range", 2.5f, false, 2.5f},
    };
    for (const Case& test : cases) {
        LevelSettings(1).physicsBitsLifetime = test.lifetime;
        HazardComponent& hazard = AddHazard("DebrisBarrel");
        if (test.attached)
            hazard.AttachTo(*GetScene().CreateObject(String("Carrier")));
        // Taken after the hazard and its carrier exist, so neither counts as a piece; pieces still
        // alive from earlier cases are left out too.
        const std::set<std::uint32_t> before = AllObjects();
        hazard.ApplyDamageLevel(1);
        int pieces = 0;
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            if (before.count(object->GetHandle().GetValue()))
                continue;
            ++pieces;
            auto* const lifetime =
                dynamic_cast<LifetimeComponent*>(object->GetComponentByType(ComponentTypes::Lifetime));
            ASSERT_NE(lifetime, nullptr) << test.what;
            EXPECT_TRUE(lifetime->IsActive()) << test.what;
            EXPECT_FLOAT_EQ(lifetime->GetLifetime(), test.expected) << test.what;
            // Compares two truth values, so it checks both ways: carried pieces must be corpses
            // and the others must not.
            EXPECT_EQ(object->GetObjectType() == ObjectType_RobotCorpse, test.attached) << test.what;
        }
        // Without this, a level that produced no debris would pass, as the checks in the loop
        // would never run.
        EXPECT_GT(pieces, 0) << test.what;
    }
}

// Each level's light is made hidden at post-load, shown while the hazard is in its level and hidden once it leaves.
TEST_F(HazardEffectsSampleGame, TheLevelLightShowsWhileItsLevelLasts)
{
    // Only level 1 gets a light, so the handles of levels 0 and 2 stay invalid. It has to be set
    // before AddHazard, whose post-load makes the light.
    LevelSettings(1).attachedLight.Load(String("(Light=(QuenFile=Weapons\\\\MuzzleLight.quen, PositionOffset=0 0 30))"));
    HazardComponent& hazard = AddHazard("LitBarrel");
    EXPECT_FALSE(hazard.GetLevelLight(0).IsValid());
    EXPECT_FALSE(hazard.GetLevelLight(2).IsValid());
    // The same light object is followed through both level changes: it is shown and hidden, not
    // created anew.
    Object* const light = hazard.GetLevelLight(1).GetPtr();
    ASSERT_NE(light, nullptr);
    EXPECT_NE(light->GetLightComponent(), nullptr);
    EXPECT_TRUE(light->IsHidden());
    hazard.ApplyDamageLevel(1);
    EXPECT_FALSE(light->IsHidden());
    // Leaving level 1 for the last level hides the light again, although level 2 has none of its
    // own to show.
    hazard.ApplyDamageLevel(2);
    EXPECT_TRUE(light->IsHidden());
}

} // namespace
} // namespace Kestrum::Test
