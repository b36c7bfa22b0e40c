/*
 * Applies a scaled damage record on the host through the plain amount overload, then credits the
 * kill, starts a player's death and queues the knock-back.
 */
#include "game/player/Character.h"
#include "game/player/DamageInfoStandIn.h"
#include "game/player/Player.h"

namespace Kestrum {

float Character::TakeDamage(const DamageInfo& info)
{
    if (!IsHost())
        return 0.0f;
    const bool wasAlive = !IsDead();
    const float taken = TakeDamage(info.amount * info.damageScale);
    if (wasAlive && IsDead() && info.source && info.source != this) {
        if (auto* const player = dynamic_cast<Player*>(info.source))
            player->AddRobotKill();
    }
    if (wasAlive && IsDead()) {
        if (auto* const self = dynamic_cast<Player*>(this))
            self->Died();
    }
    // Adding the difference lands on the wanted velocity: 300 wanted at 100 queues 200.
    if (info.applyAcceleration)
        AddVelocityChange(info.acceleration - GetVelocity());
    return taken;
}

} // namespace Kestrum
