#pragma once

#include "core/objects/Component.h"
#include "core/text/String.h"
#include "world/components/EventNames.h"

namespace Kestrum {

// The base of everything that fires named events when its condition holds (touch, event and killed-robots
// triggers, player interaction, tutorial pop-ups): it counts its triggerings, keeps a cooldown and a
// maximum count, is switched on and off by events, and fires its list of events. Event names are scoped
// by the owner's path (QualifyEventName). Times are the engine's, read through the owner's scene manager.
class TriggerComponentBase : public Component {
public:
    TriggerComponentBase(std::int32_t type, const String& name);
    // Removes its own enable and disable callbacks. The events it fires stay registered: other objects
    // may listen to them or fire them too.
    ~TriggerComponentBase() override;

    // Takes the section's name and reads "MaxTriggerCount", "TriggerCooldown", "TriggeredEvents",
    // "StartDisabled", "EnableEvent" and "DisableEvent" (absent keys keep the defaults). Registers the
    // triggered events and listens to the enable and disable events.
    void LoadSettings(const IniSection& section) override;

    // Exact comparison against the resolved triggered-event names.
    virtual bool HasTriggeredEvent(const String& name) const;
    virtual void Enable();
    virtual void Disable();
    // False while cooling down (cooldown greater than now minus the last triggering), while disabled,
    // after the maximum count (when above 0) and without triggered events.
    virtual bool CanTrigger() const;
    // Counts the triggering, notes the time and fires the triggered events; does not ask CanTrigger.
    virtual void ClientActivate();
    // Count 0, last triggering time -1.
    virtual void ResetTriggerState();

    std::int32_t GetMaxTriggerCount() const { return m_maxTriggerCount; }
    std::int32_t GetTriggerCount() const { return m_triggerCount; }
    double GetTriggerCooldown() const { return m_triggerCooldown; }
    double GetLastTriggerTime() const { return m_lastTriggerTime; }
    const EventNameList& GetTriggeredEvents() const { return m_triggeredEvents; }
    bool IsDisabled() const { return m_disabled; }
    const String& GetEnableEvent() const { return m_enableEvent; }
    const String& GetDisableEvent() const { return m_disableEvent; }

protected:
    // The engine time through the owner's scene manager; 0 without one.
    double GetEngineTime() const;
    // For subclasses with keys of their own over the base's: the names are qualified and registered, and
    // the names held before are released.
    void ReplaceTriggeredEvents(const EventNameList& names);
    void SetMaxTriggerCount(std::int32_t count) { m_maxTriggerCount = count; }
    void SetTriggerCooldown(double seconds) { m_triggerCooldown = seconds; }
    // Firing events of its own restarts the cooldown the same as a triggering.
    void SetLastTriggerTime(double time) { m_lastTriggerTime = time; }

private:
    void ListenForSwitch(const IniSection& section, const char* key, String& eventName, void (TriggerComponentBase::*callback)());
    void StopListeningForSwitch(String& eventName, void (TriggerComponentBase::*callback)());

    std::int32_t m_maxTriggerCount = 0;
    std::int32_t m_triggerCount = 0;
    double m_triggerCooldown = 0.0;
    double m_lastTriggerTime = -1.0;
    EventNameList m_triggeredEvents;
    bool m_disabled = false;
    String m_enableEvent;
    String m_disableEvent;
};

} // namespace Kestrum
