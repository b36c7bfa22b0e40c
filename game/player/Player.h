#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/objects/ObjectHandle.h"
#include "engine/SessionPlayer.h"
#include "engine/sound/SoundEvent.h"
#include "game/characters/Character.h"
#include "game/characters/PlayerCharacter.h"
#include "game/characters/ICampfireActor.h"
#include "game/player/EquippedItems.h"
#include "game/player/LevelStats.h"
#include "game/player/PlayerSnapshot.h"
#include "game/player/MovementStateManager.h"
#include "game/player/PlayerInput.h"
#include "game/player/PlayerNetMovement.h"
#include "game/progress/PlayerProfile.h"
#include "game/settings/PlayerSettings.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkIDObject.h"
#include "render/device/Texture.h"
#include "world/components/EventNames.h"

#include <cstdint>

namespace Kestrum {

class AnimTriggeredEventComponent;
class Camera;
struct DamageInfo;
class Projectile;
class Quaternion;
class ContentLoadManager;
class GameCamera;
class PlayerHUD;
class ModelComponent;
class NetworkManager;
class SessionInterface;
class SoundManager;
class WeaponSettings;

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
class Player : public PlayerCharacter, public ICampfireActor {
public:
    static constexpr std::uint32_t MaxPlayers = PlayerCharacter::MaxPlayers;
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
    // Replaces the list's contents with the profiles of every listed player, local or not.
    static void CollectProfiles(Vector<const PlayerProfile*, MemoryBudgets::Game>& profiles);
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
    // The player updates through UpdateAll in the game's frame, never through the scene's ticks.
    bool NeedsTick() const override { return false; }
    // The player's own moves and "PositionCache" carry its movement.
    bool HasOwnMovementReplication() const override { return true; }
    // The weapon itself decides whether a shot leaves (rate, ammunition, holster).
    bool CanFireWeapon() const override { return true; }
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

    std::uint32_t GetSessionSlot() const override { return m_slot; }
    std::int32_t GetPlayerID() const override { return m_iPlayerIndex; }
    Vector3D GetAimCursorPosition() const override { return m_oInput.m_vCursorPosition; }
    float GetAimCursorBlend() const override { return m_oInput.m_fAimBlend; }
    // The level began for this player: its experience, weapons, abilities and health afresh, then the
    // local player's spawn effect and sound.
    void BeginLevel();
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
    // The effects and sounds the animation fires by number, made from the settings' triggered events; null
    // when they have none. It joins the player's object as soon as the player has one.
    AnimTriggeredEventComponent* GetTriggeredEventComponent() const { return m_pTriggeredEvents; }
    void SetBaseCollisionSize(const Vector3D& size) { m_vBaseCollisionSize = size; }
    const Vector3D& GetBaseCollisionSize() const { return m_vBaseCollisionSize; }
    // The object's position raised by the vertical extent of its movement box.
    Vector3D GetHeadPosition() const;

    // Campfire moments: movement control is the input takeover, animation control the position takeover.
    bool BeginCampfireControl() override;
    void EndCampfireControl() override;
    bool BeginMovementControl() override { return BeginInputTakeover(); }
    void EndMovementControl() override { EndInputTakeover(); }
    bool BeginAnimationControl() override { return BeginPositionTakeover(); }
    void EndAnimationControl() override { EndPositionTakeover(); }
    AnimationComponent* GetAnimationComponent() const override;
    void DestroyCampfireActor() override {}
    Object* GetObject() const override { return GetOwner(); }
    ICampfireActorHolder* GetCampfireMoment() const override { return m_pCampfireMoment; }
    void SetCampfireMoment(ICampfireActorHolder* moment) override { m_pCampfireMoment = moment; }
    bool GetActorStateBool(std::int32_t state) const override;
    void SetActorStateBool(std::int32_t state, bool value) override;
    float GetActorStateFloat(std::int32_t state) const override;
    void SetActorStateFloat(std::int32_t state, float value) override;
    void OnCampfireActorEvent(std::int32_t event) override;
    bool BeginInputTakeover();
    void EndInputTakeover();
    bool BeginPositionTakeover();
    void EndPositionTakeover();
    Vector3D GetCampfireTargetPosition() const override { return m_vCampfireTargetPosition; }
    // A position that is not finite leaves the target where it was.
    void SetCampfireTargetPosition(const Vector3D& position) override
    {
        if (position.IsFinite())
            m_vCampfireTargetPosition = position;
    }
    std::uint32_t GetCampfireFlags() const { return m_uCampfireFlags; }
    std::uint32_t GetNetCampfireMomentFlags() const { return m_uNetCampfireMomentFlags; }
    bool IsCampfireControlled() const override { return (m_uCampfireFlags & CampfireControlled) != 0; }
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
    // Each robot the movement box overlaps and this player are told of their contact (both ways).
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
    // The ground and side-wall probes, then the robot contacts (ReportRobotContacts) where players meet robots.
    void UpdateWallProbes() override;
    bool CanStepUp() const override;
    void OnLanded() override;
    float GetGroundCheckDistance() const override;
    float GetFriction() const override;
    using Character::SetFacingDirection;
    // A held player keeps its facing; a change of side starts the turn's animation timer. The player's object
    // does not turn with the facing.
    void SetFacingDirection(std::int32_t facing, float step) override;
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
    // The reach of the nut pickups' pull towards the player.
    float GetNutSuckRadius() const;
    float GetNutAttractionRange() const { return GetNutSuckRadius(); }
    // Where nuts are drawn to: the position raised by the vertical velocity.
    Vector3D GetNutAttractionPoint() const { return GetPosition() + Vector3D(0.0f, 0.0f, GetVelocity().z); }

    MovementStateType GetMovementState() const;
    bool IsInMovementState(MovementStateType state) const { return GetMovementState() == state; }
    bool IsHeldByRobot() const { return IsInMovementState(MovementStateType::HeldByRobot); }
    bool IsAttachedToObject() const { return IsInMovementState(MovementStateType::AttachedToObject); }
    bool IsSliding() const { return IsInMovementState(MovementStateType::Slide); }
    bool IsBodySlamming() const;
    bool IsInMeleeOrBodySlam() const;
    bool IsStunned() const;
    // The knockback a hit gives the player: on the ground turned about Y by the slope under him, in the air
    // scaled by the modifier.
    Vector3D AdjustKnockback(const Vector3D& knockback, float inAirModifier) const;
    // The host, or the machine of the player's own user.
    bool IsAuthorityForMovement() const { return IsHost() || IsLocalPlayer(); }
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

