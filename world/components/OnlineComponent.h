#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"

#include <atomic>

namespace Kestrum {

// The object's online component, as far as the world needs it: a position from the server waits here
// until ApplyServerPosition moves the owner. The scene's tick query reads the pending flag to refresh
// the object's bounds. Replication itself belongs to the online layer.
class OnlineComponent : public Component, public IObjectPoseSource {
public:
    OnlineComponent();

    Component* Clone() const override { return new (MemoryBudgets::Game) OnlineComponent(); }
    bool NeedsTick() const override { return true; }

    // Read from the tick query's worker.
    bool NeedsPose() const override { return IsServerPositionPending(); }

    void SetServerPosition(const Vector3D& position);
    bool IsServerPositionPending() const { return m_pendingPosition.load(std::memory_order_acquire); }
    // Moves the owner to the waiting position and clears the flag; nothing when none waits.
    void ApplyServerPosition();

private:
    Vector3D m_serverPosition;
    std::atomic<bool> m_pendingPosition{false};
};

} // namespace Kestrum
