#include "game/level/TouchTriggerComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/components/LevelComponentFactory.h"
#include "world/physics/PhysXActorComponent.h"

namespace Kestrum {

TouchTriggerComponent::TouchTriggerComponent()
    : TriggerComponentBase(ComponentTypes::TouchTrigger, String("TouchTrigger"))
{
}

void TouchTriggerComponent::LoadSettings(const IniSection& section)
{
    TriggerComponentBase::LoadSettings(section);
    String type;
    if (section.GetValue(String("CollisionType"), type)) {
        if (type == "RobotOnly")
            m_iCollisionType = RobotOnly;
        else if (type == "PlayerAndRobot")
            m_iCollisionType = PlayerAndRobot;
        else
            m_iCollisionType = PlayerOnly;
    }
}

void TouchTriggerComponent::OnPostLoad()
{
    TriggerComponentBase::OnPostLoad();
    ResetTriggerState();
    Object* const owner = GetOwner();
    if (!owner)
        return;
    owner->SetHidden(true);
    if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent())) {
        actor->MakeTrigger();
        actor->SetCollisionGroup(TriggerCollisionGroup);
    }
}

bool TouchTriggerComponent::Admits(const Object& other) const
{
    switch (other.GetObjectType()) {
    case ObjectType_Player:
        return m_iCollisionType == PlayerOnly || m_iCollisionType == PlayerAndRobot;
    case ObjectType_Robot:
        return m_iCollisionType == RobotOnly || m_iCollisionType == PlayerAndRobot;
    default:
        return false;
    }
}

void TouchTriggerComponent::OnTrigger(Object* const other, const std::uint32_t)
{
    if (other && Admits(*other) && CanTrigger())
        ClientActivate();
}

Component* TouchTriggerComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<TouchTriggerComponent>(object);
}

} // namespace Kestrum
