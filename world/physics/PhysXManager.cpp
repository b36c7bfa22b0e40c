/*
 * Runs the physics step of each frame around one SDK and at most one scene. BeginSimulation
 * empties the report queues and hands Step to a job; EndSimulation joins it, fetches the results,
 * instances queued collections and may dispatch the new reports. The job uses m_scene, m_lastStep
 * and m_simulating, so code that replaces or destroys the scene first waits for it. Teardown goes
 * from the scene to the SDK and then to the allocator and output stream, as each depends on the
 * next.
 */
#include "world/physics/PhysXManager.h"

#include "core/jobs/JobManager.h"
#include "core/math/MathFunctions.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "platform/physics/PhysicsSdk.h"
#include "platform/physics/Scene.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXCollection.h"
#include "world/physics/PhysXContactListener.h"
#include "world/physics/PhysXConversions.h"
#include "world/physics/PhysXOutputStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// The engine's tuning of the SDK, in engine units (0.01 m).
struct SdkParameter {
    Physics::Parameter parameter;
    float value;
};
// The sleep velocities are written as products because the SDK takes them squared: 90 units per
// second becomes 8100. The bounce threshold of -2 m/s is divided by the unit size and becomes
// -200.
constexpr SdkParameter SdkParameters[] = {
    {Physics::Parameter::SkinWidth, 2.0f},
    {Physics::Parameter::DefaultSleepLinearVelocitySquared, 90.0f * 90.0f},
    {Physics::Parameter::DefaultSleepAngularVelocitySquared, 86.0f * 86.0f},
    {Physics::Parameter::BounceThreshold, -2.0f / 0.01f},
    {Physics::Parameter::DefaultSleepEnergy, 0.005f / 0.01f},
    {Physics::Parameter::ContinuousCollisionDetection, 1.0f},
    {Physics::Parameter::VisualizationScale, 0.0f},
};

// Strict on all three axes, so a flat box, with equal min and max on one axis, counts as empty and
// the scene is made without bounds.
bool HasVolume(const AABB& box) { return box.max.x > box.min.x && box.max.y > box.min.y && box.max.z > box.min.z; }

} // namespace

// Time beyond MaxSubsteps * FixedStep (0.1 s) is dropped, not carried over. A frame of 0.05 s
// needs ceil(2.5) = 3 substeps of about 0.0167 s; one of 0.25 s is cut to 0.1 s, 5 substeps of
// 0.02 s.
PhysXManager::StepTiming PhysXManager::ComputeStepTiming(const float frameSeconds)
{
    StepTiming timing;
    timing.seconds = std::min(std::max(frameSeconds, 0.0f), static_cast<float>(MaxSubsteps) * FixedStep);
    // The small subtraction keeps rounding from adding a substep when the time is a whole multiple
    // of FixedStep, as when 0.04 s divides to slightly over 2.
    const float steps = std::ceil(timing.seconds / FixedStep - 1e-5f);
    // A zero time still gets one substep, which also keeps the next line from dividing by zero.
    timing.substeps = static_cast<std::uint32_t>(std::clamp(steps, 1.0f, static_cast<float>(MaxSubsteps)));
    timing.substep = std::clamp(timing.seconds / static_cast<float>(timing.substeps), MinimumSubstep, FixedStep);
    return timing;
}

PhysXManager::PhysXManager()
    : m_stepJob(true, StepJobPriority, StepJobPriority, SimpleUpdateJob::UpdateDelegate::FromMember<&PhysXManager::Step>(this))
    , m_contactQueue(*this)
    , m_triggerQueue(*this)
{
}

PhysXManager::~PhysXManager()
{
    m_stepJob.WaitUntilJobIsNotRunning();
    Shutdown();
}

bool PhysXManager::Initialize()
{
    if (m_sdk)
        return true;
    // Both are made before the SDK, which is handed them; if its creation fails, Shutdown frees
    // them.
    m_allocator = new (MemoryBudgets::Physics) PhysXUserAllocator();
    m_outputStream = new (MemoryBudgets::Physics) PhysXOutputStream();
    m_sdk = Physics::PhysicsSdk::Create(m_allocator, m_outputStream);
    if (!m_sdk) {
        std::fprintf(stderr, "Kestrum: the physics SDK could not be created\n");
        Shutdown();
        return false;
    }
    for (const SdkParameter& parameter : SdkParameters)
        m_sdk->SetParameter(parameter.parameter, parameter.value);
    return true;
}

void PhysXManager::Shutdown()
{
    m_stepJob.WaitUntilJobIsNotRunning();
    m_pendingInstances.Clear();
    // Needs m_sdk still set: the scene's destructor comes back to ReleaseNxScene, which releases
    // the SDK scene through it.
    DestroyScene();
    Physics::PhysicsSdk::Release(m_sdk);
    m_sdk = nullptr;
    delete m_outputStream;
    m_outputStream = nullptr;
    delete m_allocator;
    m_allocator = nullptr;
}

