/*
 * Runs the particles of one emitter in an effect. It holds a use of an emitter state, which other
 * emitters of the same key may share through the cache, and an emitter instance with its live
 * particles. Start acquires the instance, Update and, after a stop, UpdateAfterStop step it at
 * most once per engine frame, and Pose passes it to the renderer. Larger particle counts are
 * stepped on a job, so methods that start, release or draw the instance first wait for the job,
 * and a step's bounds are parked until the next update takes them over.
 */
#include "fx/engine/FxParticleEmitter.h"

#include "core/jobs/JobManager.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "fx/engine/FxEmitterCache.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxParticleServices.h"
#include "render/draw/Camera.h"
#include "render/particles/ParticleEmitterInstance.h"
#include "render/particles/ParticleEmitterState.h"
#include "render/particles/ParticleRenderer.h"
#include "render/particles/ParticleSystem.h"
#include "world/animation/AnimationComponent.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

std::int32_t GetEngineFrame()
{
    const GameApp* const app = GameApp::GetInstance();
    return app ? static_cast<std::int32_t>(app->GetEngine().GetFrameCount()) : 0;
}

// The game's camera; a camera at the origin where the game has none (tools, tests).
const Camera& GetSimulationCamera()
{
    if (const GameApp* const app = GameApp::GetInstance()) {
        if (const Camera* const camera = app->GetCamera())
            return *camera;
    }
    static const Camera fallback;
    return fallback;
}

AnimationComponent* GetAnimation(const Object* object)
{
    return object ? dynamic_cast<AnimationComponent*>(object->GetAnimationComponent()) : nullptr;
}

} // namespace

FxParticleEmitter::FxParticleEmitter(const Lumora::ComponentCreationRecord& creation,
                                     FxParticleComponent* const particleComponent)
    : FxParticleComponentBase(creation, particleComponent)
    , m_updateJob(true, 1, -1, SimpleUpdateJob::UpdateDelegate::FromMember<&FxParticleEmitter::ParticleJobStep>(this))
{
    // The key is counted from the Fx being created at this moment, so it has to be asked for here
    // in the constructor; a later call would give another key.
    if (IFxParticleHost* const host = GetFxParticleHost())
        m_emitterKey = host->MakeEmitterKey();
    // The emitter holds a use of the cached state, so a bank unload that drops the cache's own use cannot
    // free the state under it.
    std::uint16_t handle = InvalidHandle;
    FxEmitterCache* const cache = GetFxEmitterCache();
    ParticleSystem* const particles = GetFxParticleSystem();
    if (cache && particles && cache->Find(m_emitterKey, handle) && particles->RetainEmitterState(handle))
        m_stateHandle = handle;
}

FxParticleEmitter::~FxParticleEmitter()
{
    // The job runs a member function of this object on the instance released below, so it has to
    // be over first.
    m_updateJob.WaitUntilJobIsNotRunning();
    if (ParticleSystem* const particles = GetFxParticleSystem()) {
        particles->ReleaseEmitterInstance(m_instanceHandle);
        particles->ReleaseEmitterState(m_stateHandle);
    }
}

bool FxParticleEmitter::OnPropertyChanged(const char*)
{
    ReadProperties();
    return true;
}

void FxParticleEmitter::Update(const float dt)
{
    // When the last job is still running the step is dropped: dt is not added to the next one, and
    // the frame is not marked, so a later call in this frame may still step.
    if (m_updateJob.IsJobRunning() || m_stopped)
        return;
    const std::int32_t frame = GetEngineFrame();
    ParticleSystem* const particles = GetFxParticleSystem();
    ParticleEmitterInstance* const instance = particles ? particles->GetEmitterInstance(m_instanceHandle) : nullptr;
    if (!instance || m_lastUpdateFrame == frame)
        return;
    m_lastUpdateFrame = frame;
    // A count equal to the limit still steps inline; the job is used from one more.
    const bool onWorker = instance->liveCount > InlineParticleLimit && m_particleComponent &&
                          !m_particleComponent->IsInlineUpdate();
    // Before the step, which writes a new pending box, perhaps from the worker. The published
    // bounds therefore trail the particles by one step.
    ApplyPendingBounds();
    RunStep(dt, onWorker);
}

void FxParticleEmitter::Render(std::int32_t) {}

void FxParticleEmitter::Start()
{
    m_updateJob.WaitUntilJobIsNotRunning();
    m_visible = true;
    ParticleSystem* const particles = GetFxParticleSystem();
    if (!particles)
        return;
    const ParticleEmitterState* const state = particles->GetEmitterState(m_stateHandle);
    ParticleEmitterInstance* const instance = particles->AcquireEmitterInstance(m_stateHandle, m_instanceHandle);
    if (!state || !instance)
        return;
    m_stopped = false;
    instance->Start(*state, ComputeWorldTransform());
    m_bounds = DefaultBounds;
}

