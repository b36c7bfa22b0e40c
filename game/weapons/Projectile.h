#pragma once

#include "core/math/Quaternion.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Character;
class EffectSettings;
class ProjectileSettings;

// A fired round that is not a hitscan test, on a scene object of its own: here a plain body that moves at its
// velocity and ends its object when its lifetime is over.
class Projectile : public GameComponent {
public:
    // The network object announced projectiles are addressed by, among the online component's sub-objects.
    static constexpr std::int32_t NetworkObjectIndex = 2;
    // Seconds a projectile without a lifetime of its own flies.
    static constexpr float DefaultLifetime = 2.0f;

    // A new projectile object in the shooter's scene; null without a shooter in a scene or without settings.
    static Object* Spawn(const ProjectileSettings* settings, Character* shooter, std::uint16_t collisionGroup,
                         const Vector3D& position, const Quaternion& rotation, const Vector3D& velocity,
                         const Vector2D& damage, const Vector2D& explosiveDamage, bool critical,
                         float damageMultiplier, const EffectSettings* trailEffect, float slowdownModifier,
                         float slowdownDuration);

    explicit Projectile(const ProjectileSettings* settings);

    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;
    HString GetTypeName() const override;

    const Vector3D& GetVelocity() const { return m_vVelocity; }
    const Vector2D& GetDamage() const { return m_vDamage; }
    bool IsCritical() const { return m_bCritical; }

private:
    const ProjectileSettings* m_pSettings;
    Vector3D m_vVelocity;
    Vector2D m_vDamage;
    bool m_bCritical = false;
    float m_fAge = 0.0f;
};

} // namespace Kestrum
