#pragma once

#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "engine/sound/ControllerVibrationManager.h"

#include <cstdint>

namespace Kestrum {

class FxControllerVibration;

// The vibration manager of the effects layer: it lists the live "ControllerVibration" components and sums
// their motor speeds for each player's pad. Enabling it hands a factory of those components to the effects
// manager, once.
class FxControllerVibrationManager : public ControllerVibrationManager {
public:
    FxControllerVibrationManager() = default;
    ~FxControllerVibrationManager() override = default;

    // The base enable, then the "ControllerVibration" factory goes to the effects manager unless it went
    // before.
    void Enable() override;
    // The base disable, then the list is emptied; the factory stays registered.
    void Disable() override;
    // The sums of the running vibrations that affect the player, each motor clamped to [0, 1]; 0 and 0 while
    // inactive or for a player whose vibration is switched off.
    void GetVibration(std::uint32_t player, float& first, float& second) override;
    // Allowed, and the game is not paused.
    virtual bool IsActive() const;

    // Lists the vibration unless it is listed.
    void AddVibration(FxControllerVibration* vibration);
    void RemoveVibration(FxControllerVibration* vibration);

    std::uint32_t GetVibrationCount() const { return m_vibrations.GetSize(); }
    bool HasHandedOverFactory() const { return m_factoryHandedOver; }

    // Whether the player number names a local player of the running application's session.
    static bool IsLocalPlayer(std::uint32_t player);
    // The process-wide vibration manager when it is one of these; null otherwise.
    static FxControllerVibrationManager* GetInstance();

private:
    static bool Affects(const FxControllerVibration& vibration, std::uint32_t player);

    Vector<FxControllerVibration*, MemoryBudgets::TBD> m_vibrations;
    bool m_factoryHandedOver = false;
};

} // namespace Kestrum
