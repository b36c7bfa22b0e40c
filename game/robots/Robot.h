#pragma once

#include "core/containers/NamedFactory.h"
#include "core/containers/Vector.h"
#include "core/events/GameEventManager.h"
#include "core/math/Vector2D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "game/characters/Character.h"
#include "game/characters/ICampfireActor.h"
#include "game/characters/DamageInfo.h"
#include "platform/net/NetTypes.h"
#include "world/components/RPCName.h"
#include "platform/net/NetworkIDObject.h"
#include "render/device/Texture.h"

#include <memory>

namespace Kestrum {

class AttachedRobotSettings;
class EffectSettings;
class FilePath;
class ISpawn;
class ModelComponent;
class NetworkManager;
class PhysXDamageCollisionComponent;
class PlayerCharacter;
class Quaternion;
class RobotBehavior;
class RobotDamageBehavior;
class RobotSettings;

// A robot of the level, of a class the level data names. The least the game application's factories need;
// the character, its damage and its death come with their owner.
class Robot : public Character, public ICampfireActor {
public:
    ~Robot() override;
    HString GetClassName() const { return m_className; }
    RobotBehavior* GetBehavior() const { return m_behavior.get(); }
    void SetBehavior(RobotBehavior* behavior);
    // The robot kind's tuning record, owned by the level settings; null until the factory sets it.
    const RobotSettings* GetSettings() const { return m_pSettings; }
    void SetSettings(const RobotSettings* settings) { m_pSettings = settings; }
    RobotDamageBehavior* GetDamageBehavior() const { return m_damageBehavior.get(); }
    void SetDamageBehavior(RobotDamageBehavior* behavior);

    // Settings, update, presentation, aggro and campfire control.
    static constexpr float Tolerance = 1.1920929e-7f;
    enum RobotTexture : std::uint32_t {
        Texture_Aggro,
        Texture_Calm,
        Texture_Dead,
        Texture_Corpse,
        Texture_AggroEmissive,
        Texture_CalmEmissive,
        Texture_DeadEmissive,
        Texture_CorpseEmissive,
        TextureCount
    };
    enum RobotSound : std::uint32_t {
        Sound_Aggro,
        Sound_AttackHit,
        Sound_Attack,
        Sound_Catapult,
        Sound_Ragdoll,
        Sound_Explosion,
        Sound_Idle,
        Sound_MovementLoop,
        SoundCount
    };
    // The named events every robot raises with itself: removed from play, spawned, tagged; -1 until the first
    // robot is made.
    static std::int32_t GetRobotKilledEventId();
    static std::int32_t GetRobotSpawnedEventId();
    static std::int32_t GetRobotTagUpdatedEventId();
    // The settings record's name; "Robot" without settings.
    HString GetTypeName() const override;
    // The per-difficulty values for the player count, the damage behaviour, textures, sounds and the idle
    // sound, and the attached objects of the settings.
    virtual void ApplyRobotSettings();
    // The spawner's "InitialState", given once as the robot is made; robots without scripted starts ignore it.
    virtual void SetInitialState(const String& state) { (void)state; }
    std::int32_t GetExperienceReward() const { return m_iExperienceReward; }
    void SetExperienceReward(std::int32_t experience) { m_iExperienceReward = experience; }
    std::int32_t GetExperience() const { return m_iExperience; }
    float GetMeleeDamage() const { return m_fMeleeDamage; }
    float GetExplosionDamageMin() const { return m_fOtherDamageMin; }
    float GetExplosionDamageMax() const { return m_fOtherDamageMax; }
    float GetCorpseHealthForPlayerCount() const { return m_fCorpseHealth; }
    float GetDeathBlowGibThreshold() const { return m_fDeathBlowGibThreshold; }
    float GetNutPoints() const { return m_fNutPoints; }
    float GetCorpseNutMultiplier() const { return m_fCorpseNutMultiplier; }
    bool IsElite() const { return m_bElite; }
    bool CanStandOn() const { return m_bCanStandOn; }
    bool CanBeKilledByHardCap() const { return m_bCanBeKilledByHardCap; }
    void SetCanBeKilledByHardCap(bool can) { m_bCanBeKilledByHardCap = can; }
    std::int32_t GetSpawnWeight() const { return m_iSpawnWeight; }
    void SetSpawnWeight(std::int32_t weight) { m_iSpawnWeight = weight; }
    bool GetBehaviorFlag() const { return m_bBehaviorFlag; }
    void SetBehaviorFlag(bool flag) { m_bBehaviorFlag = flag; }
    // The spawner's "KillboxMember": the behaviour's killbox rule applies.
    bool IsKillboxMember() const { return m_bKillboxMember; }
    void SetKillboxMember(bool member) { m_bKillboxMember = member; }
    const Vector<ObjectHandle, MemoryBudgets::Game>& GetAttachedObjects() const { return m_aAttachedObjects; }