// The instance is kept: its particles go on in UpdateAfterStop, and m_stopped keeps IsPoseable
// true so that they are still drawn.
void FxParticleEmitter::Stop()
{
    m_visible = false;
    m_stopped = true;
}

bool FxParticleEmitter::UpdateStopped(const float dt, bool) { return UpdateAfterStop(dt); }

// Returns true while particles may be left. If an inline step in frame 10 ends the last three,
// that call still returns true; a second call in frame 10, or the first in frame 11, finds a count
// of 0 and returns false.
bool FxParticleEmitter::UpdateAfterStop(const float dt)
{
    if (const IFxParticleHost* const host = GetFxParticleHost(); host && host->IsShuttingDown())
        return false;
    m_stopped = true;
    if (m_updateJob.IsJobRunning())
        return true;
    const std::int32_t frame = GetEngineFrame();
    ParticleSystem* const particles = GetFxParticleSystem();
    ParticleEmitterInstance* const instance = particles ? particles->GetEmitterInstance(m_instanceHandle) : nullptr;
    if (!instance)
        return false;
    if (m_lastUpdateFrame != frame) {
        m_lastUpdateFrame = frame;
        if (instance->liveCount < 1)
            return false;
        instance->rateScale = 0.0f;
        ApplyPendingBounds();
        RunStep(dt, instance->liveCount > InlineParticleLimit);
        return true;
    }
    return instance->liveCount > 0;
}

// Drops the instance but keeps the state, so a following Start can acquire an instance again.
void FxParticleEmitter::Reset()
{
    m_updateJob.WaitUntilJobIsNotRunning();
    if (ParticleSystem* const particles = GetFxParticleSystem())
        particles->ReleaseEmitterInstance(m_instanceHandle);
    m_stopped = false;
}

void FxParticleEmitter::PrecacheContent(const bool reloadProperties)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    FxEmitterCache* const cache = GetFxEmitterCache();
    ParticleSystem* const particles = GetFxParticleSystem();
    if (!particles)
        return;
    std::uint16_t cached = InvalidHandle;
    if (cache && cache->Find(m_emitterKey, cached)) {
        // The new state is retained before the old one is released, and if the retain fails the
        // old one stays, so a swap never costs the emitter the state it had.
        if (cached != m_stateHandle && particles->RetainEmitterState(cached)) {
            particles->ReleaseEmitterState(m_stateHandle);
            m_stateHandle = cached;
        }
        if (reloadProperties)
            ReadProperties();
        return;
    }
    Description description;
    BuildDescription(description);
    // A new state is the emitter's use; the state it already holds stays as it is.
    if (particles->AcquireEmitterState(description.key, m_stateHandle)) {
        if (cache && m_emitterKey.IsValid())
            cache->Add(m_emitterKey, m_stateHandle, *particles);
        ReadProperties();
    }
}

void FxParticleEmitter::LateTick(float) {}

void FxParticleEmitter::SetTarget(const bool flag, const Vector3D& point)
{
    m_target = point;
    m_targetFlag = flag;
}

RenderTagMask FxParticleEmitter::GetRenderTags() const
{
    static const RenderTagMask tags = RenderTagMask::FromName(HString("Particles"));
    return tags;
}

void FxParticleEmitter::Pose(float, RenderPass& pass, RenderTagMask, Camera*)
{
    // The renderer is handed the instance itself, which the job must not be changing by then.
    m_updateJob.WaitUntilJobIsNotRunning();
    ParticleSystem* const particles = GetFxParticleSystem();
    if (!particles)
        return;
    const ParticleEmitterState* const state = particles->GetEmitterState(m_stateHandle);
    ParticleEmitterInstance* const instance = particles->GetEmitterInstance(m_instanceHandle);
    if (!state || !instance)
        return;
    if (m_stopped)
        instance->rateScale = 0.0f;
    if (ParticleRenderer* const renderer = ParticleRenderer::OfPass(pass))
        renderer->AddVisibleEmitter(*state, *instance);
}

// Nothing to draw here: Pose has already handed the emitter to the renderer.
void FxParticleEmitter::Render(RenderPass&, RenderTagMask, Camera*) {}

bool FxParticleEmitter::IsPoseable() const { return m_visible || m_stopped; }

void FxParticleEmitter::SetAttachBone(const String& boneName)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    const Object* const object = m_particleComponent ? m_particleComponent->GetOwner() : nullptr;
    // An unknown bone name gives -1, which attaches to the object itself; without an animation
    // component the former index stays.
    if (const AnimationComponent* const animation = GetAnimation(object)) {
        std::int32_t bone = -1;
        m_boneIndex = animation->FindBoneIndex(boneName, bone) ? bone : -1;
    }
}

