#pragma once

#include "core/objects/Component.h"

namespace Kestrum {

// The base of the effects subsystem's light-control component.
class LightControlComponent : public Component {
public:
    static constexpr std::int32_t TypeIndex = 23;

    LightControlComponent();
    void OnPostLoad() override;
};

} // namespace Kestrum
