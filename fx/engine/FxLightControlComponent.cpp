/*
 * Keeps a list of raw pointers to light controls, which enter and leave it themselves through
 * AddControl and RemoveControl. Shutdown and phase changes act on the effect behind a control,
 * reached through its instance handle, and not on the control itself.
 */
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
        // One effect can own several controls. If two share an id, the second is skipped, so the
        // effect leaves one phase and not two.
        if (handled.Contains(id))
            continue;
        handled.PushBack(id);
        if (disableRepeats)
            instance.SetRepeatsDisabled(true);
        instance.LeavePhase(immediately);
    }
}

void FxLightControlComponent::AddControl(FxLightControl* const control)
{
    if (control && !m_controls.Contains(control))
        m_controls.PushBack(control);
}

void FxLightControlComponent::RemoveControl(FxLightControl* const control)
{
    // A control that is not listed is ignored, which Detach needs because BeginShutdown may
    // already have emptied the list.
    const auto found = m_controls.Find(control);
    if (found != m_controls.End())
        m_controls.Erase(found);
}

} // namespace Kestrum
