#include "game/characters/CampfireGameComponent.h"

namespace Kestrum {

HString CampfireGameComponent::GetTypeName() const { return HString("CampfireGameComponent"); }

} // namespace Kestrum
