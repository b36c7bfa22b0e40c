/*
 * Buffers the contact and trigger reports of a simulation step and hands them to game components
 * later, one per DispatchNext call. The report callbacks call no game code: they queue handles,
 * names and vectors. The handles are turned back into objects only at dispatch, so an object that
 * has gone by then is skipped or passed as null.
 */
#include "world/physics/PhysXContactReport.h"

#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Shape.h"
#include "world/physics/PhysXContactListener.h"
#include "world/physics/PhysXConversions.h"
#include "world/physics/TouchTriggerInterface.h"

namespace Kestrum {

namespace {


// A deleted actor must not be read, so it gets the invalid handle and the placeholder name, just
// like a missing one.
void Describe(const Physics::Actor* actor, const bool deleted, const char* unknownName, ObjectHandle& handle, String& name)
{
    if (!actor || deleted) {
        handle = ObjectHandle();
        name = unknownName;
        return;
    }
    handle = ToObjectHandle(actor->GetUserData());
    name = actor->GetName().c_str();
}

} // namespace

void PhysXContactReport::OnContactNotify(const Physics::ContactPair& pair, const std::uint32_t events)
{
    PhysXContactEvent contact;
    contact.events = events;
    if (pair.hasContactPoint)
        contact.contactPoint = ToEngine(pair.firstContactPoint);
    contact.normal = ToEngine(pair.sumNormalForce);
    // Only the direction of the normal force is kept, while the friction force keeps its
    // magnitude.
    contact.normal.Normalize(NormalizeEpsilon);
    contact.friction = ToEngine(pair.sumFrictionForce);
    Describe(pair.actors[0], pair.isDeletedActor[0], UnknownActorA, contact.handleA, contact.nameA);
    Describe(pair.actors[1], pair.isDeletedActor[1], UnknownActorB, contact.handleB, contact.nameB);
    m_queue.Push(contact);
}

bool PhysXContactReport::DispatchNext()
{
    PhysXContactEvent contact;
    if (!m_queue.PopOldest(contact))
        return false;
    Object* const objectA = contact.handleA.GetPtr();
    Object* const objectB = contact.handleB.GetPtr();
    if (objectA) {
        // The first object gets the normal negated and the second gets it as stored: a stored (0,
        // 0, 1) arrives as (0, 0, -1) at A.
        if (auto* const listener = dynamic_cast<PhysXContactListener*>(objectA->GetGameComponent()))
            listener->OnContact(objectB, contact.nameB.CStr(), contact.nameA.CStr(), contact.events, -contact.normal,
                                contact.contactPoint, contact.friction);
    }
    // The first object's handler may have destroyed the second.
    Object* const objectBNow = contact.handleB.GetPtr();
    if (objectBNow) {
        // Handle A is resolved again too, since its own handler may have destroyed it; B then gets
        // null.
        if (auto* const listener = dynamic_cast<PhysXContactListener*>(objectBNow->GetGameComponent()))
            listener->OnContact(contact.handleA.GetPtr(), contact.nameA.CStr(), contact.nameB.CStr(), contact.events,
                                contact.normal, contact.contactPoint, contact.friction);
    }
    // Read after the handlers, so contacts they pushed count as well. False can also follow a
    // successful dispatch of the last contact.
    return m_queue.GetCount() > 0;
}

void PhysXTriggerCallback::OnTrigger(Physics::Shape& triggerShape, Physics::Shape& otherShape, const std::uint32_t status)
{
    const ObjectHandle other = ToObjectHandle(otherShape.GetActor().GetUserData());
    if (!other.IsValid())
        return;
    const ObjectHandle trigger = ToObjectHandle(triggerShape.GetActor().GetUserData());
    if (!trigger.IsValid())
        return;
    m_queue.Push(PhysXTriggerEvent{other, trigger, status});
}

bool PhysXTriggerCallback::DispatchNext()
{
    PhysXTriggerEvent crossing;
    if (!m_queue.PopOldest(crossing))
        return false;
    Object* const other = crossing.otherHandle.GetPtr();
    Object* const trigger = crossing.triggerHandle.GetPtr();
    // Unlike a contact, a crossing needs both objects; otherwise it is dropped.
    if (other && trigger) {
        // Other status bits are masked out, so 9 arrives as 1.
        const std::uint32_t flags = crossing.flags & (TouchTriggerInterface::Enter | TouchTriggerInterface::Leave |
                                                      TouchTriggerInterface::Stay);
        for (std::uint32_t i = 0; i < trigger->GetAttachmentCount(); ++i) {
            if (auto* const listener = dynamic_cast<TouchTriggerInterface*>(trigger->GetAttachment(i)))
                listener->OnTrigger(other, flags);
        }
    }
    return m_queue.GetCount() > 0;
}

} // namespace Kestrum