    // The update: speed modifiers, the damage behaviour, the character update and the behaviour's tick.
    void UpdateState(float dt) override;
    // Every frame: the hit flash, textures and sound positions.
    void MoveStep(float dt) override;
    // Counts the robot in view this frame.
    void OnTickEnd() override;
    // Ends a throw on the host once the robot falls back or stops.
    void UpdatePostState(float dt) override;
    bool UsesTimeSlicedUpdate() const override { return true; }
    // Time scale: the smallest live speed modifier; on the host replicated as "Slowdown" (10 x the scale).
    float GetTimeScale() const override { return m_fTimeScale; }
    void SetTimeScale(float value);
    // A timed slow-down of amount x "SlowDownEffectMultiplier"; nothing for a duration or effective amount
    // not above the tolerance.
    void AddSpeedModifier(float amount, float duration);
    std::uint32_t GetSpeedModifierCount() const { return m_aSpeedModifiers.GetSize(); }
    float GetReplicatedSlowdown() const { return m_fReplicatedSlowdown; }
    void UpdateStunTimer(float dt);
    virtual bool IsStunned() const { return m_fStunCountdown > 0.0f; }
    void SetStunCountdown(float seconds) { m_fStunCountdown = seconds; }
    float GetStunCountdown() const { return m_fStunCountdown; }
    // The shared counters: robots updated and in view this frame, in view last frame.
    static std::uint32_t GetRobotsUpdatedThisFrame();
    static std::uint32_t GetRobotsInViewThisFrame();
    static std::uint32_t GetRobotsInViewLastFrame();
    // Once a frame: in view last frame := in view this frame; the other two start again from 0.
    static void EndFrameCounters();

    // Replication: the behaviour's and the damage behaviour's variables, "NetFXFlags", "Slowdown",
    // "IsBeingThrown", then the character's; a client checks each as it arrives.
    void RegisterReplicatedVariables() override;
    void HandleEvent(HString name) override;
    // The robot's collision group follows its damage state on every machine.
    bool ReplicatesCollisionGroup() const override { return false; }
    float GetReplicationInterval() const override { return 0.1f; }
    bool SendsPeriodicState() const override { return true; }
    float GetStateSendPeriod() const override { return 1.0f; }
    bool SmoothsReplicatedPosition() const override { return false; }
    // The robot announces its death itself.
    bool BroadcastsDeath() const override { return false; }
    void FlagNetEffect1() { m_uNetEffectFlags |= 1u; }
    void FlagNetEffect2() { m_uNetEffectFlags |= 2u; }
    void FlagNetEffect4() { m_uNetEffectFlags |= 4u; }
    std::uint32_t GetNetEffectFlags() const { return m_uNetEffectFlags; }
    // On a client: the damage behaviour's death sound (flag 2) and particle (flag 4).
    virtual void ApplyNetFXFlags();

    // Presentation.
    TextureHandle GetRobotTexture(RobotTexture texture) const { return m_ahTextures[texture]; }
    SoundEvent& GetRobotSound(RobotSound sound) { return m_aSounds[sound]; }
    float GetHitFlashRemaining() const { return m_fHitFlashRemaining; }
    // A hit while alive: the flash runs "HitEffectDuration".
    void StartHitFlash();
    virtual void ApplyDeadTextures(ModelComponent& model) const;
    void StartMovementLoopSound();
    void StopMovementLoopSound(bool immediate);
    void StartIdleSound();
    void StopIdleSound();
    void StopObjectEffect(const EffectSettings& effect);
    Vector3D GetDamageNumberPosition() const override;
    std::uint32_t GetDamageNumberColor(bool isCrit) const override;
    Vector3D GetTargetPoint(const Vector3D& offset) const override;
    // At the target point (a bone's, when the damage settings ask for one).
    Vector3D GetHealthBarPosition(const Vector3D& offset) const override { return GetTargetPoint(offset); }
    // The behaviour's answer.
    bool IsHealthBarHidden() const override;
    bool IsInvulnerable() const override;
    void PlayFootstep(const Vector3D& point, const Vector3D& normal) override;
    void OnAnimationEvent(AnimationEvent event) override;
    void InitializeAnimationControlParameters() override;
    // Animation writes, only while the robot drives its own animation.
    bool SetControlParameterFloat(std::uint16_t id, float value) override;
    bool SetControlParameterBool(std::uint16_t id, bool value) override;
    bool SetActiveState(std::uint16_t nodeId, std::uint16_t stateId) override;
    bool SendAnimationRequest(std::uint16_t nodeId, std::uint16_t requestId) override;
    std::uint16_t GetHealthFractionParameterId() const { return m_uHealthFractionId; }
    std::int32_t GetFootBone(std::uint32_t foot) const { return foot < 4 ? m_aiFootBones[foot] : -1; }
    const Vector<HString, MemoryBudgets::Game>& GetDefaultWeaponNames() const override;
    void OnWeaponFired(Weapon& weapon) override;
    bool CanFireWeapon() const override;
    bool IsMeleeImmune() const override;
    float GetGroundCheckDistance() const override;

