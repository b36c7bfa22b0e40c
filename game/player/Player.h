#pragma once

#include "core/containers/Vector.h"
#include "core/math/Quaternion.h"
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
struct DamageInfo;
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

    // Damage, stun, fire and health.
    using Character::TakeDamage;
    // Only the host, in an active level, outside the cooldown, ... (see the damage pipeline).
    bool CanTakeDamage(const DamageInfo& info) const;
    void TakeDamage(const DamageInfo& info) override;
    void BroadcastTakeDamageEffects(const DamageInfo& info);
    void PlayTakeDamageEffects(const Vector3D& hitPosition, const Quaternion& hitRotation, std::uint16_t damageType,
                               float amount, std::uint32_t hitReaction, bool critical);
    void Stun(float duration, bool postTeleport);
    float GetStunDuration(MovementState previous, MovementState next) const;
    bool IsStunned() const;
    bool SetOnFire(float seconds);
    bool IsOnFire() const { return m_fOnFireTimer > 0.0f; }
    void StartOnFireEffect();
    void StopOnFireEffect();
    void ApplyDamageAcceleration(const Vector3D& acceleration) override;
    void SetHealth(float health);
    void UpdateMaxHealth();
    bool CheckDeath();
    float GetHealthRegenDelay() const;
    void OnKilledCharacter(const Character* victim);
    void OnDamageDealt(Character* victim, const DamageInfo& info) override;
    void UseHealthPack(bool consume);
    // The handler of "Player::UseHealthPack": a client's request always consumes a pack.
    void RemoteUseHealthPack(bool consume);
    void PlayUseHealthPackFailEffects();
    void PlayUsedHealthPackEffects();
    bool AddHealthPack();
    std::int32_t GetHealthPackCount() const { return m_iHealthPacks; }
    std::int32_t GetHealthPackCapacity() const;
    // Counts the damage timers down by the frame time; stops the fire effect once the fire is out.
    void UpdateDamageTimers(float seconds);
    float GetDamageCooldownTimer() const { return m_fDamageCooldownTimer; }
    float GetHealthRegenDelayTimer() const { return m_fHealthRegenDelayTimer; }
    float GetDamageTaken() const { return m_fDamageTaken; }
    float GetStunDurationOverride() const { return m_fStunDurationOverride; }
    std::uint32_t GetStunRequestCount() const { return m_uStunRequests; }
    float GetDamageDealt() const { return m_fDamageDealt; }
    float GetLargestHit() const { return m_fLargestHit; }
    std::uint32_t GetRobotKills() const { return m_uRobotKills; }
    std::uint32_t GetHealthPacksUsed() const { return m_uHealthPacksUsed; }
    // What the last damage effects showed: the damage sound (PlayerSoundCount for none), the hit effect's damage
    // type (-1 for none) and whether a damage number appeared; and whether the low-health cue runs.
    PlayerSound GetLastDamageSound() const { return m_eLastDamageSound; }
    std::int32_t GetLastHitEffectType() const { return m_iLastHitEffectType; }
    std::uint32_t GetDamageNumberCount() const { return m_uDamageNumbers; }
    bool IsLowHealthCueRunning() const { return m_bLowHealthCue; }
    std::uint32_t GetHealthPackFailCount() const { return m_uHealthPackFails; }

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
    // Damage, stun, fire and health.
    // Sets the health and starts or keys off the low-health cue as the health enters or leaves its band.
    void SetHealth(float health, float oldHealth);
    float m_fDamageCooldownTimer = 0.0f;
    float m_fHealthRegenDelayTimer = 0.0f;
    float m_fDamageTaken = 0.0f;
    float m_fStunDurationOverride = -1.0f;
    float m_fOnFireTimer = 0.0f;
    std::uint32_t m_uStunRequests = 0;
    std::uint32_t m_uRobotKills = 0;
    bool m_bKilledThisUpdate = false;
    float m_fDamageDealt = 0.0f;
    float m_fLargestHit = 0.0f;
    std::uint32_t m_uHealthPacksUsed = 0;
    std::uint32_t m_uHealthPackFails = 0;
    PlayerSound m_eLastDamageSound = PlayerSoundCount;
    std::int32_t m_iLastHitEffectType = -1;
    std::uint32_t m_uDamageNumbers = 0;
    bool m_bLowHealthCue = false;
    ObjectHandle m_hOnFireEffect;
};

} // namespace Kestrum
