#pragma once

#include "core/containers/NamedFactory.h"
#include "core/containers/Vector.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/EffectSettings.h"
#include "platform/net/NetTypes.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

class AABB;
class AttachedObjectSettings;
class Character;
class IniSection;
class NurbsCurve;
class Object;
class Player;
class Robot;
class SoundEventRef;
class String;
class Weapon;
struct DamageInfo;

// Behaviour type codes: which kind of robot AI a behaviour is.
enum RobotBehaviorType : std::int32_t {
    RobotBehaviorType_AerialPatrol = 0,
    RobotBehaviorType_Blimp = 1,
    RobotBehaviorType_Chopper = 2,
    RobotBehaviorType_Driller = 3,
    RobotBehaviorType_Fatboy = 4,
    RobotBehaviorType_Gorilla = 5,
    RobotBehaviorType_Overlord = 6,
    RobotBehaviorType_Shooter = 7,
    RobotBehaviorType_SixPack = 8,
    RobotBehaviorType_Suppressor = 9,
    RobotBehaviorType_Turret = 10,
    RobotBehaviorType_Count = 11,
};

// The name of a type code; "Invalid Robot Behvaior Type" for any other value.
HString RobotBehaviorTypeToString(std::int32_t code);

// How a robot moves and attacks: the AI of one robot kind, owned by its robot. The base keeps what every kind
// shares: the replicated state word "RobotBehavior::State", the speed factor every peer draws alike, the
// campfire flags, the damage stages the robot passes as its health drops and the killbox rule.
class RobotBehavior {
public:
    // Campfire flag bits.
    static constexpr std::uint32_t CampfireControlled = 0x1;
    static constexpr std::uint32_t CampfireAnimationControl = 0x2;
    static constexpr std::uint32_t CampfireMovementControl = 0x4;
    static constexpr std::uint32_t CampfireLeaveWhenDamaged = 0x8;
    static constexpr std::uint32_t CampfireNoPlayerCollision = 0x10;

    RobotBehavior(Robot& robot, std::int32_t typeCode);
    // Stops the stage sounds (they may play out) and releases the stage lists.
    virtual ~RobotBehavior();
    RobotBehavior(const RobotBehavior&) = delete;
    RobotBehavior& operator=(const RobotBehavior&) = delete;

    Robot& GetRobot() const { return *m_pRobot; }
    std::int32_t GetTypeCode() const { return m_iTypeCode; }

