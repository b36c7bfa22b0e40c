#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "world/components/EventComponent.h"

#include <cstdint>

namespace Kestrum {

// Hides or shows the objects it names ("Objects", relative to the owner's path) when its event fires
// ("Action": "Hide" or "Show"; anything else hides).
class VisibilityEventComponent : public EventComponent {
public:
    enum Action : std::int32_t { Hide = 0, Show = 1 };

    VisibilityEventComponent();
    ~VisibilityEventComponent() override;

    void LoadSettings(const IniSection& section) override;
    // Finds the named objects; names that find none are skipped.
    void OnPostLoad() override;
    void ClientActivate() override;

    std::int32_t GetAction() const { return m_action; }
    std::uint32_t GetObjectCount() const { return m_objects.GetSize(); }

private:
    Vector<ObjectHandle, MemoryBudgets::Game> m_objects;
    Vector<String, MemoryBudgets::Game> m_objectNames;
    std::int32_t m_action = Hide;
};

} // namespace Kestrum
