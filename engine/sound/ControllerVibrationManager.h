#pragma once

#include <cstdint>

namespace Kestrum {

// Where the pads ask how strongly their two motors run. The base runs nothing; the effects layer derives
// the manager that does. Besides the enabled and allowed flags it keeps one flag per player, set by the
// options screens. The first manager constructed becomes the process-wide one until it is destroyed.
class ControllerVibrationManager {
public:
    static constexpr std::uint32_t PlayerCount = 4;

    ControllerVibrationManager();
    virtual ~ControllerVibrationManager();

    ControllerVibrationManager(const ControllerVibrationManager&) = delete;
    ControllerVibrationManager& operator=(const ControllerVibrationManager&) = delete;

    virtual void Enable() { m_enabled = true; }
    virtual void Disable() { m_enabled = false; }
    // The speeds of the player's two motors (left, right) from 0 to 1; the base gives 0 and 0.
    virtual void GetVibration(std::uint32_t playerIndex, float& left, float& right);
    virtual void ClearAllowed() { m_allowed = false; }
    virtual void SetAllowed() { m_allowed = true; }
    virtual bool IsAllowed() const { return m_allowed; }

    bool IsEnabled() const { return m_enabled; }
    // The player index must be 0 to 3; others read false and are not stored.
    bool IsPlayerEnabled(std::uint32_t playerIndex) const;
    void SetPlayerEnabled(std::uint32_t playerIndex, bool enabled);

    static ControllerVibrationManager* GetInstance();

private:
    bool m_enabled = false;
    bool m_allowed = true;
    bool m_playerEnabled[PlayerCount] = {true, true, true, true};
};

} // namespace Kestrum
