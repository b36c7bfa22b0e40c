/*
 * Passes one named event on to the list of events that the trigger base fires. Post-load scopes
 * the configured name by the owner and subscribes OnEvent to it. The scoped name is stored only
 * when the subscription succeeded, and StopListening relies on that in a repeated post-load and in
 * the destructor.
 */
#include "game/level/EventTriggerComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/components/EventNames.h"
#include "world/components/LevelComponentFactory.h"

#include <cstdio>

namespace Kestrum {

EventTriggerComponent::EventTriggerComponent()
    : TriggerComponentBase(ComponentTypes::EventTrigger, String("EventTrigger"))
{
}

EventTriggerComponent::~EventTriggerComponent()
{
    StopListening();
}

void EventTriggerComponent::LoadSettings(const IniSection& section)
{
    TriggerComponentBase::LoadSettings(section);
    section.GetValue(String("EventName"), m_eventName);
}

void EventTriggerComponent::OnPostLoad()
{
    TriggerComponentBase::OnPostLoad();
    // Ends an earlier subscription, so a repeated post-load does not leave the handler listed
    // twice.
    StopListening();
    if (m_eventName.IsEmpty())
        return;
    const String name = QualifyEventName(m_eventName, GetOwner());
    if (name.IsEmpty())
        return;
    if (ListenToEvent(name, this, &EventTriggerComponent::OnEvent)) {
        m_listenedEventName = name;
    } else if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const Object* const owner = GetOwner();
        std::fprintf(stderr, "Level: event trigger \"%s\" cannot listen to \"%s\"\n",
                     owner ? owner->GetShortName().CStr() : "", name.CStr());
        // StopListening does nothing for a name that was not stored, so a failed subscription has
        // to release its name here.
        events->ReleaseEventName(name);
    }
}

void EventTriggerComponent::StopListening()
{
    if (m_listenedEventName.IsEmpty())
        return;
    StopListeningToEvent(m_listenedEventName, this, &EventTriggerComponent::OnEvent);
    m_listenedEventName.Clear();
}

void EventTriggerComponent::OnEvent()
{
    // A trigger among the listeners of its own events would otherwise fire itself without end.
    if (m_firing || !CanTrigger())
        return;
    // An event that comes back while this is set is dropped, not kept for later.
    m_firing = true;
    ClientActivate();
    m_firing = false;
}

void EventTriggerComponent::ClientActivate()
{
    TriggerComponentBase::ClientActivate();
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Level: trigger \"%s\" fired\n", owner ? owner->GetShortName().CStr() : "");
}

Component* EventTriggerComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<EventTriggerComponent>(object);
}

} // namespace Kestrum
