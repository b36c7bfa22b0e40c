#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "game/settings/EffectSettings.h"
#include "world/components/LightEventComponent.h"

namespace Kestrum {

class Component;
class IniSection;
class Object;

// The level's light event ("LightEvent"): with a "LightEffect" it plays that light effect on every light it
// names; without one it switches the lights on, off or over as the engine's light event does.
class CorvaneLightEventComponent : public LightEventComponent {
public:
    CorvaneLightEventComponent();
    ~CorvaneLightEventComponent() override;

    // The light event's keys, then "LightEffect".
    void LoadSettings(const IniSection& section) override;
    // Finds every named object, with or without a light, for the effect.
    void OnPostLoad() override;
    void ClientActivate() override;

    const EffectSettings& GetLightEffect() const { return m_lightEffect; }
    std::uint32_t GetEffectTargetCount() const { return m_effectTargets.GetSize(); }

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);

private:
    EffectSettings m_lightEffect;
    Vector<ObjectHandle, MemoryBudgets::Game> m_effectTargets;
};

} // namespace Kestrum
