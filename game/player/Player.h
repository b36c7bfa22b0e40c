#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "engine/sound/SoundEvent.h"
#include "game/player/Character.h"
#include "game/player/EquippedItems.h"
#include "game/player/MovementStateManager.h"
#include "game/player/PlayerInput.h"
#include "game/settings/PlayerSettings.h"

#include <cstdint>

namespace Kestrum {

class Camera;
class Projectile;
class Quaternion;
class ContentLoadManager;
class SessionInterface;
class SoundManager;

// The sounds a player binds from its settings, in this order.
enum PlayerSound : std::uint32_t {
    PlayerSoundBodySlamFall,
    PlayerSoundBodySlamInitiate,
    PlayerSoundBodySlamLand,
    PlayerSoundDamage,
    PlayerSoundLowHealthDamage,
    PlayerSoundDeath,
    PlayerSoundJump,
    PlayerSoundLanded,
    PlayerSoundLowHealth,
    PlayerSoundMeleeAttack,
    PlayerSoundMeleeDeflect,
    PlayerSoundMeleeFailed,
    PlayerSoundMeleeImpact,
    PlayerSoundReviveCancelled,
    PlayerSoundReviveInitiated,
    PlayerSoundReviveCompleted,
    PlayerSoundShiftHangTime,
    PlayerSoundSlideDashEnter,
    PlayerSoundSlideDashExit,
    PlayerSoundSlideDashLoop,
    PlayerSoundSlideDashStun,
    PlayerSoundSpawn,
    PlayerSoundUsedHealthPack,
    PlayerSoundWeaponSwitch,
    PlayerSoundLevelUp,
    PlayerSoundTeleport,
    PlayerSoundPendingTeleport,
    PlayerSoundUseHealthPackFail,
    PlayerSoundCount
};

// The animation ids a player resolves from its settings' names, in the settings' order.
enum PlayerAnimation : std::uint32_t {
    PlayerAnimAimAngle,
    PlayerAnimMovementSpeed,
    PlayerAnimIsInIdle,
    PlayerAnimIsInJump,
    PlayerAnimIsInJumpApex,
    PlayerAnimIsInDoubleJump,
    PlayerAnimIsMovingUp,
    PlayerAnimIsFiring,
    PlayerAnimIsTouchingFloor,
    PlayerAnimIsInHangTime,
    PlayerAnimIsInTacStance,
    PlayerAnimIsHeldByRobot,
    PlayerAnimIsReloading,
    PlayerAnimReloadSpeed,
    PlayerAnimIsInDash,
    PlayerAnimIsInBodySlam,
    PlayerAnimIsStunned,
    PlayerAnimIsPostTeleport,
    PlayerAnimIsDead,
    PlayerAnimIsInRevive,
    PlayerAnimReviverDuration,
    PlayerAnimReviveeDuration,
    PlayerAnimIsInMelee,
    PlayerAnimMeleeAttackNumber,
    PlayerAnimMeleeAttackDuration,
    PlayerAnimTransitionFired,
    PlayerAnimWeaponSize,
    PlayerAnimTransitionFidget,
    PlayerAnimIdleTimer,
    PlayerAnimStateMachineWalkingLowerBody,
    PlayerAnimStateMachineWalkingUpperBody,
    PlayerAnimTransitionOutOfAmmo,
    PlayerAnimTransitionHolsterWeapon,
    PlayerAnimTransitionEquipWeapon,
    PlayerAnimFacingLeft,
    PlayerAnimStateMachineRecoil,
    PlayerAnimStateMachineRecoilMirrored,
    PlayerAnimStateMachineOutOfAmmo,
    PlayerAnimStateMachineOutOfAmmoMirrored,
    PlayerAnimStateMachineWalkingLowerBodyMirrored,
    PlayerAnimStateMachineWalkingUpperBodyMirrored,
    PlayerAnimStunAnimationNumber,
    PlayerAnimAimingBackwards,
    PlayerAnimationCount
};

// What the set-up from the settings needs of the running game.
struct PlayerSetupContext {
    SoundManager* sound = nullptr;
    // Loads the sounds' projects and events before they are bound; without it only loaded ones bind.
    ContentLoadManager* content = nullptr;
    const SessionInterface* session = nullptr;
    // The vertical component of the scene's gravity.
    float sceneGravityZ = -666.0f;
};

// One player character in a level: one per session user, at most four, local or remote. The game
// application's player factory creates it, attaches it to its level object and applies the settings; it
// lives until it is destroyed or its object is. Every player is in the player list while it lives.
class Player : public Character {
public:
    static constexpr std::uint32_t MaxPlayers = 4;
    // Campfire flag bits.
    static constexpr std::uint32_t CampfireControlled = 0x1;
    static constexpr std::uint32_t CampfirePositionTaken = 0x2;
    static constexpr std::uint32_t CampfireInputTaken = 0x4;