    // Movement.
    std::uint32_t GetMovementCollisionMask() const override;
    // 29 for robots that take damage, 10 for robots that meet every surface, else 9.
    std::int32_t GetProjectileCollisionGroup(bool collideWithAllSurfaces, bool takeDamage) const override;
    void ApplyPendingAcceleration(Vector3D& acceleration, float dt) override;
    void ResetVerticalVelocity() override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    bool IsBeingThrown() const { return m_bBeingThrown; }
    void BeginThrow(const Vector3D& start);
    void EndThrow();
    virtual void Stun(float a, float b);

    // Aggro.
    virtual void UpdateAggroTarget();
    ObjectHandle GetAggroTarget() const { return m_hAggroTarget; }
    void SetAggroTarget(Object* object);
    // The aggro target as a player character; null when it is none.
    PlayerCharacter* GetAggroTargetPlayer() const;
    const Vector3D& GetAggroTargetOffset() const { return m_vAggroDirection; }
    // "AggroRadius" / "DeaggroRadius", 9999999 for both during a scripted sequence.
    float GetAggroRadius() const;
    float GetDeaggroRadius() const;
    bool IsPlayerWithin(float dx, float dz) const;

    // Campfire control, as a campfire moment drives its actors.
    bool BeginCampfireControl() override;
    void EndCampfireControl() override;
    bool BeginMovementControl() override;
    void EndMovementControl() override;
    bool BeginAnimationControl() override;
    void EndAnimationControl() override;
    bool HasOwnAnimationControl() const { return m_bOwnAnimationControl; }
    Vector3D GetCampfireTargetPosition() const override;
    void SetCampfireTargetPosition(const Vector3D& position) override;
    void DestroyCampfireActor() override;
    AnimationComponent* GetAnimationComponent() const override;
    Object* GetObject() const override { return GetOwner(); }
    ICampfireActorHolder* GetCampfireMoment() const override { return m_pCampfireMoment; }
    void SetCampfireMoment(ICampfireActorHolder* moment) override { m_pCampfireMoment = moment; }
    bool GetActorStateBool(std::int32_t state) const override;
    void SetActorStateBool(std::int32_t state, bool value) override;
    float GetActorStateFloat(std::int32_t state) const override;
    void SetActorStateFloat(std::int32_t state, float value) override;
    void OnCampfireActorEvent(std::int32_t event) override;
    // Leaves the campfire moment; the host tells the clients with "Robot::LeaveCampfirePrematurely".
    void LeaveCampfirePrematurely();
    void BeginShutdown() override;

