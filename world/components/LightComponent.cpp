#include "world/components/LightComponent.h"

#include "world/level/LevelDataFormat.h"

namespace Kestrum {

LightComponent* LightComponent::Create(const LevelLightRecord&) {
    return nullptr;
}

} // namespace Kestrum
