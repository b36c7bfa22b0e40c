/*
 * Plays effects for one object from two lists: the effect listeners, which the component owns and
 * deletes, and the emitters of the effects' instances, which register themselves and are only
 * pointed to. In a frame Tick advances the instances, PostTick late-ticks the emitters, and Pose
 * and Render hand them the render pass. Stop only marks the component and asks the instances to
 * stop; PostTick later sees that all have finished, deletes the listeners and gives up the object.
 * Deleting a listener can call back into the lists, so an entry is taken out before it is deleted.
 */
#include "fx/engine/FxParticleComponent.h"

#include "core/math/AABB.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxParticleComponentBase.h"
#include "fx/engine/FxParticleServices.h"
#include "fx/engine/FxSpawnData.h"
#include "fx/runtime/BankFormat.h"

namespace Kestrum {

namespace {

// An endless phase still ahead of the instance: the one it plays or a later one. A stopped instance has left its
// phases and only lets its particles fade out, so it is not endless.
bool HasEndlessPhase(const Lumora::FxInstance& instance)
{
    // With phase index 1 and repeat limits -1, 2, 0, only the 2 and the 0 are looked at and the
    // result is false: an endless phase already left does not count.
    for (std::uint32_t phase = instance.GetPhaseIndex(); phase < instance.GetPhaseCount(); ++phase) {
        if (instance.GetPhaseRepeatLimit(phase) < 0)
            return true;
    }
    return false;
}

} // namespace

FxParticleComponent::FxParticleComponent()
{
    SetName(String("Unknown FxParticleComponent"));
}

FxParticleComponent::~FxParticleComponent()
{
    // Must come before the loop below: the emitters that go with these effects unregister here,
    // and only those left over are detached.
    DestroyEffects();
    // Components of instances that outlive their effects' listeners must not call back.
    for (FxParticleComponentBase* const emitter : m_emitters)
        emitter->DetachParticleComponent();
    m_emitters.Clear();
}

void FxParticleComponent::DestroyEffects()
{
    // A listener's destructor destroys its effect, whose components unregister from this list meanwhile.
    while (!m_effects.IsEmpty()) {
        FxEffectListener* const listener = m_effects.Back();
        // Out of the list before the delete, so that a RemoveEffectListener call made during the
        // destruction cannot find it and delete it twice.
        m_effects.PopBack();
        delete listener;
    }
}

// A component without an owner counts as out of view. Out of view, one valid instance with a
// repeat limit of 0 or more is enough to keep the updates going; invalid instances have no say,
// and with no effects the answer is true.
bool FxParticleComponent::CanSkipUpdate() const
{
    const Object* const owner = GetOwner();
    if (owner && (owner->HasFlag(Object::FlagInView) || owner->HasFlag(Object::FlagInSecondaryView)))
        return false;
    for (const FxEffectListener* const listener : m_effects) {
        const Lumora::FxInstance& instance = listener->GetInstance();
        if (instance.IsValid() && instance.GetPhaseRepeatLimit() >= 0)
            return false;
    }
    return true;
}

void FxParticleComponent::Tick(const float dt)
{
    if (CanSkipUpdate())
        return;
    // An update may end an effect, whose listener then leaves the list.
    for (std::uint32_t i = 0; i < m_effects.GetSize();) {
        FxEffectListener* const listener = m_effects[i];
        Lumora::FxInstance& instance = listener->GetInstance();
        if (!instance.GetAutoUpdate())
            instance.Update(dt);
        // The index moves on only if the slot still holds the same listener. When the listener in
        // slot 0 is removed during its update, i stays 0 and the one that took the slot is updated
        // next.
        if (i < m_effects.GetSize() && m_effects[i] == listener)
            ++i;
    }
}

void FxParticleComponent::PostTick(const float dt)
{
    if (!CanSkipUpdate()) {
        for (std::uint32_t i = 0; i < m_emitters.GetSize(); ++i)
            m_emitters[i]->LateTick(dt);
    }
    // Checked even when the update was skipped. With no effects left the loop finds nothing to
    // wait for, so the object goes in this same call.
    if (!m_stopping)
        return;
    for (const FxEffectListener* const listener : m_effects) {
        if (!listener->GetInstance().IsFinished())
            return;
    }
    DestroyEffects();
    Object* object = GetOwner();
    if (object && object->GetOwner())
        object->GetOwner()->DestroyObject(object);
}

ParticleComponent* FxParticleComponent::CloneComponent() const
{
    auto* const clone = new (MemoryBudgets::Rendering) FxParticleComponent();
    clone->SetVisible(GetVisibleFlag());
    clone->m_tag = m_tag;
    clone->m_stopping = m_stopping;
    clone->m_removeWhenEmpty = m_removeWhenEmpty;
    clone->m_previewOwned = m_previewOwned;
    IFxParticleHost* const host = GetFxParticleHost();
    if (!host)
        return clone;
    // The effects are created anew from their references, not copied in their present state; one
    // that cannot be created is left out.
    for (const FxEffectListener* const listener : m_effects) {
        FxSpawnData spawnData;
        spawnData.userData = static_cast<IFxEffectHost*>(clone);
        spawnData.player = listener->GetPlayer();
        Lumora::FxInstance instance;
        if (host->CreateFx(listener->GetReference(), instance, spawnData)) {
            clone->AddEffectListener(new (MemoryBudgets::Rendering) FxEffectListener(
                listener->GetReference(), listener->GetPlayer(), instance, clone));
        }
    }
    return clone;
}

void FxParticleComponent::Stop(bool)
{
    if (m_stopping)
        return;
    for (FxEffectListener* const listener : m_effects)
        listener->GetInstance().Stop(false);
    m_stopping = true;
    if (Object* const owner = GetOwner())
        owner->RefreshFlags();
}

// Compares only the name in the reference, so each held effect of that name gets the action.
template <typename Action>
void FxParticleComponent::ForEachEffectNamed(const FxReference& reference, Action&& action)
{
    const char* const name = reference.name.CStr();
    for (FxEffectListener* const listener : m_effects) {
        if (Lumora::EqualsNoCase(listener->GetFxName(), name))
            action(listener->GetInstance());
    }
}

void FxParticleComponent::StopFx(const FxReference& reference)
{
    ForEachEffectNamed(reference, [](Lumora::FxInstance& instance) { instance.Stop(false); });
}

void FxParticleComponent::PauseFx(const FxReference& reference)
{
    ForEachEffectNamed(reference, [](Lumora::FxInstance& instance) { instance.Pause(); });
}

void FxParticleComponent::ResumeFx(const FxReference& reference)
{
    ForEachEffectNamed(reference, [](Lumora::FxInstance& instance) { instance.Play(); });
}

void FxParticleComponent::LeavePhase(const FxReference& reference)
{
    ForEachEffectNamed(reference, [](Lumora::FxInstance& instance) { instance.LeavePhase(false); });
}

void FxParticleComponent::LeavePhaseNow(const FxReference& reference)
{
    ForEachEffectNamed(reference, [](Lumora::FxInstance& instance) { instance.LeavePhase(true); });
}

void FxParticleComponent::SetPhase(const FxReference& reference, const std::int32_t phase)
{
    ForEachEffectNamed(reference, [phase](Lumora::FxInstance& instance) {
        instance.SetPhase(static_cast<std::uint32_t>(phase));
    });
}

void FxParticleComponent::SetEmitterTarget(const FxReference& reference, const bool flag, const Vector3D& target)
{
    const char* const name = reference.name.CStr();
    for (FxParticleComponentBase* const emitter : m_emitters) {
        const Lumora::FxInstance& instance = emitter->GetFxInstance();
        // The name is read from the instance, so the validity check has to come first.
        if (instance.IsValid() && Lumora::EqualsNoCase(instance.GetName(), name))
            emitter->SetTarget(flag, target);
    }
}

const char* FxParticleComponent::FindEndlessFx() const
{
    for (const FxEffectListener* const listener : m_effects) {
        if (listener->GetInstance().IsValid() && HasEndlessPhase(listener->GetInstance()))
            return listener->GetFxName();
    }
    return nullptr;
}

void FxParticleComponent::AddEffectListener(FxEffectListener* const listener)
{
    if (!listener)
        return;
    Lumora::FxInstance& instance = listener->GetInstance();
    if (instance.IsValid()) {
        // Tick looks at this same flag: with it off, the instance is advanced there.
        instance.SetAutoUpdate(false);
        instance.SetRenderEnabled(false);
    }
    m_effects.PushBack(listener);
}

bool FxParticleComponent::RemoveEffectListener(FxEffectListener* const listener)
{
    const auto found = m_effects.Find(listener);
    if (found == m_effects.End())
        return false;
    m_effects.Erase(found);
    delete listener;
    // With no instance left to stop, Stop sets the stopping flag; the next PostTick then finds
    // nothing unfinished and ends the object.
    if (m_removeWhenEmpty && m_effects.IsEmpty())
        Stop(true);
    return true;
}

void FxParticleComponent::RegisterEmitter(FxParticleComponentBase* const emitter)
{
    if (emitter && !m_emitters.Contains(emitter))
        m_emitters.PushBack(emitter);
}

bool FxParticleComponent::UnregisterEmitter(FxParticleComponentBase* const emitter)
{
    const auto found = m_emitters.Find(emitter);
    if (found == m_emitters.End())
        return false;
    m_emitters.Erase(found);
    return true;
}

RenderTagMask FxParticleComponent::GetRenderTags() const
{
    static const RenderTagMask tags = RenderTagMask::FromName(HString("Particles"));
    return tags;
}

void FxParticleComponent::Pose(const float frameSeconds, RenderPass& pass, const RenderTagMask tags, Camera* const camera)
{
    for (FxParticleComponentBase* const emitter : m_emitters) {
        if (emitter->IsPoseable())
            emitter->Pose(frameSeconds, pass, tags, camera);
    }
}

void FxParticleComponent::Render(RenderPass& pass, const RenderTagMask tags, Camera* const camera)
{
    if (!camera)
        return;
    // Emitters also have a Render that takes an integer; going through IPoseable makes the pass
    // version the one meant.
    for (FxParticleComponentBase* const emitter : m_emitters)
        static_cast<IPoseable*>(emitter)->Render(pass, tags, camera);
}

bool FxParticleComponent::GetLocalBounds(AABB& bounds) const
{
    // Leaves bounds untouched when it returns false. Hidden emitters are merged in as well, as
    // visibility is not tested.
    if (m_emitters.IsEmpty())
        return false;
    AABB merged = m_emitters[0]->GetBounds();
    for (std::uint32_t i = 1; i < m_emitters.GetSize(); ++i)
        merged = AABB::Merge(merged, m_emitters[i]->GetBounds());
    bounds = merged;
    return true;
}

} // namespace Kestrum
