#pragma once

#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Player;

// The least of a fired round that a melee swing can send back: its speed, whether it lets itself be
// deflected, and who deflected it.
class Projectile : public GameComponent {
public:
    bool CanBeDeflected() const { return m_bDeflectable; }
    void SetDeflectable(bool deflectable) { m_bDeflectable = deflectable; }
    float GetSpeed() const { return m_fSpeed; }
    void SetSpeed(float speed) { m_fSpeed = speed; }
    void SetDeflectedBy(Player& player, std::uint32_t attackId, float damage);
    const Player* GetDeflectingPlayer() const { return m_pDeflectedBy; }
    std::uint32_t GetDeflectingAttackId() const { return m_uAttackId; }
    float GetDamage() const { return m_fDamage; }

private:
    bool m_bDeflectable = true;
    float m_fSpeed = 0.0f;
    Player* m_pDeflectedBy = nullptr;
    std::uint32_t m_uAttackId = 0;
    float m_fDamage = 0.0f;
};

} // namespace Kestrum
