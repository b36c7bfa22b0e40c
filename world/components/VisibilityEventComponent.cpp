/*
 * Shows or hides a list of objects when activated. LoadSettings reads their names, OnPostLoad
 * turns the names into handles, and ClientActivate works from the handles alone, so the calls must
 * come in that order.
 */
#include "world/components/VisibilityEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

VisibilityEventComponent::VisibilityEventComponent()
    : EventComponent(String("Unknown VisibilityEventComponent"))
{
}

VisibilityEventComponent::~VisibilityEventComponent() = default;

void VisibilityEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    // Names from an earlier load are dropped even if the key is absent this time.
    m_objectNames.Clear();
    section.GetValue(String("Objects"), m_objectNames);
    String action;
    // Any value other than "Show", in whatever letter case, means hide; an absent key keeps the
    // current action.
    if (section.GetValue(String("Action"), action))
        m_action = action.CompareASCIICaseInsensitive("Show") == 0 ? Show : Hide;
}

void VisibilityEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
    const Object* const owner = GetOwner();
    const SceneManager* const scene = owner ? dynamic_cast<const SceneManager*>(owner->GetOwner()) : nullptr;
    if (!scene)
        return;
    for (const String& name : m_objectNames) {
        // Names are looked up relative to the owner's path, and those that find nothing are left
        // out.
        const Object* const object = scene->FindObjectByPath(name, owner->GetPath());
        if (object)
            m_objects.PushBack(object->GetHandle());
    }
}

void VisibilityEventComponent::ClientActivate()
{
    for (const ObjectHandle handle : m_objects) {
        // The handle is resolved at each activation, and an object it no longer finds is skipped.
        if (Object* const object = handle.GetPtr())
            object->SetHidden(m_action != Show);
    }
}

} // namespace Kestrum
