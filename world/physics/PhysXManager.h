#pragma once

#include "core/containers/Delegate.h"
#include "core/text/String.h"
#include "engine/DeferredWorkQueue.h"
#include "world/physics/PhysXReportQueue.h"

#include <cstdint>

namespace Kestrum {

// An object handle as physics reports carry it; -1 is none.
using PhysXObjectHandle = std::int32_t;
constexpr PhysXObjectHandle InvalidPhysXObjectHandle = -1;

// Two actors that touched during a simulation step.
struct PhysXContactEvent {
    PhysXObjectHandle handleA = InvalidPhysXObjectHandle;
    String nameA;
    PhysXObjectHandle handleB = InvalidPhysXObjectHandle;
    String nameB;
    // The contact-pair event flags of the report.
    std::uint32_t events = 0;
};

// An actor that entered or left a trigger volume during a simulation step.
struct PhysXTriggerEvent {
    PhysXObjectHandle triggerHandle = InvalidPhysXObjectHandle;
    PhysXObjectHandle otherHandle = InvalidPhysXObjectHandle;
    bool entered = true;
};

// The engine's physics subsystem. The engine creates it during start-up, initialises it, and at shutdown
// shuts it down and deletes it. Contacts and trigger crossings reported during a simulation step are
// queued and dispatched later on the main thread: the engine's frame limiter drains both queues through
// GetContactReportQueue and GetTriggerReportQueue.
//
// There is no physics simulation yet: Initialize and Shutdown create and release nothing, and the
// reports are queued by whoever produces them (QueueContactReport, QueueTriggerReport).
class PhysXManager {
public:
    // Receives an object of a contact, the other object and the contact.
    using ContactHandler = Delegate<void(PhysXObjectHandle object, PhysXObjectHandle other, const PhysXContactEvent& contact)>;
    // Receives the trigger object, the object that crossed it and whether it entered (else it left).
    using TriggerHandler = Delegate<void(PhysXObjectHandle trigger, PhysXObjectHandle other, bool entered)>;

    PhysXManager();
    ~PhysXManager();

    PhysXManager(const PhysXManager&) = delete;
    PhysXManager& operator=(const PhysXManager&) = delete;

    bool Initialize();
    // Drops the queued reports.
    void Shutdown();
    bool IsInitialized() const { return m_initialized; }

    // Any thread.
    void QueueContactReport(const PhysXContactEvent& contact);
    void QueueTriggerReport(const PhysXTriggerEvent& trigger);

    std::uint32_t GetPendingContactReportCount() const { return m_contacts.GetCount(); }
    // Takes the oldest contact and hands it to the contact handler twice: for the first object with the
    // second, then for the second with the first. Nothing when empty.
    void DispatchContactReport();
    std::uint32_t GetPendingTriggerReportCount() const { return m_triggers.GetCount(); }
    // Takes the oldest trigger crossing and hands it to the trigger handler. Nothing when empty.
    void DispatchTriggerReport();

    void SetContactHandler(const ContactHandler& handler) { m_contactHandler = handler; }
    void SetTriggerHandler(const TriggerHandler& handler) { m_triggerHandler = handler; }

    DeferredWorkQueue& GetContactReportQueue() { return m_contactQueue; }
    DeferredWorkQueue& GetTriggerReportQueue() { return m_triggerQueue; }

private:
    class ContactReportQueue : public DeferredWorkQueue {
    public:
        explicit ContactReportQueue(PhysXManager& manager) : m_manager(manager) {}
        std::uint32_t GetPendingCount() const override { return m_manager.GetPendingContactReportCount(); }
        void ProcessOne() override { m_manager.DispatchContactReport(); }

    private:
        PhysXManager& m_manager;
    };

    class TriggerReportQueue : public DeferredWorkQueue {
    public:
        explicit TriggerReportQueue(PhysXManager& manager) : m_manager(manager) {}
        std::uint32_t GetPendingCount() const override { return m_manager.GetPendingTriggerReportCount(); }
        void ProcessOne() override { m_manager.DispatchTriggerReport(); }

    private:
        PhysXManager& m_manager;
    };

    PhysXReportQueue<PhysXContactEvent> m_contacts;
    PhysXReportQueue<PhysXTriggerEvent> m_triggers;
    ContactHandler m_contactHandler;
    TriggerHandler m_triggerHandler;
    ContactReportQueue m_contactQueue;
    TriggerReportQueue m_triggerQueue;
    bool m_initialized = false;
};

} // namespace Kestrum
