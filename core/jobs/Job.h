#pragma once

#include "core/containers/Delegate.h"

#include <atomic>
#include <cstdint>

namespace Kestrum {

// Where a job runs its next step; 1 to 3 are the running states, the others are at rest.
enum class JobState : std::uint32_t {
    NotStarted = 0,
    MainThread = 1,
    SpecialWorker = 2,
    AnyWorker = 3,
    Complete = 4,
    Failed = 5,
};

bool IsRunningJobState(JobState state);

// One step of asynchronous work. Execute runs a step and answers the state that says where the
// next step runs; the job manager keeps re-queueing the job until it answers a state at rest.
//
// A subclass whose job may still be queued or running when it is destroyed calls ResetJob (or
// WaitUntilJobIsNotRunning) in its own destructor.
class Job {
public:
    static constexpr std::int32_t LowestPriority = 0;
    static constexpr std::int32_t HighestPriority = 3;
    static constexpr std::int32_t PriorityCount = 4;

    // The first step runs on the special worker when onSpecialWorker is set, else on any worker when
    // onWorker is set, else on the main thread. The priority is kept within 0 to 3; 3 is served first.
    Job(bool onWorker, std::int32_t priority, std::int32_t value, bool onSpecialWorker);
    virtual ~Job();

    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Resets first when asked; then, from state NotStarted only, queues the first step.
    // A failed job stays failed.
    void StartJob(bool reset);

    // Runs pending jobs on the calling thread until this one is at rest.
    void WaitUntilJobIsNotRunning();

    // From a state other than NotStarted or Failed: waits for the job, calls OnResetJob and
    // returns the state to NotStarted.
    void ResetJob();

    bool IsJobRunning() const;

    JobState GetState() const;
    void SetState(JobState state);
    JobState GetInitialState() const { return m_initialState; }

    std::int32_t GetPriority() const;
    void SetPriority(std::int32_t priority);

    // Kept for the owner; the job manager never reads it.
    std::int32_t GetValue() const { return m_value; }
    void SetValue(std::int32_t value) { m_value = value; }

protected:
    virtual JobState Execute() = 0;
    virtual void OnResetJob() = 0;

private:
    friend class JobQueue;
    friend class JobManager;

    static std::int32_t ClampPriority(std::int32_t priority);

    // Written by the thread running the job, read without a lock by threads waiting for it.
    std::atomic<std::int32_t> m_priority;
    std::atomic<JobState> m_state;
    const JobState m_initialState;
    std::int32_t m_value;

    // Owned by the queue holding the job, under that queue's lock; null while not queued.
    Job* m_older = nullptr;
    Job* m_newer = nullptr;
};

// First-in-first-out list of jobs linked through the jobs themselves. The owner's mutex guards
// Push and Pop; GetCount may be read without it as a hint.
class JobQueue {
public:
    JobQueue() = default;
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Makes the job the newest.
    void Push(Job& job);
    // Takes the oldest job; null when empty.
    Job* Pop();

    std::int32_t GetCount() const { return m_count.load(std::memory_order_relaxed); }
    bool IsEmpty() const { return GetCount() == 0; }

private:
    Job* m_oldest = nullptr;
    Job* m_newest = nullptr;
    std::atomic<std::int32_t> m_count{0};
};

// Calls its delegate with the delta time once per step until the delegate answers true.
class SimpleUpdateJob : public Job {
public:
    using UpdateDelegate = Delegate<bool(float)>;

    SimpleUpdateJob(bool onWorker, std::int32_t priority, std::int32_t value, const UpdateDelegate& update);
    ~SimpleUpdateJob() override;

    float GetDeltaTime() const { return m_deltaTime; }
    void SetDeltaTime(float deltaTime) { m_deltaTime = deltaTime; }

protected:
    // Complete when the delegate answers true (or none is bound); else the current state, so the
    // job is queued again where it ran.
    JobState Execute() override;
    void OnResetJob() override {}

private:
    const UpdateDelegate m_update;
    float m_deltaTime = 0.0f;
};

} // namespace Kestrum
