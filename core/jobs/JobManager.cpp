/*
 * Hands jobs to threads and runs them one step at a time. AddJob reads a job's state and queues it
 * in the main-thread set, the special set or the least loaded worker. Worker threads loop in
 * RunWorker, while other threads help by calling RunPendingJobs; both choose a queue, pop under
 * its mutex and pass the job to RunJob, which sends an unfinished job back through AddJob. Queue
 * counts are read without locks to choose a queue, so a choice can be stale by the time of the
 * pop. A shared count of jobs in flight tells workers when they may leave during shutdown.
 */
#include "core/jobs/JobManager.h"

#include "core/memory/MemoryManager.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>

namespace Kestrum {

namespace {

constexpr std::uint32_t WorkerStackSize = 0x20000;

std::atomic<JobManager*> s_instance{nullptr};

} // namespace

// The thread is given this worker as its object, and the JobManager constructor starts it later,
// once all workers exist.
JobManager::Worker::Worker(JobManager& manager)
    : m_manager(manager), m_thread(&JobManager::WorkerThreadMain, this, WorkerStackSize, false)
{
}

// The thread uses this worker's queues, mutex and signal until it ends, so it must have stopped
// before those members are destroyed.
JobManager::Worker::~Worker() { m_thread.WaitUntilThreadIsNotRunning(); }

JobManager::JobManager(const std::uint32_t workerCount)
{
    // A count of 0 takes the processor count, and the result is raised to at least 1 because the
    // load searches read m_workers[0] without a check. With one worker, that worker is both the
    // special and the general one.
    const std::uint32_t requested = workerCount != 0 ? workerCount : Thread::GetProcessorCount();
    const std::uint32_t count = std::max<std::uint32_t>(requested, 1);

    // The workers are built by placement new in a raw block, so the allocator's default alignment
    // has to be enough for them.
    static_assert(alignof(Worker) <= MemoryManager::DefaultAlignment);
    void* const block = MemoryManager::Allocate(sizeof(Worker) * count, MemoryBudgets::TBD);
    if (!block)
        std::abort();
    m_workers = static_cast<Worker*>(block);
    for (std::uint32_t index = 0; index < count; ++index)
        new (&m_workers[index]) Worker(*this);
    m_workerCount = count;
    // The tag must be set after m_workerCount, and before GetSpecialWorker, which scans that many
    // workers for it. With four workers, index 3 is tagged.
    m_workers[count - 1].m_thread.SetTag(SpecialWorkerTag);
    m_specialWorker = &GetSpecialWorker();

    // Published once the workers are built and before a thread starts, so a job on a worker
    // already finds the manager. The release pairs with the acquire in GetInstance.
    s_instance.store(this, std::memory_order_release);

    // Threads start in a second loop because a running worker looks through the whole array to
    // compare loads; starting them while it was being built would expose unbuilt workers.
    for (std::uint32_t index = 0; index < count; ++index) {
        Worker& worker = m_workers[index];
        // A worker without a thread has nothing to finish.
        if (!worker.m_thread.Start())
            worker.m_finished.store(true, std::memory_order_release);
    }
}

JobManager::~JobManager()
{
    // Set before draining: it lets workers leave their loop once nothing is in flight and stops
    // AddJob from starting new jobs, while steps of jobs already running are still queued.
    m_quit.store(true, std::memory_order_release);
    // Workers stay while any job is in flight, main-thread jobs included, so this thread has to
    // keep serving jobs. The main set is served only on the main thread, which is therefore where
    // the destructor belongs while such jobs are queued.
    while (HasPendingWork()) {
        RunPendingJobs(Job::LowestPriority, true);
        // A worker asleep on its signal notices the quit flag only after it wakes.
        ActivateAllWorkers();
    }
    for (std::uint32_t index = 0; index < m_workerCount; ++index)
        m_workers[index].~Worker();
    MemoryManager::Deallocate(m_workers);
    m_workers = nullptr;
    m_workerCount = 0;

    // Clears the global pointer only if it still names this manager; one created later stays in
    // place.
    JobManager* expected = this;
    s_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

JobManager* JobManager::GetInstance() { return s_instance.load(std::memory_order_acquire); }

void JobManager::AddJob(Job& job)
{
    switch (job.GetState()) {
    case JobState::MainThread:
        PushToMainThread(job);
        break;
    case JobState::SpecialWorker:
        PushToSpecialWorker(job);
        break;
    case JobState::AnyWorker:
        PushToAnyWorker(job);
        break;
    case JobState::NotStarted:
        // StartJob does the queueing here, after moving the job to its first running state.
        if (!IsQuitting())
            job.StartJob(true);
        break;
    case JobState::Complete:
    case JobState::Failed:
        break;
    }
}

bool JobManager::RunPendingJobs(const std::int32_t minPriority, const bool takeFromOthers)
{
    const std::int32_t minimum = Job::ClampPriority(minPriority);
    const bool onMainThread = IsMainThread();
    const bool onSpecialWorker = IsSpecialThread();

    QueueChoice choice;
    if (onMainThread)
        choice = ChooseFromSet(m_mainSet, minimum);
    // The main thread looks further only when its own set gave nothing and it was asked to. A
    // thread that is neither main nor special has no set of its own here, so it tries the most
    // loaded worker even when takeFromOthers is false.
    const bool lookBeyondMainThread = !onMainThread || (!choice.queue && (takeFromOthers || onSpecialWorker));
    if (lookBeyondMainThread) {
        if (onSpecialWorker)
            choice = ChooseFromSet(m_specialSet, minimum);
        const bool ownPlaceLooked = onMainThread || onSpecialWorker;
        if (!ownPlaceLooked || (takeFromOthers && !choice.queue))
            choice = ChooseQueueOfMostLoadedWorker(minimum);
    }

    Job* const job = PopJob(choice);
    // Also null when another thread emptied the chosen queue between the choice and the pop; the
    // caller simply tries again.
    if (!job) {
        Thread::Yield();
        return false;
    }
    RunJob(*job);
    return true;
}

bool JobManager::HasPendingWork() const
{
    if (CountPendingJobs(m_mainSet.queues, Job::LowestPriority) > 0)
        return true;
    // A worker finishes only after quitting has begun, so this answers true for as long as a
    // started manager is in normal use.
    for (std::uint32_t index = 0; index < m_workerCount; ++index) {
        if (!m_workers[index].IsFinished())
            return true;
    }
    return false;
}

JobManager::Worker& JobManager::GetWorker(const std::uint32_t index) const
{
    assert(index < m_workerCount);
    return m_workers[index];
}

// Compares only jobs that would compete with this one: for priority 2, a worker with five jobs of
// priority 0 counts as empty. The counts are read without locks, so the answer is a hint.
JobManager::Worker& JobManager::GetLeastLoadedWorker(const Job& job) const
{
    const std::int32_t priority = job.GetPriority();
    std::uint32_t best = 0;
    std::int32_t bestCount = GetPendingJobCount(m_workers[0], priority);
    for (std::uint32_t index = 1; index < m_workerCount; ++index) {
        const std::int32_t count = GetPendingJobCount(m_workers[index], priority);
        if (count < bestCount) {
            best = index;
            bestCount = count;
        }
    }
    return m_workers[best];
}

JobManager::Worker& JobManager::GetMostLoadedWorker(const std::int32_t priority) const
{
    std::uint32_t best = 0;
    std::int32_t bestCount = GetPendingJobCount(m_workers[0], priority);
    for (std::uint32_t index = 1; index < m_workerCount; ++index) {
        const std::int32_t count = GetPendingJobCount(m_workers[index], priority);
        if (count > bestCount) {
            best = index;
            bestCount = count;
        }
    }
    return m_workers[best];
}

std::int32_t JobManager::GetPendingJobCount(const Worker& worker, const std::int32_t priority) const
{
    std::int32_t count = CountPendingJobs(worker.m_queues, priority);
    // Special jobs can run only on this worker, so they count as its load: one own job and three
    // special ones make 4, which steers new general jobs to others.
    if (IsSpecialWorker(worker))
        count += CountPendingJobs(m_specialSet.queues, priority);
    return count;
}

JobManager::Worker& JobManager::GetSpecialWorker() const
{
    for (std::uint32_t index = 0; index < m_workerCount; ++index) {
        if (m_workers[index].m_thread.GetTag() == SpecialWorkerTag)
            return m_workers[index];
    }
    return m_workers[0];
}

std::uint32_t JobManager::WorkerThreadMain(Thread&, void* const object)
{
    Worker& worker = *static_cast<Worker*>(object);
    worker.m_manager.RunWorker(worker);
    return 0;
}

void JobManager::RunWorker(Worker& worker)
{
    if (worker.m_thread.GetTag() == SpecialWorkerTag) {
        // Recorded from inside the thread, since the id is that of the calling thread;
        // RunPendingJobs relies on it to recognise the special worker.
        SetSpecialThreadId(Thread::GetThisThreadId());
        worker.m_special.store(true, std::memory_order_release);
    }
    // While quitting, a worker stays until no job is queued or running anywhere: a job still
    // running may send its next step to any worker, and that step must not land on a worker that
    // has already left.
    while (!IsQuitting() || HasJobsInFlight()) {
        Job* const job = PopJob(ChooseWorkerQueue(worker));
        if (job)
            RunJob(*job);
        else if (IsQuitting())
            Thread::Yield();
        else
            WaitForWork(worker);
    }
    // Must be the last step: HasPendingWork takes it to mean that this worker will run no more
    // jobs.
    worker.m_finished.store(true, std::memory_order_release);
}

JobManager::QueueChoice JobManager::ChooseWorkerQueue(Worker& worker)
{
    const std::int32_t ownPriority = FindHighestNonEmptyPriority(worker.m_queues, Job::LowestPriority);
    if (ownPriority >= 0) {
        // With own work at priority 1, another worker's job of priority 3 goes first, but one of
        // priority 1 does not, so a tie stays with the worker's own queue.
        const QueueChoice higher = ChooseQueueOfMostLoadedWorker(ownPriority);
        if (higher.queue && higher.priority > ownPriority)
            return higher;
        return {&worker.m_mutex, &worker.m_queues[ownPriority], ownPriority};
    }
    if (worker.IsSpecial()) {
        const QueueChoice special = ChooseFromSet(m_specialSet, Job::LowestPriority);
        if (special.queue)
            return special;
    }
    return ChooseQueueOfMostLoadedWorker(Job::LowestPriority);
}

JobManager::QueueChoice JobManager::ChooseFromSet(QueueSet& set, const std::int32_t minPriority)
{
    const std::int32_t priority = FindHighestNonEmptyPriority(set.queues, minPriority);
    if (priority < 0)
        return {};
    return {&set.mutex, &set.queues[priority], priority};
}

JobManager::QueueChoice JobManager::ChooseQueueOfMostLoadedWorker(const std::int32_t minPriority)
{
    // Only the worker's own queues are offered, though its load may include the special set, so
    // special jobs are not handed to other threads.
    Worker& worker = GetMostLoadedWorker(minPriority);
    const std::int32_t priority = FindHighestNonEmptyPriority(worker.m_queues, minPriority);
    if (priority < 0)
        return {};
    return {&worker.m_mutex, &worker.m_queues[priority], priority};
}

// One activation ends one wait, even if the job behind it has already been taken; RunWorker then
// finds nothing and waits again.
void JobManager::WaitForWork(Worker& worker)
{
    // Every push activates the receiving worker's signal after the job is queued, and the signal
    // keeps an activation that comes before the wait, so a push made after the queues were found
    // empty still ends this wait.
    worker.m_waiting.store(true, std::memory_order_release);
    worker.m_signal.Wait(Signal::Infinite);
    worker.m_waiting.store(false, std::memory_order_release);
}

void JobManager::PushToMainThread(Job& job)
{
    const std::int32_t priority = job.GetPriority();
    // Counted before the push in all three push methods: once queued, the job can be run and
    // counted out by another thread at once. No signal follows here, as the main thread takes
    // these jobs when it calls RunPendingJobs.
    CountJobInFlight();
    Lock lock(m_mainSet.mutex);
    m_mainSet.queues[priority].Push(job);
}

void JobManager::PushToSpecialWorker(Job& job)
{
    const std::int32_t priority = job.GetPriority();
    CountJobInFlight();
    {
        // The inner block releases the special set's mutex before ActivateWorker takes the
        // worker's, which keeps a thread to one mutex at a time.
        Lock lock(m_specialSet.mutex);
        m_specialSet.queues[priority].Push(job);
    }
    ActivateWorker(*m_specialWorker);
}

void JobManager::PushToAnyWorker(Job& job)
{
    const std::int32_t priority = job.GetPriority();
    Worker& worker = GetLeastLoadedWorker(job);
    CountJobInFlight();
    Lock lock(worker.m_mutex);
    worker.m_queues[priority].Push(job);
    // Signalled directly because the worker's mutex is already held; ActivateWorker would lock it
    // again.
    worker.m_signal.Activate();
}

void JobManager::ActivateWorker(Worker& worker)
{
    Lock lock(worker.m_mutex);
    worker.m_signal.Activate();
}

void JobManager::ActivateAllWorkers()
{
    for (std::uint32_t index = 0; index < m_workerCount; ++index)
        ActivateWorker(m_workers[index]);
}

bool JobManager::IsSpecialWorker(const Worker& worker) const { return &worker == m_specialWorker; }

void JobManager::RunJob(Job& job)
{
    // The next state is kept in a local because the job itself may be gone once SetState has
    // published a state at rest.
    const JobState next = job.Execute();
    job.SetState(next);
    // Once the job is at rest its owner may destroy it: only a running job is touched again.
    if (IsRunningJobState(next))
        AddJob(job);
    // After the re-queue, so that a job moving on is never counted out in between.
    m_jobsInFlight.fetch_sub(1, std::memory_order_acq_rel);
}

bool JobManager::HasJobsInFlight() const { return m_jobsInFlight.load(std::memory_order_acquire) > 0; }

void JobManager::CountJobInFlight() { m_jobsInFlight.fetch_add(1, std::memory_order_acq_rel); }

// Answers -1 when nothing is queued at or above minPriority. That value must not be negative,
// since it is used as an index without being clamped.
std::int32_t JobManager::FindHighestNonEmptyPriority(const JobQueue (&queues)[Job::PriorityCount],
                                                     const std::int32_t minPriority)
{
    for (std::int32_t priority = Job::HighestPriority; priority >= minPriority; --priority) {
        if (!queues[priority].IsEmpty())
            return priority;
    }
    return -1;
}

std::int32_t JobManager::CountPendingJobs(const JobQueue (&queues)[Job::PriorityCount], const std::int32_t minPriority)
{
    std::int32_t count = 0;
    for (std::int32_t priority = std::max(minPriority, Job::LowestPriority); priority <= Job::HighestPriority; ++priority)
        count += queues[priority].GetCount();
    return count;
}

Job* JobManager::PopJob(const QueueChoice& choice)
{
    if (!choice.queue)
        return nullptr;
    // The choice was made without this lock, so Pop may find the queue empty and answer null.
    Lock lock(*choice.owner);
    return choice.queue->Pop();
}

} // namespace Kestrum