    // Network movement and replicated state.
    // The online component's sub-object that remote calls name the player by.
    static constexpr std::int32_t NetworkObjectSlot = 2;
    // What the host and the clients count of the move protocol; the log shows them.
    struct NetMoveCounts {
        std::uint32_t movesSent = 0;
        std::uint32_t movesReceived = 0;
        std::uint32_t movesRefused = 0;
        std::uint32_t movesApplied = 0;
        std::uint32_t acknowledgementsSent = 0;
        std::uint32_t correctionsSent = 0;
        std::uint32_t acknowledgementsReceived = 0;
        std::uint32_t correctionsReceived = 0;
        std::uint32_t correctionsApplied = 0;
        std::uint32_t movesReplayed = 0;
        std::uint32_t messagesRefused = 0;
    };

    // The network manager the player calls through and is called from: the process's one unless set (a
    // process may run a host and a client side by side).
    void SetNetworkManager(NetworkManager* network) { m_pNetwork = network; }
    NetworkManager* GetNetworkManager() const;
    // Offline or hosting: the authority over every player.
    bool IsNetworkAuthority() const;
    // The machine that owns the player: the only one whose moves the host takes for it, and where the host's
    // answers go. The unassigned GUID on the owning machine itself.
    void SetOwnerPeer(Net::NetworkGuid peer) { m_ownerPeer = peer; }
    Net::NetworkGuid GetOwnerPeer() const { return m_ownerPeer; }
    // Makes the online component's player sub-object (when missing) in the network's id manager and gives it
    // the id; false without an online component or when the id is taken.
    bool AttachNetworkObject(Net::NetworkID id);
    Net::NetworkIDObject* GetNetworkObject() const;
    // Binds the player's remote calls of this table entries (once per manager).
    static void BindRemoteCalls(NetworkManager& network);

    // The y of the plane the level is played in; corrections within 0.1 of it travel in two dimensions.
    static void SetPlayPlaneDepth(float depth);
    static float GetPlayPlaneDepth();
    // The camera whose view edge holds a local player back; the game's camera unless set.
    void SetViewCamera(const GameCamera* camera) { m_pViewCamera = camera; }
    const GameCamera* GetViewCamera() const;
    // The HUD the player's reactions show on; the game's HUD unless set.
    void SetHUD(PlayerHUD* hud) { m_pHUD = hud; }
    PlayerHUD* GetHUD() const;

    PlayerMove& GetCurrentMove() { return m_oCurrentMove; }
    const PlayerMove& GetCurrentMove() const { return m_oCurrentMove; }
    std::uint32_t GetPendingMoveCount() const { return m_oPendingMoves.GetSize(); }
    const PlayerMove& GetPendingMove(std::uint32_t index) const { return m_oPendingMoves.At(index); }
    bool IsReplayingMoves() const { return m_bReplayingMoves; }
    std::uint16_t GetLastReceivedMove() const { return m_uLastReceivedMove; }
    std::uint32_t GetReceivedMoveCount() const { return m_uReceivedMoveCount; }
    std::uint32_t GetLastAcknowledgedMove() const { return m_uLastAcknowledgedMove; }
    const NetMoveCounts& GetNetMoveCounts() const { return m_oNetMoveCounts; }
    // Every component of a received velocity is held within this.
    float GetNetSpeedLimit() const;
    // The accumulated impulse a replayed move adds to its velocity.
    void AddMoveImpulse(const Vector3D& impulse) { m_vMoveImpulse += impulse; }
    const Vector3D& GetHostStepVelocity() const { return m_vHostStepVelocity; }
    std::uint32_t GetMovementStateIndex() const;
    // Switches the movement state by its index; false for an index outside 0 to 15 or a refused state.
    bool SetMovementStateIndex(std::uint32_t index);

    // The move branches of the movement tick: the local player predicts (and replays after a correction),
    // the host applies its clients' queued records within the frame's time, other copies tick plainly.
    void TickNetworkMovement(float dt);
    // The local player's movement step of a frame: replays its pending moves after a correction, takes the
    // step, and on a client records the move and sends it to the host.
    void PredictLocalMove(float dt);
    // Whether this machine predicts the player's moves and, on a client, sends them: the local player, except
    // a client's seated one, which the seat carries.
    bool PredictsOwnMoves() const;
    // A client's seated player: the seat carries it; a record goes to the host only while it interacts.
    void MoveSeated(float dt);
    // On a client: the player goes where the host's replicated position puts it (a copy, or the own player
    // while a campfire moment has it whole).
    void FollowHostPosition(float dt);
    void MoveLocally(float dt);
    void UpdateNetworkMove(float dt, const Vector3D& move);
    void SendServerMove();
    void CheckClientMove();
    bool IsMoveMismatched(const Vector3D& recordedPosition, const Vector3D& recordedVelocity,
                          std::uint32_t recordedState, const Vector3D& position, const Vector3D& velocity,
                          std::uint32_t state) const;
    void ApplyMove(const PlayerMove& record);
    void ReplayPendingMoves();
    // The host's share of the queue for one frame of frameSeconds.
    void ProcessQueuedMoves(float frameSeconds);
    // True when the move was cut at the edge of the view (its x is then 0).
    bool ClampMoveToCameraView(Vector3D& move) const;
    void SetRequestedCollisionHeight(float height);
    void ApplyRequestedCollisionHeight();

    // What the handlers below do once the sender passed: the host queues a record (false when it is old,
    // unusable or the queue is full); the client drops acknowledged moves; the client takes a correction
    // (false when it is refused or changes nothing). Sequences compare modulo 65536.
    bool QueueServerMove(const PlayerMove& move);
    void AcknowledgeMoves(std::uint16_t sequence);
    bool CorrectMove(std::uint16_t sequence, std::uint32_t state, const Vector3D& position, const Vector3D& velocity);

    // Remote calls of the move protocol.
    void ServerMove(const PlayerMove& move);
    void ClientAcknowledgeMove(std::uint16_t sequence);
    void ClientCorrectMove2D(std::uint16_t sequence, std::uint16_t state, const Vector2D& position,
                             const Vector3D& velocity);
    void ClientCorrectMove3D(std::uint16_t sequence, std::uint16_t state, const Vector3D& position,
                             const Vector3D& velocity);

    // Replicated variables and the reaction of a copy to each.
    void RegisterReplicatedVariables() override;
    void RegisterLevelStatsVariables();
    void HandleEvent(HString name) override;
    std::uint32_t GetNetMovementState() const { return m_iNetMovementState; }
    void SetNetMovementState(std::uint32_t state) { m_iNetMovementState = state; }
    void SetTouchingFloor(bool touching) { m_bTouchingFloor = touching; }
    void SetHealthPacks(std::int32_t count) { m_iHealthPacks = count; }

