/*
 * Drives a JobManager with scripted jobs and checks where, in which order and how often their
 * steps run. A TestJob answers a list of states, each of which sends it to its next place or ends
 * it, and it notes where each step ran. Gate jobs pin the workers, so that placement, stealing and
 * help from the main thread can be observed while nothing else moves. The shared fixture keeps
 * gates, log and jobs alive longer than the manager that uses them. The last tests work without
 * gates and look for lost wake-ups and misplaced steps under load.
 */
#include "core/jobs/Job.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "tests/core/jobs/JobTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using TestSupport::CurrentPlace;
using TestSupport::Place;
using TestSupport::WaitUntil;

// Job's constructor takes the starting place as two flags: AnyWorker sets the first, SpecialWorker
// the last, and MainThread leaves both false.
bool IsQueuedForWorker(const JobState state) { return state == JobState::AnyWorker; }
bool IsQueuedForSpecialWorker(const JobState state) { return state == JobState::SpecialWorker; }

// Ids of jobs in the order their steps ran.
class RunLog {
public:
    // Called from whichever thread runs the step, hence the lock.
    void Add(const int id)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.push_back(id);
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<int> GetIds()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_ids;
};

// Starts where firstPlace says and answers the given states one step after another; records
// where each step ran.
class TestJob : public Job {
public:
    // The id is handed to Job as its value and comes back through GetValue() for the log. The list
    // of steps must hold at least one state, since Execute answers from its last entry when the
    // list runs out.
    TestJob(const JobState firstPlace, const std::int32_t priority, const int id = 0, RunLog* const log = nullptr,
            std::vector<JobState> steps = {JobState::Complete})
        : Job(IsQueuedForWorker(firstPlace), priority, id, IsQueuedForSpecialWorker(firstPlace)),
          m_log(log),
          m_steps(std::move(steps))
    {
    }
    // The wait has to happen here and not in a base destructor: by then m_steps and m_places would
    // be gone while a worker might still be inside Execute.
    ~TestJob() override { WaitUntilJobIsNotRunning(); }

    int GetExecuteCount() const { return m_executeCount.load(); }
    // Read once the job is at rest.
    const std::vector<Place>& GetPlaces() const { return m_places; }
    const std::vector<JobState>& GetSteps() const { return m_steps; }

protected:
    JobState Execute() override
    {
        m_places.push_back(CurrentPlace());
        if (m_log)
            m_log->Add(GetValue());
        // fetch_add returns the count before this run, which is the index of the step. Past the
        // end the last state is repeated: with {AnyWorker, Complete}, runs 0, 1 and 2 answer
        // AnyWorker, Complete and Complete. A job with one step can therefore be started again and
        // again.
        const std::size_t step = static_cast<std::size_t>(m_executeCount.fetch_add(1));
        return m_steps[std::min(step, m_steps.size() - 1)];
    }
    // Nothing is cleared, so the execute count and the places add up over repeated starts.
    void OnResetJob() override {}

private:
    RunLog* const m_log;
    const std::vector<JobState> m_steps;
    std::atomic<int> m_executeCount{0};
    // Not guarded by a lock: the steps of one job follow each other, but possibly on different
    // threads, so a reader has to wait until the job has finished.
    std::vector<Place> m_places;
};

// Every step ran where the step before sent it (the first where the job was started).
void ExpectStepsRanInTheirPlaces(const TestJob& job)
{
    const std::vector<Place>& places = job.GetPlaces();
    const std::vector<JobState>& steps = job.GetSteps();
    // Stops here when a step is missing or extra, since the loop indexes both lists with the same
    // number. The job must have gone through its list exactly once.
    ASSERT_EQ(places.size(), steps.size());
    // Example: a job started on the main thread with the steps SpecialWorker, AnyWorker, Failed is
    // checked for the main thread at step 0 and for the special worker at step 1. Step 2 was sent
    // to AnyWorker and is not checked, because a waiting main thread may run such a step as well
    // as a worker.
    JobState sentTo = job.GetInitialState();
    for (std::size_t step = 0; step < steps.size(); ++step) {
        if (sentTo == JobState::MainThread) {
            EXPECT_EQ(places[step], Place::MainThread) << "step " << step;
        }
        if (sentTo == JobState::SpecialWorker) {
            EXPECT_EQ(places[step], Place::SpecialWorker) << "step " << step;
        }
        sentTo = steps[step];
    }
}

