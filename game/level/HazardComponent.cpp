#include "game/level/HazardComponent.h"

#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

namespace Kestrum {

namespace {

// The collision group of hazards a robot carries.
constexpr std::uint16_t RobotHazardGroup = 23;

} // namespace

HazardComponent::~HazardComponent()
{
    if (m_bAttachedToRobot && GetOwner())
        Robot::SetHazardAttachedToRobot(GetOwner()->GetHandle(), false);
}

HString HazardComponent::GetTypeName() const
{
    static const HString name("HazardComponent");
    return name;
}

void HazardComponent::AttachToRobot(Object& robot)
{
    m_ownerRobot = robot.GetHandle();
    m_bAttachedToRobot = true;
    Object* const owner = GetOwner();
    if (!owner)
        return;
    Robot::SetHazardAttachedToRobot(owner->GetHandle(), true);
    if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()))
        actor->SetCollisionGroup(RobotHazardGroup);
    if (auto* const online = static_cast<OnlineComponent*>(owner->GetOnlineComponent());
        online && GameServices::IsAuthority())
        online->SetSendPosition(false);
}

void HazardComponent::KillWithOwner()
{
    if (!GameServices::IsAuthority() || IsDead())
        return;
    DamageInfo end;
    end.Source = this;
    end.IsSelfDamage = true;
    end.Amount = GetHealth();
    end.Type = DamageType_World;
    TakeDamage(end);
}

} // namespace Kestrum