    // "RobotBehavior::State" with the robot's online component; seeds the shared StaticRandom with the
    // component's replicated-set id and draws the speed factor between "MinSpeed" and "MaxSpeed" (a negative
    // "MinSpeed" reads as "MaxSpeed"), so every peer draws the same factor for the same robot.
    virtual void RegisterReplicatedVariables();
    // A replicated variable of the robot arrived; "Health" updates the damage stage.
    virtual void HandleEvent(HString name);
    virtual void ReadSettings() {}
    // The HUD keeps the robot's health bar hidden while set.
    virtual bool IsHealthBarHidden() const { return false; }
    virtual void InitializeAnimationControlParameters() {}
    // The robot's contact, with its arguments.
    virtual void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                           const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction)
    {
        (void)other;
        (void)otherActorName;
        (void)ownActorName;
        (void)events;
        (void)normal;
        (void)contactPoint;
        (void)friction;
    }
    virtual void OnPathBlocked() {}
    // Each update of a live robot: a pending damage stage, stage sounds following the robot, the killbox rule.
    virtual void Tick(float dt);
    virtual void TickDead(float dt) { (void)dt; }
    // Adds the behaviour's acceleration of this movement step.
    virtual void ComputeVelocity(Vector3D& acceleration, float dt)
    {
        (void)acceleration;
        (void)dt;
    }
    virtual bool CanTakeDamage(const DamageInfo& damage) const
    {
        (void)damage;
        return true;
    }
    // Hides the lights of the objects the robot's dependency component lists.
    virtual void OnRobotDied();
    virtual void OnEnterDamageState() {}
    virtual void OnExitDamageState() {}
    // The player (or other object) this behaviour's robot held is free again.
    virtual void ReleaseHeldObject(Object* object) { (void)object; }
    virtual void OnOwnedHazardDamaged(ObjectHandle hazard, const DamageInfo& damage)
    {
        (void)hazard;
        (void)damage;
    }
    virtual void ReadUserProperties(const IniSection* properties, const String& name)
    {
        (void)properties;
        (void)name;
    }
    // On the host: the previous state is kept, the state set, then OnStateChanged.
    virtual void SetState(std::int32_t value);
    virtual void OnStateChanged() {}
    // On a client: OnStateChanged when the replicated state differs from the previous one.
    virtual void SyncReplicatedState();
    virtual String GetDebugStateText() const;
    virtual void SetTargetPosition(const Vector3D& position) { m_vTargetPosition = position; }
    bool IsCampfireCollisionDisabled() const
    {
        return (m_uCampfireFlags & (CampfireControlled | CampfireNoPlayerCollision)) ==
               (CampfireControlled | CampfireNoPlayerCollision);
    }
    virtual void SetFlags(std::uint32_t value) { m_uCampfireFlags = value; }
    // On the host a hit leaves the campfire moment when the flags ask for it; every peer updates the damage
    // stage on its next tick.
    virtual void OnDamaged(const DamageInfo& damage);
    // True when the behaviour chose or kept the aggro target itself.
    virtual bool WantsAggroTarget() const { return false; }
    // The speed factor times the robot's time scale.
    virtual float GetMoveSpeed() const;
    virtual void OnWeaponFired(Weapon& weapon) { (void)weapon; }
    virtual bool AbsorbsDamage(const DamageInfo& damage) const
    {
        (void)damage;
        return false;
    }
    // "kestrum_DiffuseTexture" / "kestrum_EmissionTexture" on every material of the robot's model.
    virtual void SetDiffuseTexture(TextureHandle texture);
    virtual void SetEmissionTexture(TextureHandle texture);
    virtual void PlayEffect(std::uint32_t flags) { (void)flags; }
    virtual void SetCarriedBy(std::uint16_t carrierId, const Vector3D& position)
    {
        (void)carrierId;
        (void)position;
    }
    virtual void SetMovementBounds(const Vector2D& range) { (void)range; }
    virtual void SetAnchorPoint(const Vector3D& position) { (void)position; }
    virtual void GetMovementRange(Vector2D& range) const { range = Vector2D(); }
    virtual void SetSpawnOrientation(const Quaternion& rotation) { m_qSpawnOrientation = rotation; }
    // "PlayerCollidedKnockbackVelocity" with x pointing away from the robot.
    virtual void GetContactKnockback(Vector3D& push, const Vector3D& targetPosition) const;
    virtual void SetSpawnPath(const NurbsCurve* path) { m_pSpawnPath = path; }
    // What a spawner hands a flying robot: the box its patrol keeps to ("FlyerMovementVolume"), the point a blimp
    // leaves by ("RetreatAnchor"), and the spawn position it hovers at without either.
    virtual void SetMovementVolume(const AABB& box) { (void)box; }
    virtual void SetRetreatTarget(const Vector3D& point) { (void)point; }
    virtual void SetHomePosition(const Vector3D& position) { (void)position; }
    // The flying body's per-frame turn settling and burst shots, on every peer.
    virtual void UpdateTurnAndFire(float dt) { (void)dt; }
    // A live handle's object is attached to the robot's object; an empty one detaches what was attached.
    virtual void SetAttachedObject(ObjectHandle handle);
    // The robot rides on the parent's object as part of its body: its own object is attached at the entry's
    // "TargetBone" with the entry's offsets. False, nothing attached, for a parent that is gone or one whose
    // attachment chain refuses the robot.
    virtual bool SetAttachedObject(const AttachedObjectSettings& entry, ObjectHandle parent);
    // The same for any robot, with or without a behaviour.
    static bool AttachRobotObject(Robot& robot, const AttachedObjectSettings& entry, ObjectHandle parent);
    virtual void SetInitialFacing(bool facingRight) { (void)facingRight; }
    virtual bool IsBusy() const { return false; }
    virtual void OnThrowEnded() {}
    virtual void ReceiveAggroTarget(Object* target) { (void)target; }
    virtual void ReceiveDesiredVolumeLocation(const Vector2D& desired, const Vector2D& objectPosition,
                                              const Vector2D& velocity)
    {
        (void)desired;
        (void)objectPosition;
        (void)velocity;
    }
    virtual void OnNetworkValue(std::uint64_t networkId) { (void)networkId; }
    virtual void FixHeldRobotAndSpawner(Robot* other) { (void)other; }
    // The stage reached by the health; stages never go back.
    virtual void UpdateDamageStage();
    // A damage state's effects started on the robot's object and its sound started at position, each kept in the
    // given list so the state can stop them later; nulls start nothing.
    static void StartDamageStateShow(Robot& robot, const Vector<EffectSettings, MemoryBudgets::Game>* effects,
                                     const SoundEventRef* sound, const Vector3D& position,
                                     Vector<EffectSettings, MemoryBudgets::Game>& startedEffects,
                                     Vector<SoundEvent*, MemoryBudgets::Game>& startedSounds);
    // The material a stage texture goes to; -1 every material.
    virtual std::int32_t GetDamageStageSlot() const { return -1; }
    virtual void StopEffects();
    // The hit flash: colour weighted by timeLeft / duration on the model's tint.
    virtual void SetHitEffect(const Vector4D& colour, float duration, float timeLeft);
    virtual void HandleAnimationEvent(HString name) { (void)name; }
    // The push of a touching player on the host.
    virtual void ApplyContactKnockback(Character* player, const Vector3D& push);

    // Online resends: a behaviour that spawns robots of its own sends their spawn calls for that id again, to
    // the machine that asked only.
    virtual void ResendSpawnInformation(std::uint64_t networkId, const Net::NetworkGuid& requester)
    {
        (void)requester;
        OnNetworkValue(networkId);
    }

    // The target of root motion: the robot's position moved by the animation's root motion when an animation
    // drives the robot, else the position set last.
    Vector3D GetTargetPosition() const;
    bool IsCampfireControlled() const { return (m_uCampfireFlags & CampfireControlled) != 0; }
    bool LeavesCampfireWhenDamaged() const { return (m_uCampfireFlags & CampfireLeaveWhenDamaged) != 0; }
    std::uint32_t GetFlags() const { return m_uCampfireFlags; }
    std::int32_t GetState() const { return m_iState; }
    std::int32_t GetPreviousState() const { return m_iPreviousState; }
    float GetSpeedFactor() const { return m_fSpeedFactor; }
    std::int32_t GetDamageStage() const { return m_iDamageStage; }
    bool IsDamageStageUpdatePending() const { return m_bDamageStageUpdatePending; }
    float GetOutsideKillboxTime() const { return m_fOutsideKillboxTime; }
    const Quaternion& GetSpawnOrientation() const { return m_qSpawnOrientation; }
    const NurbsCurve* GetSpawnPath() const { return m_pSpawnPath; }
    bool IsRoomBossRobot() const { return m_bRoomBossRobot; }
    void SetRoomBossRobot(bool roomBoss) { m_bRoomBossRobot = roomBoss; }
    std::uint32_t GetStageSoundCount() const { return m_aStageSounds.GetSize(); }
    std::uint32_t GetStageEffectCount() const { return m_aStageEffects.GetSize(); }
    static HString GetStateVariableName();
    // Offline or hosting: this machine decides.
    static bool IsHost();
    // The game has paused combat (robots hold still and do not attack).
    static bool IsCombatPaused();

