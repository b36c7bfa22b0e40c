/*
 * Keeps handles to objects tied to the owner and destroys the marked ones on release. Both
 * BeginShutdown and the destructor release; the list is cleared each time, so the second call
 * finds nothing.
 */
#include "world/components/DependencyComponent.h"

#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"

namespace Kestrum {

DependencyComponent::DependencyComponent()
    : Component(ComponentTypes::Dependency, String("Unknown DependencyComponent"))
{
}

DependencyComponent::~DependencyComponent()
{
    ReleaseDependencies();
}

void DependencyComponent::BeginShutdown()
{
    Component::BeginShutdown();
    ReleaseDependencies();
}

bool DependencyComponent::AddDependency(const ObjectHandle object, const bool destroyWithOwner)
{
    if (!object.IsValid())
        return false;
    // An object already listed counts as success but keeps the flag it was first added with.
    for (const Dependency& entry : m_dependencies) {
        if (entry.object == object)
            return true;
    }
    // Objects already gone leave the list, so an owner that outlives many of them keeps it short.
    for (std::uint32_t index = m_dependencies.GetSize(); index-- > 0;) {
        // Going from the back, an erase does not shift entries still to be visited.
        if (!m_dependencies[index].object.GetPtr())
            m_dependencies.Erase(m_dependencies.Begin() + index);
    }
    m_dependencies.PushBack(Dependency{object, destroyWithOwner});
    return true;
}

Object* DependencyComponent::GetDependency(const std::uint32_t index) const
{
    return index < m_dependencies.GetSize() ? m_dependencies[index].object.GetPtr() : nullptr;
}

void DependencyComponent::ReleaseDependencies()
{
    for (const Dependency& entry : m_dependencies) {
        // Unmarked, vanished, ownerless or already dying objects are left alone, which avoids a
        // second destroy request.
        Object* object = entry.destroyWithOwner ? entry.object.GetPtr() : nullptr;
        if (object && object->GetOwner() && !object->IsPendingDeletion())
            object->GetOwner()->DestroyObject(object);
    }
    m_dependencies.Clear();
}

} // namespace Kestrum
