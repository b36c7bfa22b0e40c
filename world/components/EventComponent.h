#pragma once

#include "core/objects/Component.h"
#include "core/text/String.h"

namespace Kestrum {

// Listens to one named game event and activates itself when it fires. The visibility, light, sound,
// camera and other event components and the campfire moments derive from it (type index 15).
class EventComponent : public Component {
public:
    EventComponent();
    // Stops listening.
    ~EventComponent() override;

    // Takes the section's name, reads "EventName", scopes it by the owner's path (QualifyEventName) and
    // listens to it. A component loaded again stops listening to its previous event first.
    void LoadSettings(const IniSection& section) override;
    void OnPostLoad() override;

    // True in the base.
    virtual bool CanActivate();
    // What the component does when its event fires.
    virtual void ClientActivate() = 0;

    // The event callback: ClientActivate when CanActivate.
    void OnEvent();
    // Gives the other component this one's event name and makes it listen too (used by copies).
    void CopyEventBindingTo(EventComponent& other) const;
    const String& GetEventName() const { return m_eventName; }

protected:
    // For derived classes that go by their own name ("Unknown LightEventComponent").
    explicit EventComponent(const String& name);

private:
    void Listen(const String& eventName);
    void StopListening();

    String m_eventName;
};

} // namespace Kestrum
