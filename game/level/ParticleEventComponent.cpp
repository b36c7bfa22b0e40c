/*
 * Plays a particle effect on the owner and stops it when a named event fires. LoadSettings reads
 * the effect, gives the owner a particle component if it has none and listens for the deactivation
 * event; OnPostLoad may then start the effect. ClientActivate sets m_active, which makes
 * CanActivate refuse until OnDeactivate clears it.
 */
#include "game/level/ParticleEventComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/services/GameServices.h"
#include "world/components/EventNames.h"
#include "world/components/LevelComponentFactory.h"

namespace Kestrum {

ParticleEventComponent::ParticleEventComponent() : EventComponent(String("ParticleEventComponent")) {}

ParticleEventComponent::~ParticleEventComponent()
{
    StopListeningForDeactivation();
}

void ParticleEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    String text;
    if (section.GetValue(String("Effect"), text)) {
        m_effect.LoadFromString(text);
    } else {
        // Without an "Effect" text, the two separate keys are joined into the same table form:
        // bank Fire and name Smoke give "(EffectBank=Fire, EffectName=Smoke)".
        String bank;
        String name;
        section.GetValue(String("BankName"), bank);
        section.GetValue(String("EffectName"), name);
        String table("(EffectBank=");
        table += bank;
        table += String(", EffectName=");
        table += name;
        table += String(")");
        m_effect.LoadFromString(table);
    }
    section.GetValue(String("ActivateAtLevelStart"), m_activateAtLevelStart);
    bool hideParent = false;
    section.GetValue(String("HideParentObject"), hideParent);
    Object* const owner = GetOwner();
    // The particle component comes first, so that hiding the owner hides it too.
    if (owner && !owner->GetParticleComponent())
        owner->SetParticleComponent(new (MemoryBudgets::Particles) FxParticleComponent());
    if (hideParent && owner)
        owner->SetHidden(true);
    String deactivate;
    section.GetValue(String("DeactivateEventName"), deactivate);
    // Drops the name of an earlier load first; otherwise loading again would leave the old event
    // still calling OnDeactivate.
    StopListeningForDeactivation();
    if (!deactivate.IsEmpty())
        ListenForDeactivation(QualifyEventName(deactivate, owner));
    // Settings can be loaded while the level is already being played; post-load is then run from
    // here, so that ActivateAtLevelStart still takes effect.
    if (IsLevelBeingPlayed() && !IsPostLoaded())
        OnPostLoad();
}

void ParticleEventComponent::ListenForDeactivation(const String& qualifiedName)
{
    m_deactivateEventName = qualifiedName;
    ListenToEvent(m_deactivateEventName, this, &ParticleEventComponent::OnDeactivate);
}

void ParticleEventComponent::StopListeningForDeactivation()
{
    StopListeningToEvent(m_deactivateEventName, this, &ParticleEventComponent::OnDeactivate);
    m_deactivateEventName.Clear();
}

void ParticleEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
    if (m_activateAtLevelStart && CanActivate())
        ClientActivate();
}

bool ParticleEventComponent::CanActivate()
{
    return !m_active;
}

void ParticleEventComponent::ClientActivate()
{
    if (EffectService* const effects = GameServices::Effects())
        effects->StartEffectOnObject(m_effect, GetOwner(), EffectStartValue);
    // Set even when there is no effect service, so the component counts as active although nothing
    // plays.
    m_active = true;
}

void ParticleEventComponent::OnDeactivate()
{
    m_active = false;
    const Object* const owner = GetOwner();
    if (auto* const particles = owner ? dynamic_cast<FxParticleComponent*>(owner->GetParticleComponent()) : nullptr)
        particles->StopFx(m_effect.effect);
}

Component* ParticleEventComponent::Clone() const
{
    auto* const copy = new (MemoryBudgets::Game) ParticleEventComponent();
    copy->SetName(GetName());
    copy->m_effect = m_effect;
    copy->m_activateAtLevelStart = m_activateAtLevelStart;
    CopyEventBindingTo(*copy);
    // The stored name is already qualified, so it is registered as it stands; qualifying it again
    // could change it. The copy gets its own registration, which its destructor removes.
    if (!m_deactivateEventName.IsEmpty())
        copy->ListenForDeactivation(m_deactivateEventName);
    return copy;
}

Component* ParticleEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<ParticleEventComponent>(object);
}

} // namespace Kestrum