    // A new player of the session user in the local slot, listed; null, with a message, when four players
    // exist already or the slot is out of range or has a player.
    static Player* Create(std::uint32_t slot, bool local);
    // Detaches the player from its object (which goes to its owner for destruction) and deletes it.
    static void Destroy(Player* player);
    static void DestroyAll();
    static std::uint32_t GetPlayerCount();
    static Player* GetPlayer(std::uint32_t index);
    static Player* const* GetAllPlayersBegin();
    static Player* const* GetAllPlayersEnd();
    static Player* FindBySlot(std::uint32_t slot);
    // The player of the index chosen at set-up; null when none has it.
    static Player* FindPlayerByID(std::int32_t index);
    // True for an empty list.
    static bool AreAllPlayersLocal();
    // Some listed player with an object stands within 7000 units of the point.
    static bool IsAnyPlayerWithin7000(const Vector3D& point);
    // Some local player with an object is closer to the point than the distance.
    static bool IsAnyLocalPlayerCloserThan(const Vector3D& point, float distance);
    // The index a player takes: the wanted one when it is 0-3 and free, else the first free index (3 when
    // all four are taken).
    static std::int32_t ChoosePlayerIndex(std::int32_t wanted, const bool (&taken)[MaxPlayers]);

    ~Player() override;

    HString GetTypeName() const override;
    void SetOwner(Object* owner) override;
    void BeginShutdown() override;
    bool IsLocalPlayer() const override { return m_local; }

    // The set-up from the player settings: tuning, sounds, health, the movement-state machine, ability flags
    // and the player index.
    void ApplySettings(const PlayerSettings& settings, const PlayerSetupContext& context);
    const PlayerSettings* GetSettings() const { return m_pSettings; }

    // Fills the record from the named actions of the devices of the player's user, with the mouse aim when
    // the player holds a weapon and the camera and the mouse are there.
    void PollInput(PlayerInput& record, const Camera* camera);
    // A local player's input of this frame: into the input record, or, while a campfire moment has taken the
    // input, into the local record with the input record cleared.
    void UpdateInput(const Camera* camera);
    const PlayerInput& GetInput() const { return m_oInput; }
    const PlayerInput& GetLocalInput() const { return m_oLocalInput; }
    std::uint32_t GetInputPollCount() const { return m_uInputPollCount; }

    std::uint32_t GetSessionSlot() const { return m_slot; }
    std::int32_t GetPlayerID() const { return m_iPlayerIndex; }
    // The level began for this player.
    void BeginLevel() { ++m_levelsBegun; }
    std::uint32_t GetLevelsBegun() const { return m_levelsBegun; }

    EquippedItems& GetEquippedItems() { return m_oEquippedItems; }
    const EquippedItems& GetEquippedItems() const { return m_oEquippedItems; }
    // The equipped items' ability bits, and the wall jump when the settings allow it.
    void UpdateAbilityFlags();
    std::uint32_t GetAbilityFlags() const { return m_uAbilityFlags; }
    // The scene's gravity times the items' gravity stat.
    float GetGravityZ() const;
    float GetJumpApexSpeed() const { return m_fJumpApexSpeed; }
    std::int32_t GetHealthPacks() const { return m_iHealthPacks; }
    float GetMeleeEnergy() const { return m_fMeleeEnergy; }
    float GetMinWallJumpCosine() const { return m_fMinWallJumpCosine; }

    const SoundEvent& GetSound(PlayerSound sound) const { return m_aSounds[sound]; }
    std::uint32_t CountBoundSounds() const;

    MovementStateManager* GetMovementStateManager() const { return m_pMovementStateManager; }
    void SetBaseCollisionSize(const Vector3D& size) { m_vBaseCollisionSize = size; }
    const Vector3D& GetBaseCollisionSize() const { return m_vBaseCollisionSize; }
    // The object's position raised by the vertical extent of its movement box.
    Vector3D GetHeadPosition() const;

