/*
 * Plays a configured effect on the named lights, or leaves the activation to the base class when
 * no effect is set. LoadSettings reads the effect, OnPostLoad resolves the names to handles, and
 * ClientActivate uses both, so the targets must be resolved before the event fires.
 */
#include "game/level/CorvaneLightEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "fx/engine/FxManager.h"
#include "game/services/GameServices.h"
#include "world/components/LevelComponentFactory.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

CorvaneLightEventComponent::CorvaneLightEventComponent() = default;
CorvaneLightEventComponent::~CorvaneLightEventComponent() = default;

void CorvaneLightEventComponent::LoadSettings(const IniSection& section)
{
    LightEventComponent::LoadSettings(section);
    String text;
    if (section.GetValue(String("LightEffect"), text))
        m_lightEffect.LoadFromString(text);
    else
        m_lightEffect.Clear();
}

void CorvaneLightEventComponent::OnPostLoad()
{
    LightEventComponent::OnPostLoad();
    m_effectTargets.Clear();
    const Object* const owner = GetOwner();
    if (!owner)
        return;
    for (const String& name : GetLightNames()) {
        // Names that find no object are skipped, and a name listed twice yields two targets.
        if (const Object* const light = SceneManager::FindObjectNear(*owner, name))
            m_effectTargets.PushBack(light->GetHandle());
    }
}

void CorvaneLightEventComponent::ClientActivate()
{
    if (!m_lightEffect.IsValid()) {
        LightEventComponent::ClientActivate();
        return;
    }
    const EffectService* const effects = GameServices::Effects();
    // The effect service's own manager comes first, with the global instance as the fallback.
    FxManager* const manager = effects && effects->GetFxManager() ? effects->GetFxManager() : FxManager::GetInstance();
    if (!manager)
        return;
    for (const ObjectHandle handle : m_effectTargets) {
        // A light may have gone since post-load, in which case its handle yields null.
        if (Object* const light = handle.GetPtr())
            manager->SpawnFxOnObject(m_lightEffect.effect, light);
    }
}

Component* CorvaneLightEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<CorvaneLightEventComponent>(object);
}

} // namespace Kestrum
