/*
 * Chooses a physics collision group from two flags and puts it on the owner's physics actor.
 * LoadSettings reads the flags and tries at once; without an owner or actor it sets
 * m_groupPending, and OnPostLoad tries again. Contacts go straight on to the world damage
 * component, and nothing about them is kept here.
 */
#include "world/components/WorldGeometryComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/physics/PhysXActorComponent.h"

#include <cstdio>

namespace Kestrum {

WorldGeometryComponent::WorldGeometryComponent() = default;

HString WorldGeometryComponent::GetTypeName() const
{
    static const HString typeName("WorldGeometryComponent");
    return typeName;
}

GameComponent* WorldGeometryComponent::CloneGameComponent() const
{
    // m_groupPending is copied too, so a clone taken before the group was applied can still apply
    // it in its own OnPostLoad.
    auto* const copy = new (MemoryBudgets::Game) WorldGeometryComponent();
    copy->m_canDropThrough = m_canDropThrough;
    copy->m_blockBullets = m_blockBullets;
    copy->m_killboxWall = m_killboxWall;
    copy->m_groupPending = m_groupPending;
    return copy;
}

std::uint16_t WorldGeometryComponent::CollisionGroupFor(const bool blockBullets, const bool killboxWall)
{
    // The killbox test comes first: with both flags true the group is 26, not 1.
    if (killboxWall)
        return KillboxWallGroup;
    return blockBullets ? SolidGroup : BulletTransparentGroup;
}

bool WorldGeometryComponent::ApplyCollisionGroup(Object& object, const std::int64_t group)
{
    // Checked on the 64-bit value, because the cast below would turn 65537 into 1, a valid group.
    if (!IsCollisionGroupInRange(group)) {
        std::fprintf(stderr, "Level: \"%s\" collision group %lld is refused: groups are 0 to %d\n",
                     object.GetName().CStr(), static_cast<long long>(group), static_cast<int>(MaxCollisionGroup));
        return false;
    }
    auto* const actor = dynamic_cast<PhysXActorComponent*>(object.GetPhysXActorComponent());
    if (!actor)
        return false;
    actor->SetCollisionGroup(static_cast<std::uint16_t>(group));
    return true;
}

void WorldGeometryComponent::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    section.GetValue(String("CanDropThrough"), m_canDropThrough);
    section.GetValue(String("BlockBullets"), m_blockBullets);
    section.GetValue(String("KillboxWall"), m_killboxWall);
    Object* const owner = GetOwner();
    // The flags must be read before this. The group is 1, 14 or 26, all in range, so a refusal
    // here means there is no physics actor to take it.
    m_groupPending = !owner || !ApplyCollisionGroup(*owner, GetCollisionGroup());
}

void WorldGeometryComponent::OnPostLoad()
{
    GameComponent::OnPostLoad();
    // Cleared only on success, so a later call would try again.
    if (m_groupPending && GetOwner() && ApplyCollisionGroup(*GetOwner(), GetCollisionGroup()))
        m_groupPending = false;
}

void WorldGeometryComponent::SetOwner(Object* const owner)
{
    GameComponent::SetOwner(owner);
    if (owner)
        owner->SetObjectType(ObjectType_WorldGeometry);
}

void WorldGeometryComponent::OnContact(Object* const other, const char* const otherActorName,
                                       const char* const ownActorName, const std::uint32_t events,
                                       const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction)
{
    if (PhysXContactListener* const damage = GetWorldDamageComponent())
        damage->OnContact(other, otherActorName, ownActorName, events, normal, contactPoint, friction);
}

} // namespace Kestrum
