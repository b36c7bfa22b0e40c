/*
 * Ages its owner by scaled time while active and, once the lifetime is used up, asks the owner's
 * own owner to destroy it. In the final stretch, as long as the fade-out duration, it either
 * blinks the object or fades its model. Changes to the active state are followed by
 * UpdateOwnerTickState.
 */
#include "world/components/LifetimeComponent.h"

#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/components/ModelComponent.h"

#include <algorithm>

namespace Kestrum {
namespace {

constexpr float FadeEpsilon = 1.1920929e-7f;

} // namespace

LifetimeComponent::LifetimeComponent()
    : Component(ComponentTypes::Lifetime, String("Unknown LifetimeComponent"))
{
}

LifetimeComponent::LifetimeComponent(const float lifetime)
    : Component(ComponentTypes::Lifetime, String("Unknown LifetimeComponent"))
    , m_lifetime(lifetime)
{
}

Component* LifetimeComponent::Clone() const
{
    // Age and timers are copied too, so a copy of a half-spent lifetime carries on from there.
    LifetimeComponent* const copy = new (MemoryBudgets::Game) LifetimeComponent(m_lifetime);
    copy->m_active = m_active;
    copy->m_age = m_age;
    copy->m_blinking = m_blinking;
    copy->m_fadeoutDuration = m_fadeoutDuration;
    copy->m_fadeTimer = m_fadeTimer;
    copy->m_blinkInterval = m_blinkInterval;
    copy->m_timeScale = m_timeScale;
    return copy;
}

void LifetimeComponent::Activate()
{
    m_active = true;
    UpdateOwnerTickState();
}

void LifetimeComponent::Deactivate()
{
    m_active = false;
    UpdateOwnerTickState();
}

void LifetimeComponent::Stop()
{
    Deactivate();
    // Unlike Deactivate, which keeps the age, a stop makes the next activation start from zero.
    m_age = 0.0f;
    m_fadeTimer = 0.0f;
}

void LifetimeComponent::SetLifetime(const float seconds)
{
    m_lifetime = seconds;
    m_age = 0.0f;
    m_fadeTimer = 0.0f;
}

float LifetimeComponent::GetRemainingLifetime() const
{
    return std::max(0.0f, m_lifetime - m_age);
}

void LifetimeComponent::SetRemainingLifetime(const float seconds)
{
    // Stored as age: with a lifetime of 10, asking for 3 gives age 7. Asking for more than the
    // lifetime gives age 0.
    m_age = std::max(0.0f, m_lifetime - seconds);
}

void LifetimeComponent::Tick(const float seconds)
{
    if (!m_active)
        return;
    const float scaled = seconds * m_timeScale;
    m_age += scaled;
    if (m_lifetime <= m_age) {
        Object* owner = GetOwner();
        // The age stays past the lifetime on later ticks, so the pending check prevents a second
        // request.
        if (owner && owner->GetOwner() && !owner->IsPendingDeletion())
            owner->GetOwner()->DestroyObject(owner);
        return;
    }
    UpdateEndOfLife(scaled);
}

void LifetimeComponent::UpdateEndOfLife(const float seconds)
{
    // With a duration of 0 a running lifetime still has more than that left, so the division below
    // is not reached.
    if (GetRemainingLifetime() > m_fadeoutDuration)
        return;
    m_fadeTimer += seconds;
    Object* const owner = GetOwner();
    if (m_blinking) {
        if (m_fadeTimer >= m_blinkInterval) {
            m_fadeTimer = 0.0f;
            if (owner)
                owner->SetHidden(!owner->IsHidden());
        }
        return;
    }
    if (m_fadeTimer > FadeEpsilon) {
        // Half a second into a 2 s fade gives 0.75.
        const float alpha = 1.0f - std::clamp(m_fadeTimer / m_fadeoutDuration, 0.0f, 1.0f);
        if (auto* const model = owner ? dynamic_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr)
            model->SetFade(alpha);
    }
}

void LifetimeComponent::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    section.GetValue(String("Lifetime"), m_lifetime);
    section.GetValue(String("Active"), m_active);
    section.GetValue(String("FadeoutDuration"), m_fadeoutDuration);
    section.GetValue(String("BlinkInterval"), m_blinkInterval);
    if (m_fadeoutDuration > 0.0f && m_blinkInterval > 0.0f)
        m_blinking = true;
    // The section may have changed the active flag directly, without going through Activate or
    // Deactivate.
    UpdateOwnerTickState();
}

} // namespace Kestrum
