#pragma once

#include "core/math/Quaternion.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "engine/sound/SoundEvent.h"
#include "game/characters/DamageInfo.h"
#include "platform/net/NetTypes.h"
#include "world/components/RPCName.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Character;
class EffectSettings;
class OnlineComponent;
class PhysXActorComponent;
class ProjectileSettings;

// What a packed impact carries.
struct ImpactInfo {
    std::int32_t surfaceKind = 0;
    Quaternion rotation = Quaternion::Identity;
    std::int32_t playerIndex = -1;
};

// One fired round that flies through the world as a physics body (bullets, grenades, sticky bombs, rockets and
// shells): it deals its damage on contact, may stick to what it hits, may explode, and destroys its object when
// its life ends. The host decides explosions, damage and destruction and tells the clients when the settings'
// "ClientsStayInSync" is on; otherwise every machine simulates its own copy.
class Projectile : public GameComponent {
public:
    static constexpr std::uint16_t FirstNetworkId = 23;
    static constexpr std::uint16_t NetworkIdCount = 350;
    // Start of touch, or start of touch over the force threshold.
    static constexpr std::uint32_t StartTouchFlags = 0x102;
    static constexpr std::int32_t NetworkObjectIndex = 2;
    static constexpr std::uint32_t RobotCategoryBit29 = 0x20000000u;
    static constexpr float ImpactRange = 7000.0f;
    // The sphere a round flies as when its model brings no physics.
    static constexpr float FallbackRadius = 5.0f;
    static constexpr std::uint32_t ImpactEffectRobotLimit = 13;
    // The play plane: frozen Y position, frozen X and Z rotation.
    static constexpr std::uint32_t FrozenPositionY = 4;
    static constexpr std::uint32_t FrozenRotationX = 16;
    static constexpr std::uint32_t FrozenRotationZ = 64;

    Projectile(Character* shooter, const ProjectileSettings* settings, const Vector2D& projectileDamage,
               const Vector2D& explosiveDamage);
    ~Projectile() override;

    // A new projectile object of the settings' class, in flight; null without a scene manager or settings.
    static Object* Spawn(const ProjectileSettings* settings, Character* shooter, std::uint16_t collisionGroup,
                         const Vector3D& position, const Quaternion& rotation, const Vector3D& velocity,
                         const Vector2D& projectileDamage, const Vector2D& explosiveDamage, bool critical,
                         float damageMultiplier, const EffectSettings* trailEffectOverride,
                         float robotSlowdownModifier, float robotSlowdownDuration);
    // The component alone, of the settings' class ("Rocket", "IndirectFireProjectile", else a plain one).
    static Projectile* Create(Character* shooter, const ProjectileSettings& settings, const Vector2D& projectileDamage,
                              const Vector2D& explosiveDamage);

    // Component and game component.
    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;
    HString GetTypeName() const override;
    void HandleEvent(HString name) override;
    void SetOwner(Object* owner) override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void RegisterReplicatedVariables() override;
    float GetReplicationInterval() const override { return GetPositionSendPeriod(); }
    float GetPositionSendPeriod() const;

    virtual void TakeDamage(const DamageInfo& info);
    virtual void Explode();
    virtual bool CanBeDeflected() const;
    virtual float GetDeflectedSpeed() const;
    virtual void SetDeflected(bool deflected, std::int32_t attackId);
    virtual void SetDeflectDamageScale(float scale) { m_fDeflectDamageScale = scale; }
    virtual void ClientReceiveHomingTaget(std::uint16_t) {}
    virtual void ServerRequestHomingTaget() {}
    virtual void BroadcastHomingTarget() {}
    virtual void AcquireHomingTarget() {}
    virtual Vector3D Extrapolate(const Vector3D& position, float seconds, const Vector3D& velocity);

