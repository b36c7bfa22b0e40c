#pragma once

#include "world/components/GameComponent.h"

namespace Kestrum {

// A level object that campfire moments can drive (move, turn, show, hide): the object's game component. As
// little of it as the world weapon needs: it ticks its object. The moment's actor operations and the world
// geometry settings come with the campfire moments.
class CampfireGameComponent : public GameComponent {
public:
    CampfireGameComponent() = default;
    ~CampfireGameComponent() override = default;

    bool NeedsTick() const override { return true; }
    HString GetTypeName() const override;
};

} // namespace Kestrum
