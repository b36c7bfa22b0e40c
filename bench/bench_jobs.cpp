// The job manager against a plain thread pool (one mutex, one condition variable, one shared queue)
// with the same number of threads: throughput of empty jobs in batches of 1024, and the latency of
// fanning 16 empty jobs out and waiting for all of them. The engine's waits help run queued jobs, as
// the engine's own code waits; the pool's waiter only waits. Each line printed at the end is the
// manager's time divided by the pool's (above 1: the manager is slower).
#include "bench/RatioReporter.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Kestrum;

// Measures the overhead of handing out work, using jobs that do nothing. Both sides follow one
// pattern: start a batch, wait for all of it, repeat, with the job or task objects built
// beforehand and reused. The engine side waits on each job in turn, while the pool side watches
// one shared counter fall to zero. main owns both sets of threads for the whole run, registers
// each benchmark at both batch sizes and prints the ratios at the end.
constexpr std::int64_t ThroughputBatch = 1024;
constexpr std::int64_t FanOut = 16;

class EmptyJob : public Job {
public:
    EmptyJob() : Job(true, 0, 0, false) {}
    // The wait keeps the object whole until no worker is still inside it; the base destructor
    // would run only after the EmptyJob part is gone.
    ~EmptyJob() override { WaitUntilJobIsNotRunning(); }

protected:
    JobState Execute() override { return JobState::Complete; }
    void OnResetJob() override {}
};

// Workers sleep on the condition until a task is queued, take the oldest one under the lock and
// finish it outside the lock.
class PlainThreadPool {
public:
    // A task is only a pointer to the counter it lowers. The queue stores the task's address, so
    // the task and the counter must outlive its run.
    struct Task {
        std::atomic<std::int64_t>* remaining = nullptr;
    };

    explicit PlainThreadPool(const std::uint32_t threadCount)
    {
        for (std::uint32_t index = 0; index < threadCount; ++index)
            m_threads.emplace_back([this] { RunTasks(); });
    }

    ~PlainThreadPool()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // The flag is set under the mutex so that a worker cannot test it, miss the change and
            // then sleep through the notify.
            m_stopping = true;
        }
        m_condition.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    void Submit(Task& task)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(&task);
        }
        m_condition.notify_one();
    }

private:
    void RunTasks()
    {
        for (;;) {
            Task* task = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_condition.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                // Woken with an empty queue, a worker can only be stopping. While tasks remain it
                // goes on taking them, so the destructor's join returns after the queue has been
                // drained.
                if (m_tasks.empty())
                    return;
                task = m_tasks.front();
                m_tasks.pop_front();
            }
            // This decrement is the whole task and also the signal that it is done; the worker
            // does not touch the task afterwards, so the waiter may queue it again.
            task->remaining->fetch_sub(1, std::memory_order_acq_rel);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<Task*> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// The lower bound of 1 keeps the pool from having no threads, in which case its waiter would never
// finish.
std::uint32_t GetWorkerCount() { return std::max<std::uint32_t>(Thread::GetProcessorCount(), 1); }

// Benchmark functions receive only the state, so main passes them the pool through this pointer,
// set before any benchmark runs.
PlainThreadPool* g_pool = nullptr;

void RunEngineBatches(benchmark::State& state)
{
    const std::int64_t count = state.range(0);
    std::vector<std::unique_ptr<EmptyJob>> jobs;
    for (std::int64_t index = 0; index < count; ++index)
        jobs.push_back(std::make_unique<EmptyJob>());
    for (auto _ : state) {
        for (const auto& job : jobs)
            job->StartJob(true);
        // Every job is waited for before the next iteration, so no job is started again while it
        // is still running.
        for (const auto& job : jobs)
            job->WaitUntilJobIsNotRunning();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void RunPoolBatches(benchmark::State& state)
{
    const std::int64_t count = state.range(0);
    std::atomic<std::int64_t> remaining{0};
    std::vector<PlainThreadPool::Task> tasks(static_cast<std::size_t>(count));
    for (PlainThreadPool::Task& task : tasks)
        task.remaining = &remaining;
    for (auto _ : state) {
        // The counter is set before the first Submit. Setting it later would overwrite decrements
        // by fast workers, and the loop below would never see zero.
        remaining.store(count, std::memory_order_release);
        for (PlainThreadPool::Task& task : tasks)
            g_pool->Submit(task);
        // The acquire load pairs with the workers' decrements. Yielding gives the processor to the
        // workers, but this thread runs no tasks itself.
        while (remaining.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void PrintRatios(const Kestrum::Bench::RatioReporter& reporter, const std::uint32_t workerCount)
{
    std::printf("\nJobManager time / plain thread pool time, %u worker threads each, same run:\n", workerCount);
    const std::pair<const char*, std::int64_t> kinds[] = {{"throughput", ThroughputBatch}, {"fan-out", FanOut}};
    for (const auto& [kind, count] : kinds) {
        const std::string suffix = std::string("/") + kind + "/" + std::to_string(count);
        const std::optional<double> ratio = reporter.Ratio("JobManager" + suffix, "PlainThreadPool" + suffix);
        // A ratio is missing when one of the two was not run, for example because of a filter.
        // Past this check both times exist and can be dereferenced.
        if (!ratio)
            continue;
        std::printf("  %-10s %5lld jobs: wall %10.0f ns vs %10.0f ns per batch, ratio %.2f; %s\n", kind,
                    static_cast<long long>(count), *reporter.TimeOf("JobManager" + suffix),
                    *reporter.TimeOf("PlainThreadPool" + suffix), *ratio,
                    reporter.DescribeCpuRatio("JobManager" + suffix, "PlainThreadPool" + suffix).c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The main thread is named before the job manager is created and starts its workers.
    SetMainThreadId(Thread::GetThisThreadId());
    const std::uint32_t workerCount = GetWorkerCount();
    JobManager manager(workerCount);
    PlainThreadPool pool(workerCount);
    g_pool = &pool;

    for (const auto& [kind, count] : {std::pair<const char*, std::int64_t>{"throughput", ThroughputBatch},
                                      std::pair<const char*, std::int64_t>{"fan-out", FanOut}}) {
        // The work happens on other threads, so wall time decides the iteration count, and CPU
        // time is taken for the whole process rather than for the waiting thread alone.
        benchmark::RegisterBenchmark((std::string("JobManager/") + kind).c_str(), &RunEngineBatches)
            ->Arg(count)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark((std::string("PlainThreadPool/") + kind).c_str(), &RunPoolBatches)
            ->Arg(count)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    }
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // The ratios are printed while the manager and the pool still exist; both are locals and shut
    // down their threads when main returns.
    PrintRatios(reporter, workerCount);
    benchmark::Shutdown();
    return 0;
}