    // Level statistics and feats.
    PlayerLevelStats& GetLevelStats() { return m_oLevelStats; }
    const PlayerLevelStats& GetLevelStats() const { return m_oLevelStats; }
    void AddNuts(std::uint32_t count);
    void SetNutsCollected(std::uint32_t count);
    void SetBonusNuts(std::uint32_t count) { m_oLevelStats.m_uBonusNuts = count; }
    std::uint32_t GetBonusNuts() const { return m_oLevelStats.m_uBonusNuts; }
    void SetLevelEndNuts(std::uint32_t count) { m_oLevelStats.m_uLevelEndNuts = count; }
    // A statistic of the level by its lower-case name, as achievements name them: the counters and the eight
    // feats (1 or 0); false for any other name.
    bool GetLevelStatistic(HString name, double& value) const;
    // The level's results are in the profile (the level was completed).
    bool AreLevelResultsRecorded() const { return m_bLevelResultsRecorded; }
    // What the player takes along when it is made again (see PlayerStateSnapshot). Restoring keeps the health
    // packs within the capacity and works the player's level out again, without effects.
    PlayerStateSnapshot TakeStateSnapshot() const;
    void RestoreStateSnapshot(const PlayerStateSnapshot& snapshot);
    // Hands the snapshot to the level (by player index) as the player's object goes.
    void LeaveStateSnapshot() const;
    void SendLevelStats();
    void ClientReceiveLevelStats(const LevelStats& stats);
    // The host and the local player keep whether this was first of four players; the host tells every peer.
    void NotifyLevelEndRank(std::uint32_t rank);
    void CompletedPunchManyBullets() override;
    // The handlers of those calls: only from the host, a rank of 1 to 4.
    void ClientNotifyLevelEndRank(std::uint32_t rank);
    void ClientCompletedPunchManyBullets();
    // The local player's feats of the finished level: the outfits worn, the environmentalist map, a flawless
    // hard level. Marks the level end done.
    void ComputeLevelEndFeats();

    // Progress exchange: the profile's career block, its adventure progress and its picked-up items and weapons
    // in the profile's byte forms. The host keeps what a client sends in that player's profile and passes the
    // career block and the adventure progress on to the other machines.
    void SendPlayerProgress(Net::NetworkGuid recipient);
    void ServerReceivePlayerProgress(const CareerStats& progress, Net::BitStream& adventures, Net::BitStream& items,
                                     Net::BitStream& weapons);
    void ClientReceivePlayerProgress(const CareerStats& progress, Net::BitStream& adventures);
    // Progress messages of this player refused as forged or out of range.
    std::uint32_t GetRefusedProgressCount() const { return m_uRefusedProgress; }