    // Damage intake and replication.
    // The session index of a hit that no player dealt.
    static constexpr std::uint32_t NoDamager = 16;
    // The part index of a packed hit that names no damage volume.
    static constexpr std::uint32_t NoPartIndex = 255;
    // One hit waiting for the next flush, without its pointers, and the session index of its dealer.
    struct PendingDamage {
        DamageInfo damage;
        std::uint32_t damager = NoDamager;
    };
    // What one peer hears of the pending hits: those its own players dealt, or all the others.
    struct DamageSummary {
        Vector3D hitPosition;
        Vector3D direction;
        bool stuns = false;
        bool crit = false;
        std::int32_t type = DamageType_None;
        float total = 0.0f;
        String partName;
        float critMultiplier = 1.0f;
        std::uint32_t count = 0;
        std::uint32_t playerIndex = NoDamager;
        void Add(const DamageInfo& damage);
        // Hit position and direction become the means of the hits.
        void Average();
    };
    // A remote machine's two summaries of a flush.
    struct PeerDamageSummaries {
        Net::NetworkGuid machine;
        DamageSummary own;
        DamageSummary others;
    };
    // The crit multiplier travels in 5 bits scaled by maximum / adjustment; neither above 1.1920929e-7 sends 0
    // and reads 1.0.
    static void SetCritScaleSettings(float adjustment, float maximum);
    static std::uint64_t PackDamage(float critMultiplier, bool stuns, bool crit, std::uint32_t playerIndex,
                                    std::int32_t type, const Vector3D& direction, float total, const String& partName,
                                    const PhysXDamageCollisionComponent* component);
    // False, out untouched, for a word no host sends: a player index above 16 or a type above 6.
    static bool UnpackDamage(std::uint64_t packed, const PhysXDamageCollisionComponent* component, DamageInfo& out,
                             std::uint32_t& playerIndex);
    static std::uint16_t PackAreaDamage(float critMultiplier, bool stuns, bool crit, std::uint32_t playerIndex,
                                        std::int32_t type);
    static bool UnpackAreaDamage(std::uint16_t packed, DamageInfo& out, std::uint32_t& playerIndex);
    // The volume index of a part name, 255 without the component, for an empty or unknown name.
    static std::uint32_t GetDamagePartIndex(const PhysXDamageCollisionComponent* component, const String& partName);
    // The volume name of an index; empty for 255, past the volume count or without the component.
    static String GetDamagePartName(const PhysXDamageCollisionComponent* component, std::uint32_t index);
    // The host's summaries of the pending hits for each machine, in the order given; machineOfDamager tells
    // the machine of a session index (unassigned for none).
    static void SummarizeDamage(const PendingDamage* pending, std::uint32_t count, const Net::NetworkGuid* machines,
                                std::uint32_t machineCount, Net::NetworkGuid (*machineOfDamager)(std::uint32_t),
                                Vector<PeerDamageSummaries, MemoryBudgets::Game>& out);
    // Host: filters, scales and applies the hit, records it for the clients and decides the death.
    using Character::TakeDamage;
    void TakeDamage(const DamageInfo& info) override;
    void RecordDamage(const DamageInfo& damage, std::uint32_t damagerIndex);
    // Host: sends each remote machine that has the level its summaries of the pending hits, then clears them.
    void FlushDamageToClients();
    void ClearPendingDamage() { m_aPendingDamage.Clear(); }
    std::uint32_t GetPendingDamageCount() const { return m_aPendingDamage.GetSize(); }
    const PendingDamage* GetPendingDamage() const { return m_aPendingDamage.GetData(); }
    // The messages the last flushes sent, and the remote hits a client refused.
    std::uint32_t GetDamageMessagesSent() const { return m_uDamageMessagesSent; }
    std::uint32_t GetRefusedCallCount() const { return m_uRefusedCalls; }
    // Handlers of the host's damage calls.
    void ClientTakeDamage_Damager(const Vector3D& hitPosition, std::uint64_t packed);
    void ClientTakeDamage_NonDamager(std::uint64_t packed);
    void ClientTakeAreaOfEffectDamage(float amount, std::uint16_t packed);
    void AddHazardTookDamageNumber();
    // The pending knock-back, sent on by the host to every client.
    void ApplyDamageAcceleration(const Vector3D& velocity) override;
    // The floating damage numbers this robot showed (the hits of this machine's players).
    std::uint32_t GetDamageNumberCount() const { return m_uDamageNumbers; }
    // Thrown robots take only World damage.
    void SetBeingThrown(bool thrown) { m_bBeingThrown = thrown; }
    // (shared) The other-damage range of the robot's difficulty row, which its explosions deal; (0, 0) for none.
    void SetExplosionDamageRange(float minimum, float maximum);
    // The fuel tanks and shields robots carry: their hits never hurt robots that take no damage from robots.
    static void SetHazardAttachedToRobot(ObjectHandle hazard, bool attached);
    static bool IsHazardAttachedToRobot(ObjectHandle hazard);
    // The speed modifiers asked for, latest last.
    std::uint32_t GetSpeedModifierRequests() const { return m_uSpeedModifierRequests; }
    float GetLastSpeedModifier() const { return m_fLastSpeedModifier; }

