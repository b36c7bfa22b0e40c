#pragma once

#include "world/components/WorldGeometryComponent.h"

namespace Kestrum {

// A level object that campfire moments can drive (move, turn, show, hide): the object's game component, world
// geometry with its settings. As little of it as the world weapon needs: it ticks its object. The moment's actor
// operations come with the campfire moments.
class CampfireGameComponent : public WorldGeometryComponent {
public:
    CampfireGameComponent() = default;
    ~CampfireGameComponent() override = default;

    bool NeedsTick() const override { return true; }
    HString GetTypeName() const override;
};

} // namespace Kestrum