    // Online play: the session player (0-15) the player belongs to; -1 for none.
    void SetSessionPlayerIndex(std::int32_t index) { m_sessionPlayerIndex = index; }
    std::int32_t GetSessionPlayerIndex() const override { return m_sessionPlayerIndex; }
    SessionPlayerHandle GetSessionPlayerHandle() const { return SessionPlayerHandle(m_sessionPlayerIndex); }
    static Player* FindBySessionPlayerIndex(std::int32_t index)
    {
        for (Player* const* player = GetAllPlayersBegin(); player != GetAllPlayersEnd(); ++player)
            if (index >= 0 && (*player)->m_sessionPlayerIndex == index)
                return *player;
        return nullptr;
    }
    // Weapons and aiming.
    // The frame's aim, fire and weapon cycling from the input record.
    void UpdateWeaponInput(float seconds);
    void FireWeapon(std::int32_t mode) override;
    void AddAmmo(Weapon* weapon, std::int32_t amount) override;
    // Replaces a carried weapon of the same slot, keeps the primary weapon first, rescales the ammunition.
    void OnWeaponAdded(Weapon* weapon) override;
    // A weapon switch completed.
    void OnWeaponSwitched();
    void HideInactiveWeapons();
    void UpdateHUDAmmo();
    // The host hands the items and weapons a level begins with; nothing on a client.
    void GrantPickups(const Vector<String, MemoryBudgets::Game>& items, const Vector<String, MemoryBudgets::Game>& weapons);
    float GetDamageMultiplier(std::int32_t damageType) const override;
    float GetCritDamageMultiplier() const override;
    // The "Crit" buff runs.
    bool HasCritBuff() const;
    bool IsCritModeActive() const override { return HasCritBuff(); }
    float GetCritChanceMultiplier() const override;
    float GetWeaponSpreadMultiplier() const override;
    void SetWeaponHidden(bool hidden);
    bool IsWeaponHidden() const { return m_bWeaponHidden; }
    float GetAimAngle() const { return m_fAimAngle; }
    float GetNetAimAngle() const { return m_fNetAimAngle; }
    // The machine of the player's session user; unassigned without one.
    Net::NetworkGuid GetOwnerMachineGUID() const override;
    // Items, weapons and loadout.
    // Equips an unlocked item and tells the other peers (the local player or the host).
    void EquipRPGItem(HString name);
    // "Player::RemoteEquipRPGItem": the host takes it from the player's owner for an item it may wear and
    // relays it; a client only from the host.
    void RemoteEquipRPGItem(const char* name);
    void ClearRPGItems();
    // "Player::ClearRPGItems" and "Player::SwitchToPrimaryWeapon" as received: the host from the owner,
    // relayed; a client from the host.
    void ReceiveClearRPGItems();
    void ReceiveSwitchToPrimaryWeapon();
    void RefreshEquipment();
    bool ToggleAbility(std::uint32_t mask);
    void ApplyPlayerColor(std::int32_t index);
    bool AddRPGItemToProfile(HString name);
    void GiveDefaultLoadoutItems();
    bool IsRPGItemUnlocked(HString name) const;
    bool IsRPGItemEquipped(HString name) const;
    bool IsRPGItemForSale(HString name) const;
    bool CanBuyRPGItem(HString name) const;
    bool BuyRPGItem(HString name);
    bool HasRPGItem(HString name) const;
    bool IsRPGItemNew(HString name) const;
    void ClearRPGItemNew(HString name);
    // 0 equipped (carried), 1 unlocked, 2 can be bought, 3 none of these.
    struct ShopState {
        std::uint32_t state = 3;
        const RPGItem* item = nullptr;
        const WeaponSettings* weapon = nullptr;
    };
    using ShopStates = Vector<ShopState, MemoryBudgets::Game>;
    void GetRPGItemShopStates(ShopStates& states) const;
    void PickupRPGItem(const String& name);
    void ClientPickupRPGItem(const char* name);
    bool AddUnlockedWeapon(HString name);
    bool IsWeaponUnlocked(HString name) const;
    bool IsWeaponCarried(HString name) const;
    bool IsWeaponForSale(HString name) const;
    bool CanBuyWeapon(HString name) const;
    bool BuyWeapon(HString name);
    bool HasWeapon(HString name) const;
    using Character::HasWeapon;
    bool IsWeaponNew(HString name) const;
    void ClearWeaponNew(HString name);
    void GetWeaponShopStates(ShopStates& states) const;
    void PickupWeapon(const String& name);
    void ClientPickupWeapon(const char* name);
    void EquipWeapon(HString name);
    // "Player::ServerEquipWeapon": only from the player's owner, only a player weapon it may hold.
    void ServerEquipWeapon(const char* name);
    // Whether the host gives the player that weapon: its loadout, the settings' "Weapons" or its profile.
    bool MayHoldWeapon(HString name) const;
    void SetWeaponLoadout(const Vector<HString, MemoryBudgets::Game>& names);
    void GetLoadoutWeaponNames(Vector<HString, MemoryBudgets::Game>& names) const;
    // The host gives each player the profile's loadout (the settings' "Weapons" when it has none).
    void GiveLevelLoadout();
    void StartSwitchToWeaponIndex(std::uint32_t index);
    // "Player::ServerStartEquippingWeaponByIndex": from the owner, with the index checked before use.
    void ServerStartEquippingWeaponByIndex(std::uint32_t index);
    void FinishWeaponSwitch();
    void UpdateWeaponSwitch(float dt);
    bool IsSwitchingWeapon() const;
    void SwitchToWeapon(HString name);
    void ClientSwitchToWeapon(const char* name);
    void SwitchToPrimaryWeapon();
    PlayerProfile& GetProfile() { return m_oProfile; }
    const PlayerProfile& GetProfile() const { return m_oProfile; }
    // Set once the player's save slot first loaded the profile.
    bool IsProfileLoaded() const { return m_bProfileLoaded; }
    void SetProfileLoaded(bool loaded) { m_bProfileLoaded = loaded; }
    const Vector<HString, MemoryBudgets::Game>& GetPickedUpItems() const { return m_aPickedUpItems; }
    const Vector<HString, MemoryBudgets::Game>& GetPickedUpWeapons() const { return m_aPickedUpWeapons; }
    std::int32_t GetPendingWeaponIndex() const { return m_iPendingWeaponIndex; }
    float GetWeaponHolsterTimer() const { return m_fWeaponHolsterTimer; }
    float GetWeaponSwitchTimer() const { return m_fWeaponSwitchTimer; }
    std::uint32_t GetLoadoutRefusals() const { return m_uLoadoutRefusals; }
    static void BindLoadoutCalls(NetworkManager& network);
    // Damage, stun, fire and health.
    using Character::TakeDamage;
    // Only the host, in an active level, outside the cooldown, ... (see the damage pipeline).
    bool CanTakeDamage(const DamageInfo& info) const;
    void TakeDamage(const DamageInfo& info) override;
    void BroadcastTakeDamageEffects(const DamageInfo& info);
    void PlayTakeDamageEffects(const Vector3D& hitPosition, const Quaternion& hitRotation, std::uint16_t damageType,
                               float amount, std::uint32_t hitReaction, bool critical);
    void Stun(float duration, bool postTeleport);
    float GetStunDuration(MovementStateType previous, MovementStateType next) const;
    bool SetOnFire(float seconds);
    bool IsOnFire() const { return m_fOnFireTimer > 0.0f; }
    void StartOnFireEffect();
    void StopOnFireEffect();
    void ApplyDamageAcceleration(const Vector3D& acceleration) override;
    void SetHealth(float health);
    void UpdateMaxHealth();
    bool CheckDeath();
    float GetHealthRegenDelay() const;
    void OnKilledCharacter(const Character* victim) override;
    void OnDamageDealt(Character* victim, const DamageInfo& info) override;
    void UseHealthPack(bool consume);
    // The handler of "Player::UseHealthPack": a client's request always consumes a pack.
    void RemoteUseHealthPack(bool consume);
    void PlayUseHealthPackFailEffects();
    void PlayUsedHealthPackEffects();
    bool AddHealthPack();
    std::int32_t GetHealthPackCount() const { return m_iHealthPacks; }
    std::int32_t GetHealthPackCapacity() const;
    // Counts the damage timers down by the frame time; stops the fire effect once the fire is out; then the
    // health regeneration and the off-screen death.
    void UpdateDamageTimers(float seconds);
    // The host heals a living player by the regeneration rate once the delay after a hit has passed, up to
    // "HealthRegenMaxRatio" of the maximum.
    void UpdateHealthRegeneration(float seconds);
    void UpdateOffScreenDeath();
    // Kept by the game camera: how long the player has been wholly outside its view, and whether it is now.
    void SetOffScreenTime(float seconds) { m_fOffScreenTime = seconds; }
    float GetOffScreenTime() const { return m_fOffScreenTime; }
    void SetOffScreen(bool offScreen) { m_bOffScreen = offScreen; }
    bool IsOffScreen() const { return m_bOffScreen; }
    float GetDamageCooldownTimer() const { return m_fDamageCooldownTimer; }
    float GetHealthRegenDelayTimer() const { return m_fHealthRegenDelayTimer; }
    float GetDamageTaken() const { return m_fDamageTaken; }
    float GetStunDurationOverride() const { return m_fStunDurationOverride; }
    std::uint32_t GetStunRequestCount() const { return m_uStunRequests; }
    float GetDamageDealt() const { return m_oLevelStats.m_fDamageDealt; }
    float GetLargestHit() const { return m_oLevelStats.m_fLargestHit; }
    std::uint32_t GetRobotKills() const { return m_oLevelStats.m_uRobotsKilled; }
    std::uint32_t GetHealthPacksUsed() const { return m_uHealthPacksUsed; }
    // What the last damage effects showed: the damage sound (PlayerSoundCount for none), the hit effect's damage
    // type (-1 for none) and whether a damage number appeared; and whether the low-health cue runs.
    PlayerSound GetLastDamageSound() const { return m_eLastDamageSound; }
    std::int32_t GetLastHitEffectType() const { return m_iLastHitEffectType; }
    std::uint32_t GetDamageNumberCount() const { return m_uDamageNumbers; }
    bool IsLowHealthCueRunning() const { return m_bLowHealthCue; }
    std::uint32_t GetHealthPackFailCount() const { return m_uHealthPackFails; }
    // Teleport, buffs, experience, screens, tutorial events and presentation.
    // Binds the handlers of the teleport, buff and screen calls on the manager (once per manager).
    static void BindTeleportCalls(NetworkManager& network);
    // The machine that owns the player: this one for a local player, else the owner peer set by whoever creates
    // a remote player's copy, else the session's record of the player's slot.
    Net::NetworkGuid GetOwnerMachine() const;
    bool IsOwnedBy(Net::NetworkGuid machine) const;
    // The player's calls go to its online component's network object 2; null without one.
    const Net::NetworkIDObject* GetCallTarget() const;

