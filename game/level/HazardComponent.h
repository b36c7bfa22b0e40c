#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "game/characters/Character.h"

#include <cstdint>

namespace Kestrum {

class HazardComponentSettings;
class NetworkManager;
struct HazardDamageEntry;
struct HazardDamageState;

// A destructible object of the level (a barrel, a gas tank, a robot's fuel tank or shield): a character whose
// health walks it up through the damage levels of its record, level 0 being the intact hazard and the last its
// destruction. Only the host takes damage (through the deferred queue), counts delays, deals area damage and
// drops loot; clients follow "ReplicatedDamageLevel" and "Dead".
class HazardComponent : public Character {
public:
    // The object event a carrying robot sends when it dies (robots sit below this folder).
    static const HString& ExplodeNowEventName();
    // The area damage of hazards reaches groups 12, 17, 21, 22, 23, 27 and 29.
    static constexpr std::uint32_t AreaDamageMask = 0x28E21000u;
    static constexpr std::uint16_t HazardGroup = 21;
    static constexpr std::uint16_t AttachedHazardGroup = 23;
    static constexpr float SpawnGraceSeconds = 0.25f;

    HazardComponent();
    ~HazardComponent() override;

    // The record's name; "HazardComponent" without one.
    HString GetTypeName() const override;
    void SetOwner(Object* owner) override;
    // "HazardType" picks the record of the level's settings; health, damage, event names and hit sound follow.
    void LoadSettings(const IniSection& section) override;
    // Group 21, online snapping, the per-level events, sounds and lights, the event callback.
    void OnPostLoad() override;
    void HandleEvent(HString name) override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void OnPhysicsCollectionInstanced(const PhysXCollection& collection) override;
    void RegisterReplicatedVariables() override;
    void InitializeAnimationControlParameters() override;
    float GetReplicationInterval() const override { return 0.1f; }
    bool HasOwnMovementReplication() const override { return true; }
    bool SmoothsReplicatedPosition() const override { return false; }
    void SetFacingDirection(std::int32_t, float) override {}
    void FaceTowards(const Vector3D&, float) override {}

    // The physics actor was rebuilt: body flag 4 and the group again.
    void ReapplyPhysicsSettings();
    // The hazard is carried by the object (a robot): group 23; the host stops sending its place.
    void AttachTo(Object& object);
    bool IsAttached() const { return m_bAttached; }
    ObjectHandle GetAttachedTo() const { return m_attachedTo; }

    // Host only, with a record and levels: the damage waits in the deferred queue.
    using Character::TakeDamage;
    void TakeDamage(const DamageInfo& info) override;
    // The queued damage reaches the hazard: acceptance, level search, delays and the hit effect.
    void ProcessDamage(const DamageInfo& info);
    void Died() override;
    void UpdateState(float seconds) override;
    void UpdatePostState(float seconds) override;
    // Host: "NetVelocity" takes the physics actor's velocity.
    void UpdateNetVelocity();
    std::uint32_t GetAreaDamageMask() const { return AreaDamageMask; }

    // Moves the hazard to a damage level: effects of every level passed, explosions on the host.
    void ApplyDamageLevel(std::int32_t level);
    // Host only, when not at the last level.
    void ExplodeNow();
    void AdvanceOneLevel();
    void AdvanceToLastLevel();
    // The remote call's handler, also run on the host itself.
    void PlayHitEffect(const Vector3D& position, std::uint16_t packedDirection, std::uint16_t damageType);
    // "HazardComponent::PlayHitEffect" as it arrives: only on a client, from the host, with a finite position
    // and a damage type in range.
    void ReceivePlayHitEffect(const Vector3D& position, std::uint16_t packedDirection, std::uint16_t damageType);
    static void BindRemoteCalls(NetworkManager& network);

