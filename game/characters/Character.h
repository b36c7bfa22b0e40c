#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class EffectSettings;
class ICampfireActorHolder;
class Object;
class String;
class Weapon;
struct DamageInfo;
struct RPGItem;

// A character of the level: health, facing, the velocity its movement integrates, the ground it stands
// on, its weapons, the animation ids its update writes and the damage numbers of a frame. The player and the
// robots derive from it. Characters that update time-sliced (robots) run their heavy update through the two
// update queues of CharacterUpdateQueue.h.
class Character : public GameComponent {
public:
    static constexpr std::uint16_t InvalidAnimationId = 0xFFFF;
    // Below this a float counts as zero.
    static constexpr float FloatEpsilon = 1.1920929e-7f;
    // The largest float: a control parameter read without an animation component.
    static constexpr float NoControlParameterValue = 3.4028235e38f;
    // Packed 0xAARRGGBB: white with alpha 200, the colour of a damage number without settings.
    static constexpr std::uint32_t DefaultDamageNumberColor = 0xC8FFFFFFu;
    // How a critical hit grows its number without damage numbers to ask.
    static constexpr float DefaultCriticalScaleFactor = 2.0f;
    static constexpr float DefaultCriticalScaleLimit = 5.0f;

    // One pending damage number: the summed whole amounts of one damage type in this frame.
    struct DamageNumberEntry {
        std::int32_t type = 0;
        std::int32_t amount = 0;
        float scale = 1.0f;
        std::uint32_t color = DefaultDamageNumberColor;
        bool flag = false;
    };

    // Where the character's entry stands in each of the two update queues (CharacterUpdateQueue.h).
    struct UpdateQueueSlot {
        std::uint32_t place = 0;
        bool queued = false;
    };

    Character();
    // Leaves both update queues, lets go of stuck projectiles and weapons.
    ~Character() override;

    HString GetTypeName() const override;
    // Characters tick: the player through its own ordered update, the others through the scene.
    bool NeedsTick() const override { return true; }
    // Weapons go first.
    void BeginShutdown() override;
    // The character's update of a frame: at once, or through the update queue when UsesTimeSlicedUpdate.
    void Tick(float dt) override;
    void PostTick(float dt) override;

    // Health.
    float GetHealth() const { return m_fHealth; }
    float GetMaxHealth() const { return m_fMaxHealth; }
    float GetPreviousHealth() const { return m_fPreviousHealth; }
    // Not below 0; the health is held to it.
    void SetMaxHealth(float maxHealth);
    // Kept within 0 and the maximum; the previous health takes the same value.
    void SetHealth(float health);
    // Died has run (and no respawn cleared it), or the health ran out.
    bool IsDead() const { return m_bDead || m_fHealth <= 0.0f; }
    bool HasDied() const { return m_bDead; }
    void SetDead(bool dead) { m_bDead = dead; }
    bool IsElite() const { return m_bIsElite; }
    void SetElite(bool elite) { m_bIsElite = elite; }
    std::int32_t GetLevel() const { return m_iLevel; }
    void SetLevel(std::int32_t level) { m_iLevel = level; }
    bool CanStandOn() const { return m_bCanStandOn; }
    void SetCanStandOn(bool can) { m_bCanStandOn = can; }
    bool IsJumpAllowed() const { return m_bJumpAllowed; }
    void SetJumpAllowed(bool allowed) { m_bJumpAllowed = allowed; }
    // Only the host (or an offline game) applies damage: the amount taken off, 0 elsewhere. A negative or
    // non-finite amount does nothing.
    virtual float TakeDamage(float amount);
    virtual bool IsLocalPlayer() const { return false; }

    // Facing: 1 right along +X (angle +pi/2 about Z), any other value left (-pi/2). A character that allows a
    // gradual turn moves its angle by step per call towards the facing; otherwise, or with step 0, it turns at
    // once. The owner object turns with the angle.
    bool IsFacingRight() const { return m_iFacing == 1; }
    std::int32_t GetFacing() const { return m_iFacing; }
    // The facing field alone: the angle, the replicated facing and the owner's rotation stay.
    void SetFacingValue(std::int32_t facing) { m_iFacing = facing; }
    virtual void SetFacingDirection(std::int32_t facing, float step);
    // At once: SetFacingDirection(right ? 1 : 0, 0).
    void SetFacingDirection(bool right) { SetFacingDirection(right ? 1 : 0, 0.0f); }
    // Direction x above 0 turns right, below 0 left, 0 changes nothing.
    virtual void FaceTowards(const Vector3D& direction, float step);
    // At once to the other side.
    void ToggleFacing() { SetFacingDirection(m_iFacing == 0 ? 1 : 0, 0.0f); }
    // The angle has not reached the facing's.
    bool IsTurning() const;
    float GetFacingAngle() const { return m_fFacingAngle; }
    // The angle brought into [-pi, pi]; the facing follows its sign (0 faces right).
    void SetFacingAngle(float radians);
    bool AllowsGradualTurn() const { return m_bAllowsGradualTurn; }
    void SetAllowsGradualTurn(bool allows) { m_bAllowsGradualTurn = allows; }
    // Clients turn to a received "FacingDirection" only while set.
    bool AppliesReplicatedFacing() const { return m_bAppliesReplicatedFacing; }
    void SetAppliesReplicatedFacing(bool applies) { m_bAppliesReplicatedFacing = applies; }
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

