/*
 * Keeps the state that decides whether a trigger may fire, and ties it to named events. CanTrigger
 * only answers and ClientActivate only acts, so a caller that wants the limits kept must ask the
 * first before calling the second. Names are qualified through the owner while loading, so the
 * owner must be in place by then. The destructor undoes the listening and releases the names.
 */
#include "world/components/TriggerComponentBase.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

TriggerComponentBase::TriggerComponentBase(const std::int32_t type, const String& name)
    : Component(type, name)
{
}

TriggerComponentBase::~TriggerComponentBase()
{
    // The event system was given a pointer to this object, so the callbacks must go before the
    // object does.
    StopListeningForSwitch(m_enableEvent, &TriggerComponentBase::Enable);
    StopListeningForSwitch(m_disableEvent, &TriggerComponentBase::Disable);
    ReleaseEventNames(m_triggeredEvents);
}

void TriggerComponentBase::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    section.GetValue(String("MaxTriggerCount"), m_maxTriggerCount);
    section.GetValue(String("TriggerCooldown"), m_triggerCooldown);
    EventNameList triggeredEvents;
    // The result is kept so that a section without this key leaves the present list alone, while a
    // key with an empty list clears it.
    const bool hasTriggeredEvents = section.GetValue(String("TriggeredEvents"), triggeredEvents);
    section.GetValue(String("StartDisabled"), m_disabled);
    ListenForSwitch(section, "EnableEvent", m_enableEvent, &TriggerComponentBase::Enable);
    ListenForSwitch(section, "DisableEvent", m_disableEvent, &TriggerComponentBase::Disable);
    if (hasTriggeredEvents)
        ReplaceTriggeredEvents(triggeredEvents);
}

void TriggerComponentBase::ReplaceTriggeredEvents(const EventNameList& names)
{
    // The trigger holds its events' names until it goes or loads others.
    EventNameList qualified;
    for (const String& name : names)
        qualified.PushBack(QualifyEventName(name, GetOwner()));
    // The new names are registered before the old ones are released, so a name in both lists is
    // not let go in between.
    RegisterEventNames(qualified);
    ReleaseEventNames(m_triggeredEvents);
    m_triggeredEvents = qualified;
}

void TriggerComponentBase::ListenForSwitch(const IniSection& section, const char* key, String& eventName,
                                           void (TriggerComponentBase::*callback)())
{
    String value;
    // An absent or empty value keeps the event listened to so far.
    if (!section.GetValue(String(key), value) || value.IsEmpty())
        return;
    // This needs the old name, so it must come before the name is overwritten; otherwise the old
    // event would go on calling back.
    StopListeningForSwitch(eventName, callback);
    eventName = QualifyEventName(value, GetOwner());
    // A pointer to a virtual method still reaches a subclass's override when it is called.
    ListenToEvent(eventName, this, callback);
}

void TriggerComponentBase::StopListeningForSwitch(String& eventName, void (TriggerComponentBase::*callback)())
{
    StopListeningToEvent(eventName, this, callback);
    eventName.Clear();
}

bool TriggerComponentBase::HasTriggeredEvent(const String& name) const
{
    return m_triggeredEvents.Contains(name);
}

void TriggerComponentBase::Enable()
{
    m_disabled = false;
}

void TriggerComponentBase::Disable()
{
    m_disabled = true;
}

bool TriggerComponentBase::CanTrigger() const
{
    const double now = GetEngineTime();
    // With a cooldown of 5 and a last triggering at 10, time 12 is refused (5 > 2) and time 15 is
    // allowed, as 5 is not greater than 5.
    if (m_triggerCooldown > now - m_lastTriggerTime)
        return false;
    if (m_disabled)
        return false;
    if (m_maxTriggerCount > 0 && m_triggerCount >= m_maxTriggerCount)
        return false;
    return !m_triggeredEvents.IsEmpty();
}

void TriggerComponentBase::ClientActivate()
{
    // The count and the time are updated before the events fire, so a listener that asks
    // CanTrigger already sees this triggering.
    ++m_triggerCount;
    m_lastTriggerTime = GetEngineTime();
    if (!m_triggeredEvents.IsEmpty())
        TriggerEventNames(m_triggeredEvents);
}

void TriggerComponentBase::ResetTriggerState()
{
    // The disabled switch is left alone, so a disabled trigger stays disabled after a reset.
    m_triggerCount = 0;
    m_lastTriggerTime = -1.0;
}

double TriggerComponentBase::GetEngineTime() const
{
    const Object* const owner = GetOwner();
    // Only the owner's immediate owner is tried as the scene manager.
    const SceneManager* const scene = owner ? dynamic_cast<const SceneManager*>(owner->GetOwner()) : nullptr;
    return scene ? scene->GetEngineTime() : 0.0;
}

} // namespace Kestrum
