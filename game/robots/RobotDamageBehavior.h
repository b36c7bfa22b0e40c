#pragma once

#include <cstdint>

namespace Kestrum {

class Robot;
class RobotDamageSettings;
struct DamageInfo;

// The robot's damage-state machine: hit reactions, stuns, death effects and the corpse. The least the robot
// core needs; the states come with the walking robots.
class RobotDamageBehavior {
public:
    explicit RobotDamageBehavior(Robot& robot);
    virtual ~RobotDamageBehavior() = default;
    RobotDamageBehavior(const RobotDamageBehavior&) = delete;
    RobotDamageBehavior& operator=(const RobotDamageBehavior&) = delete;

    Robot& GetRobot() const { return m_robot; }
    // The damage record of the robot's settings; null without settings.
    const RobotDamageSettings* GetSettings() const;

    virtual void LoadSettings() {}
    virtual void InitializeAnimationControlParameters() {}
    // Every hit that gets through on the host, and every replayed hit on a client.
    virtual void OnTakeDamage(const DamageInfo& damage) { (void)damage; }
    // After the robot behaviour's own.
    virtual void OnRobotDied() {}
    virtual void HostUpdate(float dt) { (void)dt; }
    virtual void ClientUpdate() {}
    virtual void Update(float dt) { (void)dt; }
    virtual void Stun() {}
    // "CanBeKnockedBackFromSlide" for slides (type 2), "CanBeKnockedBackFromMelee" for every other type.
    bool KnocksBack(std::int32_t damageType) const;
    virtual bool IsInStunState() const { return false; }
    bool IsStationaryCorpse() const;
    virtual float GetCorpseHealth() const { return 0.0f; }
    virtual void PlayDeathEffectSound() {}
    virtual void PlayDeathEffectParticle() {}

private:
    Robot& m_robot;
};

} // namespace Kestrum
