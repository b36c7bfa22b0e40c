#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class String;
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

    // The velocity the movement step stored last.
    const Vector3D& GetVelocity() const { return m_vVelocity; }
    void SetVelocity(const Vector3D& velocity) { m_vVelocity = velocity; }

    // The ground probe: whether the last movement step ended on walkable ground, and its normal.
    bool IsOnGround() const { return m_bOnGround; }
    const Vector3D& GetGroundNormal() const { return m_vGroundNormal; }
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

    // Abilities: damage records and melee stamps.
    // Only the host applies damage: the amount taken off, 0 elsewhere; the knock-back goes to the velocity.
    virtual float TakeDamage(const DamageInfo& info);
    // Seconds during which this character counts as hit by the current melee swing.
    void SetMeleeStamp(float seconds) { m_fMeleeStamp = seconds; }
    float GetMeleeStamp() const { return m_fMeleeStamp; }
    // The collision group of the character's movement box, replicated as "CollisionGroup".
    void SetCollisionGroup(std::uint16_t group);
    std::uint16_t GetCollisionGroup() const { return m_uCollisionGroup; }

protected:
    static bool IsHost();

private:
    float m_fHealth = 0.0f;
    float m_fMaxHealth = 0.0f;
    bool m_bFacingRight = true;
    float m_fFacingAngle = 0.0f;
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

    // Abilities.
    float m_fMeleeStamp = 0.0f;
    std::uint16_t m_uCollisionGroup = 5;
};

} // namespace Kestrum
