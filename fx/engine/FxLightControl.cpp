/*
 * Drives an object's light from two effect curves. The constructor resolves the object from the
 * user data and lists this control with the object's FxLightControlComponents; Update then writes
 * the light, and Stop or the destructor takes the control off those lists. The object is held by
 * handle and looked up at each use, so updating and detaching skip an object that has gone.
 */
#include "fx/engine/FxLightControl.h"

#include "core/math/Vector4D.h"
#include "core/objects/Object.h"
#include "fx/engine/FxLightControlComponent.h"
#include "fx/engine/FxUserData.h"
#include "render/device/RenderDevice.h"
#include "world/components/LightComponent.h"

namespace Kestrum {
namespace {

constexpr std::uint32_t OpaqueWhite = 0xFFFFFFFFu;

ObjectHandle HandleFrom(void* const userData)
{
    const FxObjHandleData* const data = FxUserDataAs<FxObjHandleData>(userData);
    return data ? data->object : ObjectHandle();
}

template <typename Visit>
void ForEachLightControlComponent(const Object& object, const Visit& visit)
{
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index) {
        Component* const component = object.GetAttachment(index);
        // The type index is compared first; the cast then rules out light-control components that
        // are not FxLightControlComponents.
        if (component && component->GetType() == LightControlComponent::TypeIndex)
            if (auto* const controls = dynamic_cast<FxLightControlComponent*>(component))
                visit(*controls);
    }
}

} // namespace

FxLightControl::FxLightControl(const Lumora::ComponentCreationRecord& creation, void* const userData)
    : Lumora::Component(creation)
    , m_intensityMultiplier("IntensityMultiplier", this, true)
    , m_color("Color", this, true)
    , m_object(HandleFrom(userData))
{
    if (const Object* const object = m_object.GetPtr())
        ForEachLightControlComponent(*object, [this](FxLightControlComponent& controls) { controls.AddControl(this); });
}

FxLightControl::~FxLightControl()
{
    Detach();
}

void FxLightControl::Update(float)
{
    const Object* const object = m_object.GetPtr();
    auto* const light = object ? dynamic_cast<LightComponent*>(object->GetLightComponent()) : nullptr;
    if (!light)
        return;
    const float time = GetNormalizedTime(GetFxTime(true));
    const std::uint32_t colour = m_color.EvaluateColorKeyFrame(0, time, OpaqueWhite);
    const float intensity = m_intensityMultiplier.EvaluateFloatKeyFrame(0, time, 1.0f);
    light->SetColor(ColorFromARGB(colour));
    light->SetIntensity(intensity);
}

void FxLightControl::Stop()
{
    m_running = 0;
    Detach();
}

void FxLightControl::Detach()
{
    if (const Object* const object = m_object.GetPtr())
        ForEachLightControlComponent(*object, [this](FxLightControlComponent& controls) { controls.RemoveControl(this); });
    // Forgetting the object makes a second Detach, from the destructor after Stop, do nothing, and
    // ends the light changes even if Update is still called.
    m_object = ObjectHandle();
}

} // namespace Kestrum