// The test opens the gate and the gate job reports its arrival. arrivedAt starts as MainThread,
// which is not a place BlockWorkers expects, so a value that was not written would be noticed.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> arrived{0};
    std::atomic<Place> arrivedAt{Place::MainThread};
};

// Holds the thread that runs it until its gate opens (or the wait limit passes).
class GateJob : public Job {
public:
    // The gate is kept by reference and must outlive the job. The highest priority lets the job go
    // ahead of lower-priority work in the queues.
    GateJob(const JobState firstPlace, Gate& gate)
        : Job(IsQueuedForWorker(firstPlace), Job::HighestPriority, 0, IsQueuedForSpecialWorker(firstPlace)), m_gate(gate)
    {
    }
    ~GateJob() override { WaitUntilJobIsNotRunning(); }

protected:
    JobState Execute() override
    {
        // The place is stored before the count goes up, so whoever has seen arrived at 1 can read
        // a valid arrivedAt.
        m_gate.arrivedAt.store(CurrentPlace());
        m_gate.arrived.fetch_add(1);
        // The result is ignored: when the wait limit passes the job completes all the same, so a
        // gate left shut delays a test instead of hanging it.
        WaitUntil([this] { return m_gate.open.load(); });
        return JobState::Complete;
    }
    void OnResetJob() override {}

private:
    Gate& m_gate;
};

// A main-thread job that opens gates.
class OpenGatesJob : public Job {
public:
    explicit OpenGatesJob(std::vector<Gate*> gates) : Job(false, 0, 0, false), m_gates(std::move(gates)) {}
    ~OpenGatesJob() override { WaitUntilJobIsNotRunning(); }

protected:
    JobState Execute() override
    {
        // The gates belong to the test and must still exist when this runs, which may be as late
        // as the manager's destruction.
        for (Gate* const gate : m_gates)
            gate->open.store(true);
        return JobState::Complete;
    }
    void OnResetJob() override {}

private:
    const std::vector<Gate*> m_gates;
};

