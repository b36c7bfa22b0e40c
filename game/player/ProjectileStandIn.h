#pragma once

#include "game/player/DamageInfoStandIn.h"
#include "world/components/GameComponent.h"

namespace Kestrum {

// The least projectile the area effect tells of its hits, until the projectile itself arrives.
class Projectile : public GameComponent {
public:
    // An area hit reached the projectile.
    virtual void ReceiveAreaHit(const DamageInfo& info) { (void)info; }
};

} // namespace Kestrum