    void Destroy();
    bool IsBeingDestroyed() const { return m_bBeingDestroyed; }
    Character* GetShooter() const;
    ObjectHandle GetShooterHandle() const { return m_hShooter; }
    void SetShooter(Character* shooter, bool keepList);
    void SetLinearVelocity(const Vector3D& velocity);
    const Vector3D& GetLinearVelocity() const { return m_vLinearVelocity; }
    void SetLaunchPosition(const Vector3D& position) { m_vLaunchPosition = position; }
    const Vector3D& GetLaunchPosition() const { return m_vLaunchPosition; }
    void SetDamageModifiers(bool critical, float multiplier);
    void SetRobotSlowdown(float modifier, float duration);
    void SetFiredByRobot(bool fired) { m_bFiredByRobot = fired; }
    bool IsFiredByRobot() const { return m_bFiredByRobot; }
    bool IsHostileToRobots() const { return m_bHostileToRobots; }
    bool IsHostileToPlayers() const { return m_bHostileToPlayers; }
    bool CollidesWithAllSurfaces() const;
    static std::uint32_t GetExplosionDamageMask(bool firedByRobot);
    const ProjectileSettings* GetSettings() const { return m_pSettings; }
    float GetAge() const { return m_fAge; }
    float GetHealth() const { return m_fHealth; }
    bool HasContacted() const { return m_bContacted; }
    bool HasExploded() const { return m_bExploded; }
    bool IsDeflected() const { return m_bDeflected; }
    float GetDeflectDamageScale() const { return m_fDeflectDamageScale; }
    bool IsStuck() const { return m_bStuck; }
    bool HasClientExtrapolation() const { return m_bClientExtrapolation; }
    const Vector2D& GetProjectileDamage() const { return m_vProjectileDamage; }
    const Vector2D& GetExplosiveDamage() const { return m_vExplosiveDamage; }
    bool IsApplyVelocityPending() const { return m_bApplyVelocityNextTick; }
    void ClearApplyVelocityPending() { m_bApplyVelocityNextTick = false; }
    const Vector3D& GetVelocityToApply() const { return m_vVelocityToApply; }
    float GetCountdownBrightness() const { return m_fCountdownBrightness; }
    ObjectHandle GetCountdownLightObject() const { return m_hCountdownLightObject; }
    ObjectHandle GetAttachedLightObject() const { return m_hAttachedLightObject; }

    // The area-damage range, knock-back swap and mask an explosion of this projectile applies (see Explode).
    struct ExplosionDamage {
        float damageMin = 0.0f;
        float damageMax = 0.0f;
        bool swappedMultipliers = false;
        std::uint32_t mask = 0;
    };
    ExplosionDamage ComputeExplosionDamage() const;

    // Impacts.
    static bool PlayImpactEffect(const ProjectileSettings* settings, std::int32_t surfaceKind, const Vector3D& point,
                                 const Quaternion& rotation, SoundEvent* impactSound, std::int32_t sessionPlayerIndex);
    static std::uint16_t PackImpactInfo(std::int32_t surfaceKind, const Quaternion& rotation,
                                        std::int32_t sessionPlayerIndex);
    static ImpactInfo UnpackImpactInfo(std::uint16_t packed);
    // False for a packed impact that names no object category or a player index above 3.
    static bool IsPlayableImpact(const ImpactInfo& impact);

    // Sticking.
    bool ShouldStickTo(const Object* other) const;
    void StickTo(Object* other, const Vector3D& contactPoint, const char* otherActorName);
    void AttachedToObject();
    void Unstick();
    void OnStuckTargetDamaged(const DamageInfo& info);

    // Remote calls.
    void ClientExplode(Vector3D position);
    // True when the impact was accepted (a client, a finite point, a known kind and player index).
    bool ClientPlayImpactEffect(Vector3D point, std::uint16_t packedImpact);
    void ClientDestroy();
    void ClientDestroyWithImpactEffect(Vector3D point, std::uint16_t packedImpact);
    void RemoteAttachedToObject();
    void RemoteClientReceiveHomingTaget(std::uint16_t networkId);
    void RemoteServerRequestHomingTaget();
    // Homing-target requests refused because their machine did not fire the rocket.
    static std::uint32_t GetRefusedHomingRequestCount();
    // Binds the projectile calls' handlers to the network manager's table.
    static void BindRemoteCalls();