    // Teleport. TeleportToPosition on a client asks the host, which accepts the request only from the
    // player's owner and only after a revive near the team (AllowNearTeamTeleport), to a target it computes.
    void TeleportToPosition(const Vector3D& position, bool stopAfterTeleport, bool snapCamera);
    void PlayTeleportEffects();
    void ClientSetTelportPosition(const Vector3D& position, bool snapCamera);
    // The host revived the player near its team: one teleport request of its owner is honoured.
    void AllowNearTeamTeleport() { m_bNearTeamTeleportAllowed = true; }
    // The first other living player of the same owner; false when there is none.
    bool FindNearTeamTarget(Vector3D& target) const;
    bool SetPendingTeleport(const Vector3D& position, float radius, ObjectHandle source);
    void ClearPendingTeleport();
    void RemoteSetPendingTeleport(const Vector3D& position, float radius);
    void RemoteTeleportComplete();
    void UpdatePendingTeleport();
    bool IsTeleportPending() const { return m_bTeleportPending; }
    const Vector3D& GetTeleportTarget() const { return m_vTeleportTarget; }
    float GetTeleportRadius() const { return m_fTeleportRadius; }
    bool IsPendingTeleportEffectPlaying() const { return m_bPendingTeleportEffectPlaying; }
    bool GetStopAfterTeleport() const { return m_bStopAfterTeleport; }
    void ClearStopAfterTeleport() { m_bStopAfterTeleport = false; }
    // Stunned after a teleport: the seconds left, counted down by UpdateBuffs' caller through UpdateStun.
    float GetPostTeleportStunTime() const { return m_fPostTeleportStunTime; }
    void UpdatePostTeleportStun(float seconds);

    // Buffs (BuffType): time left, the replicated amount, and how often each effect was asked for.
    void AddBuff(std::uint32_t index, float seconds, float amount);
    void UpdateBuffs(float seconds);
    void PlayBuffRunningOutEffect(std::uint32_t index);
    void ClientPlayBuffRunningOutEffect(std::uint32_t index);
    float GetBuffTimeLeft(std::uint32_t index) const { return index < BuffTypeCount ? m_aBuffs[index].timeLeft : 0.0f; }
    float GetBuffAmount(std::uint32_t index) const { return index < BuffTypeCount ? m_aBuffs[index].amount : 0.0f; }
    void SetBuffAmount(std::uint32_t index, float amount);
    bool IsBuffEffectPlaying(std::uint32_t index) const
    {
        return index < BuffTypeCount && m_aBuffs[index].effectPlaying;
    }
    std::uint32_t GetBuffRunningOutCount(std::uint32_t index) const
    {
        return index < BuffTypeCount ? m_aBuffs[index].runningOutCount : 0u;
    }
    std::uint32_t GetBuffExpiryCount(std::uint32_t index) const
    {
        return index < BuffTypeCount ? m_aBuffs[index].expiryCount : 0u;
    }
    // The melee rules of an active buff: damage times (1 + amount), a 0.01 s cooldown and unlimited energy.
    float GetMeleeDamageMultiplier() const { return 1.0f + m_aBuffs[BuffMeleeDamage].amount; }
    bool HasMeleeCooldownAndEnergyBuff() const;

    // Experience and levels. Career experience is the profile's, level experience this level's.
    // The level's experience is the replicated "Experience" of its level statistics.
    std::uint32_t GetLevelExperience() const { return m_oLevelStats.m_uExperience; }
    // The mission's level-end experience bonus, stored at the level's end before the results are recorded.
    void SetLevelEndExperience(std::uint32_t experience) { m_uLevelEndExperience = experience; }
    std::uint32_t GetLevelEndExperience() const { return m_uLevelEndExperience; }
    // The finished level's results: the level statistics with the feats, the bonus nuts and the level-end
    // experience.
    LevelResults GetLevelResults() const;
    // A local player's level completion, once per level: the profile records the results with the scoring player
    // count and the team's total, and the experience check runs.
    void RecordLevelResults(std::uint32_t playerCount, std::uint32_t teamTotal);
    void AddExperience(std::uint32_t amount);
    std::uint32_t GetTotalExperience() const;
    std::uint32_t GetLevelProgressPercent() const;
    void UpdateExperience(bool showEffects);
    void OnLevelChanged(bool showEffects);
    std::uint32_t GetPlayerLevel() const override { return m_uPlayerLevel; }
    bool HasReachedLevelMilestone() const { return m_bLevelMilestone; }
    std::uint32_t GetLevelUpEffectCount() const { return m_uLevelUpEffects; }
    std::uint32_t GetLevelChangeCount() const { return m_uLevelChanges; }

    // Screens of the player's platform user.
    void ShowLevelSelectScreen();
    void ShowInventoryScreen();

    // Tutorial events: the names (built on first use), registered by the application's start-up and
    // unregistered at its end; raised from the player's input.
    static const EventNameList& GetTutorialEventNames();
    static void RegisterTutorialEvents();
    static void UnregisterTutorialEvents();
    void UpdateTutorialPrompts();
    void RaiseTutorialJumpEvent(bool doubleJump);
    void RaiseTutorialSlideEvent();

