#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "platform/physics/PhysicsTypes.h"
#include "world/physics/PhysXReportQueue.h"

#include <cstdint>

namespace Kestrum {

// Two actors that touched during a simulation step.
struct PhysXContactEvent {
    // Invalid when the actor was released or is missing.
    ObjectHandle handleA;
    String nameA;
    ObjectHandle handleB;
    String nameB;
    // The contact-pair event flags of the report.
    std::uint32_t events = 0;
    // The pair's normal force, normalised: the direction in which the second actor pushes the first.
    Vector3D normal;
    // The first contact point; zero when the report has none.
    Vector3D contactPoint;
    // The pair's friction force.
    Vector3D friction;
};

// Keeps the contacts the scene reports and hands them, oldest first, to the game components of both
// objects (PhysXContactListener).
class PhysXContactReport : public Physics::ContactReport {
public:
    static constexpr const char* UnknownActorA = "UnknownNxActorA";
    static constexpr const char* UnknownActorB = "UnknownNxActorB";

    void OnContactNotify(const Physics::ContactPair& pair, std::uint32_t events) override;

    // Dispatches the oldest contact, if any; true while more remain.
    bool DispatchNext();
    std::uint32_t GetPendingCount() const { return m_queue.GetCount(); }
    void Push(const PhysXContactEvent& contact) { m_queue.Push(contact); }

private:
    PhysXReportQueue<PhysXContactEvent> m_queue;
};

// An object that crossed a trigger volume during a simulation step.
struct PhysXTriggerEvent {
    ObjectHandle otherHandle;
    ObjectHandle triggerHandle;
    // 1 enter, 2 leave, 4 stay.
    std::uint32_t flags = 0;
};

// Keeps the trigger crossings the scene reports and hands them, oldest first, to every component of the
// trigger object that implements TouchTriggerInterface.
class PhysXTriggerCallback : public Physics::TriggerReport {
public:
    // Crossings of actors without objects are dropped here.
    void OnTrigger(Physics::Shape& triggerShape, Physics::Shape& otherShape, std::uint32_t status) override;

    // Dispatches the oldest crossing, if any; true while more remain.
    bool DispatchNext();
    std::uint32_t GetPendingCount() const { return m_queue.GetCount(); }
    void Push(const PhysXTriggerEvent& trigger) { m_queue.Push(trigger); }

private:
    PhysXReportQueue<PhysXTriggerEvent> m_queue;
};

} // namespace Kestrum
