#pragma once

#include "core/containers/Vector.h"
#include "render/device/LightControlComponent.h"

namespace Kestrum {

class FxLightControl;

// Lists the light-control effect components acting on its object (not owned), so that the object can stop
// their effects when it shuts down and advance them when game code asks its light control to move on.
class FxLightControlComponent : public LightControlComponent {
public:
    FxLightControlComponent();
    ~FxLightControlComponent() override;

    // Stops every listed effect that has not finished, letting lingering parts play out, then forgets them.
    void BeginShutdown() override;
    // Advances each distinct Fx among the controls once, first disabling its repeats when asked.
    virtual void LeavePhase(bool immediately, bool disableRepeats);

    // A control is listed once; null is ignored.
    void AddControl(FxLightControl* control);
    void RemoveControl(FxLightControl* control);
    std::uint32_t GetControlCount() const { return m_controls.GetSize(); }

private:
    Vector<FxLightControl*, MemoryBudgets::TBD> m_controls;
};

} // namespace Kestrum
