#pragma once

#include "game/weapons/Projectile.h"

namespace Kestrum {

// A projectile under its own power: pre-ignition, ignition and flight, or, touched before it ignites, a dud that
// falls and later flies off drunkenly. A homing rocket chases a living character of the other side: a robot's
// rocket a player, a player's rocket a robot.
class Rocket : public Projectile {
public:
    enum State : std::int32_t { PreIgnition = 0, Ignition = 1, Flying = 2, Dud = 3, Drunken = 4 };
    static constexpr float HomingRequestSeconds = 0.25f;
    // The most characters a rocket chooses its homing target among.
    static constexpr std::uint32_t MaxHomingCandidates = 256;

    Rocket(Character* shooter, const ProjectileSettings* settings, const Vector2D& projectileDamage,
           const Vector2D& explosiveDamage);

    void Tick(float seconds) override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void SetDeflected(bool deflected, std::int32_t attackId) override;
    void Explode() override;
    void ClientReceiveHomingTaget(std::uint16_t networkId) override;
    void ServerRequestHomingTaget() override;
    void BroadcastHomingTarget() override;
    void AcquireHomingTarget() override;
    Vector3D Extrapolate(const Vector3D& position, float seconds, const Vector3D& velocity) override;

    void UpdateHoming(float seconds);
    void UpdateDrunkenFlight(float seconds);

    State GetState() const { return m_iState; }
    float GetStateTimer() const { return m_fStateTimer; }
    ObjectHandle GetHomingTarget() const { return m_hHomingTarget; }
    void SetHomingTarget(ObjectHandle target) { m_hHomingTarget = target; }
    bool IsTargetLost() const { return m_bTargetLost; }
    const Vector3D& GetFlightDirection() const { return m_vFlightDirection; }
    std::uint32_t GetHomingRequestCount() const { return m_uHomingRequests; }

private:
    void BecomeDrunken();
    std::uint32_t CollectHomingCandidates(Character** out, std::uint32_t capacity) const;

    float m_fStateTimer = 0.0f;
    Vector3D m_vFlightDirection;
    float m_fDrunkenTimer = 0.0f;
    float m_fDrunkenTurn = 0.0f;
    Vector3D m_vDrunkenAxis = Vector3D(0.0f, 1.0f, 0.0f);
    float m_fHomingRequestTimer = 0.0f;
    bool m_bTargetLost = false;
    State m_iState = PreIgnition;
    ObjectHandle m_hHomingTarget;
    std::uint32_t m_uHomingRequests = 0;
    // A client's copy logs its first turn toward a received target once.
    bool m_bTurnLogged = false;
};

} // namespace Kestrum
