#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Object;
class String;
class Weapon;
struct DamageInfo;
struct RPGItem;

// A character of the level: health, facing, the velocity its movement last stored, the ground it stands
// on, its weapons and the animation ids its update writes. The player and the robots derive from it.
class Character : public GameComponent {
public:
    static constexpr std::uint16_t InvalidAnimationId = 0xFFFF;

    Character() = default;
    ~Character() override = default;

    HString GetTypeName() const override;

    // Health.
    float GetHealth() const { return m_fHealth; }
    float GetMaxHealth() const { return m_fMaxHealth; }
    // Not below 0.
    void SetMaxHealth(float maxHealth);
    // Kept within 0 and the maximum.
    void SetHealth(float health);
    bool IsDead() const { return m_fHealth <= 0.0f; }
    // Only the host (or an offline game) applies damage: the amount taken off, 0 elsewhere. A negative or
    // non-finite amount does nothing.
    virtual float TakeDamage(float amount);
    virtual bool IsLocalPlayer() const { return false; }

    // Facing: right along +X, or left; the angle about the vertical axis in radians.
    bool IsFacingRight() const { return m_bFacingRight; }
    virtual void SetFacingDirection(bool right);
    float GetFacingAngle() const { return m_fFacingAngle; }
    void SetFacingAngle(float radians);
    // The turn: while the timer runs the animation's "IsChangingDirection" is on; the update counts it down.
    void SetDirectionChangeTimer(float seconds) { m_fDirectionChangeTimer = seconds; }
    float GetDirectionChangeTimer() const { return m_fDirectionChangeTimer; }
    bool IsChangingDirection() const { return m_fDirectionChangeTimer > 0.0f; }

    // The velocity the movement step stored last.
    const Vector3D& GetVelocity() const { return m_vVelocity; }
    void SetVelocity(const Vector3D& velocity) { m_vVelocity = velocity; }

    // The ground probe: whether the last movement step ended on walkable ground, and its normal.
    bool IsOnGround() const { return m_bOnGround; }
    const Vector3D& GetGroundNormal() const { return m_vGroundNormal; }
    // The direction along the ground under the character: on sloped ground d turned about y by the slope's
    // angle, in the air d times airScale, otherwise d.
    void AlignDirectionToGround(Vector3D& out, const Vector3D& d, float airScale) const;
    // Ground counts as walkable while its normal's z is at least this cosine.
    float GetWalkableGroundCosine() const { return m_fWalkableGroundCosine; }
    void SetWalkableGroundCosine(float cosine) { m_fWalkableGroundCosine = cosine; }
    // Stores the probe's result: on the ground when a normal was found and it is walkable.
    void SetGroundProbe(bool hit, const Vector3D& normal);

    // Moves the owner by the displacement through its movement component, or directly without one.
    void MoveBy(const Vector3D& displacement);
    // The owner's position; zero without an owner.
    Vector3D GetPosition() const;

    // Weapons, as handles of their objects, in the order they were added; the holder answers without
    // knowing what a weapon is.
    std::uint32_t GetWeaponCount() const { return m_aWeapons.GetSize(); }
    ObjectHandle GetWeapon(std::uint32_t index) const;
    // The held weapon's object; an invalid handle without one.
    ObjectHandle GetCurrentWeapon() const { return GetWeapon(m_uCurrentWeapon); }
    bool HasWeapon() const { return GetCurrentWeapon().IsValid(); }
    std::uint32_t GetCurrentWeaponIndex() const { return m_uCurrentWeapon; }
    // Appends a weapon not yet held; false for an invalid or repeated handle.
    virtual bool AddWeapon(ObjectHandle weapon);
    // False for an index past the list.
    bool SetCurrentWeaponIndex(std::uint32_t index);
    // The item part of the held weapon; null until weapons carry one.
    virtual const RPGItem* GetHeldWeaponItem() const { return nullptr; }

    // Animation ids of a control parameter, a request and a state machine by name; InvalidAnimationId
    // without an animation component or for a name the network lacks.
    std::uint16_t GetAnimationNodeId(const String& name) const;
    std::uint16_t LookupRequest(const String& name) const;
    std::uint16_t LookupStateMachine(const String& name) const;