bool PhysXManager::CreateScene(const Vector3D& gravity, const AABB& worldBounds,
                               const PhysXGroupCollisionList& groupCollisions)
{
    m_stepJob.WaitUntilJobIsNotRunning();
    if (m_scene && m_scene->GetNxScene() && m_scene->GetNxScene()->GetActorCount() > 0) {
        std::fprintf(stderr,
                     "Kestrum: the physics scene is replaced while it still holds %u actors; the %u components "
                     "holding them lose them\n",
                     m_scene->GetNxScene()->GetActorCount(), m_scene->GetActorHolderCount());
    }
    DestroyScene();
    m_worldBounds = worldBounds;
    if (!m_sdk) {
        std::fprintf(stderr, "Kestrum: the physics scene cannot be created without the physics SDK\n");
        return false;
    }
    Physics::SceneDesc desc;
    desc.gravity = ToPhysics(gravity);
    desc.hasMaxBounds = HasVolume(worldBounds);
    desc.maxBounds = ToPhysics(worldBounds);
    desc.maxTimestep = FixedStep;
    desc.maxIterations = MaxSubsteps;
    desc.timeStepMethod = Physics::TimeStepMethod::Fixed;
    Physics::Scene* const scene = m_sdk->CreateScene(desc);
    if (!scene) {
        std::fprintf(stderr, "Kestrum: the physics scene could not be created\n");
        return false;
    }
    m_scene = new (MemoryBudgets::Physics) PhysXScene(*this, *scene, gravity, &groupCollisions);
    return true;
}

void PhysXManager::DestroyScene()
{
    m_stepJob.WaitUntilJobIsNotRunning();
    PhysXScene* const scene = m_scene;
    // Cleared before the delete, so holders told of the loss during the destructor find no scene
    // through GetScene.
    m_scene = nullptr;
    delete scene;
    m_simulating = false;
}

void PhysXManager::ReleaseNxScene(PhysXScene& scene)
{
    Physics::Scene* const nxScene = scene.m_scene;
    // Detached before the release, so a second call for the same scene releases nothing.
    scene.m_scene = nullptr;
    if (nxScene && m_sdk)
        m_sdk->ReleaseScene(*nxScene);
}

void PhysXManager::BeginSimulation(const float frameSeconds)
{
    DispatchAllReports();
    m_stepJob.SetDeltaTime(frameSeconds);
    if (JobManager::GetInstance())
        m_stepJob.StartJob(true);
    else
        Step(frameSeconds);
}

// Runs on a worker, or directly inside BeginSimulation without a job manager. m_lastStep is not
// atomic, so read it only after EndSimulation has waited for the job.
bool PhysXManager::Step(const float frameSeconds)
{
    if (!m_scene)
        return true;
    m_lastStep = ComputeStepTiming(frameSeconds);
    m_scene->SetTiming(m_lastStep.substep, m_lastStep.substeps);
    m_simulating = true;
    m_scene->Simulate(m_lastStep.seconds);
    return true;
}

void PhysXManager::EndSimulation(const bool dispatchEvents)
{
    m_stepJob.WaitUntilJobIsNotRunning();
    if (m_scene) {
        m_scene->FetchResults();
        m_simulating = false;
    }
    InstancePendingCollections();
    if (dispatchEvents)
        DispatchAllReports();
}

void PhysXManager::QueueCollectionInstance(const Object* const object, const PhysXCollection* const collection)
{
    // The object is kept as a handle, so its deletion before the join shows up as null; the
    // collection is a bare pointer with no such check.
    if (object && collection)
        m_pendingInstances.PushBack(PendingInstance{object->GetHandle(), collection});
}

void PhysXManager::CancelCollectionInstances(const PhysXCollection* const collection)
{
    // Goes backwards, so that an erase moves only entries already looked at.
    for (std::uint32_t i = m_pendingInstances.GetSize(); i-- > 0;) {
        if (m_pendingInstances[i].collection == collection)
            m_pendingInstances.Erase(m_pendingInstances.begin() + i);
    }
}

void PhysXManager::InstancePendingCollections()
{
    // Taken first: instancing may queue more, for the next step.
    Vector<PendingInstance, MemoryBudgets::Physics> pending;
    pending.Swap(m_pendingInstances);
    for (const PendingInstance& instance : pending) {
        if (Object* const object = instance.object.GetPtr())
            InstanceCollection(*object, *instance.collection);
    }
}

void PhysXManager::InstanceCollection(Object& object, const PhysXCollection& collection)
{
    if (!m_scene)
        return;
    const Matrix4D transform = Object::GetWorldTransform(&object);
    std::uint16_t group = 0;
    if (const auto* const component = dynamic_cast<const PhysXActorComponent*>(object.GetPhysXActorComponent())) {
        // Read before the removal below, which takes away the component it comes from; an object
        // without one is instanced with group 0.
        group = component->GetCollisionGroup();
        object.RemovePhysXActorComponent();
    }
    collection.Instantiate(*m_scene, &object, group, transform);
    if (auto* const listener = dynamic_cast<PhysXContactListener*>(object.GetGameComponent()))
        listener->OnPhysicsCollectionInstanced(collection);
}

void PhysXManager::DispatchAllReports()
{
    bool more = true;
    while (more) {
        // Both calls are made on each pass: joined in one || expression, the trigger call would be
        // skipped while contacts remain. Two contacts and one trigger go out as contact, trigger,
        // contact.
        const bool moreContacts = DispatchContactReport();
        const bool moreTriggers = DispatchTriggerReport();
        more = moreContacts || moreTriggers;
    }
}

std::uint32_t PhysXManager::GetPendingContactReportCount() const
{
    return m_scene ? m_scene->GetContactReport().GetPendingCount() : 0;
}

bool PhysXManager::DispatchContactReport() { return m_scene && m_scene->GetContactReport().DispatchNext(); }

std::uint32_t PhysXManager::GetPendingTriggerReportCount() const
{
    return m_scene ? m_scene->GetTriggerReport().GetPendingCount() : 0;
}

bool PhysXManager::DispatchTriggerReport() { return m_scene && m_scene->GetTriggerReport().DispatchNext(); }

} // namespace Kestrum
