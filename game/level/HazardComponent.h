#pragma once

#include "core/objects/ObjectHandle.h"
#include "game/characters/Character.h"

#include <cstdint>

namespace Kestrum {

class HazardComponentSettings;

// A hazard of the level that takes damage and dies: a character; a robot's fuel tank or shield is one the robot
// owns, whose hits never hurt robots that take no damage from robots.
class HazardComponent : public Character {
public:
    ~HazardComponent() override;
    HString GetTypeName() const override;

    // Remembers the robot's object; on the host the object stops sending its position, which follows the robot.
    void AttachToRobot(Object& robot);
    bool IsAttachedToRobot() const { return m_bAttachedToRobot; }
    ObjectHandle GetOwnerRobot() const { return m_ownerRobot; }
    // Host: unless already dead, its health runs out.
    void KillWithOwner();

    // The hazard's kind: its damage stages, health and explosion. Health and maximum take the kind's health
    // for the players in the game.
    void SetHazardSettings(const HazardComponentSettings* settings);
    const HazardComponentSettings* GetHazardSettings() const { return m_pHazardSettings; }
    // The index of the damage stage reached; -1 before the first.
    std::int32_t GetDamageStage() const { return m_iDamageStage; }
    std::uint32_t GetDamageStageCount() const;
    // Host: the next damage stage, unless the last is reached; its health becomes the stage's share of the
    // maximum, and a share of 0 or less ends the hazard.
    void AdvanceDamageStage();
    // Host: the same, straight to the last stage.
    void JumpToLastDamageStage();
    // The hits of anything but the hazard itself reach the behaviour of the robot that owns it.
    using Character::TakeDamage;
    void TakeDamage(const DamageInfo& info) override;
    // The last stage's explosion, once, where the hazard is.
    void Died() override;
    bool HasExploded() const { return m_bExploded; }
    // "HazardType" names the kind among the level's hazards; the object becomes damageable geometry.
    void LoadSettings(const IniSection& section) override;
    // The factory's creator for "HazardObject": the object's game component.
    static Component* CreateForLevelObject(Object& object);

private:
    void EnterDamageStage(std::int32_t stage);

    bool m_bAttachedToRobot = false;
    ObjectHandle m_ownerRobot;

    const HazardComponentSettings* m_pHazardSettings = nullptr;
    std::int32_t m_iDamageStage = -1;
    bool m_bExploded = false;
};

} // namespace Kestrum