    // Presentation: tint, sounds at the player, footsteps, damage numbers and the ammunition display.
    // The three steps of the frame: the model's tint, the hang-time trail, the 28 sounds moved to the player.
    void UpdateTintAndSounds(float seconds);
    void UpdateTint(float seconds);
    void UpdateHangTimeTrail(float seconds);
    // A sprite of the settings' hang-time sprite record behind the player; counted when made.
    void SpawnHangTimeSprite();
    void UpdateSoundPositions();
    const Vector4D& GetTint() const { return m_vTint; }
    void SetHitEffectTimer(float seconds) { m_fHitEffectTimer = seconds; }
    float GetHitEffectTimer() const { return m_fHitEffectTimer; }
    void SetInvulnerabilityEffectTimer(float seconds) { m_fInvulnerabilityEffectTimer = seconds; }
    void OnAnimationEvent(AnimationEvent event) override;
    // Counts the step, plays the footstep effect and the footstep sound.
    void PlayFootstep(const Vector3D& point, const Vector3D& normal) override;
    void SetMirroredFootsteps(bool mirrored) { m_bMirroredFootsteps = mirrored; }
    bool AreFootstepsMirrored() const { return m_bMirroredFootsteps; }
    void SetFootBones(std::int32_t left, std::int32_t right);
    std::int32_t GetLeftFootBone() const { return m_iLeftFootBone; }
    std::int32_t GetRightFootBone() const { return m_iRightFootBone; }
    std::uint32_t GetFootstepCount() const { return m_uFootsteps; }
    // The bone the last footstep was placed at.
    std::int32_t GetLastFootstepBone() const { return m_iLastFootstepBone; }
    const Vector3D& GetLastFootstepPosition() const { return m_vLastFootstep; }
    bool PlayAttachedEffect(const EffectSettings& effect);
    std::uint32_t GetAttachedEffectCount() const { return m_uAttachedEffects; }
    const EffectSettings* GetLastAttachedEffect() const { return m_pLastAttachedEffect; }
    void OnWeaponFiredRound();
    void RefreshAmmoDisplay();
    // The weapon's word that it fired empty: the out-of-ammunition animation, the HUD's flash and, on the local
    // player, the timed switch to the primary weapon.
    void OnOutOfAmmo(Weapon& weapon) override;
    // The weapon's rounds as the ammunition display shows them (-1 unlimited).
    void SetDisplayedAmmo(std::int32_t rounds) { m_iDisplayedAmmo = rounds; }
    float GetSwitchToPrimaryTimer() const { return m_fSwitchToPrimaryTimer; }
    std::uint32_t GetPhysicsShapeFlags() const;
    Vector3D GetDamageNumberPosition() const override;
    std::uint32_t GetDamageNumberColor(bool critical) const override;
    // The hang-time sprites spawned by all players.
    static std::uint32_t GetHangTimeSpriteCount();
    static void ResetHangTimeSprites();
    // Abilities: slide, hang time, stuns, body slam and melee.
    bool IsOnHost() const { return IsNetworkAuthority(); }
    void SetHangTimesLeft(std::int32_t count) { m_iHangTimesLeft = count; }
    float GetSlideCooldown() const { return m_fSlideCooldown; }
    float GetHangTimeCooldown() const { return m_fHangTimeCooldown; }
    // The stun duration of entering state from previous; the pending override decides for Stunned.
    void SetStunDurationOverride(float seconds) { m_fStunDurationOverride = seconds; }
    // The "NumRobotsKilled" statistic of the level.
    std::int32_t GetNumRobotsKilled() const { return static_cast<std::int32_t>(m_oLevelStats.m_uRobotsKilled); }
    void AddRobotKill() { ++m_oLevelStats.m_uRobotsKilled; }
    // The multi-kill tally: kills of one id in a row; another id starts it again.
    void AddKillTally(std::uint32_t killTallyId) override;
    std::uint32_t GetKillTallyId() const { return m_uKillTallyId; }
    std::uint32_t GetKillTallyCount() const { return m_uKillTallyCount; }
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
    // The hit box of the current swing at its present extent: centre and half-size.
    void GetMeleeBox(Vector3D& centre, Vector3D& halfSize) const;
    void MeleeHit(Character& target, const PlayerMeleeState& state, const Vector3D& point);
    void PushWithMelee(Object& object, const PlayerMeleeState& state);
    void BroadcastMeleeDeflect(Projectile& projectile);
    float GetDeflectedDamageLevelFactor() const;
    void PlayMeleeAttackEffects();
    void PlayMeleeFailedEffects();
    void PlayMeleeDeflectEffects(const Vector3D& position, const Quaternion& rotation);
    std::uint32_t GetMeleeAttackId() const { return m_uMeleeAttackId; }
    std::int32_t GetDeflectedProjectiles() const { return m_iDeflectedProjectiles; }
    // Death and revive.
    void Died() override;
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
    float GetReviveTimer() const override { return m_fReviveTimer; }
    bool IsTeamMateInReviveRange() const { return m_bTeamMateInReviveRange; }
    std::uint32_t GetDeaths() const { return m_oLevelStats.m_uDeaths; }
    std::uint32_t GetRevives() const { return m_uRevives; }
    bool HasRevivedSomeone() const { return m_bRevivedSomeone; }
    void SetRespawnNearTeam(bool near) { m_bRespawnNearTeam = near; }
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
    // Holding on to what the player is attached to: a local player's interact input, a remote player's
    // replicated interact flags.
    bool WantsToStayAttached() const { return IsInteractHeld(); }
    void ClearHeldInput();
    void ClearAttachedInput();
    bool IsThrownByRobot() const { return IsInMovementState(MovementStateType::ThrownByRobot); }
    ObjectHandle GetAttachedTo() const { return m_hAttachedTo; }
    const Vector3D& GetPositionBeforeHold() const { return m_vPositionBeforeHold; }
    // Two-machine play.
    // The user of this machine whose devices steer a local player; a joining machine's first user may play
    // in any session slot.
    void SetLocalUserIndex(std::uint32_t user) { m_uLocalUser = user; }
    std::uint32_t GetLocalUserIndex() const { return m_uLocalUser == NoLocalUser ? m_slot : m_uLocalUser; }
    // Damage calls.
    // Binds the handlers of the stun, knock-back, hit-effect, health-pack and death calls (once per manager).
    static void BindDamageCalls(NetworkManager& network);
    // The longest stun a host's "Player::Stun" may ask for.
    static constexpr float MaxRemoteStunSeconds = 60.0f;
    // The host's word on a client, taken only from the host and only with values in range; the stun and the
    // knock-back only for this machine's own player.
    void ClientStun(float duration, bool postTeleport);
    void ClientApplyDamageAcceleration(const Vector3D& acceleration);
    void ClientPlayTakeDamageEffects(const Vector3D& hitPosition, const Quaternion& hitRotation,
                                     std::uint16_t damageType, float amount, std::uint32_t hitReaction,
                                     bool critical);
    void ClientPlayUseHealthPackFailEffects();
    // "Character::Died" from the host: the player goes down once, however the death reached this machine.
    void ReceiveDied() override;
    // Damage calls refused for their sender or their values.
    std::uint32_t GetRefusedDamageCallCount() const { return m_uRefusedDamageCalls; }
    // Fired projectiles.
    // The group of the player's projectiles: one that meets the level and the characters' damage volumes.
    std::int32_t GetProjectileCollisionGroup(bool collideWithAllSurfaces, bool takeDamage) const override;
    // Abilities' remote calls and effects.
    // Binds the handlers of the melee, revive and hold calls (once per manager).
    static void BindAbilityCalls(NetworkManager& network);
    // The handlers of "Player::ClientAttachToObject" and "Player::ClientDettachFromObject": the seat's state
    // and orientation rule only; the attachment is the host's replication.
    void ClientAttachToObject();
    void ClientDettachFromObject();
    // Ability calls a handler refused (wrong sender, values out of range).
    std::uint32_t GetRefusedAbilityCalls() const { return m_uRefusedAbilityCalls; }
    // How often the failed-swing and the deflect effects played here.
    std::uint32_t GetMeleeFailedEffectCount() const { return m_uMeleeFailedEffects; }
    std::uint32_t GetMeleeDeflectEffectCount() const { return m_uMeleeDeflectEffects; }
    // Starts a named effect object at the point while the effects manager exists; null otherwise.
    Object* StartAbilityEffectAt(const EffectSettings& effect, const Vector3D& position, const Quaternion& rotation,
                                 const char* name);
    // Stops an effect the player plays attached to its object.
    void StopAttachedEffect(const EffectSettings& effect);
    static std::uint32_t CountLivingLocalPlayers();
    // Body mesh, skins and material overrides.
    // The body mesh on the player's model, the skin of its session index and the equipped items' texture
    // overrides, as the equipment refresh leaves them.
    void RefreshAppearance();
    // The Head item's body mesh when it loads, else the settings' "Mesh".
    FilePath GetBodyMeshFile() const;
    ModelComponent* GetBodyModel() const;

private:
    // Adds the triggered-event component to the owner object once there are both.
    void JoinTriggeredEventsToOwner();

