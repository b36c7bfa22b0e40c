#pragma once

#include "core/containers/NamedFactory.h"
#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "game/characters/Character.h"
#include "platform/net/NetworkIDObject.h"

#include <memory>

namespace Kestrum {

class AttachedRobotSettings;
class NetworkManager;
class Quaternion;
class RobotBehavior;
class RobotDamageBehavior;
class RobotSettings;

// A robot of the level, of a class the level data names. The least the game application's factories need;
// the character, its damage and its death come with their owner.
class Robot : public Character {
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

    // Damage intake and replication.

    // Deaths and drops.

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
    std::int32_t GetSpawnWeight() const { return m_iSpawnWeight; }
    void SetSpawnWeight(std::int32_t weight) { m_iSpawnWeight = weight; }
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
    // "CanBeKnockedBackFromSlide" of the robot's damage settings.
    bool CanBeKnockedBackFromSlide() const { return m_bKnockedBackFromSlide; }
    void SetCanBeKnockedBackFromSlide(bool can) { m_bKnockedBackFromSlide = can; }
    virtual void OnMeleeHit() { ++m_uMeleeHits; }
    virtual void OnBodySlammed() { ++m_uBodySlams; }
    std::uint32_t GetMeleeHitCount() const { return m_uMeleeHits; }
    std::uint32_t GetBodySlamCount() const { return m_uBodySlams; }
    // Robots placed by level data.
    // "Health" (also the maximum), "ComboPoints", "CanBeSlidInto" and "CanBeKnockedBackFromSlide"; absent keys
    // keep the values.
    void LoadSettings(const IniSection& section) override;
    // The object becomes a robot and its physics actor a kinematic box of the robots' group.
    void OnPostLoad() override;
    using Character::TakeDamage;
    // The hit that ends the robot rewards the kill on the host and takes the robot out of play.
    void TakeDamage(const DamageInfo& info) override;
    std::int32_t GetComboPoints() const { return m_iComboPoints; }
    void SetComboPoints(std::int32_t points) { m_iComboPoints = points; }
    // The factory's creator for "GroundRobot": the object's game component.
    static Component* CreateForLevelObject(Object& object);
    static void RegisterLevelComponentType();

protected:
    explicit Robot(HString className);

private:
    HString m_className;
    std::unique_ptr<RobotBehavior> m_behavior;
    std::unique_ptr<RobotDamageBehavior> m_damageBehavior;
    const RobotSettings* m_pSettings = nullptr;

    // Settings, update, presentation, aggro and campfire control.

    // Damage intake and replication.

    // Deaths and drops.

    // Spawning, attached and carried robots.
    // A spawning call this machine does not take: logged and counted.
    void RefuseSpawnCall(const char* call, const char* why) const;
    String m_typeName;
    ObjectHandle m_spawner;
    ObjectHandle m_shield;
    ObjectHandle m_attachedParent;
    Vector<ObjectHandle, MemoryBudgets::Game> m_attachedRobots;
    Vector<HString, MemoryBudgets::Game> m_tags;
    std::int32_t m_iSpawnWeight = 0;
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

class AerialPatrolRobot : public Robot {
public:
    AerialPatrolRobot() : Robot(HString("AerialPatrolRobot")) {}
};

class GroundRobot : public Robot {
public:
    GroundRobot() : Robot(HString("GroundRobot")) {}
};

class StationaryRobot : public Robot {
public:
    StationaryRobot() : Robot(HString("StationaryRobot")) {}
};

class BrownTownRobot : public Robot {
public:
    BrownTownRobot() : Robot(HString("BrownTown")) {}
};

// Robots by class name (budget "Game"), each made for its spawn position, settings and robot type name.
class RobotFactory : public NamedFactory<Robot, const Vector3D&, const RobotSettings&, const String&> {
public:
    static RobotFactory& GetInstance();
};

} // namespace Kestrum

// Remote calls of the character run on a robot's network objects too.
template <>
struct Kestrum::Net::NetworkBaseClass<Kestrum::Robot> {
    using Type = Kestrum::Character;
};
