#pragma once

#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "core/math/Vector3D.h"
#include "fx/engine/FxEffectHost.h"
#include "fx/engine/FxReference.h"
#include "world/components/ParticleComponent.h"

#include <cstdint>

namespace Kestrum {

class FxEffectListener;
class FxParticleComponentBase;

// The particle component through which a level object plays effects. It is the user data of the effects
// spawned for it and keeps their listeners; it updates those effects itself (the effects manager's passes
// skip them), ticks and poses the particle components of their instances as part of its object, and can
// end its object once a stopped effect has faded out.
class FxParticleComponent : public ParticleComponent, public IFxEffectHost {
public:
    FxParticleComponent();
    // Deletes every listener still held, which destroys its effect.
    ~FxParticleComponent() override;

    // Advances the effects (but those their runtime manager advances itself, as the live preview's are);
    // skipped while the object is out of both views and every effect is in an endless phase.
    void Tick(float dt) override;
    // Late-ticks the emitters (under the same skip), then, when stopping and every effect has finished,
    // drops the effects and queues the object for destruction.
    void PostTick(float dt) override;
    ParticleComponent* CloneComponent() const override;
    // Stops every effect gracefully, once; the component then waits for them to finish.
    void Stop(bool immediately) override;
    bool HasEffects() const override { return !m_effects.IsEmpty(); }

    // By Fx name (ignoring case) on every matching effect.
    void StopFx(const FxReference& reference);
    void PauseFx(const FxReference& reference);
    void ResumeFx(const FxReference& reference);
    void LeavePhase(const FxReference& reference);
    void LeavePhaseNow(const FxReference& reference);
    void SetPhase(const FxReference& reference, std::int32_t phase);
    // Every registered emitter whose instance plays the named Fx gets the target.
    void SetEmitterTarget(const FxReference& reference, bool flag, const Vector3D& target);
    // The name of the first playing effect with an endless phase (a negative repeat limit); null when none.
    const char* FindEndlessFx() const;

    // When set, the end of the last effect stops the component.
    void SetRemoveWhenEmpty(bool remove) { m_removeWhenEmpty = remove; }
    bool IsRemoveWhenEmpty() const { return m_removeWhenEmpty; }
    bool IsStopping() const { return m_stopping; }
    std::uint32_t GetTag() const { return m_tag; }
    void SetTag(std::uint32_t tag) { m_tag = tag; }
    // The live preview owns the component (and its scene object); its emitters step in line.
    void SetPreviewOwned(bool owned) { m_previewOwned = owned; }
    bool IsPreviewOwned() const { return m_previewOwned; }
    bool IsInlineUpdate() const { return m_previewOwned; }

    // Takes the listener of a spawned effect; a listener with a valid handle makes the component update the
    // effect from now on and keeps the effects manager's render pass away from it.
    void AddEffectListener(FxEffectListener* listener) override;
    // Erases and deletes the listener (false when not held); with removeWhenEmpty set, the last one going
    // stops the component.
    bool RemoveEffectListener(FxEffectListener* listener) override;
    std::uint32_t GetEffectCount() const { return m_effects.GetSize(); }
    FxEffectListener* GetEffect(std::uint32_t index) const { return m_effects[index]; }
    // Deletes every listener held, and with it its effect.
    void DestroyEffects();

    // The particle components of the effects' instances, as they are created and destroyed.
    void RegisterEmitter(FxParticleComponentBase* emitter);
    bool UnregisterEmitter(FxParticleComponentBase* emitter);
    std::uint32_t GetEmitterCount() const { return m_emitters.GetSize(); }
    FxParticleComponentBase* GetEmitter(std::uint32_t index) const { return m_emitters[index]; }

    // The poseable part: the emitters draw as part of the object.
    RenderTagMask GetRenderTags() const override;
    void Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    // The merged bounds of the emitters; false without emitters.
    bool GetLocalBounds(AABB& bounds) const override;

private:
    bool CanSkipUpdate() const;
    template <typename Action>
    void ForEachEffectNamed(const FxReference& reference, Action&& action);

    std::uint32_t m_tag = 0xFFFFFFFFu;
    bool m_stopping = false;
    bool m_removeWhenEmpty = false;
    bool m_previewOwned = false;
    Vector<FxEffectListener*, MemoryBudgets::Rendering> m_effects;
    Vector<FxParticleComponentBase*, MemoryBudgets::Rendering> m_emitters;
};

} // namespace Kestrum
