#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/objects/ObjectHandle.h"
#include "engine/SessionPlayer.h"
#include "engine/sound/SoundEvent.h"
#include "game/player/Character.h"
#include "game/player/EquippedItems.h"
#include "game/player/MovementStateManager.h"
#include "game/player/PlayerInput.h"
#include "game/settings/PlayerSettings.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkIDObject.h"
#include "world/components/EventNames.h"

#include <cstdint>

namespace Kestrum {

class Camera;
class ContentLoadManager;
class NetworkManager;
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

    // Teleport, buffs, experience, screens, tutorial events and presentation.
    // Binds the handlers of the teleport, buff and screen calls on the manager (once per manager).
    static void BindRemoteCalls(NetworkManager& network);
    // The machine that owns the player: this one for a local player, else the one set by whoever creates a
    // remote player's copy, else the session's record of the player's slot.
    void SetOwnerMachine(Net::NetworkGuid machine) { m_ownerMachine = machine; }
    Net::NetworkGuid GetOwnerMachine() const;
    bool IsOwnedBy(Net::NetworkGuid machine) const;
    // The player's calls go to its online component's network object 2; null without one.
    const Net::NetworkIDObject* GetCallTarget() const;
    // The network manager the player's calls use: the process's one unless set.
    void SetNetworkManager(NetworkManager* network) { m_pNetwork = network; }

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
    void SetCareerExperience(std::uint32_t experience) { m_uCareerExperience = experience; }
    std::uint32_t GetLevelExperience() const { return m_uLevelExperience; }
    void AddExperience(std::uint32_t amount);
    std::uint32_t GetTotalExperience() const;
    std::uint32_t GetLevelProgressPercent() const;
    void UpdateExperience(bool showEffects);
    void OnLevelChanged(bool showEffects);
    std::uint32_t GetPlayerLevel() const { return m_uPlayerLevel; }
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
    void UpdateSoundPositions();
    const Vector4D& GetTint() const { return m_vTint; }
    void SetHitEffectTimer(float seconds) { m_fHitEffectTimer = seconds; }
    float GetHitEffectTimer() const { return m_fHitEffectTimer; }
    void SetInvulnerabilityEffectTimer(float seconds) { m_fInvulnerabilityEffectTimer = seconds; }
    void OnAnimationEvent(AnimationEvent event) override;
    void PlayFootstep(const Vector3D& position);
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
    void OnOutOfAmmo();
    // The weapon's rounds as the ammunition display shows them (-1 unlimited).
    void SetDisplayedAmmo(std::int32_t rounds) { m_iDisplayedAmmo = rounds; }
    float GetSwitchToPrimaryTimer() const { return m_fSwitchToPrimaryTimer; }
    std::uint32_t GetPhysicsShapeFlags() const;
    Vector3D GetDamageNumberPosition() const;
    Vector4D GetDamageNumberColor(bool critical) const;
    // The hang-time sprites spawned by all players.
    static std::uint32_t GetHangTimeSpriteCount();
    static void ResetHangTimeSprites();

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

    // Teleport, buffs, experience, screens, tutorial events and presentation.
    struct BuffState {
        float timeLeft = 0.0f;
        float amount = 0.0f;
        bool effectPlaying = false;
        std::uint32_t runningOutCount = 0;
        std::uint32_t expiryCount = 0;
    };
    NetworkManager* GetNetwork() const;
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

    Net::NetworkGuid m_ownerMachine = Net::UnassignedNetworkGuid;
    NetworkManager* m_pNetwork = nullptr;
    bool m_bTeleportPending = false;
    Vector3D m_vTeleportTarget;
    float m_fTeleportRadius = -1.0f;
    ObjectHandle m_hTeleportEffect;
    bool m_bPendingTeleportEffectPlaying = false;
    bool m_bStopAfterTeleport = false;
    bool m_bNearTeamTeleportAllowed = false;
    float m_fPostTeleportStunTime = 0.0f;
    BuffState m_aBuffs[BuffTypeCount];
    std::uint32_t m_uCareerExperience = 0;
    std::uint32_t m_uLevelExperience = 0;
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
    float m_fIdleTime = 0.0f;
    float m_fSwitchToPrimaryTimer = -1.0f;
    std::int32_t m_iDisplayedAmmo = -1;
};

} // namespace Kestrum
