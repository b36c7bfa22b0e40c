#include "fx/engine/FxLightControlComponent.h"

#include "fx/engine/FxLightControl.h"
#include "fx/runtime/FxInstance.h"

namespace Kestrum {

FxLightControlComponent::FxLightControlComponent() = default;

FxLightControlComponent::~FxLightControlComponent() = default;

void FxLightControlComponent::BeginShutdown()
{
    LightControlComponent::BeginShutdown();
    // Stopping an effect may detach its controls from this list; walk a copy.
    const Vector<FxLightControl*, MemoryBudgets::TBD> controls = m_controls;
    for (FxLightControl* const control : controls) {
        Lumora::FxInstance instance;
        control->GetFxInstance(instance);
        if (!instance.IsFinished())
            instance.Stop(false);
    }
    m_controls.Clear();
}

void FxLightControlComponent::LeavePhase(const bool immediately, const bool disableRepeats)
{
    Vector<std::int32_t, MemoryBudgets::TBD> handled;
    const Vector<FxLightControl*, MemoryBudgets::TBD> controls = m_controls;
    for (FxLightControl* const control : controls) {
        Lumora::FxInstance instance;
        control->GetFxInstance(instance);
        const std::int32_t id = instance.GetId();
        bool seen = false;
        for (const std::int32_t other : handled)
            seen = seen || other == id;
        if (seen)
            continue;
        handled.PushBack(id);
        if (disableRepeats)
            instance.SetRepeatsDisabled(true);
        instance.LeavePhase(immediately);
    }
}

void FxLightControlComponent::AddControl(FxLightControl* const control)
{
    if (!control)
        return;
    for (const FxLightControl* const listed : m_controls) {
        if (listed == control)
            return;
    }
    m_controls.PushBack(control);
}

void FxLightControlComponent::RemoveControl(FxLightControl* const control)
{
    if (!control)
        return;
    for (std::uint32_t index = 0; index < m_controls.GetSize(); ++index) {
        if (m_controls[index] == control) {
            m_controls.Erase(m_controls.Begin() + index);
            return;
        }
    }
}

} // namespace Kestrum
