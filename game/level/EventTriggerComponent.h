#pragma once

#include "core/text/String.h"
#include "world/components/TriggerComponentBase.h"

namespace Kestrum {

class Component;
class IniSection;
class Object;

// A trigger that passes one named event on ("EventTrigger"): when its own event fires and the trigger can fire,
// it fires its list of events, so an event can be counted, cooled down, switched off or fanned out.
class EventTriggerComponent : public TriggerComponentBase {
public:
    EventTriggerComponent();
    // Stops listening to its event.
    ~EventTriggerComponent() override;

    // The base's keys and "EventName".
    void LoadSettings(const IniSection& section) override;
    // Listens to its event, scoped by the owner's path; nothing without a name.
    void OnPostLoad() override;
    void ClientActivate() override;

    // The event's handler: fires when the trigger can, and not again while its own events run.
    void OnEvent();

    // The name as written in the data, and as listened to.
    const String& GetEventName() const { return m_eventName; }
    const String& GetListenedEventName() const { return m_listenedEventName; }

    static Component* CreateForLevelObject(Object& object);

private:
    void StopListening();

    String m_eventName;
    String m_listenedEventName;
    bool m_firing = false;
};

} // namespace Kestrum
