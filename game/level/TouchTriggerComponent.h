#pragma once

#include "world/components/TriggerComponentBase.h"
#include "world/physics/TouchTriggerInterface.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class Object;

// A trigger volume of the level ("TouchTrigger"): the owner's physics actor becomes a trigger, and a player or
// robot the collision type admits that touches it fires the trigger's events. As little of it as the sample
// level needs: the all-players conditions and the local events come with the level's triggers.
class TouchTriggerComponent : public TriggerComponentBase, public TouchTriggerInterface {
public:
    enum CollisionType : std::int32_t { PlayerOnly = 0, RobotOnly = 1, PlayerAndRobot = 2 };
    static constexpr std::uint16_t TriggerCollisionGroup = 18;

    TouchTriggerComponent();

    // The base's keys and "CollisionType" ("PlayerOnly", "RobotOnly", "PlayerAndRobot"; anything else is
    // "PlayerOnly").
    void LoadSettings(const IniSection& section) override;
    // Hides the owner and makes its physics actor a trigger of group 18.
    void OnPostLoad() override;
    // Fires when the object is admitted and the trigger can fire.
    void OnTrigger(Object* other, std::uint32_t flags) override;

    std::int32_t GetCollisionType() const { return m_iCollisionType; }
    bool Admits(const Object& other) const;

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);
    // Makes the factory create it for "TouchTrigger".

private:
    std::int32_t m_iCollisionType = PlayerOnly;
};

} // namespace Kestrum