    // Moves the owner's collision box by the displacement, sliding along what it meets (walkable ground up to
    // the walkable cosine, against GetMovementCollisionMask); without a movement component the object moves.
    // When the character moved, its held weapon follows it.
    void MoveBy(const Vector3D& displacement);
    // Puts the owner at its position plus the displacement, through whatever is in the way (root motion and
    // campfire placement).
    void Translate(const Vector3D& displacement);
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
    // The id of "ControlParameters|<name>"; of a named request.
    std::uint16_t GetControlParameterId(const String& name) const;
    std::uint16_t GetAnimationRequestId(const String& name) const { return LookupRequest(name); }
    // False without an animation component (the request: the component's answer); an absent id does nothing.
    virtual bool SetControlParameterFloat(std::uint16_t id, float value);
    virtual bool SetControlParameterBool(std::uint16_t id, bool value);
    virtual bool SetActiveState(std::uint16_t nodeId, std::uint16_t stateId);
    virtual bool SendAnimationRequest(std::uint16_t nodeId, std::uint16_t requestId);
    // NoControlParameterValue without an animation component.
    virtual float GetControlParameterFloat(std::uint16_t id) const;
    // The ids of "Random" and "IsChangingDirection"; "Random" takes a fresh value, "IsChangingDirection" false.
    void InitializeAnimationControlParameters() override;

