#pragma once

#include "core/text/String.h"
#include "game/settings/EffectSettings.h"
#include "world/components/EventComponent.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class Object;

// An effect placed in a level ("ParticleEvent"): its event, or the level's start, plays the effect on its object
// once; its deactivate event stops it, after which the event may play it again.
class ParticleEventComponent : public EventComponent {
public:
    // Handed on unchanged to the effects manager's spawn.
    static constexpr std::uint32_t EffectStartValue = 4;

    ParticleEventComponent();
    ~ParticleEventComponent() override;

    // "Effect", else "BankName" and "EffectName"; "ActivateAtLevelStart", "HideParentObject" and
    // "DeactivateEventName" (scoped like the event name). Gives the owner a particle component when it has none.
    // Made while a level is played, it post-loads itself.
    void LoadSettings(const IniSection& section) override;
    // Plays the effect at once with "ActivateAtLevelStart".
    void OnPostLoad() override;
    // Only while the effect is not playing.
    bool CanActivate() override;
    void ClientActivate() override;
    // The deactivate event: the owner's particle component stops the effect.
    void OnDeactivate();
    // The same effect, flags and event names, listening for itself.
    Component* Clone() const override;

    bool IsActive() const { return m_active; }
    const EffectSettings& GetEffect() const { return m_effect; }
    const String& GetDeactivateEventName() const { return m_deactivateEventName; }

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);

private:
    void ListenForDeactivation(const String& qualifiedName);
    void StopListeningForDeactivation();

    EffectSettings m_effect;
    String m_deactivateEventName;
    bool m_activateAtLevelStart = false;
    bool m_active = false;
};

} // namespace Kestrum