// Workers held by gate jobs, so that queued jobs stay where they were put until a gate opens.
// With one worker, a gate holds it; with two, one gate holds the special worker (the last one)
// and another holds worker 0. Every gate opens before the manager is destroyed.
class JobManagerBlockedTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t OtherWorkerIndex = 0;
    // Holds for two workers only; with a single worker the special worker has index 0.
    static constexpr std::uint32_t SpecialWorkerIndex = 1;

    void BlockWorkers(const std::uint32_t workerCount)
    {
        // The test thread becomes the main thread before any job exists, so that steps it runs
        // itself are recorded as Place::MainThread.
        SetMainThreadId(Thread::GetThisThreadId());
        m_manager.emplace(workerCount);
        ASSERT_EQ(&m_manager->GetSpecialWorker(), &m_manager->GetWorker(workerCount - 1));

        // The special worker is held first. While it is busy, only worker 0 is free to take the
        // AnyWorker gate; in the reverse order an idle special worker could take that gate and
        // leave worker 0 free.
        HoldWorker(m_specialGate, JobState::SpecialWorker);
        EXPECT_EQ(m_specialGate.arrivedAt.load(), Place::SpecialWorker);
        if (workerCount > 1) {
            HoldWorker(m_otherGate, JobState::AnyWorker);
            EXPECT_EQ(m_otherGate.arrivedAt.load(), Place::OtherThread);
        }
    }

    void TearDown() override
    {
        // Runs after a failed assertion too, and before the members are destroyed. With a gate
        // still shut, the manager's destructor would have to sit out the wait limit of the held
        // worker. Opening a gate twice, or one that was not used, changes nothing.
        m_specialGate.open.store(true);
        m_otherGate.open.store(true);
    }

    TestJob& StartJob(const JobState firstPlace, const std::int32_t priority,
                      std::vector<JobState> steps = {JobState::Complete})
    {
        // The id is the job's index in m_jobs, where the gate jobs come first: the first job
        // started by a test has id 1 with one worker and id 2 with two.
        const int id = static_cast<int>(m_jobs.size());
        auto job = std::make_unique<TestJob>(firstPlace, priority, id, &m_log, std::move(steps));
        TestJob& started = *job;
        // The job is stored before it starts, so it has an owner whatever happens next. The
        // returned reference stays valid as the vector grows, because only the pointers move.
        m_jobs.push_back(std::move(job));
        started.StartJob(false);
        return started;
    }

    bool WaitForJobsAtRest()
    {
        // Gate jobs are in m_jobs as well, so this succeeds only once the gates in use have been
        // opened or have timed out.
        return WaitUntil([this] {
            return std::none_of(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return job->IsJobRunning(); });
        });
    }

    std::int32_t GetPendingJobCount(const std::uint32_t workerIndex, const std::int32_t priority) const
    {
        return m_manager->GetPendingJobCount(m_manager->GetWorker(workerIndex), priority);
    }

    // Members are destroyed in reverse order: the manager, then the jobs, then the log and the
    // gates that the jobs point to. Keep this order when adding members.
    Gate m_specialGate;
    Gate m_otherGate;
    RunLog m_log;
    std::vector<std::unique_ptr<Job>> m_jobs;
    // Destroyed first, while the jobs it may still run exist.
    std::optional<JobManager> m_manager;

private:
    void HoldWorker(Gate& gate, const JobState place)
    {
        m_jobs.push_back(std::make_unique<GateJob>(place, gate));
        m_jobs.back()->StartJob(false);
        // Waits until the gate job is running and not merely queued, so it no longer counts as
        // pending and the tests start from counts of 0.
        ASSERT_TRUE(WaitUntil([&gate] { return gate.arrived.load() == 1; }));
    }
};

TEST(JobManagerSetupTest, WorkerCountAndTheSpecialWorker)
{
    const std::uint32_t processorCount = std::max<std::uint32_t>(Thread::GetProcessorCount(), 1);
    // A request for 0 workers means one for each processor, and at least one.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 1}, {3, 3}, {0, processorCount}};
    for (const auto& [requested, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "requested " << requested);
        {
            JobManager manager(requested);
            EXPECT_EQ(JobManager::GetInstance(), &manager);
            ASSERT_EQ(manager.GetWorkerCount(), expected);

            JobManager::Worker& last = manager.GetWorker(expected - 1);
            EXPECT_EQ(&manager.GetSpecialWorker(), &last);
            // Polled, which allows for a worker that does not report itself as special at the
            // moment the constructor returns.
            EXPECT_TRUE(WaitUntil([&last] { return last.IsSpecial(); }));
            for (std::uint32_t index = 0; index + 1 < expected; ++index)
                EXPECT_FALSE(manager.GetWorker(index).IsSpecial()) << "worker " << index;
        }
        EXPECT_EQ(JobManager::GetInstance(), nullptr);
    }
}