    // Movement: the per-frame update and its movement step, and the slots the step asks.
    // The character's own update of a frame; the character update runs UpdateMovement after it, so that
    // the movement step sees this frame's decisions.
    virtual void UpdateState(float dt);
    // The movement step; the character's own runs UpdateCharacterMovement.
    virtual void UpdateMovement(float dt);
    // Probes, acceleration, velocity, the collide-and-slide move through the movement component, the
    // ground state afterwards and the velocity the move really made.
    void UpdateCharacterMovement(float dt);
    // The wanted acceleration of this step; gravity alone in the base.
    virtual void ComputeMoveAcceleration(Vector3D& acceleration, float dt);
    virtual std::uint32_t GetMovementCollisionMask() const;
    // The ground probe; the player adds its side-wall probes.
    virtual void UpdateWallProbes();
    virtual bool CanStepUp() const { return true; }
    virtual void OnLanded() { m_bLandingPending = false; }
    virtual float GetGroundCheckDistance() const { return 0.0f; }
    // Per second, taken off the horizontal velocity.
    virtual float GetFriction() const { return 0.0f; }
    virtual void ClearDepthVelocity() { m_vVelocity.y = 0.0f; }
    // The acceleration that takes the horizontal speed towards target within the largest acceleration.
    Vector3D ComputeGroundAccelerationTowards(float targetSpeedX, float dt, float maxAcceleration) const;
    // Added once to the velocity by the next movement step.
    void AddVelocityChange(const Vector3D& change) { m_vPendingVelocityChange += change; }
    bool IsLandingPending() const { return m_bLandingPending; }
    void SetLandingPending(bool pending) { m_bLandingPending = pending; }
    // The x velocity of the moving platform stood on.
    float GetPlatformVelocityX() const { return m_fPlatformVelocityX; }
    // The vertical component of the gravity the base step falls with.
    void SetCharacterGravityZ(float gravityZ) { m_fCharacterGravityZ = gravityZ; }
    // Weapons and aiming.
    // Ammunition a new weapon keeps from its settings.
    static constexpr std::int32_t NoStoredAmmo = -2;
    // Makes the weapon object "Weapons\<name>" in the owner's scene with an online component, initialises its
    // weapon from the named settings, adds it to the list and, on the host, announces it to the clients with
    // "Character::ClientReceiveWeapon". Null without an owner in a scene or without the settings.
    virtual Object* CreateWeapon(HString name, bool locallyControlled, std::int32_t storedAmmo = NoStoredAmmo);
    // Takes the weapon out of the list and clears its holder; its object stays.
    virtual void RemoveWeapon(Weapon* weapon);
    // Fires the held weapon with a fire mode (0 pressed, 1 released, 2 held).
    virtual void FireWeapon(std::int32_t mode);
    // Adds to the weapon's ammunition, held to its maximum; only weapons with a positive maximum take any.
    virtual void AddAmmo(Weapon* weapon, std::int32_t amount);
    // A weapon was added to the list: it becomes this character's and equipped when it is the held one,
    // holstered otherwise.
    virtual void OnWeaponAdded(Weapon* weapon);
    // The weapon component of a listed weapon; null when out of range or the object has none.
    Weapon* GetWeaponComponent(std::uint32_t index) const;
    Weapon* GetCurrentWeaponComponent() const { return GetWeaponComponent(m_uCurrentWeapon); }
    // "Character::ClientReceiveWeapon": the host made a weapon of the name for this character; the client makes
    // its copy once and gives it the host's replicated-set id and network id.
    void ClientReceiveWeapon(const char* name, std::uint16_t setId, std::uint64_t networkId);
    // A listed weapon's online component has the replicated-set id.
    bool HasWeaponWithSetId(std::uint16_t setId) const;
    // Holder queries of the weapons, neutral here.
    virtual float GetTimeScale() const { return 1.0f; }
    virtual float GetWeaponSpreadMultiplier() const { return 1.0f; }
    virtual float GetCritChanceMultiplier() const { return 1.0f; }
    virtual float GetCritDamageMultiplier() const { return 1.0f; }
    virtual bool HasCritBuff() const { return false; }
    // Damage types: 0 projectile, 1 melee, 2 slide, 3 body slam, 4 explosive, 5 world.
    virtual float GetDamageMultiplier(std::int32_t damageType) const;
    virtual void OnWeaponFired(Weapon& weapon);
    virtual void OnOutOfAmmo(Weapon& weapon);
    virtual void OnAmmoChanged(Weapon& weapon);
    // Bonus depth 0, falloff factor 1, minimum factor 1.
    virtual void GetPenetrationModifiers(std::uint32_t& bonusDepth, float& falloffFactor, float& minimumFactor) const;
    // Both 1.
    virtual void GetSlowdownFactors(float& modifierFactor, float& durationFactor) const;
    virtual std::int32_t GetProjectileCollisionGroup(bool collideWithAllSurfaces, bool takeDamage) const;
    // Damage records and fired projectiles.
    // The host applies the record: health falls by the amount (not in the hub), the source hears of the damage
    // dealt, and a knock-back reaches ApplyDamageAcceleration.
    virtual void TakeDamage(const DamageInfo& info);
    // Becomes the character's velocity in its next movement step.
    virtual void ApplyDamageAcceleration(const Vector3D& acceleration);
    virtual void OnDamageDealt(Character* victim, const DamageInfo& info);
    // A hit of this character's ended the victim.
    virtual void OnKilledCharacter(const Character* victim) { (void)victim; }
    bool HasPendingDamageAcceleration() const { return m_bDamageAccelerationPending; }
    const Vector3D& GetPendingDamageAcceleration() const { return m_vDamageAcceleration; }
    void ClearPendingDamageAcceleration() { m_bDamageAccelerationPending = false; }
    float GetHitEffectTimer() const { return m_fHitEffectTimer; }
    void SetHitEffectTimer(float seconds) { m_fHitEffectTimer = seconds; }
    // The objects of the projectiles this character fired that still exist.
    void AddFiredProjectile(ObjectHandle projectile);
    void RemoveFiredProjectile(ObjectHandle projectile);
    std::uint32_t GetFiredProjectileCount() const { return m_aFiredProjectiles.GetSize(); }