    // Deaths and drops.
    // Nut seeds run from 373 to 1396.
    static constexpr std::uint16_t FirstNutSeed = 373;
    static constexpr std::uint16_t LastNutSeed = 1396;
    static constexpr std::uint32_t MaxNutAmount = (1u << 22) - 1;
    static std::uint32_t PackNutDrop(std::uint16_t seed, std::uint32_t amount);
    static void UnpackNutDrop(std::uint32_t packed, std::uint16_t& seed, std::uint32_t& amount);
    // The host's seed of the next drop.
    static std::uint16_t GetNextNutSeed();
    static void SetNextNutSeed(std::uint16_t seed);
    // One nut of a drop as every machine makes it.
    struct NutSpawn {
        HString templateName;
        std::uint32_t value = 0;
        Vector3D position;
        Vector3D velocity;
    };
    // The nuts of a drop of amount from the seed at origin; the seed after the drop. Repeatable on every machine.
    std::uint16_t PlanNuts(std::uint32_t amount, std::uint16_t seed, const Vector3D& origin,
                           Vector<NutSpawn, MemoryBudgets::Game>& out) const;
    // The character's death: on the host the last hits go out, the nuts drop and every client hears of it
    // once through "Robot::ClientDiedDropNuts"; a second death changes nothing.
    void Died() override;
    float GetNutReward() const;
    float GetCorpseNutReward() const;
    void DropNutsOnDeath(std::int32_t amount);
    void DropNutsIfAllowed(std::uint32_t amount);
    // Where a drop's nuts leave from. The host's robot position, which the host sends the clients in full (ahead
    // of the drop's call, on the same connection); a client's last position from the host (its own without one).
    Vector3D ShareNutDropOrigin();
    Vector3D GetReceivedNutDropOrigin() const;
    // The number of nut pickups made; a client makes at most MaxClientNutsPerDrop of one drop.
    std::uint32_t DropNuts(std::int32_t amount, std::uint16_t seed, bool died);
    static constexpr std::uint32_t MaxClientNutsPerDrop = 64;
    void DropLoot(const DamageInfo& damage);
    bool DropsNuts() const { return m_bDropsNuts; }
    void SetDropsNuts(bool drops) { m_bDropsNuts = drops; }
    void SetNutPoints(float points, float corpseMultiplier);
    // The three ways a dead body leaves; each queues the robot's object for destruction.
    virtual void Ragdoll(bool visual, const DamageInfo* damage);
    virtual void Explode(bool visual, const DamageInfo* damage);
    virtual void Crumble(bool visual);
    bool HasExploded() const { return m_bExploded; }
    bool HasCrumbled() const { return m_bCrumbled; }
    std::uint32_t GetRagdollCount() const { return m_uRagdolls; }
    void DestroyWithoutDeathEffects();
    void RemoveFromPlay();
    // Handlers of the host's death calls.
    void ClientDropNuts(std::uint32_t packed);
    void ClientDiedDropNuts(std::uint32_t packed);
    void ClientDestroyOwnerNoDeathEffects();
    void RemoteExplode(bool visual);
    void RemoteCrumble(bool visual);
    void RemoteRagdoll(bool visual);
    std::uint32_t GetNutPickupsMade() const { return m_uNutPickupsMade; }
    // The oil pools the robot dropped, oldest first, each linked to the one before.
    ObjectHandle DropOilPool(const Vector3D& position);
    std::uint32_t GetOilPoolCount() const { return m_aOilPools.GetSize(); }
    // Invalid past the end and once the pool is gone.
    ObjectHandle GetOilPool(std::uint32_t index) const;
    void ClientDropOilPool(std::uint16_t setId, std::uint64_t networkId, const Vector3D& position);
    // The settings' "FuelTank" objects, attached to the robot: the first, when it is a hazard, is the tank.
    void SpawnFuelTank();
    void ClientSpawnFuelTank(std::uint16_t setId, std::uint64_t networkId);
    ObjectHandle GetFuelTank() const { return m_fuelTank; }
    // The debris pieces the death modes made, and the explosion lights.
    std::uint32_t GetDebrisPieceCount() const { return m_uDebrisPieces; }
    std::uint32_t GetDeathLightCount() const { return m_uDeathLights; }
    // A new pool's or tank's ids from the host: an id no live object uses yet, the same in both words.
    static bool IsFreshNetworkId(std::uint16_t setId, std::uint64_t networkId);