    // Campfire moments.
    bool BeginCampfireControl();
    void EndCampfireControl();
    bool BeginInputTakeover();
    void EndInputTakeover();
    bool BeginPositionTakeover();
    void EndPositionTakeover();
    const Vector3D& GetCampfireTargetPosition() const { return m_vCampfireTargetPosition; }
    void SetCampfireTargetPosition(const Vector3D& position) { m_vCampfireTargetPosition = position; }
    std::uint32_t GetCampfireFlags() const { return m_uCampfireFlags; }
    std::uint32_t GetNetCampfireMomentFlags() const { return m_uNetCampfireMomentFlags; }
    bool IsCampfireControlled() const { return (m_uCampfireFlags & CampfireControlled) != 0; }
    bool IsInputTakenByCampfire() const { return (m_uCampfireFlags & CampfireInputTaken) != 0; }
    bool IsPositionTakenByCampfire() const { return (m_uCampfireFlags & CampfirePositionTaken) != 0; }
    bool IsFullyTakenByCampfire() const
    {
        return (m_uCampfireFlags & (CampfireInputTaken | CampfirePositionTaken)) ==
               (CampfireInputTaken | CampfirePositionTaken);
    }

    // Movement: the per-frame update, jumps, drops, stance, slide start, the movement step's slots and queries.
    // Each listed player's UpdateState, then its UpdateMovement, logging its states, actions and positions.
    static void UpdateAll(float dt);
    // The ordered update of a frame; the character update runs UpdateMovement after it.
    void UpdateState(float dt) override;
    // Root motion or a campfire moment moves the player itself; otherwise the movement step.
    void UpdateMovement(float dt) override;
    bool ApplyAnimationDrivenMovement(float dt);
    void UpdateAnimationParameters(float dt);
    // Looks the 43 animation names of the settings up in the owner's animation network.
    void InitializeAnimationControlParameters() override;
    std::uint16_t GetAnimationId(PlayerAnimation animation) const { return m_aAnimationIds[animation]; }
    void ReportRobotContacts();
    void UpdateInteractInput();
    bool IsInteractHeld() const;
    void UpdateAnimationFlags();
    void ApplyAnimationFlags(std::uint32_t flags);
    std::uint32_t GetAnimationFlags() const { return m_uAnimationFlags; }
    float GetIdleTime() const { return m_fIdleTime; }

    void UpdateJumpInput(float dt);
    void TryStartBodySlam(float dt);
    void UpdateStanceAndHangTimeInput(float dt);
    bool ShouldLeaveStance(MovementStateType state) const;
    bool CanStartSlide() const;
    void TryStartSlide();
    void StopSlideOnRelease();
    void Jump();
    bool CanDropThrough() const;
    void DropThrough();
    void GetJumpLaunchAcceleration(Vector3D& acceleration, float dt) const;
    void GetDoubleJumpLaunchAcceleration(Vector3D& acceleration, float dt) const;
    // side 1: launch towards -x, else towards +x.
    void GetWallJumpLaunchAcceleration(Vector3D& acceleration, float dt, std::int32_t side) const;
    float GetJumpDirectionInput() const;
    void StartHangTimeCooldown();
    void StartHangTimeAbilityEffects();
    void StopHangTimeAbilityEffects();
    void SetTacticalStanceCollisionHeight();
    void RestoreStandingCollisionHeight();
    float GetTacticalStanceCollisionHeight() const;
    float GetCurrentWeaponAnimSize() const;
    virtual void OnSlideStarted();
    virtual void OnSlideEnded(bool knockedOut);

    std::uint32_t GetMovementCollisionMask() const override;
    void ComputeMoveAcceleration(Vector3D& acceleration, float dt) override;
    void UpdateWallProbes() override;
    bool CanStepUp() const override;
    void OnLanded() override;
    float GetGroundCheckDistance() const override;
    float GetFriction() const override;
    void SetFacingDirection(bool right) override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;

