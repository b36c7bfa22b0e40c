/*
 * Passes its type index and a default name to Component, and leaves post-load work to it.
 */
#include "render/device/LightControlComponent.h"

namespace Kestrum {

LightControlComponent::LightControlComponent()
    : Component(TypeIndex, String("unknown light control component"))
{
}

void LightControlComponent::OnPostLoad()
{
    Component::OnPostLoad();
}

} // namespace Kestrum