    // Spawning, attached and carried robots.
    // Robot network ids: the replicated-set id of the robot's online component, also the NetworkID of its
    // sub-object 2, which every "Robot::" call targets. The host draws them from 1397..1652.
    static constexpr std::uint16_t FirstNetworkId = 1397;
    static constexpr std::uint16_t NetworkIdCount = 256;
    static constexpr std::int32_t RobotNetworkSubObject = 2;
    static constexpr std::int32_t SpawnerNetworkSubObject = 16;
    static constexpr std::uint16_t NotCarried = 0xFFFF;
    static bool IsRobotNetworkId(std::uint32_t id)
    {
        return id >= FirstNetworkId && id < FirstNetworkId + NetworkIdCount;
    }
    // The next id of the pool that no object uses, from the cursor on, wrapping; the cursor moves past every
    // candidate looked at. 0xFFFF, with a message, when all 256 are in use.
    static std::uint16_t DrawNetworkId();
    static std::uint16_t GetNetworkIdCursor();
    static void SetNetworkIdCursor(std::uint16_t cursor);
    // The robot whose online component has that replicated-set id; null when none.
    static Robot* FindRobotByNetworkId(std::uint16_t id);
    // The robot's id on this machine (0xFFFF without an online component or id).
    std::uint16_t GetNetworkId() const;
    // Gives the robot its id: the online component's replicated-set id and sub-object 2's NetworkID. False,
    // changing nothing, without an online component or when another live robot holds the id.
    bool SetNetworkId(std::uint16_t id);
    // The host's end of a spawn by a spawn component: the robot's own spawner is announced to the clients.
    void CompleteSpawn();
    // Binds sub-object 16 of the robot's spawn component to (id, 0); the spawn component, null without one.
    Component* ConnectSpawnComponent(std::uint16_t id);
    // The robots of the settings' "AttachedRobots", in order (the host, after CompleteSpawn).
    void SpawnAttachedRobots();
    // One attached robot on the parent's bone: its object, or null when none was made.
    Object* SpawnAttachedRobot(const AttachedRobotSettings& entry);
    std::uint32_t GetAttachedRobotCount() const { return m_attachedRobots.GetSize(); }
    Robot* GetAttachedRobot(std::uint32_t index) const;
    // The robot this one is attached to as part of its body; null for none.
    Robot* GetAttachedParent() const;
    // The host's behaviour effect flags to every client ("Robot::ClientBehaviorPlayEffect").
    void SendBehaviorPlayEffect(std::uint32_t flags);
    // The robot carrying this one (its id), 0xFFFF when none.
    std::uint16_t GetCarriedBy() const { return m_uCarriedBy; }
    Object* GetShield() const;
    void SetShield(ObjectHandle shield) { m_shield = shield; }
    // The object of the spawn component that made the robot; null for none.
    Object* GetSpawner() const;
    void SetSpawner(Object* spawner);
    // A spawner that is no level object (a scripted scene's track), told like the spawner object when the robot
    // leaves play; it clears itself here before it goes. Null for none.
    ISpawn* GetSpawnComponent() const;
    void SetSpawnComponent(ISpawn* spawn);
    // The robot type name the robot was made as ("" for one made without settings).
    const String& GetRobotTypeName() const { return m_typeName; }
    void SetRobotTypeName(const String& name) { m_typeName = name; }
    // The size factor of the spawn ("HordeSpawnSizeVariationMin/Max").
    float GetSpawnSizeFactor() const { return m_fSpawnSizeFactor; }
    void SetSpawnSizeFactor(float factor) { m_fSpawnSizeFactor = factor; }
    // Tags: the robot's own set, and the robots of each tag in the order they were tagged (process-wide). The
    // empty tag is never stored; a tag the robot has already changes nothing. A new tag raises "RobotTagUpdated"
    // (when registered) with the robot.
    void AddTag(HString tag);
    bool HasTag(HString tag) const;
    // The robot leaves every tag's list (lists may become empty and stay); its own set is kept.
    void RemoveFromAllTags();
    void ClearTags() { m_tags.Clear(); }
    // out := the living objects' robots of the tag; false when there are none.
    static bool GetRobotsWithTag(HString tag, Vector<Robot*, MemoryBudgets::Game>& out);
    // Remote spawning and carrying calls this machine refused (sender, target or values).
    static std::uint32_t GetRefusedSpawnCallCount();
    static void ResetRefusedSpawnCallCount();

    // The robot's network sub-object, which the "Robot::" calls address.
    static constexpr std::int32_t RobotNetworkObject = 2;
    // Remote calls: the "Robot::" calls, each bound by the part of the robot whose handler it runs.
    static void BindRemoteCalls(NetworkManager& network);
    static void BindCoreCalls(NetworkManager& network);
    static void BindDamageCalls(NetworkManager& network);
    static void BindSpawnCalls(NetworkManager& network);
    // Handlers of the spawning and carrying calls.
    void ConnectSpawnComp(std::uint16_t spawnComponentId);
    void ClientBehaviorPlayEffect(std::uint32_t flags);
    void ClientSpawnAttachedRobot(const char* robotName, const char* targetBone, const Vector3D& positionOffset,
                                  const Quaternion& rotationOffset, std::uint16_t childId);
    virtual void ClientSetCarriedBy(std::uint16_t carrierId, const Vector3D& position);
    void ClientBehaviorReceiveAggroTarget(std::uint16_t playerId);
    virtual void ClientReceiveDesiredVolumeLocation(const Vector2D& desired, const Vector2D& objectPosition,
                                                    const Vector2D& velocity);
    virtual void ClientFixHeldRobotAndSpawner(std::uint16_t spawnComponentId, std::uint16_t heldRobotId,
                                              const char* robotTypeName);


