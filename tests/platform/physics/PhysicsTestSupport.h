/*
 * Supplies what the physics tests share: builders that return actor and shape descriptions,
 * recorders that turn callbacks into lists, and a fixture that owns one SDK with one scene. The
 * builders stack, each starting from a simpler one and adding to it, and create nothing until a
 * test passes the result to the scene. The fixture hooks the recorders up in SetUp, and Run steps
 * the scene so that they fill.
 */
#pragma once

#include "platform/physics/Actor.h"
#include "platform/physics/PhysicsSdk.h"
#include "platform/physics/Scene.h"
#include "platform/physics/Shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Physics::Test {

class RecordingOutput : public OutputStream {
public:
    void ReportError(ErrorCode, const char* message, const char*, int) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// One contact callback, copied out of the pair. The actor pointers may belong to deleted actors,
// so look at the matching flag before following one.
struct ContactRecord {
    Actor* a;
    Actor* b;
    bool deletedA;
    bool deletedB;
    std::uint32_t events;
    Vec3 normalForce;
    bool hasPoint;
    Vec3 point;
};

class RecordingContacts : public ContactReport {
public:
    void OnContactNotify(const ContactPair& pair, std::uint32_t events) override
    {
        // Filled by position, so the order here has to match the fields of ContactRecord.
        records.push_back({pair.actors[0], pair.actors[1], pair.isDeletedActor[0], pair.isDeletedActor[1], events,
                           pair.sumNormalForce, pair.hasContactPoint, pair.firstContactPoint});
    }
    std::vector<ContactRecord> records;
};

struct TriggerRecord {
    Shape* trigger;
    Shape* other;
    std::uint32_t status;
    // Compares the shapes by address, which lets a test compare whole records.
    bool operator==(const TriggerRecord&) const = default;
};

class RecordingTriggers : public TriggerReport {
public:
    void OnTrigger(Shape& trigger, Shape& other, std::uint32_t status) override { records.push_back({&trigger, &other, status}); }
    std::vector<TriggerRecord> records;
};

inline ShapeDesc BoxShape(const Vec3& halfExtents, std::uint16_t group = 0)
{
    ShapeDesc shape;
    shape.type = ShapeType::Box;
    shape.dimensions = halfExtents;
    shape.group = group;
    return shape;
}

inline ActorDesc StaticBox(const Vec3& position, const Vec3& halfExtents, std::uint16_t group = 0)
{
    ActorDesc desc;
    desc.globalPose.position = position;
    desc.shapes.push_back(BoxShape(halfExtents, group));
    desc.group = group;
    return desc;
}

inline ActorDesc DynamicBox(const Vec3& position, const Vec3& halfExtents, std::uint16_t group = 0)
{
    ActorDesc desc = StaticBox(position, halfExtents, group);
    desc.hasBody = true;
    desc.density = 0.001f;
    return desc;
}

inline ActorDesc KinematicBox(const Vec3& position, const Vec3& halfExtents, std::uint16_t group = 0)
{
    ActorDesc desc = DynamicBox(position, halfExtents, group);
    // Replaces the whole set of body flags rather than adding to it.
    desc.body.flags = BodyFlags::Kinematic;
    return desc;
}

// Keeps the default direction and distance of the plane's description and has no body, so it is
// static.
inline ActorDesc GroundPlane(std::uint16_t group = 0)
{
    ActorDesc desc;
    ShapeDesc plane;
    plane.type = ShapeType::Plane;
    plane.group = group;
    desc.shapes.push_back(plane);
    desc.group = group;
    return desc;
}

// One SDK with one scene in engine units (centimetres, z up).
class PhysicsSceneFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // Tests call SetUp again between cases, so the records of the previous case are dropped
        // here.
        contacts.records.clear();
        triggers.records.clear();
        output.messages.clear();
        sdk = PhysicsSdk::Create(nullptr, &output);
        ASSERT_NE(sdk, nullptr);
        SceneDesc desc;
        desc.gravity = Vec3{0.0f, 0.0f, -981.0f};
        // Equal to the default frame length of Run, so a default frame needs no subdividing.
        desc.maxTimestep = 0.02f;
        desc.maxIterations = 5;
        scene = sdk->CreateScene(desc);
        ASSERT_NE(scene, nullptr);
        scene->SetUserContactReport(&contacts);
        scene->SetUserTriggerReport(&triggers);
    }

    // Leaves the scene pointer stale until the next SetUp.
    void TearDown() override { PhysicsSdk::Release(sdk); }

    // Simulates and fetches, frame by frame.
    void Run(std::uint32_t frames, float frameSeconds = 0.02f)
    {
        for (std::uint32_t i = 0; i < frames; ++i) {
            scene->Simulate(frameSeconds);
            scene->FetchResults(true);
        }
    }

    // The SDK and scene hold the addresses of these recorders, which as members outlast the
    // release in TearDown.
    RecordingOutput output;
    RecordingContacts contacts;
    RecordingTriggers triggers;
    PhysicsSdk* sdk = nullptr;
    Scene* scene = nullptr;
};

} // namespace Kestrum::Physics::Test
