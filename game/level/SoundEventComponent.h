#pragma once

#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "world/components/EventComponent.h"

namespace Kestrum {

class Component;
class IniSection;
class Object;

// A sound placed in a level ("SoundEvent"): its event, or the level's start, asks for it, and it plays at its
// object once the game camera can hear it there. It stops again when the camera leaves its range and comes back
// on return, follows its object, and stops for good on its deactivate event.
class SoundEventComponent : public EventComponent {
public:
    // Quieter than this, heard from the game camera at the owner, the sound waits.
    static constexpr float MinimumAudibility = 0.001f;

    SoundEventComponent();
    ~SoundEventComponent() override;

    // "SoundEvent", "ActivateAtLevelStart", "HideParentObject" and "DeactivateEventName" (scoped like the event
    // name). Made while a level is played, it post-loads itself.
    void LoadSettings(const IniSection& section) override;
    // Binds the sound; asked for at level start with "ActivateAtLevelStart".
    void OnPostLoad() override;
    // Audible at the owner: true. Otherwise the sound waits (pending) and the answer is false.
    bool CanActivate() override;
    void ClientActivate() override;

    bool NeedsTick() const override { return true; }
    // Starts a waiting sound once audible, stops a playing one that is not (it waits again), and moves it with
    // its owner.
    void Tick(float seconds) override;
    // The deactivate event: the sound stops and no longer waits.
    void OnDeactivate();

    bool IsPending() const { return m_pending; }
    bool IsPlaying() const { return m_playing; }
    const SoundEvent& GetSound() const { return m_sound; }
    const SoundEventRef& GetSoundReference() const { return m_reference; }
    const String& GetDeactivateEventName() const { return m_deactivateEventName; }

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);

private:
    void StopListeningForDeactivation();

    SoundEventRef m_reference;
    SoundEvent m_sound;
    String m_deactivateEventName;
    bool m_activateAtLevelStart = false;
    bool m_pending = false;
    bool m_playing = false;
};

} // namespace Kestrum