protected:
    // The replicated state word, for the kinds' registrations.
    std::int32_t* GetStateAddress() { return &m_iState; }
    // Behaviours that decode several machines from the word mark the word as seen once they have.
    void SetPreviousState(std::int32_t value) { m_iPreviousState = value; }
private:
    void KillboxRule(float dt);

    Robot* m_pRobot;
    Vector3D m_vTargetPosition;
    std::uint32_t m_uCampfireFlags = 0;
    float m_fSubclassFloat = 0.0f;
    std::int32_t m_iState = 0;
    std::int32_t m_iPreviousState = 0;
    std::int32_t m_iSubclassInt = 0;
    float m_fSpeedFactor = 0.0f;
    bool m_bDamageStageUpdatePending = false;
    float m_fOutsideKillboxTime = 0.0f;
    Quaternion m_qSpawnOrientation = Quaternion::Identity;
    const NurbsCurve* m_pSpawnPath = nullptr;
    bool m_bRoomBossRobot = false;
    Vector<SoundEvent*, MemoryBudgets::Game> m_aStageSounds;
    Vector<EffectSettings, MemoryBudgets::Game> m_aStageEffects;
    std::int32_t m_iDamageStage = -1;
    std::int32_t m_iTypeCode;
    ObjectHandle m_hAttachedObject;
};

// A behaviour's maker: the robot it is made for.
using RobotBehaviorCreator = RobotBehavior* (*)(Robot&);

// Behaviours by name, each made for its robot (budget "Game"). The first registration of a name wins.
class RobotBehaviorFactory : public NamedFactory<RobotBehavior, Robot&> {
public:
    static RobotBehaviorFactory& GetInstance();
};

// Adds the maker under the name unless the name has one; from then on the robot settings check their
// "Behavior" names against the registered ones.
void RegisterRobotBehaviorCreator(HString name, RobotBehaviorCreator create);
// Whether a behaviour is registered under exactly that name.
bool IsRobotBehaviorName(const String& name);
// The behaviour of that name made for the robot; null for a name nobody registered.
RobotBehavior* CreateRobotBehavior(HString name, Robot& robot);

} // namespace Kestrum
