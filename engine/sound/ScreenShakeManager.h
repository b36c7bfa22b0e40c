#pragma once

#include "core/math/Vector3D.h"

namespace Kestrum {

// Where the camera asks how much it is shaken this frame. The base shakes nothing; the effects layer and
// the game derive the managers that do. The first manager constructed becomes the process-wide one until
// it is destroyed.
class ScreenShakeManager {
public:
    ScreenShakeManager();
    virtual ~ScreenShakeManager();

    ScreenShakeManager(const ScreenShakeManager&) = delete;
    ScreenShakeManager& operator=(const ScreenShakeManager&) = delete;

    // The producer runs while enabled.
    virtual void Enable() { m_enabled = true; }
    virtual void Disable() { m_enabled = false; }
    // The player's permission.
    virtual void ClearAllowed() { m_allowed = false; }
    virtual void SetAllowed() { m_allowed = true; }
    virtual bool IsAllowed() const { return m_allowed; }
    // The camera's position and Euler angles in, the shaken ones out; a derived manager adds its shake
    // while allowed.
    virtual void GetShake(Vector3D& position, Vector3D& eulerAngles);

    bool IsEnabled() const { return m_enabled; }

    static ScreenShakeManager* GetInstance();

private:
    bool m_enabled = false;
    bool m_allowed = true;
};

} // namespace Kestrum