    // Projectile network ids: the process-wide cursor over 23 to 372 proposes the next free one; no id
    // (0xFFFF) when all 350 are in use.
    static std::uint16_t AllocateNetworkId();
    static void ResetNetworkIdCursor();
    static std::uint32_t GetIdExhaustionLogCount();
    // "Projectile: <class> spawned with network id <id>": the host's new projectile and a client's copy of it
    // log the same id.
    static void LogSpawnedNetworkId(const ProjectileSettings& settings, std::uint64_t networkId);

    // The engine frame a velocity request is stamped with; a counter of ours without a running engine.
    static std::uint32_t GetFrameNumber();
    static void AdvanceFallbackFrame();

protected:
    // Parts of Spawn that the object's components decide.
    void SetUpActor(std::uint16_t collisionGroup, const Vector3D& velocity, bool syncedClient);
    PhysXActorComponent* GetActor() const;
    OnlineComponent* GetOnline() const;
    static bool IsHost();
    bool IsSyncedClient() const;
    std::int32_t GetShooterSessionPlayerIndex() const;
    void DealContactDamage(Object* other, const char* otherActorName, const Vector3D& normal);
    // Sends a call to the other machines (the host to every client, a client to the host); false when the
    // projectile is not networked or no one is connected.
    bool SendToClients(RPCNames::Id id) const;
    bool SendToClients(RPCNames::Id id, const Vector3D& point) const;
    bool SendToClients(RPCNames::Id id, const Vector3D& point, std::uint16_t packedImpact) const;
    bool SendToClients(RPCNames::Id id, std::uint16_t value) const;
    // The machine that owns the shooter player; unassigned for a shooter that is no player.
    Net::NetworkGuid GetShooterMachine() const;
    void UpdateCountdownEffect();

    SoundEvent m_oLaunchSound;
    SoundEvent m_oImpactSound;
    SoundEvent m_oExplosionSound;
    const ProjectileSettings* m_pSettings = nullptr;
    ObjectHandle m_hShooter;
    float m_fAge = 0.0f;
    bool m_bContacted = false;
    bool m_bExploded = false;
    ObjectHandle m_hTrailObject;
    ObjectHandle m_hAttachedLightObject;
    Vector3D m_vLaunchPosition;
    ObjectHandle m_hCountdownLightObject;
    Vector2D m_vProjectileDamage;
    Vector2D m_vExplosiveDamage;
    bool m_bCritical = false;
    float m_fDamageMultiplier = 1.0f;
    float m_fDeflectDamageScale = 1.0f;
    float m_fRobotSlowdownModifier = 0.0f;
    float m_fRobotSlowdownDuration = 0.0f;
    float m_fHealth = -1.0f;
    Vector3D m_vLinearVelocity;
    bool m_bClientExtrapolation = false;
    bool m_bDeflected = false;
    std::int32_t m_iDeflectingAttackId = 0;
    bool m_bStuck = false;
    bool m_bApplyVelocityNextTick = false;
    std::int32_t m_iVelocityRequestFrame = -1;
    Vector3D m_vVelocityToApply;
    bool m_bFiredByRobot = false;
    bool m_bHostileToRobots = true;
    bool m_bHostileToPlayers = true;
    bool m_bBeingDestroyed = false;
    // The countdown's flash, 0 to 1, faster as the end of life nears.
    float m_fCountdownBrightness = 0.0f;
};

// Finite in every component.
bool IsFiniteVector(const Vector3D& v);
bool IsFiniteQuaternion(const Quaternion& q);

} // namespace Kestrum