    // Movement: the per-frame update and its movement step, and the slots the step asks.
    // The heavy update of a frame: the movement step (MoveStep), the "Random" and "IsChangingDirection"
    // parameters, the melee-immunity and turn timers, the damage numbers and, on the host, the periodic
    // state send. The player runs its own ordered update and, after it, UpdateMovement.
    virtual void UpdateState(float dt);
    // After physics: on a client the host's position is blended in; then the ground state.
    virtual void UpdatePostState(float dt);
    // Robots: the heavy update goes through the update queues, a limited number a frame.
    virtual bool UsesTimeSlicedUpdate() const { return false; }
    // The subclass's movement step (ComputeMovement, then MoveBy); nothing here.
    virtual void MoveStep(float dt);
    virtual void OnTickEnd() {}
    virtual void OnPostStateUpdated() {}
    // The integration chain of MoveStep: the pending velocity and the subclass's vertical reset, the velocity
    // integrated with damping, and the displacement of this step (with the platform's velocity, pulled back
    // onto the play plane when asked). A dt at or below FloatEpsilon integrates nothing and moves nothing.
    void ComputeMovement(Vector3D& displacement, float dt, bool keepOnPlayPlane);
    virtual void ResetVerticalVelocity() {}
    // A pending velocity becomes the acceleration that reaches it within dt.
    virtual void ApplyPendingAcceleration(Vector3D& acceleration, float dt);
    // Velocity += acceleration x dt, damped; components below 1 in size become 0; the host's copy for
    // "NetVelocity".
    void IntegrateVelocity(const Vector3D& acceleration, float dt);
    // The ground contact and normal of the movement component; a character standing on moving world geometry
    // is carried along with it once a frame (CarriedByPlatform, cleared by ClearCarriedByPlatform at the
    // start of each frame's update): by the geometry's last move along x when it is a MovingGeometry, else by
    // how far the object stood on moved along x since the last ground update on it.
    void UpdateGroundState();
    UpdateQueueSlot& GetUpdateQueueSlot(std::uint32_t queue) { return m_aQueueSlots[queue & 1u]; }
    bool IsCarriedByPlatform() const { return m_bCarriedByPlatform; }
    void SetCarriedByPlatform(bool carried) { m_bCarriedByPlatform = carried; }
    // Moving geometry that lifted the character this update: it takes no sideways move from it as well.
    void SetCarriedByGeometry(bool carried) { m_bCarriedByPlatform = carried; }
    void ClearCarriedByPlatform() { m_bCarriedByPlatform = false; }
    const Vector3D& GetPlatformVelocity() const { return m_vPlatformVelocity; }
    void SetPlatformVelocity(const Vector3D& velocity) { m_vPlatformVelocity = velocity; }
    const Vector3D& GetNetVelocity() const { return m_vNetVelocity; }
    virtual float GetVelocityDamping() const { return 0.0f; }
    virtual bool CanLand() const { return true; }
    virtual float GetMaxFallSpeed() const { return 10.0f; }
    // Seconds during which player melee skips this character.
    virtual bool IsMeleeImmune() const { return m_fMeleeImmunityTimer > 0.0f; }
    void SetMeleeImmunityTimer(float seconds) { m_fMeleeImmunityTimer = seconds; }
    float GetMeleeImmunityTimer() const { return m_fMeleeImmunityTimer; }
    // The movement box's half extents (zero without a movement component).
    Vector3D GetCollisionExtents() const;
    Vector3D GetHalfExtents() const { return GetCollisionExtents(); }
    void SetCollisionExtents(const Vector3D& extents);
    // Where robots aim.
    virtual Vector3D GetTargetPoint(const Vector3D& offset) const { return GetPosition() + offset; }
    // The world point of the character's health bar on the HUD: its own point plus the offset.
    virtual Vector3D GetHealthBarPosition(const Vector3D& offset) const { return GetPosition() + offset; }
    // The HUD keeps the character's health bar hidden while set.
    virtual bool IsHealthBarHidden() const { return false; }
    virtual bool IsInvulnerable() const { return false; }
    virtual bool IsCampfireControlled() const { return false; }
    virtual void OnCampfireValue(float, float) {}
    virtual Vector3D GetOffsetVector() const { return Vector3D(); }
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
    // Fires the held weapon with a fire mode (0 pressed, 1 released, 2 held) when the character has weapons
    // and CanFireWeapon; otherwise OnFireRefused when ReportsRefusedFire.
    virtual void FireWeapon(std::int32_t mode);
    virtual bool CanFireWeapon() const { return false; }
    virtual bool ReportsRefusedFire() const { return false; }
    virtual void OnFireRefused(std::int32_t mode) { (void)mode; }
    // The host makes the weapons the character starts with; unknown names are skipped.
    void GiveDefaultWeapons();
    virtual const Vector<HString, MemoryBudgets::Game>& GetDefaultWeaponNames() const;
    virtual const Vector<std::int32_t, MemoryBudgets::Game>& GetDefaultWeaponIds() const;
    // Some weapon's name is the text (case as the weapon names keep it).
    bool HasWeaponNamed(const String& name) const;
    // Adds to the weapon's ammunition, held to its maximum; only weapons with a positive maximum take any.
    virtual void AddAmmo(Weapon* weapon, std::int32_t amount);
    // A weapon was added to the list: it becomes this character's and equipped when it is the held one,
    // holstered otherwise.
    virtual void OnWeaponAdded(Weapon* weapon);
    // The weapon component of a listed weapon; null when out of range or the object has none.
    Weapon* GetWeaponComponent(std::uint32_t index) const;
    Weapon* GetCurrentWeaponComponent() const { return GetWeaponComponent(m_uCurrentWeapon); }
    // The held weapon's object follows the character (Weapon::FollowHolder).
    void CarryCurrentWeapon();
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
    // Every shot of the character is a critical hit while set.
    virtual bool IsCritModeActive() const { return false; }
    // Damage types: 0 projectile, 1 melee, 2 slide, 3 body slam, 4 explosive, 5 world.
    virtual float GetDamageMultiplier(std::int32_t damageType) const;
    virtual void OnWeaponFired(Weapon& weapon);
    virtual void OnOutOfAmmo(Weapon& weapon);
    virtual void OnAmmoChanged(Weapon& weapon);
    // Bonus depth 0, falloff factor 1, minimum factor 1.
    virtual void GetBulletPenetration(std::uint32_t& bonusDepth, float& falloffFactor, float& minimumFactor) const;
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
    // Sets Dead and, on the host when BroadcastsDeath, tells the clients with "Character::Died"; stops the
    // weapons' continuous fire and shows the damage numbers. A second call does nothing.
    virtual void Died();
    virtual bool BroadcastsDeath() const { return true; }
    // The host hands the damage to the projectiles stuck in the character.
    void ReleaseStuckProjectiles(const DamageInfo& damage);
    void AddStuckProjectile(ObjectHandle projectile);
    void RemoveStuckProjectile(ObjectHandle projectile);
    std::uint32_t GetStuckProjectileCount() const { return m_aStuckProjectiles.GetSize(); }
    // Damage numbers: one pending entry per damage type, the whole amounts summed; a critical hit's scale grows
    // by the damage numbers' critical factor times the hit's multiplier, up to their limit. flag: show zero.
    void AddDamageNumber(const DamageInfo& damage, float scale, bool flag);
    // Each pending entry goes to the damage numbers (when there are any) at GetDamageNumberPosition; the list
    // empties.
    void FlushDamageNumbers();
    const Vector<DamageNumberEntry, MemoryBudgets::Game>& GetPendingDamageNumbers() const { return m_aPendingDamageNumbers; }
    virtual Vector3D GetDamageNumberPosition() const;
    // Packed 0xAARRGGBB: the damage numbers' critical or normal colour.
    virtual std::uint32_t GetDamageNumberColor(bool isCrit) const;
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
    // The collision group of the character's movement box, replicated as "CollisionGroup": the host sets it, a
    // client takes the host's as it arrives.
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
    // Characters without movement replication of their own share "NetVelocity" and "PositionCache".
    virtual bool HasOwnMovementReplication() const { return false; }
    virtual bool SmoothsReplicatedPosition() const { return true; }
    // The host sends the owner's position and orientation every GetStateSendPeriod seconds while
    // SendsPeriodicState.
    virtual bool SendsPeriodicState() const { return false; }
    virtual float GetStateSendPeriod() const { return -1.0f; }
    virtual void SendPeriodicState();
    // Not sent on a timer.
    float GetReplicationInterval() const override { return -1.0f; }