    Player(std::uint32_t slot, bool local);

    void SetCampfireBit(std::uint32_t bit, bool on);
    // Both takeovers on: the object follows what it receives, and its owner's machine receives its own values.
    void ApplyTakeoverToOnlineComponent(bool begin);
    // The player is going away: the holding moment empties its slots (without calling back) and forgets it.
    void LeaveCampfireMoment();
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
    AnimTriggeredEventComponent* m_pTriggeredEvents = nullptr;
    // Once joined, the object owns it.
    bool m_bTriggeredEventsJoined = false;
    Vector3D m_vBaseCollisionSize;
    PlayerInput m_oInput;
    PlayerInput m_oLocalInput;
    std::uint32_t m_uInputPollCount = 0;
    Vector3D m_vCampfireTargetPosition;
    std::uint32_t m_uCampfireFlags = 0;
    ICampfireActorHolder* m_pCampfireMoment = nullptr;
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

    // Network movement and replicated state.
    bool IsFromOwnerPeer() const;
    bool IsFromHostPeer() const;
    // Replays a record's one-shot actions; true when one of them jumped.
    bool ReplayActions(std::uint16_t actions);
    // The adventure progress of a message reads whole and names only adventures and missions of the adventure
    // list; the stream is left where it was.
    bool IsReceivedAdventureProgressSound(Net::BitStream& stream) const;
    // Takes the sound adventure progress and the career block, its experience held at the highest level's and
    // its stars at what the adventures give.
    void AcceptProgress(const CareerStats& progress, Net::BitStream& adventures);
    void RefuseProgress(const char* why);

    NetworkManager* m_pNetwork = nullptr;
    Net::NetworkGuid m_ownerPeer;
    const GameCamera* m_pViewCamera = nullptr;
    PlayerHUD* m_pHUD = nullptr;
    PlayerMove m_oCurrentMove;
    PlayerMoveQueue m_oPendingMoves{PlayerNetMoves::MaxPendingMoves};
    std::uint32_t m_uReceivedMoveCount = 0;
    std::uint16_t m_uLastReceivedMove = 0;
    std::uint32_t m_uLastAcknowledgedMove = 0;
    bool m_bReplayingMoves = false;
    Vector3D m_vHostStepVelocity;
    Vector3D m_vMoveImpulse;
    NetMoveCounts m_oNetMoveCounts;
    float m_fNetAimAngle = 0.0f;
    std::uint32_t m_uNetWeapon = 0;
    std::uint32_t m_iNetMovementState = 0;
    std::int32_t m_iCurrentMeleeState = -1;
    std::uint32_t m_uNetFXFlags = 0;
    float m_aBuffAmounts[BuffTypeCount] = {};
    Vector3D m_vNetVelocity;
    PlayerLevelStats m_oLevelStats;
    std::uint32_t m_uRefusedProgress = 0;

    // Online play.
    std::int32_t m_sessionPlayerIndex = -1;
    // Weapons and aiming.
    float m_fAimAngle = 0.0f;
    bool m_bWeaponHidden = false;
    bool m_bSavedFirePressed = false;
    bool m_bSavedFireHeld = false;
    float m_fSwitchToPrimaryTimer = -1.0f;
    // Damage, stun, fire and health.
    // Sets the health and starts or keys off the low-health cue as the health enters or leaves its band.
    void SetHealth(float health, float oldHealth);
    float m_fDamageCooldownTimer = 0.0f;
    float m_fHealthRegenDelayTimer = 0.0f;
    float m_fOffScreenTime = 0.0f;
    bool m_bOffScreen = false;
    float m_fDamageTaken = 0.0f;
    float m_fStunDurationOverride = -1.0f;
    float m_fOnFireTimer = 0.0f;
    std::uint32_t m_uStunRequests = 0;
    bool m_bKilledThisUpdate = false;
    std::uint32_t m_uHealthPacksUsed = 0;
    std::uint32_t m_uHealthPackFails = 0;
    PlayerSound m_eLastDamageSound = PlayerSoundCount;
    std::int32_t m_iLastHitEffectType = -1;
    std::uint32_t m_uDamageNumbers = 0;
    bool m_bLowHealthCue = false;
    ObjectHandle m_hOnFireEffect;
    // Teleport, buffs, experience, screens, tutorial events and presentation.
    struct BuffState {
        float timeLeft = 0.0f;
        float amount = 0.0f;
        bool effectPlaying = false;
        std::uint32_t runningOutCount = 0;
        std::uint32_t expiryCount = 0;
    };
    bool IsHostHere() const;
    bool IsSenderHost(Net::NetworkGuid sender) const;
    void StartPlayerSound(SoundEvent& sound);
    // Handlers with the sender's checks.
    void ServerTeleportToPosition(const Vector3D& position, bool stopAfterTeleport, bool snapCamera);
    void ReceivePendingTeleport(const Vector3D& position, float radius);
    void ReceiveTeleportComplete();
    void SendToOthers(std::uint32_t call, Net::NetworkGuid except, const Vector3D* position, float radius);
    void SnapCameraToPlayers() const;
    void PlaceFootstep(bool left);
    // The platform user the player's screens open for (0 when unknown).
    PlatformUserId GetScreenUser() const;

