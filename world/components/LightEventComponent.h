#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "world/components/EventComponent.h"

#include <cstdint>

namespace Kestrum {

// Switches the level lights it names ("Lights", object names relative to the owner) on, off or over
// ("Action": "On", "Off", anything else toggles) when its event fires.
class LightEventComponent : public EventComponent {
public:
    enum Action : std::int32_t { On = 0, Off = 1, Toggle = 2 };

    LightEventComponent();
    ~LightEventComponent() override;

    void LoadSettings(const IniSection& section) override;
    // Finds the named objects that carry a light; names that find none are dropped.
    void OnPostLoad() override;
    void ClientActivate() override;

    std::int32_t GetAction() const { return m_action; }
    const Vector<String, MemoryBudgets::Game>& GetLightNames() const { return m_lightNames; }
    std::uint32_t GetLightCount() const { return m_lights.GetSize(); }

private:
    Vector<ObjectHandle, MemoryBudgets::Game> m_lights;
    Vector<String, MemoryBudgets::Game> m_lightNames;
    std::int32_t m_action = Toggle;
};

} // namespace Kestrum
