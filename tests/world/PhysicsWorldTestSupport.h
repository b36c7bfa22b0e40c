/*
 * Provides the world shared by the physics tests: a fixture that starts the handle table, job
 * workers, physics manager and scene in that order, and components that record callbacks for later
 * checks. Helpers make objects, shape descriptions and static boxes, and Frame runs one whole
 * step. The fixture owns the objects, while the manager owns the scene that the tests borrow.
 */
#pragma once

#include "core/jobs/JobManager.h"
#include "core/objects/Component.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "platform/physics/PhysicsSdk.h"
#include "platform/physics/Scene.h"
#include "world/physics/PhysXContactListener.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXShapeDesc.h"
#include "world/physics/TouchTriggerInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {

// One recorded contact. The names are copied into strings, so they stay readable after the actors
// are gone, but the incoming pointers must not be null.
struct ContactCall {
    Object* other;
    std::string otherName;
    std::string ownName;
    std::uint32_t events;
    Vector3D normal;
    Vector3D point;
    std::thread::id thread;
};

// A game component that records the contacts of its object.
class RecordingGameComponent : public Component, public PhysXContactListener {
public:
    RecordingGameComponent() : Component(ComponentTypes::Game, String("Unknown RecordingGameComponent")) {}

    // The last vector of the callback is not recorded.
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D&) override
    {
        calls.push_back({other, otherActorName, ownActorName, events, normal, contactPoint, std::this_thread::get_id()});
    }

    // Keeps the address only; the collection is not kept alive by this.
    void OnPhysicsCollectionInstanced(const PhysXCollection& collection) override { instanced.push_back(&collection); }

    std::vector<ContactCall> calls;
    std::vector<const PhysXCollection*> instanced;
};

struct TriggerCall {
    int component;
    Object* other;
    std::uint32_t flags;
    // Compares the component number, the object's address and the flags, so a test can check a
    // whole entry at once.
    bool operator==(const TriggerCall&) const = default;
};

// A further component that hears trigger crossings, written into a log shared by several.
class RecordingTouchTrigger : public Component, public TouchTriggerInterface {
public:
    RecordingTouchTrigger(int id, std::vector<TriggerCall>& log)
        : Component(ComponentTypes::Count - 1, String("Unknown RecordingTouchTrigger"))
        , m_id(id)
        , m_log(log)
    {
    }

    void OnTrigger(Object* other, std::uint32_t flags) override { m_log.push_back({m_id, other, flags}); }

private:
    int m_id;
    // Held by reference, so the log must still exist whenever a crossing is reported.
    std::vector<TriggerCall>& m_log;
};

// The handle table, two job workers, an initialised physics manager and a scene (engine units, z up).
class PhysicsWorldFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because objects need the table for their handles.
        ASSERT_TRUE(HandleTable::Create());
        jobs = std::make_unique<JobManager>(2);
        ASSERT_TRUE(manager.Initialize());
        ASSERT_TRUE(manager.CreateScene(Vector3D(0.0f, 0.0f, -981.0f),
                                        AABB(Vector3D(-10000.0f, -10000.0f, -10000.0f), Vector3D(10000.0f, 10000.0f, 10000.0f)),
                                        groupCollisions));
        scene = manager.GetScene();
    }

    void TearDown() override
    {
        // The reverse of SetUp: physics stops before its job workers go. Components left on
        // objects have let go of the scene by then, and the handle table goes last because objects
        // still hold handles while they are deleted.
        manager.Shutdown();
        objects.clear();
        jobs.reset();
        HandleTable::Destroy();
    }

    Object& MakeObject()
    {
        // Objects are allocated one by one, so references given out earlier stay valid when the
        // vector grows.
        objects.push_back(std::make_unique<Object>());
        return *objects.back();
    }

    // The scene does not delete the components it makes: a new object owns this one.
    template <typename ActorComponent>
    ActorComponent* GiveToObject(ActorComponent* component)
    {
        // Null is passed through without making an object, which lets the caller check the result.
        if (component)
            MakeObject().SetPhysXActorComponent(component);
        return component;
    }

    RecordingGameComponent& GiveGameComponent(Object& object)
    {
        auto* const game = new RecordingGameComponent();
        object.SetGameComponent(game);
        return *game;
    }

    static PhysXShapeDesc Box(const Vector3D& position, const Vector3D& halfExtents, ObjectHandle owner = ObjectHandle())
    {
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Box;
        desc.position = position;
        desc.halfExtents = halfExtents;
        // With a scale of one on each axis, a box of half size 5 weighs 10 * 10 * 10 * 1 * 0.001 =
        // 1.
        desc.density = 1.0f;
        desc.owner = owner;
        return desc;
    }

    // A static box (kinematic actors never move unless told).
    Physics::Actor* StaticBox(const Vector3D& position, const Vector3D& halfExtents, ObjectHandle owner = ObjectHandle(),
                              std::uint16_t group = 0)
    {
        // Goes straight to the solver with no body description, so the actor is static, has no
        // component and is missing from the scene's list.
        Physics::ActorDesc desc;
        desc.globalPose.position = Physics::Vec3{position.x, position.y, position.z};
        Physics::ShapeDesc shape;
        shape.dimensions = Physics::Vec3{halfExtents.x, halfExtents.y, halfExtents.z};
        shape.group = group;
        desc.shapes.push_back(shape);
        desc.group = group;
        // Stored in the same form that the scene uses for its own actors, so contacts and triggers
        // lead back to the object.
        desc.userData = static_cast<std::int32_t>(owner.GetValue());
        return scene->GetNxScene()->CreateActor(desc);
    }

    void Frame(float seconds = 0.02f, bool dispatch = false)
    {
        manager.BeginSimulation(seconds);
        // With dispatch left at false the step still moves bodies; tests that look at callbacks
        // pass true.
        manager.EndSimulation(dispatch);
    }

    // Read when a scene is created; pairs added later need another CreateScene.
    PhysXGroupCollisionList groupCollisions;
    std::unique_ptr<JobManager> jobs;
    PhysXManager manager;
    // Borrowed from the manager, and fetched again whenever the scene is replaced.
    PhysXScene* scene = nullptr;
    std::vector<std::unique_ptr<Object>> objects;
};

} // namespace Kestrum::Test
