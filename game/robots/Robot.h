#pragma once

#include "core/containers/NamedFactory.h"
#include "core/math/Vector2D.h"
#include "core/text/HString.h"
#include "game/characters/Character.h"
#include "platform/net/NetworkIDObject.h"

#include <memory>

namespace Kestrum {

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

// Robots by class name (budget "Game").
class RobotFactory : public NamedFactory<Robot> {
public:
    static RobotFactory& GetInstance();
};

} // namespace Kestrum

// Remote calls of the character run on a robot's network objects too.
template <>
struct Kestrum::Net::NetworkBaseClass<Kestrum::Robot> {
    using Type = Kestrum::Character;
};