    // Abilities: damage records and melee stamps.
    // Seconds during which this character counts as hit by the current melee swing.
    void SetMeleeStamp(float seconds) { m_fMeleeStamp = seconds; }
    float GetMeleeStamp() const { return m_fMeleeStamp; }
    // The collision group of the character's movement box, replicated as "CollisionGroup".
    void SetCollisionGroup(std::uint16_t group);
    std::uint16_t GetCollisionGroup() const { return m_uCollisionGroup; }
    // Damage calls.
    // The handler of "Character::Died", the host's word that the character died: taken on a client from the
    // host only, where a plain character's health runs out.
    virtual void ReceiveDied();

    // Replication: "Health", "FacingDirection" and "CollisionGroup" (the last when
    // `ReplicatesCollisionGroup`), applied on a client as they arrive.
    void RegisterReplicatedVariables() override;
    void HandleEvent(HString name) override;
    virtual bool ReplicatesCollisionGroup() const { return true; }
    // Fired projectiles.
    ObjectHandle GetFiredProjectile(std::uint32_t index) const
    {
        return index < m_aFiredProjectiles.GetSize() ? m_aFiredProjectiles[index] : ObjectHandle();
    }

    // Slide damage to damageable geometry.
    // The host takes the record at once; a client sends it to the host as
    // "Character::ServerDamageableGeometryServerTakeSlideDamage" with the source's 32-bit network id.
    void RequestTakeDamage(std::uint32_t sourceId, const DamageInfo& damage);
    // The host's side: only for damageable geometry, only from the machine that owns the sliding player named
    // by the id, with finite values and no more damage than that player's slide deals; else nothing.
    void ServerDamageableGeometryServerTakeSlideDamage(std::uint32_t sourceId, float amount, const Vector3D& hitPosition,
                                                       const Vector3D& direction, const char* partName);

protected:
    static bool IsHost();

    // Weapons and aiming.
    void SwapWeapons(std::uint32_t first, std::uint32_t second);
    void EraseWeapon(std::uint32_t index);

    // Replication.
    void ApplyCollisionGroup(std::uint16_t group);

private:
    float m_fHealth = 0.0f;
    float m_fMaxHealth = 0.0f;
    bool m_bFacingRight = true;
    float m_fFacingAngle = 0.0f;
    float m_fDirectionChangeTimer = 0.0f;
    bool m_bChangingDirectionShown = false;
    Vector3D m_vVelocity;
    bool m_bOnGround = false;
    Vector3D m_vGroundNormal;
    float m_fWalkableGroundCosine = 0.70710677f;
    Vector<ObjectHandle, MemoryBudgets::Game> m_aWeapons;
    std::uint32_t m_uCurrentWeapon = 0;

    // Movement.
    bool m_bLandingPending = false;
    Vector3D m_vPendingVelocityChange;
    float m_fPlatformVelocityX = 0.0f;
    float m_fCharacterGravityZ = -666.0f;
    // Damage records and fired projectiles.
    float m_fHitEffectTimer = 0.0f;
    Vector3D m_vDamageAcceleration;
    bool m_bDamageAccelerationPending = false;
    Vector<ObjectHandle, MemoryBudgets::Game> m_aFiredProjectiles;

    // Abilities.
    float m_fMeleeStamp = 0.0f;
    std::uint16_t m_uCollisionGroup = 5;

    // Replication.
    std::int32_t m_iReplicatedFacing = 1;
    std::int32_t m_iReplicatedCollisionGroup = 5;
};

} // namespace Kestrum
