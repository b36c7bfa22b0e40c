/*
 * Carries a job from NotStarted through a running state to its result, and holds the queue that
 * links waiting jobs. StartJob sets the state and passes the job to JobManager; waiting, resetting
 * and destruction all look at that same state. It is stored with release and loaded with acquire,
 * so a thread that sees a new state also sees what was written before it.
 */
#include "core/jobs/Job.h"

#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"

#include <algorithm>
#include <cassert>

namespace Kestrum {

bool IsRunningJobState(const JobState state)
{
    return state == JobState::MainThread || state == JobState::SpecialWorker || state == JobState::AnyWorker;
}

// The special worker wins when both flags are set.
static JobState ChooseInitialState(const bool onWorker, const bool onSpecialWorker)
{
    if (onSpecialWorker)
        return JobState::SpecialWorker;
    return onWorker ? JobState::AnyWorker : JobState::MainThread;
}

Job::Job(const bool onWorker, const std::int32_t priority, const std::int32_t value, const bool onSpecialWorker)
    : m_priority(ClampPriority(priority)),
      m_state(JobState::NotStarted),
      m_initialState(ChooseInitialState(onWorker, onSpecialWorker)),
      m_value(value)
{
}

// The check is too late to wait: the derived part is already gone here, so a derived class must
// wait in its own destructor.
Job::~Job() { assert(!IsJobRunning() && "a job must be at rest before it is destroyed"); }

std::int32_t Job::ClampPriority(const std::int32_t priority)
{
    return std::clamp(priority, LowestPriority, HighestPriority);
}

void Job::StartJob(const bool reset)
{
    if (reset)
        ResetJob();
    // ResetJob leaves a Failed job as it is, so starting one does nothing even with reset.
    if (GetState() != JobState::NotStarted)
        return;
    JobManager* const manager = JobManager::GetInstance();
    if (!manager)
        return;
    // The state is set before the job is handed over, since a worker may run it at once and a
    // later store would overwrite its result.
    SetState(m_initialState);
    manager->AddJob(*this);
}

void Job::WaitUntilJobIsNotRunning()
{
    const std::int32_t priority = GetPriority();
    // The job is raised to at least 2, within the clamp, while someone waits for it. The loop
    // still passes the old priority on, and the last line restores it.
    SetPriority(std::max(priority, 2));
    while (IsJobRunning()) {
        JobManager* const manager = JobManager::GetInstance();
        if (manager)
            manager->RunPendingJobs(priority, true);
        else
            Thread::Yield();
    }
    SetPriority(priority);
}

void Job::ResetJob()
{
    const JobState state = GetState();
    if (state == JobState::NotStarted || state == JobState::Failed)
        return;
    WaitUntilJobIsNotRunning();
    // The hook runs after the job has come to rest and before NotStarted lets it be started again.
    OnResetJob();
    SetState(JobState::NotStarted);
}

bool Job::IsJobRunning() const { return IsRunningJobState(GetState()); }

JobState Job::GetState() const { return m_state.load(std::memory_order_acquire); }

void Job::SetState(const JobState state) { m_state.store(state, std::memory_order_release); }

std::int32_t Job::GetPriority() const { return m_priority.load(std::memory_order_acquire); }

void Job::SetPriority(const std::int32_t priority)
{
    m_priority.store(ClampPriority(priority), std::memory_order_release);
}

// The links lie in the job itself, so a job can stand in one queue at a time. Several links change
// in turn, so calls on one queue must not overlap.
void JobQueue::Push(Job& job)
{
    job.m_older = m_newest;
    job.m_newer = nullptr;
    if (m_newest)
        m_newest->m_newer = &job;
    else
        m_oldest = &job;
    m_newest = &job;
    m_count.fetch_add(1, std::memory_order_relaxed);
}

Job* JobQueue::Pop()
{
    Job* const job = m_oldest;
    if (!job)
        return nullptr;
    m_oldest = job->m_newer;
    if (m_oldest)
        m_oldest->m_older = nullptr;
    else
        m_newest = nullptr;
    job->m_newer = nullptr;
    m_count.fetch_sub(1, std::memory_order_relaxed);
    return job;
}

SimpleUpdateJob::SimpleUpdateJob(const bool onWorker, const std::int32_t priority, const std::int32_t value,
                                 const UpdateDelegate& update)
    : Job(onWorker, priority, value, false), m_update(update)
{
}

// Waits while m_update still exists, because a running Execute uses it.
SimpleUpdateJob::~SimpleUpdateJob() { WaitUntilJobIsNotRunning(); }

JobState SimpleUpdateJob::Execute()
{
    if (!m_update.IsBound() || m_update(m_deltaTime))
        return JobState::Complete;
    // An update that answers false leaves the state as it was, so the job still counts as running.
    return GetState();
}

} // namespace Kestrum