    // Damage taken and dealt.
    bool TakesDamageFromRobots() const { return m_bTakesDamageFromRobots; }
    void SetTakesDamageFromRobots(bool takes) { m_bTakesDamageFromRobots = takes; }
    // The (minimum, maximum) damage of the robot's own rounds.
    const Vector2D& GetDamageRange() const { return m_vDamageRange; }
    void SetDamageRange(const Vector2D& range) { m_vDamageRange = range; }
    // The robot whose object's online component has that network id, among the level's objects; null for none.
    static Robot* FindByNetworkId(std::uint16_t networkId);
    // Player abilities: juggling, slides, melee and body slams.
    bool IsBeingJuggled() const { return m_bJuggled; }
    // Knocked into the air by a slide, until it lands.
    virtual void BeginJuggle();
    void EndJuggle() { m_bJuggled = false; }
    bool CanBeSlidInto() const { return m_bCanBeSlidInto; }
    void SetCanBeSlidInto(bool can) { m_bCanBeSlidInto = can; }
    // "CanBeKnockedBackFromSlide" of the robot's damage settings; without them the robot's own flag.
    bool CanBeKnockedBackFromSlide() const { return KnocksBack(DamageType_Slide); }
    void SetCanBeKnockedBackFromSlide(bool can) { m_bKnockedBackFromSlide = can; }
    // The player's melee, slide and body-slam landing on this robot.
    virtual void OnMeleeHit() { ++m_uMeleeHits; }
    virtual void OnSlideHit() {}
    virtual void OnBodySlamHit() { ++m_uBodySlams; }
    std::uint32_t GetMeleeHitCount() const { return m_uMeleeHits; }
    std::uint32_t GetBodySlamCount() const { return m_uBodySlams; }
    // Robots placed by level data.
    // "Health" (also the maximum), "ComboPoints", "CanBeSlidInto" and "CanBeKnockedBackFromSlide"; absent keys
    // keep the values.
    void LoadSettings(const IniSection& section) override;
    // The object becomes a robot and its physics actor a kinematic box of the robots' group.
    void OnPostLoad() override;
    std::int32_t GetComboPoints() const { return m_iComboPoints; }
    void SetComboPoints(std::int32_t points) { m_iComboPoints = points; }
    // The factory's creator for "GroundRobot": the object's game component.
    static Component* CreateForLevelObject(Object& object);

    // Whether a hit of the type may push the robot: the damage settings' answer (KnocksBack), else, for a robot
    // without them, its own slide flag for slides and true for the rest.
    bool KnocksBack(std::int32_t damageType) const;
    // The point where the ray along the direction through the origin leaves the named damage volume (any volume
    // for an empty name) of the robot's own object: a ray cast back from beyond the robot's mesh. False without a
    // mesh, damage volumes or a hit.
    bool RaycastPart(const Vector3D& origin, const Vector3D& direction, const String& partName,
                     Vector3D& hitPoint) const;
    void ClearNetEffectFlags() { m_uNetEffectFlags = 0; }

    // Robot classes whose update skips the robot core's while their object is not active still run its
    // kill-height check (host only; a robot wholly below the level dies without a drop).
    void RunKillHeightCheck() { KillHeightCheck(); }
    // Flying robots: their own net effect flags and the aggro offset of their own target choice.
    void FlagNetEffect(std::uint32_t flags) { m_uNetEffectFlags |= flags; }
    void SetAggroTargetOffset(const Vector3D& offset) { m_vAggroDirection = offset; }

protected:
    explicit Robot(HString className);

private:
    HString m_className;
    std::unique_ptr<RobotBehavior> m_behavior;
    std::unique_ptr<RobotDamageBehavior> m_damageBehavior;
    const RobotSettings* m_pSettings = nullptr;

    // Settings, update, presentation, aggro and campfire control.
    struct SpeedModifier {
        float multiplier;
        float remaining;
    };
    void KillHeightCheck();
    bool m_bKillboxMember = false;
    Vector3D m_vAggroDirection;
    ObjectHandle m_hAggroTarget;
    float m_fHitFlashRemaining = 0.0f;
    TextureHandle m_ahTextures[TextureCount];
    SoundEvent m_aSounds[SoundCount];
    std::uint16_t m_uOnHitNodeId = InvalidAnimationId;
    std::uint16_t m_uOnHitRequestId = InvalidAnimationId;
    std::uint16_t m_uHealthFractionId = InvalidAnimationId;
    Vector<std::uint16_t, MemoryBudgets::Game> m_aOnFireNodeIds;
    std::uint16_t m_uOnFireRequestId = InvalidAnimationId;
    float m_fStunCountdown = 0.0f;
    bool m_bBeingThrown = false;
    Vector3D m_vThrowStart;
    std::int32_t m_iExperienceReward = 0;
    ICampfireActorHolder* m_pCampfireMoment = nullptr;
    bool m_bOwnAnimationControl = true;
    std::uint32_t m_uNetEffectFlags = 0;
    std::int32_t m_aiFootBones[4] = {-1, -1, -1, -1};
    bool m_bBehaviorFlag = false;
    float m_fTimeScale = 1.0f;
    float m_fReplicatedSlowdown = 10.0f;
    Vector<SpeedModifier, MemoryBudgets::Game> m_aSpeedModifiers;
    std::int32_t m_iSpawnWeight = 1;
    std::int32_t m_iExperience = 0;
    float m_fMeleeDamage = 0.0f;
    float m_fCorpseHealth = 0.0f;
    float m_fDeathBlowGibThreshold = 0.0f;
    float m_fOtherDamageMin = 0.0f;
    float m_fOtherDamageMax = 0.0f;
    float m_fNutPoints = 0.0f;
    float m_fCorpseNutMultiplier = 0.0f;
    bool m_bElite = false;
    bool m_bCanStandOn = false;
    bool m_bCanBeKilledByHardCap = true;
    bool m_bDefaultWeaponsGiven = false;
    Vector<ObjectHandle, MemoryBudgets::Game> m_aAttachedObjects;
    // The replicated damage-state fields as they last arrived in range.
    std::int32_t m_iLastDamageState = 0;
    std::uint32_t m_uLastDeathEffectIndex = 0;