void FxParticleEmitter::SetLocalTransform(const Matrix4D& transform)
{
    m_localTransform = transform;
    m_hasLocalTransform = true;
}

bool FxParticleEmitter::StepParticles(const float dt) { return StepParticlesWith(dt, GatherStepInputs()); }

FxParticleEmitter::StepInputs FxParticleEmitter::GatherStepInputs() const
{
    StepInputs inputs;
    inputs.placed = m_particleComponent != nullptr;
    if (inputs.placed)
        inputs.world = ComputeWorldTransform();
    inputs.emitterTime = GetNormalizedTime(GetFxTime(true));
    return inputs;
}

bool FxParticleEmitter::StepParticlesWith(const float dt, const StepInputs& inputs)
{
    ParticleSystem* const particles = GetFxParticleSystem();
    if (!particles)
        return false;
    ParticleEmitterInstance* const instance = particles->GetEmitterInstance(m_instanceHandle);
    const ParticleEmitterState* const state = particles->GetEmitterState(m_stateHandle);
    if (!instance || !state)
        return false;
    if (inputs.placed)
        instance->SetWorld(inputs.world);
    instance->targetPoint = m_target;
    instance->hasTarget = m_targetFlag;
    ParticleSystem::RunUpdate(*state, GetSimulationCamera(), dt, inputs.emitterTime, *instance);
    UpdateBounds(*state, *instance);
    return instance->liveCount > 0;
}

// Multiplies object, bone and local transform in that order. The bone drops out when the index is
// -1 or the object has no animation component, the local transform as long as SetLocalTransform
// was not called.
Matrix4D FxParticleEmitter::ComputeWorldTransform() const
{
    const Object* const object = m_particleComponent ? m_particleComponent->GetOwner() : nullptr;
    Matrix4D attachment = Object::GetWorldTransform(object);
    if (m_boneIndex >= 0) {
        if (AnimationComponent* const animation = GetAnimation(object))
            attachment = attachment * Matrix4D(animation->GetBoneTransform(m_boneIndex, false));
    }
    return m_hasLocalTransform ? attachment * m_localTransform : attachment;
}

bool FxParticleEmitter::ParticleJobStep(const float dt)
{
    StepParticlesWith(dt, m_jobInputs);
    return true;
}

// The job gets the object's transform and the effect's time as they are now, so that it reads nothing the
// main thread goes on changing. Without a job manager nothing would ever run the job: the step runs here.
void FxParticleEmitter::RunStep(const float dt, const bool onWorker)
{
    if (onWorker && JobManager::GetInstance()) {
        // Inputs and dt are set before the start, as the job may begin at once. They can be
        // overwritten here because both callers return early while a job runs.
        m_jobInputs = GatherStepInputs();
        m_updateJob.SetDeltaTime(dt);
        m_updateJob.StartJob(true);
        return;
    }
    StepParticles(dt);
}

void FxParticleEmitter::ApplyPendingBounds()
{
    if (!m_pendingBoundsSet)
        return;
    m_bounds = m_pendingBounds;
    m_pendingBoundsSet = false;
}

void FxParticleEmitter::UpdateBounds(const ParticleEmitterState& state, const ParticleEmitterInstance& instance)
{
    // Clamped at both ends: a visibleCount of -3 gives 0, and 120 with a capacity of 100 gives
    // 100.
    const std::uint32_t drawn =
        std::min(static_cast<std::uint32_t>(std::max(instance.visibleCount, 0)), instance.capacity);
    AABB box = AABB::Empty;
    for (std::uint32_t i = 0; i < drawn; ++i) {
        const Particle& particle = instance.particles[i];
        const Vector2D& origin = particle.localOrigin;
        // The wider axis serves all three directions. A local origin of (0.5, 0) and a size of (2,
        // 4) give max(1.5 * 2, 1 * 4) = 4, a box reaching 4 units each way.
        const float radius = std::max((std::fabs(origin.x) + 1.0f) * particle.size.x,
                                      (std::fabs(origin.y) + 1.0f) * particle.size.y);
        const Vector3D centre = particle.position + Vector3D(origin.x, 0.0f, origin.y);
        box = AABB::Merge(box, AABB::CreateFromCenterAndHalfExtents(centre, Vector3D(radius, radius, radius)));
    }
    // With nothing drawn the box would still be the empty one, so the default stands in.
    // World-space particles give a world box, which the inverse transform brings into the local
    // space that m_bounds is kept in.
    if (drawn == 0)
        box = DefaultBounds;
    else if (state.coordinateSpace == ParticleCoordinateSpace::World)
        box = AABB::Transform(instance.inverseWorld, box);
    // Parked and not written to m_bounds, which the main thread may read while this runs on a
    // worker.
    m_pendingBounds = box;
    m_pendingBoundsSet = true;
}

} // namespace Kestrum
