#pragma once

#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "engine/sound/ScreenShakeManager.h"

namespace Kestrum {

class FxScreenShake;

// The screen-shake manager of the effects layer: it lists the live "ScreenShake" components and sums their
// offsets for the camera. Enabling it hands a factory of those components to the effects manager, once.
class FxScreenShakeManager : public ScreenShakeManager {
public:
    FxScreenShakeManager() = default;
    ~FxScreenShakeManager() override = default;

    // The base enable, then the "ScreenShake" factory goes to the effects manager unless it went before.
    void Enable() override;
    // The base disable, then the list is emptied; the factory stays registered.
    void Disable() override;
    // Adds every listed running shake's offsets to the two vectors; nothing while shaking is not allowed.
    void GetShake(Vector3D& position, Vector3D& rotation) override;
    // Lists the shake unless it is listed.
    virtual void AddShake(FxScreenShake* shake);
    void RemoveShake(FxScreenShake* shake);

    std::uint32_t GetShakeCount() const { return m_shakes.GetSize(); }
    bool HasHandedOverFactory() const { return m_factoryHandedOver; }

    // The process-wide screen-shake manager when it is one of these; null otherwise.
    static FxScreenShakeManager* GetInstance();

private:
    Vector<FxScreenShake*, MemoryBudgets::TBD> m_shakes;
    bool m_factoryHandedOver = false;
};

} // namespace Kestrum