    // Damage intake and replication.
    bool IsCallFromHost() const;
    void RefuseCall(const char* call);
    void ReplayDamage(const DamageInfo& damage, std::uint32_t playerIndex);
    // A floating damage number through the character's list, counted for GetDamageNumberCount.
    void ShowDamageNumber(const DamageInfo& damage, float scale);
    // "DamageNumberScale" of the settings; 1 without settings.
    float GetDamageNumberScale() const;
    const Net::NetworkIDObject* GetCallTarget() const;
    const PhysXDamageCollisionComponent* GetDamageVolumes() const;
    void RemoteApplyDamageAcceleration(const Vector3D& velocity);
    void RemoteAddHazardTookDamageNumber();
    Vector<PendingDamage, MemoryBudgets::Game> m_aPendingDamage;
    std::uint32_t m_uDamageMessagesSent = 0;
    std::uint32_t m_uRefusedCalls = 0;
    std::uint32_t m_uDamageNumbers = 0;
    std::uint32_t m_uSpeedModifierRequests = 0;
    float m_fLastSpeedModifier = 0.0f;

    // Deaths and drops.
    // To every client, from the host.
    template <typename... Arguments>
    void SendDeathCall(RPCNames::Id call, const Arguments&... arguments);
    void QueueOwnerForDestruction();
    // A scene object leaves at the end of the frame; nothing for null or an object outside a scene.
    static void QueueObjectForDestruction(Object* object);
    // Shots, sweeps and explosions no longer find the robot's damage volumes.
    void DisableDamageVolumes();
    // The spawner hears that the robot left and is forgotten.
    void TellSpawnerRemoved();
    // The robot's pool id no longer finds it.
    void ReleaseNetworkId();
    bool IsOwnerActive() const;
    bool m_bDropsNuts = true;
    bool m_bExploded = false;
    bool m_bCrumbled = false;
    std::uint32_t m_uRagdolls = 0;
    std::uint32_t m_uNutPickupsMade = 0;
    static void SetObjectNetworkIds(Object& object, std::uint16_t setId);
    Vector<ObjectHandle, MemoryBudgets::Game> m_aOilPools;
    enum class DebrisMode : std::uint8_t { Ragdoll, Explode, Crumble };
    // The debris file's objects at the robot, as corpse pieces of the load-balancing kind set going by the mode;
    // none unless the robot's object is in view and the kind's budget allows them.
    void MakeDebris(const FilePath& file, std::uint32_t kind, DebrisMode mode, const DamageInfo* damage);
    // The effect at the robot's object; with the light of the settings' "ExplosionLight" on it.
    void StartDeathEffect(const EffectSettings& effect, bool withLight);
    std::uint32_t m_uDebrisPieces = 0;
    std::uint32_t m_uDeathLights = 0;
    ObjectHandle m_fuelTank;

    // Spawning, attached and carried robots.
    // A spawning call this machine does not take: logged and counted.
    void RefuseSpawnCall(const char* call, const char* why) const;
    String m_typeName;
    ObjectHandle m_spawner;
    ObjectHandle m_shield;
    ObjectHandle m_attachedParent;
    Vector<ObjectHandle, MemoryBudgets::Game> m_attachedRobots;
    Vector<HString, MemoryBudgets::Game> m_tags;
    float m_fSpawnSizeFactor = 1.0f;
    std::uint16_t m_uCarriedBy = NotCarried;
    // The id a client's attached robot takes while the host's call makes it.
    std::uint16_t m_pendingChildId = 0xFFFF;

    // Remote calls.

    // Damage taken and dealt.
    bool m_bTakesDamageFromRobots = false;
    Vector2D m_vDamageRange = Vector2D(10.0f, 10.0f);

    // Player abilities.
    bool m_bJuggled = false;
    bool m_bCanBeSlidInto = true;
    bool m_bKnockedBackFromSlide = true;
    std::uint32_t m_uMeleeHits = 0;
    std::uint32_t m_uBodySlams = 0;

    // Robots placed by level data.
    std::int32_t m_iComboPoints = 0;
};

// Robots by class name (budget "Game"), each made for its spawn position, settings and robot type name.
class RobotFactory : public NamedFactory<Robot, const Vector3D&, const RobotSettings&, const String&> {
public:
    static RobotFactory& GetInstance();
};

} // namespace Kestrum

KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::Robot*, 105);

// Remote calls of the character run on a robot's network objects too.
template <>
struct Kestrum::Net::NetworkBaseClass<Kestrum::Robot> {
    using Type = Kestrum::Character;
};
