/*
 * Turns the light names from the settings into object handles, then shows or hides those lights
 * when the event fires. LoadSettings has to run before OnPostLoad, which resolves the names, and
 * ClientActivate works from the handles alone.
 */
#include "world/components/LightEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/components/LightComponent.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

LightEventComponent::LightEventComponent()
    : EventComponent(String("Unknown LightEventComponent"))
{
}

LightEventComponent::~LightEventComponent() = default;

void LightEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    m_lightNames.Clear();
    section.GetValue(String("Lights"), m_lightNames);
    String action;
    // Without this key the action keeps its value, which starts as Toggle.
    if (section.GetValue(String("Action"), action)) {
        if (action.CompareASCIICaseInsensitive("On") == 0)
            m_action = On;
        else if (action.CompareASCIICaseInsensitive("Off") == 0)
            m_action = Off;
        else
            m_action = Toggle;
    }
}

void LightEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
    const Object* const owner = GetOwner();
    // Names are resolved only when the owner sits directly in a scene manager.
    const SceneManager* const scene = owner ? dynamic_cast<const SceneManager*>(owner->GetOwner()) : nullptr;
    if (!scene)
        return;
    for (const String& name : m_lightNames) {
        const Object* const object = scene->FindObjectByPath(name, owner->GetPath());
        if (object && object->GetLightComponent())
            m_lights.PushBack(object->GetHandle());
    }
}

void LightEventComponent::ClientActivate()
{
    for (const ObjectHandle handle : m_lights) {
        // Handles are resolved at each firing, and one that no longer leads to a light is skipped.
        const Object* const object = handle.GetPtr();
        auto* const light = object ? dynamic_cast<LightComponent*>(object->GetLightComponent()) : nullptr;
        if (!light)
            continue;
        // Toggle is decided light by light, so a hidden and a shown light swap states.
        if (m_action == On || (m_action == Toggle && light->IsHidden()))
            light->Show();
        else
            light->Hide();
    }
}

} // namespace Kestrum