    // The scene's gravity times the gravity stat; the scene's own.
    Vector3D GetGravity() const;
    Vector3D GetSceneGravity() const;
    float GetMaxHorizontalSpeed() const;
    float GetBackwardsSpeedPenalty() const;
    void ComputeGroundAcceleration(Vector3D& acceleration, float inputX, float inputY, float dt, float maxSpeed) const;
    void ComputeAirAcceleration(Vector3D& acceleration, float dt) const;
    void UpdateFacingFromInput();
    float GetSlideDuration() const;
    Vector2D GetSlideSpeedRange() const;
    void StartSlideCooldown();
    float GetHangTimeMaxSpeedSetting() const;
    float GetHangTimeMaxSpeedFactor() const;
    std::int32_t GetHangTimeExtendedMaxCount() const;
    float GetHangTimeDuration() const;

    MovementStateType GetMovementState() const;
    bool IsInMovementState(MovementStateType state) const { return GetMovementState() == state; }
    bool IsHeldByRobot() const { return IsInMovementState(MovementStateType::HeldByRobot); }
    bool IsAttachedToObject() const { return IsInMovementState(MovementStateType::AttachedToObject); }
    bool IsSliding() const { return IsInMovementState(MovementStateType::Slide); }
    bool IsBodySlamming() const;
    bool IsInMeleeOrBodySlam() const;
    bool IsStunned() const;
    // The host, or the machine of the player's own user.
    bool IsAuthorityForMovement() const { return IsHost() || IsLocalPlayer(); }
    void ClearFireInput() { m_oInput.m_bFire = false; }
    // The input the update reads; tests and scripted runs may set it directly.
    PlayerInput& GetInputForUpdate() { return m_oInput; }

    // The one-shot actions of this update (jump 0x2, double jump 0x4, wall jumps 0x8 and 0x10, drop
    // through 0x1, slide 0x20, interact 0x200 and 0x400 ...), by which the host replays a client's decisions.
    std::uint32_t GetMoveActionFlags() const { return m_uMoveActionFlags; }
    void SetMoveActionFlag(std::uint32_t flag) { m_uMoveActionFlags |= flag; }
    void ClearMoveActionFlags() { m_uMoveActionFlags = 0; }

    bool IsJumpRequested() const { return m_bJumpRequested; }
    bool IsDoubleJumpRequested() const { return m_bDoubleJumpRequested; }
    bool IsWallJumpRequested() const { return m_bWallJumpRequested; }
    bool HasJumpedThisFrame() const { return m_bJumpedThisFrame; }
    std::int32_t GetHangTimesLeft() const { return m_iHangTimesLeft; }
    float GetTimeSinceDropThrough() const { return m_fTimeSinceDropThrough; }
    bool IsTouchingFloor() const { return m_bTouchingFloor; }
    bool HasWallRight() const { return m_bWallRight; }
    bool HasWallLeft() const { return m_bWallLeft; }
    // What the side-wall probes found; UpdateWallProbes writes them every movement step.
    void SetWallProbes(bool right, const Vector3D& normalRight, bool left, const Vector3D& normalLeft);
    float GetRequestedCollisionHeight() const { return m_fRequestedCollisionHeight; }