TEST(JobManagerSetupTest, TheOnlyWorkerRunsBothSpecialAndOtherWorkerJobs)
{
    SetMainThreadId(Thread::GetThisThreadId());
    JobManager manager(1);
    // Each job crosses between the special and the ordinary queue once, and both steps of each
    // must end up on the one worker. Waiting with WaitUntil matters here: WaitUntilJobIsNotRunning
    // on the main thread could run the AnyWorker steps itself.
    TestJob special(JobState::SpecialWorker, 0, 0, nullptr, {JobState::AnyWorker, JobState::Complete});
    TestJob any(JobState::AnyWorker, 0, 0, nullptr, {JobState::SpecialWorker, JobState::Complete});
    special.StartJob(false);
    any.StartJob(false);

    // Nothing helps from the main thread: the worker alone must run every step.
    ASSERT_TRUE(WaitUntil([&] { return !special.IsJobRunning() && !any.IsJobRunning(); }));
    const std::vector<Place> onTheSpecialWorker{Place::SpecialWorker, Place::SpecialWorker};
    EXPECT_EQ(special.GetPlaces(), onTheSpecialWorker);
    EXPECT_EQ(any.GetPlaces(), onTheSpecialWorker);
}

TEST(JobManagerSetupTest, AddJobActsOnTheJobState)
{
    SetMainThreadId(Thread::GetThisThreadId());
    JobManager manager(1);
    struct Case {
        JobState result;
        int runsBeforeAdd;
        int executeCount;
    };
    // A job that has not run yet is run once by AddJob. One that has already ended, as Complete or
    // as Failed, is left alone: its count stays at 1 and its state is unchanged.
    const Case cases[] = {
        {JobState::Complete, 0, 1},
        {JobState::Complete, 1, 1},
        {JobState::Failed, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << static_cast<std::uint32_t>(c.result) << ", runs "
                                        << c.runsBeforeAdd);
        TestJob job(JobState::MainThread, 0, 0, nullptr, {c.result});
        for (int run = 0; run < c.runsBeforeAdd; ++run)
            job.StartJob(false);
        // RunPendingJobs runs one job per call and returns false when it finds none, so the loop
        // empties the main-thread queue. The job is bound to the main thread and cannot run
        // elsewhere in the meantime.
        while (manager.RunPendingJobs(0, false)) {
        }

        manager.AddJob(job);
        while (manager.RunPendingJobs(0, false)) {
        }
        EXPECT_EQ(job.GetExecuteCount(), c.executeCount);
        EXPECT_EQ(job.GetState(), c.result);
    }
}

struct QueueOrderCase {
    // Becomes the end of the test's name, so it must be unique in its suite and contain no spaces
    // or punctuation.
    const char* name;
    std::vector<std::int32_t> priorities;
};

class JobManagerQueueOrderTest : public JobManagerBlockedTest,
                                 public ::testing::WithParamInterface<QueueOrderCase> {};

TEST_P(JobManagerQueueOrderTest, HigherPrioritiesFirstAndQueueOrderWithinOne)
{
    BlockWorkers(1);
    const std::vector<std::int32_t>& priorities = GetParam().priorities;
    // The gate has id 0, so the queued jobs start at 1.
    const int firstId = static_cast<int>(m_jobs.size());
    for (const std::int32_t priority : priorities)
        StartJob(JobState::AnyWorker, priority);

    std::vector<int> expected(priorities.size());
    for (std::size_t index = 0; index < expected.size(); ++index)
        expected[index] = firstId + static_cast<int>(index);
    // A stable sort keeps the starting order among equal priorities. For {0, 3, 0, 3, 0, 3} the
    // ids 1 to 6 become 2, 4, 6, 1, 3, 5.
    std::stable_sort(expected.begin(), expected.end(), [&](const int a, const int b) {
        return priorities[a - firstId] > priorities[b - firstId];
    });

    // Opened only after every job is queued; otherwise the worker could run early jobs before
    // later ones of higher priority arrive.
    m_specialGate.open.store(true);
    ASSERT_TRUE(WaitForJobsAtRest());
    EXPECT_EQ(m_log.GetIds(), expected);
}

