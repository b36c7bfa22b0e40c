#pragma once

#include "core/objects/Component.h"

namespace Kestrum {

struct LevelLightRecord;

// A dynamic light of the deferred renderer, made from a level's light record.
class LightComponent : public Component {
public:
    // Null for a record of a type that makes no light.
    static LightComponent* Create(const LevelLightRecord& record);
};

} // namespace Kestrum
