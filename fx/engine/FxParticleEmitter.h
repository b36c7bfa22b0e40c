#pragma once

#include "core/containers/SharedPtr.h"
#include "core/jobs/Job.h"
#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
#include "core/math/Vector3D.h"
#include "fx/engine/FxParticleComponentBase.h"
#include "fx/engine/FxReference.h"
#include "render/device/Effect.h"
#include "render/draw/Material.h"
#include "render/particles/ParticleRenderGroup.h"

#include <cstdint>

namespace Kestrum {

class ParticleEmitterInstance;
class ParticleSystem;
struct ParticleEmitterState;

// The part of an effect that emits particles. Its emitter state (the authored settings, read from the
// component's properties) is shared by every emitter at the same creation position in instances of the
// same Fx, through the effects manager's emitter cache; its emitter instance (the particles) is its own.
// The particles are stepped at most once per engine frame, on a worker job when there are more than a
// couple of them, and handed to the particle renderer when the scene is posed.
//
// Threads: the particle step runs on the main thread or in the update job; everything else that touches
// the state, the instance, the handles or the bone waits for the job first. The job writes only the
// instance and the pending bounds, which the main thread copies to the bounds.
class FxParticleEmitter : public FxParticleComponentBase {
public:
    static constexpr const char* kFxTypeName = "ParticleEmitter";
    static constexpr std::uint16_t InvalidHandle = 0xFFFF;
    // Above this many live particles the step runs on a worker.
    static constexpr std::int32_t InlineParticleLimit = 2;
    static constexpr std::uint32_t MaxParticleCount = 256;

    // The material and draw settings an emitter state is created with.
    struct Description {
        SharedPtr<Material> material;
        ParticleRenderGroupKey key;
    };

    FxParticleEmitter(const Lumora::ComponentCreationRecord& creation, FxParticleComponent* particleComponent);
    ~FxParticleEmitter() override;

    // Effect component operations.
    bool OnPropertyChanged(const char* propertyName) override;
    void Update(float dt) override;
    void Render(std::int32_t context) override;
    void Start() override;
    void Stop() override;
    bool UpdateStopped(float dt, bool inRange) override;
    void Reset() override;
    void PrecacheContent(bool reloadProperties) override;
    void LateTick(float dt) override;
    void SetTarget(bool flag, const Vector3D& point) override;

    // Poseable operations: registers state and instance with the pass's particle renderer.
    RenderTagMask GetRenderTags() const override;
    void Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    bool IsPoseable() const override;

    // Follows the named bone of the owner object's animation (-1, the object itself, when the animation has
    // no such bone; unchanged when the object has no animation).
    void SetAttachBone(const String& boneName);
    // Applied after the attachment transform.
    void SetLocalTransform(const Matrix4D& transform);

    // After Stop: drains the live particles; false once none is left.
    bool UpdateAfterStop(float dt);
    // One step of the particles; true while any is alive.
    bool StepParticles(float dt);
    Matrix4D ComputeWorldTransform() const;

    // Fills an empty description from the component's properties: blend modes, flipbook grid and a material
    // (the unlit particle effect with the defines the properties ask for, and the texture).
    void BuildDescription(Description& description);
    // Writes every authored field of the emitter state (none when the emitter has no state).
    void ReadProperties();

    // The unlit particle effect's key with the defines for a flipbook mode and the two appearance switches.
    static EffectKey MakeEffectKey(std::int32_t flipbookMode, bool softParticles, bool fixedViewpoint);
    // 0 without a flipbook; 1 to 6 by looping mode (0, 1, 2) and image controller; 0 for another looping mode.
    static std::int32_t ComputeFlipbookMode(bool flipbookTexture, std::int32_t looping, bool useImageController);

    std::uint16_t GetStateHandle() const { return m_stateHandle; }
    std::uint16_t GetInstanceHandle() const { return m_instanceHandle; }
    const FxEmitterKey& GetEmitterKey() const { return m_emitterKey; }
    std::int32_t GetBoneIndex() const { return m_boneIndex; }
    bool IsStopped() const { return m_stopped; }
    std::int32_t GetLastUpdateFrame() const { return m_lastUpdateFrame; }
    const Vector3D& GetTarget() const { return m_target; }
    bool GetTargetFlag() const { return m_targetFlag; }
    JobState GetUpdateJobState() const { return m_updateJob.GetState(); }
    void WaitForUpdateJob() { m_updateJob.WaitUntilJobIsNotRunning(); }

private:
    // What a step reads of the emitter's object and effect, taken on the main thread.
    struct StepInputs {
        bool placed = false;
        Matrix4D world;
        float emitterTime = 0.0f;
    };

    StepInputs GatherStepInputs() const;
    bool StepParticlesWith(float dt, const StepInputs& inputs);
    bool ParticleJobStep(float dt);
    void RunStep(float dt, bool onWorker);
    void ApplyPendingBounds();
    void UpdateBounds(const ParticleEmitterState& state, const ParticleEmitterInstance& instance);

    std::int32_t m_lastUpdateFrame = 0;
    AABB m_pendingBounds = AABB::Empty;
    bool m_pendingBoundsSet = false;
    std::uint16_t m_instanceHandle = InvalidHandle;
    std::uint16_t m_stateHandle = InvalidHandle;
    bool m_stopped = false;
    std::int32_t m_boneIndex = -1;
    Matrix4D m_localTransform = Matrix4D::Identity;
    FxEmitterKey m_emitterKey;
    Vector3D m_target;
    bool m_targetFlag = false;
    bool m_hasLocalTransform = false;
    StepInputs m_jobInputs;
    SimpleUpdateJob m_updateJob;
};

} // namespace Kestrum