INSTANTIATE_TEST_SUITE_P(Job, JobManagerQueueOrderTest,
                         ::testing::Values(QueueOrderCase{"LowThenHigh", {0, 3, 0, 3, 0, 3}},
                                           QueueOrderCase{"EveryPriority", {0, 1, 2, 3, 3, 2, 1, 0}},
                                           QueueOrderCase{"OnePriority", {2, 2, 2, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobManagerBlockedTest, NewJobsGoToTheLeastLoadedWorker)
{
    BlockWorkers(2);
    // Ids 0 and 1 are the gates.
    struct Step {
        JobState place;
        std::int32_t priority;
        std::int32_t otherCount;   // worker 0, pending at priority 0 and above
        std::int32_t specialCount; // the special worker, its own queues plus the special set
    };
    // The counts are those after the step's own job has been queued. At the fifth step worker 0
    // has one job at priority 3 and the special worker none, so the special worker gets it
    // although both have two jobs in all.
    const Step steps[] = {
        {JobState::AnyWorker, 0, 1, 0},     // tie: the lower index
        {JobState::AnyWorker, 0, 1, 1},     // to the emptier worker
        {JobState::SpecialWorker, 0, 1, 2}, // the special set counts for the special worker
        {JobState::AnyWorker, 3, 2, 2},     // nothing at priority 3 yet on either: the lower index
        {JobState::AnyWorker, 3, 2, 3},     // only jobs at priority 3 and above count
        {JobState::AnyWorker, 0, 3, 3},     // tie at priority 0 and above
    };
    for (const Step& step : steps) {
        StartJob(step.place, step.priority);
        EXPECT_EQ(GetPendingJobCount(OtherWorkerIndex, 0), step.otherCount) << "job " << m_jobs.size() - 1;
        EXPECT_EQ(GetPendingJobCount(SpecialWorkerIndex, 0), step.specialCount) << "job " << m_jobs.size() - 1;
    }
    EXPECT_EQ(GetPendingJobCount(OtherWorkerIndex, 3), 1);
    EXPECT_EQ(GetPendingJobCount(SpecialWorkerIndex, 3), 1);
    EXPECT_EQ(GetPendingJobCount(SpecialWorkerIndex, 1), 1);
    // Both counts are level here, 3 to 3 from priority 0 and 1 to 1 from priority 1, and a tie
    // goes to the lower index.
    EXPECT_EQ(&m_manager->GetMostLoadedWorker(0), &m_manager->GetWorker(OtherWorkerIndex));
    EXPECT_EQ(&m_manager->GetMostLoadedWorker(1), &m_manager->GetWorker(OtherWorkerIndex));

    // This job tips both counts, to 4 against 3 and to 2 against 1, which shows that the special
    // set counts for the most loaded worker too.
    StartJob(JobState::SpecialWorker, 1);
    EXPECT_EQ(&m_manager->GetMostLoadedWorker(0), &m_manager->GetWorker(SpecialWorkerIndex));
    EXPECT_EQ(&m_manager->GetMostLoadedWorker(1), &m_manager->GetWorker(SpecialWorkerIndex));

    m_specialGate.open.store(true);
    m_otherGate.open.store(true);
    ASSERT_TRUE(WaitForJobsAtRest());
}

struct StealCase {
    const char* name;
    std::vector<std::int32_t> priorities; // queued in order to workers 0 and 1 while both are held
    std::vector<int> order;               // job ids as the freed special worker runs them
};

class JobManagerStealTest : public JobManagerBlockedTest, public ::testing::WithParamInterface<StealCase> {};

// Worker 0 stays held; the special worker is freed and must run every job, taking from worker 0
// when idle, and taking worker 0's higher-priority job before its own lower-priority one.
TEST_P(JobManagerStealTest, FreedWorkerTakesWorkFromTheMostLoadedWorker)
{
    BlockWorkers(2);
    const StealCase& c = GetParam();
    for (const std::int32_t priority : c.priorities)
        StartJob(JobState::AnyWorker, priority);

    m_specialGate.open.store(true);
    // The first two jobs are the gates. They are left out because worker 0's gate is still shut
    // and its job still running.
    ASSERT_TRUE(WaitUntil([this] {
        return std::none_of(m_jobs.begin() + 2, m_jobs.end(), [](const auto& job) { return job->IsJobRunning(); });
    }));
    // The order in a case is given as positions in its priorities. The gates hold ids 0 and 1, so
    // {1, 0, 2} becomes the ids 3, 2, 4.
    std::vector<int> expected;
    for (const int index : c.order)
        expected.push_back(index + 2);
    EXPECT_EQ(m_log.GetIds(), expected);
    for (std::size_t index = 2; index < m_jobs.size(); ++index)
        EXPECT_EQ(static_cast<TestJob&>(*m_jobs[index]).GetPlaces(), std::vector<Place>{Place::SpecialWorker});
    EXPECT_EQ(m_otherGate.arrived.load(), 1);
}

// Placement while both are held: ties go to worker 0, counts are taken at the job's priority and above.
INSTANTIATE_TEST_SUITE_P(
    Job, JobManagerStealTest,
    ::testing::Values(StealCase{"IdleTakesOldestFromBusiest", {0, 0, 0}, {1, 0, 2}},
                      StealCase{"HigherPriorityBeforeOwn", {0, 0, 3}, {2, 1, 0}},
                      StealCase{"MixedPriorities", {1, 0, 3, 2}, {2, 3, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MainThreadRunCase {
    const char* name;
    std::vector<std::pair<JobState, std::int32_t>> jobs;
    std::int32_t minPriority;
    bool takeFromOthers;
    int ranJob; // index into jobs, -1 for none
};

class JobManagerRunPendingJobsTest : public JobManagerBlockedTest,
                                     public ::testing::WithParamInterface<MainThreadRunCase> {};

// The only worker is held, so whatever runs, runs on the test (main) thread.
TEST_P(JobManagerRunPendingJobsTest, MainThreadRunsOneChosenJob)
{
    BlockWorkers(1);
    const MainThreadRunCase& c = GetParam();
    for (const auto& [place, priority] : c.jobs)
        StartJob(place, priority);

    // Called once on purpose: even with several suitable jobs queued, one call may run only one of
    // them.
    const bool ran = m_manager->RunPendingJobs(c.minPriority, c.takeFromOthers);

    EXPECT_EQ(ran, c.ranJob >= 0);
    std::vector<int> expected;
    if (c.ranJob >= 0)
        expected.push_back(c.ranJob + 1);
    EXPECT_EQ(m_log.GetIds(), expected);
    for (std::size_t index = 1; index < m_jobs.size(); ++index) {
        const TestJob& job = static_cast<TestJob&>(*m_jobs[index]);
        // A queued job counts as running until it has finished, so every job but the chosen one
        // must still say so. With ranJob at -1 the right side is 0, which no index from 1 up
        // equals, and all jobs must still be waiting.
        EXPECT_EQ(job.IsJobRunning(), static_cast<int>(index) != c.ranJob + 1) << "job " << index - 1;
        if (!job.IsJobRunning()) {
            EXPECT_EQ(job.GetPlaces(), std::vector<Place>{Place::MainThread});
        }
    }
}

// The minimum priority is inclusive. A main-thread job that reaches it goes before worker jobs of
// any priority; a worker job is taken only when asked for and when no main-thread job qualifies.
// Special jobs are not taken even when asked for.
INSTANTIATE_TEST_SUITE_P(
    Job, JobManagerRunPendingJobsTest,
    ::testing::Values(
        MainThreadRunCase{"MainJobBelowMinimum", {{JobState::MainThread, 1}}, 2, false, -1},
        MainThreadRunCase{"MainJobAtMinimum", {{JobState::MainThread, 1}}, 1, false, 0},
        MainThreadRunCase{"HighestMainPriorityFirst", {{JobState::MainThread, 0}, {JobState::MainThread, 3}}, 0, false, 1},
        MainThreadRunCase{"OldestMainJobFirst", {{JobState::MainThread, 2}, {JobState::MainThread, 2}}, 0, false, 0},
        MainThreadRunCase{"WorkerJobNotTakenUnasked", {{JobState::AnyWorker, 0}}, 0, false, -1},
        MainThreadRunCase{"WorkerJobTakenWhenAsked", {{JobState::AnyWorker, 0}}, 0, true, 0},
        MainThreadRunCase{"WorkerJobBelowMinimum", {{JobState::AnyWorker, 0}}, 1, true, -1},
        MainThreadRunCase{"MainJobBeforeWorkerJob", {{JobState::AnyWorker, 3}, {JobState::MainThread, 0}}, 0, true, 1},
        MainThreadRunCase{"WorkerJobWhenMainJobsAreBelowMinimum",
                          {{JobState::MainThread, 0}, {JobState::AnyWorker, 3}},
                          1,
                          true,
                          1},
        MainThreadRunCase{"SpecialJobStaysWithTheSpecialWorker", {{JobState::SpecialWorker, 3}}, 0, true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobManagerBlockedTest, WaitingOnTheMainThreadRunsAJobQueuedOnAHeldWorker)
{
    BlockWorkers(1);
    TestJob& job = StartJob(JobState::AnyWorker, 0, {JobState::MainThread, JobState::AnyWorker, JobState::Complete});
    // The wait itself runs the steps: the only worker is held, so the main thread has to take the
    // AnyWorker steps from that worker's queue as well as its own step.
    job.WaitUntilJobIsNotRunning();

    EXPECT_EQ(job.GetState(), JobState::Complete);
    EXPECT_EQ(job.GetPlaces(), std::vector<Place>(3, Place::MainThread));
    // The gate is still shut, so the worker cannot have helped.
    EXPECT_EQ(m_specialGate.open.load(), false);
}

TEST_F(JobManagerBlockedTest, DestroyingTheManagerRunsEveryQueuedJob)
{
    BlockWorkers(2);
    // Four routes from three starting places at four priorities make 48 jobs. The routes include
    // one that ends in Failed, which finishes a job just as Complete does.
    const std::vector<JobState> routes[] = {
        {JobState::Complete},
        {JobState::MainThread, JobState::Complete},
        {JobState::SpecialWorker, JobState::AnyWorker, JobState::Failed},
        {JobState::AnyWorker, JobState::MainThread, JobState::SpecialWorker, JobState::Complete},
    };
    const JobState firstPlaces[] = {JobState::MainThread, JobState::SpecialWorker, JobState::AnyWorker};
    for (int round = 0; round < 4; ++round) {
        for (const JobState firstPlace : firstPlaces) {
            for (const std::vector<JobState>& route : routes)
                StartJob(firstPlace, round, route);
        }
    }
    // The gates open only once the manager is quitting: its destructor runs this main-thread job.
    m_jobs.push_back(std::make_unique<OpenGatesJob>(std::vector<Gate*>{&m_specialGate, &m_otherGate}));
    m_jobs.back()->StartJob(false);

    // Destroyed on the test thread, so the main-thread steps can run there. By the time this
    // returns, every job must have gone through its whole route, including steps queued while the
    // manager was quitting.
    m_manager.reset();

    // Skips the two gates at the front and the gate opener at the back, which are not TestJob
    // objects and must not be cast to one.
    for (std::size_t index = 2; index + 1 < m_jobs.size(); ++index) {
        const TestJob& job = static_cast<TestJob&>(*m_jobs[index]);
        SCOPED_TRACE(testing::Message() << "job " << index);
        EXPECT_FALSE(job.IsJobRunning());
        EXPECT_EQ(job.GetExecuteCount(), static_cast<int>(job.GetSteps().size()));
        ExpectStepsRanInTheirPlaces(job);
    }
    EXPECT_FALSE(m_jobs.back()->IsJobRunning());
}

// Each job is queued while the workers are most likely asleep; the main thread does not help, so
// a wake-up lost between a worker finding its queues empty and going to sleep leaves a job stuck.
TEST(JobManagerWakeTest, EveryQueuedJobWakesAWorker)
{
    SetMainThreadId(Thread::GetThisThreadId());
    JobManager manager(2);
    TestJob special(JobState::SpecialWorker, 0);
    TestJob any(JobState::AnyWorker, 0);
    constexpr int Rounds = 20000;
    for (int round = 0; round < Rounds; ++round) {
        // Alternating the two jobs exercises the wake-up for the special set and the one for the
        // ordinary queues in turn.
        TestJob& job = round % 2 == 0 ? special : any;
        job.StartJob(true);
        // Each job ends before the next one starts, so no later job can wake a worker on behalf of
        // a stuck one.
        ASSERT_TRUE(WaitUntil([&job] { return !job.IsJobRunning(); })) << "round " << round;
    }
    EXPECT_EQ(special.GetExecuteCount(), Rounds / 2);
    EXPECT_EQ(any.GetExecuteCount(), Rounds / 2);
}

// Many jobs move between the places at once while the main thread and another thread start them
// and wait for them.
TEST(JobManagerStressTest, JobsMovingBetweenPlacesEachRunEveryStepWhereSent)
{
    SetMainThreadId(Thread::GetThisThreadId());
    JobManager manager(4);
    const std::vector<JobState> route{JobState::SpecialWorker, JobState::AnyWorker, JobState::MainThread,
                                      JobState::AnyWorker,     JobState::SpecialWorker, JobState::Complete};
    const JobState firstPlaces[] = {JobState::MainThread, JobState::SpecialWorker, JobState::AnyWorker};
    constexpr int JobsPerThread = 96;

    const auto makeJobs = [&](std::vector<std::unique_ptr<TestJob>>& jobs) {
        // 96 is a multiple of 12, so each pairing of the three starting places with the four
        // priorities occurs eight times per thread.
        for (int index = 0; index < JobsPerThread; ++index)
            jobs.push_back(std::make_unique<TestJob>(firstPlaces[index % 3], index % 4, index, nullptr, route));
    };
    // Declared after the manager, so the jobs are destroyed while it still exists and their
    // destructors can wait for it.
    std::vector<std::unique_ptr<TestJob>> mainJobs;
    std::vector<std::unique_ptr<TestJob>> otherJobs;
    makeJobs(mainJobs);
    makeJobs(otherJobs);

    std::atomic<bool> otherDone{false};
    std::thread other([&] {
        for (const auto& job : otherJobs)
            job->StartJob(false);
        for (const auto& job : otherJobs)
            job->WaitUntilJobIsNotRunning();
        otherDone.store(true);
    });
    for (const auto& job : mainJobs)
        job->StartJob(false);
    for (const auto& job : mainJobs)
        job->WaitUntilJobIsNotRunning();
    // The other thread's jobs still need the main thread for their main-thread steps.
    const bool otherFinished = WaitUntil([&] {
        // Each poll runs at most one main-thread job, so the other thread's jobs keep moving while
        // this thread watches the flag.
        manager.RunPendingJobs(0, false);
        return otherDone.load();
    });
    if (!otherFinished)
        otherDone.store(true);
    // Joined before the assertion below, which can leave the test: destroying a std::thread that
    // is still joinable ends the program. After the join the other jobs' places can be read
    // without a race.
    other.join();
    ASSERT_TRUE(otherFinished);

    for (const auto* jobs : {&mainJobs, &otherJobs}) {
        for (const auto& job : *jobs) {
            SCOPED_TRACE(testing::Message() << "job " << job->GetValue());
            EXPECT_EQ(job->GetState(), JobState::Complete);
            ExpectStepsRanInTheirPlaces(*job);
        }
    }
}

} // namespace
} // namespace Kestrum