    bool IsAtLastLevel() const { return GetLevelCount() > 0 && GetLevelCount() == m_iCurrentLevel + 1; }
    std::int32_t GetCurrentLevel() const { return m_iCurrentLevel; }
    std::int32_t GetPendingLevel() const { return m_iPendingLevel; }
    std::int32_t GetReplicatedLevel() const { return m_iReplicatedLevel; }
    float GetDelayTimer() const { return m_fDelayTimer; }
    std::int32_t GetLevelCount() const;
    const HazardComponentSettings* GetHazardSettings() const { return m_pSettings; }
    // Binds the record directly (tests and hazards made outside level data); health takes its maximum.
    void SetHazardSettings(const HazardComponentSettings* settings);
    ObjectHandle GetLastDamager() const { return m_lastDamager; }
    const Vector3D& GetAcceleration() const { return m_vAcceleration; }
    float GetSpawnTimer() const { return m_fSpawnTimer; }
    // A swapped model's physics is being rebuilt.
    bool IsPhysicsPending() const { return m_bPhysicsPending; }
    bool WasHitEffectPlayed() const { return m_bHitEffectPlayed; }
    std::uint32_t GetHitEffectCount() const { return m_uHitEffects; }
    std::uint32_t GetHitSoundCount() const { return m_uHitSounds; }
    std::uint32_t GetRefusedCallCount() const { return m_uRefusedCalls; }
    ObjectHandle GetLevelLight(std::int32_t level) const;
    const String& GetEventName() const { return m_eventName; }
    const String& GetExplodeEventName() const { return m_explodeEventName; }
    float GetMinimumDamage() const { return m_fMinDamage; }
    float GetMaximumDamage() const { return m_fMaxDamage; }

    // The queue's applier and stale check (set by the application).
    static void ApplyQueuedDamage(const HazardDamageEntry& entry);
    static bool IsQueuedDamageStale(const HazardDamageEntry& entry);

    // The factory's creator for "HazardObject": the object's game component.
    static Component* CreateForLevelObject(Object& object);

private:
    const HazardDamageState* GetLevel(std::int32_t level) const;
    void ReadPlayerCountValues();
    void DealExplosion(const HazardDamageState& level, bool lastLevel, float scale);
    void StartLevelAcceleration(const HazardDamageState& level);
    void SpawnDebris(const HazardDamageState& level);
    void SwapModel(const HazardDamageState& level);
    void UpdateAcceleration(float seconds);
    void RaiseFrozenYFlag();
    void SetPhysicsGroup(std::uint16_t group);
    bool IsFromHazard(const DamageInfo& info) const;
    void SendHitEffect(const DamageInfo& info);
    void RefuseCall(const char* why);
    void LogNetworkIdOnce();
    static bool IsHostMachine();

    const HazardComponentSettings* m_pSettings = nullptr;
    std::int32_t m_iCurrentLevel = 0;
    std::int32_t m_iReplicatedLevel = 0;
    std::int32_t m_iPendingLevel = 0;
    float m_fDelayTimer = 0.0f;
    float m_fDamageOverTime = 0.0f;
    float m_fAreaDamage = 0.0f;
    float m_fAccelerationTimer = 0.0f;
    float m_fSpawnTimer = 0.0f;
    ObjectHandle m_lastDamager;
    Vector3D m_vAcceleration;
    Vector3D m_vPostAccelerationSpin;
    String m_eventName;
    String m_explodeEventName;
    Vector<Vector<std::int32_t, MemoryBudgets::Game>, MemoryBudgets::Game> m_levelEvents;
    bool m_bPhysicsPending = false;
    Vector<SoundEvent, MemoryBudgets::Game> m_levelSounds;
    SoundEvent m_hitSound;
    Vector<ObjectHandle, MemoryBudgets::Game> m_levelLights;
    bool m_bAttached = false;
    ObjectHandle m_attachedTo;
    std::uint16_t m_uHealthParameterId = InvalidAnimationId;
    float m_fMinDamage = 0.0f;
    float m_fMaxDamage = 0.0f;
    float m_fPlayerDamageMultiplier = 1.0f;
    float m_fRobotDamageMultiplier = 1.0f;
    bool m_bHitEffectPlayed = false;
    bool m_bNetworkIdLogged = false;

    // Replication beside the character's: the dead flag and the body's velocity.
    bool m_bReplicatedDead = false;
    Vector3D m_vNetVelocity;
    bool m_bEventCallbackAdded = false;
    std::int32_t m_iEventId = -1;
    std::int32_t m_iExplodeEventId = -1;
    std::uint32_t m_uHitEffects = 0;
    std::uint32_t m_uHitSounds = 0;
    std::uint32_t m_uRefusedCalls = 0;
};

} // namespace Kestrum
