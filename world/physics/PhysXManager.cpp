#include "world/physics/PhysXManager.h"

namespace Kestrum {

PhysXManager::PhysXManager()
    : m_contactQueue(*this)
    , m_triggerQueue(*this)
{
}

PhysXManager::~PhysXManager()
{
    Shutdown();
}

bool PhysXManager::Initialize()
{
    m_initialized = true;
    return true;
}

void PhysXManager::Shutdown()
{
    m_contacts.Clear();
    m_triggers.Clear();
    m_initialized = false;
}

void PhysXManager::QueueContactReport(const PhysXContactEvent& contact)
{
    m_contacts.Push(contact);
}

void PhysXManager::QueueTriggerReport(const PhysXTriggerEvent& trigger)
{
    m_triggers.Push(trigger);
}

void PhysXManager::DispatchContactReport()
{
    PhysXContactEvent contact;
    if (!m_contacts.PopOldest(contact) || !m_contactHandler.IsBound())
        return;
    m_contactHandler(contact.handleA, contact.handleB, contact);
    m_contactHandler(contact.handleB, contact.handleA, contact);
}

void PhysXManager::DispatchTriggerReport()
{
    PhysXTriggerEvent trigger;
    if (!m_triggers.PopOldest(trigger) || !m_triggerHandler.IsBound())
        return;
    m_triggerHandler(trigger.triggerHandle, trigger.otherHandle, trigger.entered);
}

} // namespace Kestrum
