#pragma once

#include "game/weapons/Projectile.h"

namespace Kestrum {

// A mortar or artillery shell: made above its target area, it hangs still for its launch delay and then drops
// straight down at constant speed with a falling sound.
class IndirectFireProjectile : public Projectile {
public:
    enum State : std::int32_t { Waiting = 0, Falling = 1 };

    IndirectFireProjectile(Character* shooter, const ProjectileSettings* settings, const Vector2D& projectileDamage,
                           const Vector2D& explosiveDamage);

    void Tick(float seconds) override;
    HString GetTypeName() const override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void RegisterReplicatedVariables() override;
    void HandleEvent(HString name) override;

    void SetLaunchDelay(float seconds);
    float GetLaunchDelay() const { return m_fLaunchDelay; }
    State GetState() const { return static_cast<State>(m_iState); }

private:
    float m_fStateTimer = 0.0f;
    float m_fLaunchDelay = 0.0f;
    std::int32_t m_iState = Waiting;
    SoundEvent m_oFallingSound;
};

} // namespace Kestrum