    bool m_bTeleportPending = false;
    Vector3D m_vTeleportTarget;
    float m_fTeleportRadius = -1.0f;
    ObjectHandle m_hTeleportEffect;
    bool m_bPendingTeleportEffectPlaying = false;
    bool m_bStopAfterTeleport = false;
    bool m_bNearTeamTeleportAllowed = false;
    float m_fPostTeleportStunTime = 0.0f;
    BuffState m_aBuffs[BuffTypeCount];
    std::uint32_t m_uLevelEndExperience = 0;
    bool m_bLevelResultsRecorded = false;
    std::uint32_t m_uKillTallyId = 0;
    std::uint32_t m_uKillTallyCount = 0;
    std::uint32_t m_uPlayerLevel = 1;
    bool m_bLevelMilestone = false;
    std::uint32_t m_uLevelUpEffects = 0;
    std::uint32_t m_uLevelChanges = 0;
    Vector4D m_vTint;
    float m_fHitEffectTimer = 0.0f;
    float m_fInvulnerabilityEffectTimer = 0.0f;
    std::int32_t m_iLeftFootBone = -1;
    std::int32_t m_iRightFootBone = -1;
    bool m_bMirroredFootsteps = true;
    std::uint32_t m_uFootsteps = 0;
    std::int32_t m_iLastFootstepBone = -1;
    Vector3D m_vLastFootstep;
    std::uint32_t m_uAttachedEffects = 0;
    const EffectSettings* m_pLastAttachedEffect = nullptr;
    std::int32_t m_iDisplayedAmmo = -1;
    // Abilities.
    std::uint32_t m_uBodySlamHits = 0;
    float m_fMeleeTimer = 0.0f;
    float m_fTimeSinceMelee = 3.4028235e38f;
    float m_fTimeSinceMeleeEnergyUse = 3.4028235e38f;
    std::uint32_t m_uMeleeAttackId = 0;
    bool m_bMeleeSavedFirePressed = false;
    bool m_bMeleeSavedFireHeld = false;
    std::int32_t m_iDeflectedProjectiles = 0;
    float m_fReviveTimer = -1.0f;
    ObjectHandle m_hRevivePartner;
    bool m_bTeamMateInReviveRange = false;
    std::uint32_t m_uRevives = 0;
    bool m_bRevivedSomeone = false;
    bool m_bRespawnNearTeam = false;
    ObjectHandle m_hAttachedTo;
    Vector3D m_vPositionBeforeHold;
    // Moves the owner of a remote player may still make as held after this machine let him go: he learns of the
    // release only from its call, so they are not corrected.
    std::uint32_t m_uHeldMovesExcused = 0;

    // Death: Died has run for the present loss of health.
    bool m_bDeathHandled = false;
    // Two-machine play.
    static constexpr std::uint32_t NoLocalUser = ~0u;
    std::uint32_t m_uLocalUser = NoLocalUser;
    // Items, weapons and loadout.
    bool IsFromOwnerOrHere() const;
    void SendLoadoutCall(std::uint32_t call, const char* name, Net::NetworkGuid except);
    void EquipRPGItemHere(HString name);
    void ClearRPGItemsHere();
    void SwitchToPrimaryWeaponHere();
    void RefuseLoadoutCall(const char* call, const char* name);
    // Sends the holster or equip request to the upper-body state machines.
    void RequestWeaponSwitchAnimation(PlayerAnimation request);

    PlayerProfile m_oProfile;
    bool m_bProfileLoaded = false;
    Vector<HString, MemoryBudgets::Game> m_aPickedUpItems;
    Vector<HString, MemoryBudgets::Game> m_aPickedUpWeapons;
    Vector<HString, MemoryBudgets::Game> m_aLoadoutWeaponNames;
    std::int32_t m_iPendingWeaponIndex = -1;
    float m_fWeaponHolsterTimer = 0.0f;
    float m_fWeaponSwitchTimer = 0.0f;
    std::uint32_t m_uLoadoutRefusals = 0;
    // Damage calls.
    // The host to the player's owner machine: false, sending nothing, when this machine is not the host, owns
    // the player or does not know its owner.
    bool SendStunToOwner(float duration, bool postTeleport);
    bool SendDamageAccelerationToOwner(const Vector3D& acceleration);
    // The host to every client.
    void SendTakeDamageEffects(const Vector3D& hitPosition, const Quaternion& hitRotation, std::uint16_t damageType,
                               float amount, std::uint32_t hitReaction, bool critical);
    void SendUseHealthPackFailEffects();
    void SendDied();
    // A client's request to the host.
    void SendUseHealthPack(bool consume);
    void RefuseDamageCall(const char* call);

    std::uint32_t m_uRefusedDamageCalls = 0;
    // Abilities' remote calls and effects.
    void RefuseAbilityCall(const char* call);
    void SendAbilityCallToHost(std::uint32_t call);
    void SendRevived(bool nearTeam);
    void ReceiveMeleeDeflectEffects(const Vector3D& position, const Quaternion& rotation);
    void ReceiveInitiateRevive();
    void ReceiveCancelRevive();
    void ReceiveAttachToRobot(std::uint16_t robotId, std::uint16_t boneIndex, const Vector3D& offset,
                              const Vector3D& rotation);

    std::uint32_t m_uRefusedAbilityCalls = 0;
    std::uint32_t m_uMeleeFailedEffects = 0;
    std::uint32_t m_uMeleeDeflectEffects = 0;
    // Body mesh, skins and material overrides.
    static constexpr std::int32_t SkinTextureCount = 4;
    void LoadSkinTextures();
    // Puts the body mesh on the model (a new model when the object has none), dropping earlier textures.
    void RefreshBodyMesh();
    void ApplyMaterialOverrides();
    TextureHandle m_ahSkinTextures[SkinTextureCount];
    // Abilities audit: death and revive.
public:
    // The damage volumes of the player's object: on in the player's damage group, or off.
    void SetDamageCollisionEnabled(bool enabled);
};

} // namespace Kestrum

// Remote calls of the character run on a player's network objects too.
template <>
struct Kestrum::Net::NetworkBaseClass<Kestrum::Player> {
    using Type = Kestrum::Character;
};
