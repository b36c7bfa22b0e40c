#pragma once

#include "core/containers/Vector.h"
#include "core/jobs/Job.h"
#include "core/math/AABB.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "engine/DeferredWorkQueue.h"
#include "world/physics/PhysXScene.h"

#include <atomic>
#include <cstdint>

namespace Kestrum {

namespace Physics {
class PhysicsSdk;
} // namespace Physics

class DebugRenderer;
class Object;
class PhysXCollection;
class PhysXOutputStream;
class PhysXUserAllocator;

// The engine's physics subsystem: owns the physics SDK and the one scene of the running level. The engine
// creates it during start-up and initialises it (creating the SDK); at shutdown it shuts it down and deletes
// it. The game creates the scene when it loads a level, and each frame starts the simulation step
// (BeginSimulation), which runs on a job-manager worker, and joins it later in the frame (EndSimulation).
//
// Contacts and trigger crossings found during a step are queued by the scene's reports when the results are
// fetched at the join, and dispatched on the main thread: a portion at a time by the engine's frame limiter
// while it waits (GetContactReportQueue, GetTriggerReportQueue), and whatever is left at the start of the
// next step.
class PhysXManager {
public:
    static constexpr float MinimumSubstep = 0.0025f;
    static constexpr float FixedStep = 0.02f;
    static constexpr std::uint32_t MaxSubsteps = 5;
    // The step job's priority and affinity value.
    static constexpr std::int32_t StepJobPriority = 2;

    // How one frame's time is stepped: the simulated time, the substep count and the substep length.
    struct StepTiming {
        float seconds = 0.0f;
        std::uint32_t substeps = 0;
        float substep = 0.0f;
    };
    // At most MaxSubsteps substeps of at most FixedStep (and at least MinimumSubstep) each.
    static StepTiming ComputeStepTiming(float frameSeconds);

    PhysXManager();
    // Shuts down first.
    ~PhysXManager();

    PhysXManager(const PhysXManager&) = delete;
    PhysXManager& operator=(const PhysXManager&) = delete;

    // Creates the SDK with the engine's tuning. False, with a message, when it cannot be created.
    bool Initialize();
    // Destroys the scene and releases the SDK.
    void Shutdown();
    bool IsInitialized() const { return m_sdk != nullptr; }
    Physics::PhysicsSdk* GetSdk() const { return m_sdk; }

    // Replaces the scene with a new one of that gravity and world bounds (no bounds when they are empty);
    // the entries set which group pairs collide, and pairs that do not collide report nothing. False, with a
    // message, when the scene cannot be created (there is then no scene). Whatever still holds actors of the
    // old scene loses them (with a message saying how many actors went).
    bool CreateScene(const Vector3D& gravity, const AABB& worldBounds, const PhysXGroupCollisionList& groupCollisions);
    void DestroyScene();
    PhysXScene* GetScene() const { return m_scene; }
    const AABB& GetWorldBounds() const { return m_worldBounds; }

    // Where raycasts of a scene whose debug drawing is on are drawn; none by default.
    void SetDebugRenderer(DebugRenderer* renderer) { m_debugRenderer = renderer; }
    DebugRenderer* GetDebugRenderer() const { return m_debugRenderer; }

    // Instances the collection for the object at the end of the step (EndSimulation), so that its actors
    // are made outside the simulation; dropped when the object is gone by then. The collection must live
    // until then, or be withdrawn (CancelCollectionInstances).
    void QueueCollectionInstance(const Object* object, const PhysXCollection* collection);
    void CancelCollectionInstances(const PhysXCollection* collection);
    std::uint32_t GetPendingCollectionInstanceCount() const { return m_pendingInstances.GetSize(); }
    // Replaces the object's physics actor component (whose group it takes) with the collection's actors, at
    // the object's world transform, and tells the object's game component.
    void InstanceCollection(Object& object, const PhysXCollection& collection);

    // Dispatches what is still queued, then starts the step job with the frame time.
    void BeginSimulation(float frameSeconds);
    // Waits for the step job, fetches its results into the report queues and instances the queued
    // collections; with dispatchEvents, then dispatches until both queues are empty.
    void EndSimulation(bool dispatchEvents);
    // The step job's work: sets the scene's timing and simulates the frame. True so the job completes.
    bool Step(float frameSeconds);
    bool IsSimulating() const { return m_simulating; }
    const StepTiming& GetLastStepTiming() const { return m_lastStep; }

    // The report queues; 0 and false without a scene.
    std::uint32_t GetPendingContactReportCount() const;
    // Dispatches the oldest contact to the game components of both objects; true while more remain.
    bool DispatchContactReport();
    std::uint32_t GetPendingTriggerReportCount() const;
    // Dispatches the oldest trigger crossing to the trigger object's touch-trigger components; true while
    // more remain.
    bool DispatchTriggerReport();

    DeferredWorkQueue& GetContactReportQueue() { return m_contactQueue; }
    DeferredWorkQueue& GetTriggerReportQueue() { return m_triggerQueue; }

    // Called by the scene as it is destroyed: releases its SDK scene.
    void ReleaseNxScene(PhysXScene& scene);

private:
    class ContactReportQueue : public DeferredWorkQueue {
    public:
        explicit ContactReportQueue(PhysXManager& manager) : m_manager(manager) {}
        std::uint32_t GetPendingCount() const override { return m_manager.GetPendingContactReportCount(); }
        void ProcessOne() override { m_manager.DispatchContactReport(); }

    private:
        PhysXManager& m_manager;
    };

    class TriggerReportQueue : public DeferredWorkQueue {
    public:
        explicit TriggerReportQueue(PhysXManager& manager) : m_manager(manager) {}
        std::uint32_t GetPendingCount() const override { return m_manager.GetPendingTriggerReportCount(); }
        void ProcessOne() override { m_manager.DispatchTriggerReport(); }

    private:
        PhysXManager& m_manager;
    };

    struct PendingInstance {
        ObjectHandle object;
        const PhysXCollection* collection = nullptr;
    };

    void DispatchAllReports();
    void InstancePendingCollections();

    PhysXUserAllocator* m_allocator = nullptr;
    PhysXOutputStream* m_outputStream = nullptr;
    PhysXScene* m_scene = nullptr;
    // Set by the step job's worker, cleared on the main thread after the join.
    std::atomic<bool> m_simulating{false};
    Physics::PhysicsSdk* m_sdk = nullptr;
    AABB m_worldBounds{Vector3D::Zero, Vector3D::Zero};
    SimpleUpdateJob m_stepJob;
    StepTiming m_lastStep;
    ContactReportQueue m_contactQueue;
    TriggerReportQueue m_triggerQueue;
    Vector<PendingInstance, MemoryBudgets::Physics> m_pendingInstances;
    DebugRenderer* m_debugRenderer = nullptr;
};

} // namespace Kestrum
