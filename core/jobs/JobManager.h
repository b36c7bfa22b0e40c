#pragma once

#include "core/jobs/Job.h"
#include "core/threads/Mutex.h"
#include "core/threads/Signal.h"
#include "core/threads/Thread.h"

#include <atomic>
#include <cstdint>

namespace Kestrum {

// Runs jobs on the main thread, on the special worker and on a pool of worker threads, each place
// with four first-in-first-out queues by priority (3 served first). Idle workers take work from the
// most loaded worker, and a worker takes a higher-priority job from the most loaded worker before
// its own lower-priority ones.
//
// Locks: the main-thread set, the special set and each worker have one mutex; a thread holds at
// most one of them at a time and runs jobs with none held.
class JobManager {
public:
    static constexpr std::uint32_t SpecialWorkerTag = Thread::SpecialWorkerTag;

    class Worker;

    // One worker per processor when workerCount is 0, else workerCount workers; at least one.
    // The last worker is the special worker. The new manager becomes the global one.
    explicit JobManager(std::uint32_t workerCount = 0);
    // Drains the main queues on the calling thread and lets every worker finish its queued jobs.
    ~JobManager();

    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // The global manager; null when none exists.
    static JobManager* GetInstance();

    // Queues the job where its state says: main thread, special worker or the least loaded worker.
    // A job not started is started (unless the manager is quitting); a job at rest is left alone.
    void AddJob(Job& job);

    // Runs at most one job on the calling thread: main-thread jobs on the main thread, special jobs
    // on the special worker, and, when takeFromOthers is set (or nothing else was found off the main
    // thread), a job of the most loaded worker. Only queues of minPriority and above are served.
    // Yields the processor and answers false when nothing ran.
    bool RunPendingJobs(std::int32_t minPriority, bool takeFromOthers);

    // A main queue holds a job, or some worker has not finished.
    bool HasPendingWork() const;

    std::uint32_t GetWorkerCount() const { return m_workerCount; }
    Worker& GetWorker(std::uint32_t index) const;

    // Fewest pending jobs at or above the job's priority; ties go to the lower index.
    Worker& GetLeastLoadedWorker(const Job& job) const;
    // Most pending jobs at or above the priority; ties go to the lower index.
    Worker& GetMostLoadedWorker(std::int32_t priority) const;
    // The worker's queued jobs of that priority and above; for the special worker, the special
    // set's too.
    std::int32_t GetPendingJobCount(const Worker& worker, std::int32_t priority) const;
    // The worker whose thread is tagged SpecialWorkerTag; the first worker when none is.
    Worker& GetSpecialWorker() const;

private:
    struct QueueSet {
        Mutex mutex;
        JobQueue queues[Job::PriorityCount];
    };

    // A queue chosen for taking a job, with the mutex that guards it.
    struct QueueChoice {
        Mutex* owner = nullptr;
        JobQueue* queue = nullptr;
        std::int32_t priority = -1;
    };

    static std::uint32_t WorkerThreadMain(Thread& thread, void* object);

    void RunWorker(Worker& worker);
    // Own queues first, unless the most loaded worker holds a higher priority; then, for the special
    // worker, the special set; then the most loaded worker's queues.
    QueueChoice ChooseWorkerQueue(Worker& worker);
    // The set's highest non-empty queue at or above minPriority; none when all are empty.
    static QueueChoice ChooseFromSet(QueueSet& set, std::int32_t minPriority);
    QueueChoice ChooseQueueOfMostLoadedWorker(std::int32_t minPriority);
    void WaitForWork(Worker& worker);

    void PushToMainThread(Job& job);
    void PushToSpecialWorker(Job& job);
    void PushToAnyWorker(Job& job);
    void ActivateWorker(Worker& worker);
    void ActivateAllWorkers();

    bool IsQuitting() const { return m_quit.load(std::memory_order_acquire); }
    bool IsSpecialWorker(const Worker& worker) const;

    // Executes the job with no lock held and re-queues it while it is running.
    void RunJob(Job& job);
    // Jobs queued anywhere or being executed.
    bool HasJobsInFlight() const;
    void CountJobInFlight();

    static std::int32_t FindHighestNonEmptyPriority(const JobQueue (&queues)[Job::PriorityCount],
                                                    std::int32_t minPriority);
    static std::int32_t CountPendingJobs(const JobQueue (&queues)[Job::PriorityCount], std::int32_t minPriority);
    static Job* PopJob(const QueueChoice& choice);

    QueueSet m_mainSet;
    QueueSet m_specialSet;
    Worker* m_workers = nullptr;
    std::uint32_t m_workerCount = 0;
    Worker* m_specialWorker = nullptr;
    std::atomic<bool> m_quit{false};
    std::atomic<std::int32_t> m_jobsInFlight{0};
};

class JobManager::Worker {
public:
    explicit Worker(JobManager& manager);
    ~Worker();

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Set by the worker's own thread once it runs as the special worker.
    bool IsSpecial() const { return m_special.load(std::memory_order_acquire); }
    // Sleeping on its signal.
    bool IsWaiting() const { return m_waiting.load(std::memory_order_acquire); }
    // Its thread has left the work loop.
    bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }

private:
    friend class JobManager;

    JobManager& m_manager;
    Mutex m_mutex;
    Thread m_thread;
    JobQueue m_queues[Job::PriorityCount];
    Signal m_signal;
    std::atomic<bool> m_special{false};
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_finished{false};
};

} // namespace Kestrum
