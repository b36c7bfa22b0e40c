/*
 * Ties a component to one named event: loading or copying a binding starts listening, and the
 * event calls OnEvent, which activates the component if allowed. m_eventName doubles as the record
 * of what is being listened to.
 */
#include "world/components/EventComponent.h"

#include "core/events/GameEventManager.h"
#include "core/settings/IniSection.h"
#include "world/components/EventNames.h"

namespace Kestrum {

EventComponent::EventComponent()
    : EventComponent(String("Unknown EventComponent"))
{
}

EventComponent::EventComponent(const String& name)
    : Component(ComponentTypes::Event, name)
{
}

EventComponent::~EventComponent()
{
    StopListening();
}

void EventComponent::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    String eventName;
    // A section without "EventName" keeps the current binding, whereas an empty value ends it.
    if (!section.GetValue(String("EventName"), eventName))
        return;
    if (eventName.IsEmpty()) {
        StopListening();
        m_eventName.Clear();
        return;
    }
    Listen(QualifyEventName(eventName, GetOwner()));
}

void EventComponent::OnPostLoad()
{
    Component::OnPostLoad();
}

bool EventComponent::CanActivate()
{
    return true;
}

void EventComponent::OnEvent()
{
    if (CanActivate())
        ClientActivate();
}

void EventComponent::CopyEventBindingTo(EventComponent& other) const
{
    if (m_eventName.IsEmpty()) {
        other.StopListening();
        other.m_eventName = m_eventName;
        return;
    }
    // The name is already scoped, so it is passed on as it is; qualifying it again would add a
    // path twice.
    other.Listen(m_eventName);
}

// The argument must not be this component's own m_eventName, which StopListening clears before the
// copy.
void EventComponent::Listen(const String& eventName)
{
    StopListening();
    m_eventName = eventName;
    ListenToEvent(m_eventName, this, &EventComponent::OnEvent);
}

void EventComponent::StopListening()
{
    StopListeningToEvent(m_eventName, this, &EventComponent::OnEvent);
    // Clearing the name makes a repeated call do nothing, so the event name is not released twice.
    m_eventName.Clear();
}

} // namespace Kestrum
