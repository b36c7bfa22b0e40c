/*
 * Keeps a spawner door's open flag and turns it into an animation parameter and an effect. SetOpen
 * is the one path for that: called directly it changes the door, and both a replicated flag and a
 * new animation component go through it with the flag already stored. The ids that SetOpen and
 * PlaySpawnAnimation use are looked up by name in InitializeAnimationControlParameters, so that
 * has to run again when the animation component is replaced.
 */
#include "game/level/AnimatedSpawnerComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/services/GameServices.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/OnlineComponent.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// What the door's open and close effects are started with.
constexpr std::uint32_t AnimatedSpawnerEffectStart = 4;

} // namespace

AnimatedSpawnerComponent::AnimatedSpawnerComponent() = default;

HString AnimatedSpawnerComponent::GetTypeName() const
{
    static const HString name("AnimatedSpawnerComponent");
    return name;
}

GameComponent* AnimatedSpawnerComponent::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) AnimatedSpawnerComponent();
    // Only the settings are copied. The open flag, the animation count and the ids start at their
    // defaults; the ids depend on the animation of the object that owns the copy and are looked up
    // there.
    copy->m_spawnStateName = m_spawnStateName;
    copy->m_leadTime = m_leadTime;
    copy->m_openEffect = m_openEffect;
    copy->m_closeEffect = m_closeEffect;
    return copy;
}

void AnimatedSpawnerComponent::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    section.GetValue(String("AnimOnSpawnRequestStateName"), m_spawnStateName);
    // Read into a local so that only a finite time of 0 or more is stored: -2 or NaN becomes 0,
    // while 0.5 is kept.
    float lead = m_leadTime;
    if (section.GetValue(String("TimeBeforeSpawnToPlayAnimation"), lead))
        m_leadTime = std::isfinite(lead) && lead > 0.0f ? lead : 0.0f;
    String effect;
    if (section.GetValue(String("OpenEffect"), effect))
        m_openEffect.LoadFromString(effect);
    if (section.GetValue(String("CloseEffect"), effect))
        m_closeEffect.LoadFromString(effect);
}

void AnimatedSpawnerComponent::RegisterReplicatedVariables()
{
    Object* const owner = GetOwner();
    auto* const online = owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (online)
        online->RegisterVariableKind0WithInterval(&m_open, this, HString(OpenVariableName), false);
}

AnimationComponent* AnimatedSpawnerComponent::FindAnimation() const
{
    const Object* const owner = GetOwner();
    return owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

const char* AnimatedSpawnerComponent::GetDoorName() const
{
    const Object* const owner = GetOwner();
    // Without an owner the name is empty rather than null, since the "%s" in the log lines needs a
    // string.
    return owner ? owner->GetShortName().CStr() : "";
}

void AnimatedSpawnerComponent::InitializeAnimationControlParameters()
{
    // Cleared first, so that ids from a former animation are not used on a new one or after the
    // animation is gone.
    m_openParameterId = NoAnimationId;
    m_spawnStateId = NoAnimationId;
    m_spawnRequestId = NoAnimationId;
    if (AnimationComponent* const animation = FindAnimation()) {
        m_openParameterId = animation->GetNodeIDByName(OpenParameterName);
        // With no state name both spawn ids stay NoAnimationId, and PlaySpawnAnimation then sends
        // nothing.
        if (!m_spawnStateName.IsEmpty()) {
            m_spawnStateId = animation->GetNodeIDByName(m_spawnStateName.CStr());
            m_spawnRequestId = animation->GetMessageIDByName(SpawnRequestName);
        }
    }
    // Brings a new animation to the current state: a door opened before its animation existed gets
    // the parameter here. The matching effect is started again as well.
    SetOpen(m_open);
}

void AnimatedSpawnerComponent::OnAnimationComponentChanged(Component* const animation)
{
    (void)animation;
    InitializeAnimationControlParameters();
}

void AnimatedSpawnerComponent::HandleEvent(const HString eventName)
{
    if (eventName == HString(OpenVariableName)) {
        std::fprintf(stderr, "Spawner: \"%s\" door takes \"Open\" %s from the host\n", GetDoorName(),
                     m_open ? "true" : "false");
        // m_open already holds the host's value here; SetOpen carries it on to the animation and
        // the effect.
        SetOpen(m_open);
    }
    GameComponent::HandleEvent(eventName);
}

void AnimatedSpawnerComponent::SetOpen(const bool open)
{
    // Stored before any of the checks, so the flag holds even while there is no owner, animation
    // or effect service.
    m_open = open;
    Object* const owner = GetOwner();
    if (AnimationComponent* const animation = FindAnimation())
        animation->SetControlParameter(m_openParameterId, open);
    const EffectSettings& effect = open ? m_openEffect : m_closeEffect;
    if (EffectService* const effects = GameServices::Effects(); effects && owner && effect.IsValid())
        effects->StartEffectOnObject(effect, owner, AnimatedSpawnerEffectStart);
    std::fprintf(stderr, "Spawner: \"%s\" door %s\n", GetDoorName(), open ? "open" : "closed");
}

void AnimatedSpawnerComponent::PlaySpawnAnimation()
{
    ++m_spawnAnimations;
    AnimationComponent* const animation = FindAnimation();
    if (animation && m_spawnStateId != NoAnimationId && m_spawnRequestId != NoAnimationId)
        animation->SendRequest(m_spawnStateId, m_spawnRequestId);
}

} // namespace Kestrum
