/*
 * Marks a round with its deflecting player, the attack and its new damage.
 */
#include "game/player/ProjectileStandIn.h"

namespace Kestrum {

void Projectile::SetDeflectedBy(Player& player, const std::uint32_t attackId, const float damage)
{
    m_pDeflectedBy = &player;
    m_uAttackId = attackId;
    m_fDamage = damage;
}

} // namespace Kestrum