    // Abilities: slide, hang time, stuns, body slam and melee.
    bool IsOnHost() const { return IsHost(); }
    void SetHangTimesLeft(std::int32_t count) { m_iHangTimesLeft = count; }
    float GetSlideCooldown() const { return m_fSlideCooldown; }
    float GetHangTimeCooldown() const { return m_fHangTimeCooldown; }
    // The stun duration of entering state from previous; the pending override decides for Stunned.
    float GetStunDuration(MovementStateType previous, MovementStateType state) const;
    void SetStunDurationOverride(float seconds) { m_fStunDurationOverride = seconds; }
    float GetStunDurationOverride() const { return m_fStunDurationOverride; }
    void RaiseTutorialSlideEvent();
    float GetDamageMultiplier(std::int32_t damageType) const;
    // A lower box is applied at once; the standing box is given back by the movement step.
    void SetRequestedCollisionHeight(float height);
    // The "NumRobotsKilled" statistic of the level.
    std::int32_t GetNumRobotsKilled() const;
    void AddRobotKill();
    void PlayBodySlamInitiateEffects();
    void PlayBodySlamFallEffects();
    void StopBodySlamFallEffects();
    void LandBodySlam();
    void BodySlamLand();
    void StartBodySlam();
    static std::uint32_t GetMeleeQueryMask();
    static std::uint32_t GetBodySlamQueryMask();
    // What the last body-slam landing hit, on the host.
    std::uint32_t GetBodySlamHitCount() const { return m_uBodySlamHits; }
    // Melee.
    void TryStartMelee(bool slamInput);
    void CancelFireInput();
    void UpdateMelee(float dt);
    // The melee timers and the chain: counts the swing down, regenerates energy, leaves the Melee state.
    void UpdateMeleeTimers(float dt);
    const PlayerMeleeState* GetCurrentMeleeState() const;
    std::int32_t GetCurrentMeleeStateIndex() const { return m_iCurrentMeleeState; }
    float GetMeleeTimer() const { return m_fMeleeTimer; }
    float GetMeleeCooldown() const;
    float GetMeleeEnergyMax() const;
    float GetMeleeDuration() const;
    float GetMeleeFullExtentDuration() const;
    // The running buff's amount; 0 when it is not running.
    float GetBuffAmount(BuffType buff) const;
    // The hit box of the current swing at its present extent: centre and half-size.
    void GetMeleeBox(Vector3D& centre, Vector3D& halfSize) const;
    void MeleeHit(Character& target, const PlayerMeleeState& state, const Vector3D& point);
    void PushWithMelee(Object& object, const PlayerMeleeState& state);
    void BroadcastMeleeDeflect(Projectile& projectile);
    void PlayMeleeAttackEffects();
    void PlayMeleeFailedEffects();
    void PlayMeleeDeflectEffects(const Vector3D& position, const Quaternion& rotation);
    void SetWeaponHidden(bool hidden);
    bool IsWeaponHidden() const { return m_bWeaponHidden; }
    std::uint32_t GetMeleeAttackId() const { return m_uMeleeAttackId; }
    std::int32_t GetDeflectedProjectiles() const { return m_iDeflectedProjectiles; }
    // Death and revive.
    void Died();
    void UpdateRevive(float dt);
    // The host finds the nearest downed team-mate in range by its own positions; a copy elsewhere runs it on
    // the host's word.
    void InitiateRevive();
    void StartReviving();
    void StartBeingRevived();
    void CompletedRevive();
    void Revived(bool nearTeam);
    void OnReviveCompleted();
    void CancelRevive();
    void CancelReviveByPartner();
    void OnReviveCancelled();
    Player* GetRevivePartner() const;
    Player* FindReviveTarget() const;
    bool CanStartReviving() const;
    bool IsWaitingForRevive() const;
    bool IsReviving() const { return m_fReviveTimer >= 0.0f; }
    void UpdateReviveRange();
    float GetReviveTimer() const { return m_fReviveTimer; }
    bool IsTeamMateInReviveRange() const { return m_bTeamMateInReviveRange; }
    std::uint32_t GetDeaths() const { return m_uDeaths; }
    std::uint32_t GetRevives() const { return m_uRevives; }
    bool HasRevivedSomeone() const { return m_bRevivedSomeone; }
    void SetRespawnNearTeam(bool near) { m_bRespawnNearTeam = near; }
    void TeleportToPosition(const Vector3D& position, bool stun, bool snapCamera);
    // Robot hold and seats.
    // rotation: three angles in degrees.
    void AttachToRobot(Object& robot, const String& robotBone, const Vector3D& offset, const Vector3D& rotation);
    void DetachFromRobot(const Vector3D& position, const Vector3D& velocity);
    void BreakFreeFromRobot();
    // False, changing nothing, when the id names no robot or the bone index is outside the robot's rig
    // (0xFFFF, no bone, targets the robot itself).
    bool ClientAttachToRobot(std::uint16_t robotId, std::uint16_t boneIndex, const Vector3D& offset,
                             const Vector3D& rotation);
    void ClientDettachFromRobot(const Vector3D& position, const Vector3D& velocity);
    void AttachToObject(Object& parent, const String& parentBone, const Vector3D& offset, const Quaternion& rotation,
                        const String& attachmentName);
    void DetachFromObject();
    void ClearHeldInput();
    void ClearAttachedInput();
    bool IsThrownByRobot() const { return IsInMovementState(MovementStateType::ThrownByRobot); }
    ObjectHandle GetAttachedTo() const { return m_hAttachedTo; }
    const Vector3D& GetPositionBeforeHold() const { return m_vPositionBeforeHold; }

private:
    Player(std::uint32_t slot, bool local);