    // Effects and contacts.
    // Stops every running effect of the settings' name on the owner's particle component; the particles fade out.
    // False when the settings name no effect or the owner plays no effects.
    bool StopParticleEffect(const EffectSettings& effect);
    // Contacts of the character's physics go on to the owner's world damage component (GetWorldDamageComponent).
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    // The render device was lost; a character keeps nothing on it.
    virtual void OnGraphicsDeviceLost() {}

    // Footsteps: a ray down the ground normal from start finds the ground for PlayFootstep; the footstep sound
    // restarts at the point.
    bool TraceFootstep(const Vector3D& start, float distance);
    virtual std::uint32_t GetFootstepTraceFilter() const { return 0x204002u; }
    virtual void PlayFootstep(const Vector3D& point, const Vector3D& normal);
    SoundEvent& GetFootstepSound() { return m_oFootstepSound; }
    const SoundEvent& GetFootstepSound() const { return m_oFootstepSound; }

    // Math of behaviours and the player.
    static Vector3D ComputeAccelerationToward(const Vector3D& current, const Vector3D& target, float time);
    // (speed along the surface towards +X - velocity) / time.
    Vector3D ComputeAccelerationAlongSurface(const Vector3D& normal, float speed, float time) const;
    static float InverseLerp(float start, float x, float range) { return (x - start) / range; }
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

    // Facing: the fields, the angle and, when rotateOwner, the owner object's rotation.
    void TurnTowardsFacing(std::int32_t facing, float step, bool rotateOwner);

    // The campfire float states players and robots share: 0 the facing in degrees (set relative to the holding
    // moment's object), 1 and 2 the flipbook's start and end frame. A value that is not finite changes nothing.
    float GetCampfireFloatState(std::int32_t state) const;
    void SetCampfireFloatState(const ICampfireActorHolder* moment, std::int32_t state, float value);

private:
    void ApplyFacingRotation();

    float m_fPeriodicSendTimer = 0.0f;
    bool m_bIsElite = false;
    std::int32_t m_iLevel = 1;
    Vector3D m_vNetVelocity;
    Vector3D m_vPlatformVelocity;
    bool m_bCanStandOn = false;
    bool m_bJumpAllowed = false;
    float m_fHealth = 100.0f;
    float m_fPreviousHealth = 100.0f;
    float m_fMaxHealth = 100.0f;
    std::int32_t m_iFacing = 1;
    float m_fFacingAngle = -1.5707964f;
    bool m_bAllowsGradualTurn = false;
    bool m_bAppliesReplicatedFacing = true;
    float m_fMeleeImmunityTimer = 0.0f;
    bool m_bDead = false;
    bool m_bCarriedByPlatform = false;
    std::uint16_t m_uRandomParamId = InvalidAnimationId;
    std::uint16_t m_uChangingDirectionParamId = InvalidAnimationId;
    SoundEvent m_oFootstepSound;
    Vector<ObjectHandle, MemoryBudgets::Game> m_aStuckProjectiles;
    Vector<DamageNumberEntry, MemoryBudgets::Game> m_aPendingDamageNumbers;
    UpdateQueueSlot m_aQueueSlots[2];
    // The moving geometry stood on at the last ground update, and where it was.
    ObjectHandle m_hPlatform;
    Vector3D m_vPlatformPosition;
    float m_fDirectionChangeTimer = 0.0f;
    bool m_bChangingDirectionShown = false;
    Vector3D m_vVelocity;
    bool m_bOnGround = false;
    Vector3D m_vGroundNormal;
    float m_fWalkableGroundCosine = 0.5f;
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
