#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/Component.h"

namespace Kestrum {

// Spins its owner about its X, Y and Z axes at set rates (turns per second).
class RotationComponent : public Component {
public:
    RotationComponent();

    Component* Clone() const override;
    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;
    void LoadSettings(const IniSection& section) override;

    bool IsActive() const { return m_active; }
    const Vector3D& GetAngles() const { return m_angles; }

private:
    void ApplyRandomStartAngles();

    bool m_active = false;
    Vector3D m_rotationsPerSecond{0.0f, 0.0f, 0.0f};
    Vector3D m_angles{0.0f, 0.0f, 0.0f};
    bool m_randomStartAngle = false;
};

} // namespace Kestrum