    void SetCampfireBit(std::uint32_t bit, bool on);
    // Both takeovers on: the object follows what it receives.
    void ApplyTakeoverToOnlineComponent(bool begin);
    std::int32_t ComputeWantedIndex(const SessionInterface* session) const;

    std::uint32_t m_slot;
    bool m_local;
    std::uint32_t m_levelsBegun = 0;
    std::int32_t m_iPlayerIndex = -1;
    const PlayerSettings* m_pSettings = nullptr;
    float m_fJumpApexSpeed = 0.0f;
    float m_fSceneGravityZ = -666.0f;
    float m_fDropThroughCooldown = 0.25f;
    bool m_bUseMetaMap = false;
    float m_fMinWallJumpCosine = 0.0f;
    float m_fMeleeEnergy = 100.0f;
    float m_fHealthRegenPerSecond = 0.1f;
    std::int32_t m_iHealthPacks = 0;
    std::int32_t m_iUpperBodyMaterialId = -1;
    SoundEvent m_aSounds[PlayerSoundCount];
    SoundEvent m_aBuffSounds[BuffTypeCount][3];
    MovementStateManager* m_pMovementStateManager = nullptr;
    Vector3D m_vBaseCollisionSize;
    PlayerInput m_oInput;
    PlayerInput m_oLocalInput;
    std::uint32_t m_uInputPollCount = 0;
    Vector3D m_vCampfireTargetPosition;
    std::uint32_t m_uCampfireFlags = 0;
    std::uint32_t m_uNetCampfireMomentFlags = 0;
    std::uint32_t m_uAbilityFlags = 0xFFFFFFFFu;
    EquippedItems m_oEquippedItems;

    // Movement.
    void PlayMovementSound(PlayerSound sound);
    void SetAnimationParameter(PlayerAnimation animation, float value);
    void SetAnimationParameter(PlayerAnimation animation, bool value);
    void UpdateIdleTime(float dt, float speed);

    std::uint16_t m_aAnimationIds[PlayerAnimationCount];
    std::uint32_t m_uMoveActionFlags = 0;
    std::uint32_t m_uAnimationFlags = 0;
    bool m_bJumpedThisFrame = false;
    bool m_bJumpRequested = false;
    bool m_bDoubleJumpRequested = false;
    bool m_bWallJumpRequested = false;
    float m_fJumpCooldown = 0.0f;
    float m_fTimeSinceDropThrough = 3.4028235e38f;
    std::int32_t m_iHangTimesLeft = 1;
    float m_fHangTimeCooldown = 0.0f;
    float m_fSlideCooldown = 0.0f;
    bool m_bTouchingFloor = false;
    bool m_bWallRight = false;
    bool m_bWallLeft = false;
    Vector3D m_vWallNormalRight;
    Vector3D m_vWallNormalLeft;
    float m_fIdleTime = 0.0f;
    float m_fFidgetTimer = 0.0f;
    float m_fRequestedCollisionHeight = 0.0f;
    MovementStateType m_eLoggedState = MovementStateType::Normal;
    bool m_bLoggedOnGround = false;
    std::uint32_t m_uMovementFrames = 0;

    // Abilities.
    float m_fStunDurationOverride = -1.0f;
    std::uint32_t m_uBodySlamHits = 0;
    std::int32_t m_iCurrentMeleeState = -1;
    float m_fMeleeTimer = 0.0f;
    float m_fTimeSinceMelee = 3.4028235e38f;
    float m_fTimeSinceMeleeEnergyUse = 3.4028235e38f;
    std::uint32_t m_uMeleeAttackId = 0;
    bool m_bMeleeSavedFirePressed = false;
    bool m_bMeleeSavedFireHeld = false;
    bool m_bWeaponHidden = false;
    std::int32_t m_iDeflectedProjectiles = 0;
    float m_fReviveTimer = -1.0f;
    ObjectHandle m_hRevivePartner;
    bool m_bTeamMateInReviveRange = false;
    std::uint32_t m_uDeaths = 0;
    std::uint32_t m_uRevives = 0;
    bool m_bRevivedSomeone = false;
    bool m_bRespawnNearTeam = false;
    ObjectHandle m_hAttachedTo;
    Vector3D m_vPositionBeforeHold;
};

} // namespace Kestrum
