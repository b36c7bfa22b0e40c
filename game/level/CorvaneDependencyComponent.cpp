/*
 * Turns a settings list into live objects attached to the owner, and takes them down again with
 * it. LoadSettings only parses the entries; OnPostLoad creates the objects, since it needs the
 * owner, and keeps a handle to each. BeginShutdown and the destructor both end in
 * DestroyCreatedObjects, which empties the handle list.
 */
#include "game/level/CorvaneDependencyComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/characters/AttachedObjects.h"

#include <cstdio>

namespace Kestrum {

CorvaneDependencyComponent::CorvaneDependencyComponent() = default;

CorvaneDependencyComponent::~CorvaneDependencyComponent()
{
    DestroyCreatedObjects();
}

Component* CorvaneDependencyComponent::CreateForLevelObject(Object& object)
{
    if (object.FindComponentOfType18())
        return nullptr;
    Component* const component = new (MemoryBudgets::Game) CorvaneDependencyComponent();
    object.AddComponent(component);
    return component;
}

void CorvaneDependencyComponent::LoadSettings(const IniSection& section)
{
    DependencyComponent::LoadSettings(section);
    // Cleared before the key is read, so that a reload without the key drops the former entries
    // too.
    m_attachments.Clear();
    Vector<String, MemoryBudgets::Game> entries;
    if (!section.GetValue(String("Objects"), entries))
        return;
    for (const String& entry : entries) {
        AttachedObjectSettings attachment;
        attachment.Load(entry);
        m_attachments.PushBack(attachment);
    }
}

void CorvaneDependencyComponent::OnPostLoad()
{
    DependencyComponent::OnPostLoad();
    Object* const owner = GetOwner();
    if (!owner)
        return;
    Vector<ObjectHandle, MemoryBudgets::Game> made;
    for (const AttachedObjectSettings& attachment : m_attachments) {
        CreateAttachedObjects(attachment, *owner, made);
        for (const ObjectHandle& handle : made)
            m_created.PushBack(handle);
        std::fprintf(stderr, "Attached: \"%s\" made %u object(s) of \"%s\" at bone \"%s\"\n",
                     owner->GetShortName().CStr(), made.GetSize(), attachment.objectFile.GetPathCStr(),
                     attachment.targetBone.CStr());
    }
}

void CorvaneDependencyComponent::BeginShutdown()
{
    // Runs ahead of the base shutdown; the emptied list makes the destructor's later call a no-op.
    DestroyCreatedObjects();
    DependencyComponent::BeginShutdown();
}

Object* CorvaneDependencyComponent::GetCreatedObject(const std::uint32_t index) const
{
    return index < m_created.GetSize() ? m_created[index].GetPtr() : nullptr;
}

void CorvaneDependencyComponent::DestroyCreatedObjects()
{
    // Handles are used because an object may go before its owner does. One that is gone, has no
    // owner or already awaits deletion is passed over, so it is not destroyed a second time.
    for (const ObjectHandle& handle : m_created) {
        Object* const object = handle.GetPtr();
        if (object && object->GetOwner() && !object->IsPendingDeletion())
            DestroyAttachedObject(*object);
    }
    m_created.Clear();
}

} // namespace Kestrum
