/*
 * These tests drive scripted jobs through a one-worker manager and check the states, run counts,
 * places and priorities that come out. StartJob queues a job, the test thread then pumps
 * main-thread jobs or waits on the job, and the job's own records are read once it has stopped.
 * Since the test thread is registered as the main thread, waiting there must also run main-thread
 * steps. A second group covers SimpleUpdateJob, which repeats a delegate until it answers true.
 * The last tests work without a manager: starting a job when none exists, and the plain order of a
 * JobQueue.
 */
#include "core/jobs/Job.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "tests/core/jobs/JobTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using TestSupport::CurrentPlace;
using TestSupport::Place;
using TestSupport::WaitUntil;

// Gives the place expected for a step that a job state sent on. AnyWorker falls into the default
// branch, so the route test skips that state before comparing.
Place PlaceOf(const JobState state)
{
    switch (state) {
    case JobState::MainThread:
        return Place::MainThread;
    case JobState::SpecialWorker:
        return Place::SpecialWorker;
    default:
        return Place::OtherThread;
    }
}

// Answers the given states one step after another (the last one again once the list is used up)
// and records where each step ran.
class ScriptedJob : public Job {
public:
    // The steps list must hold at least one state, because Execute indexes up to size() - 1, which
    // would wrap around for an empty vector. By default the job completes on its first run.
    ScriptedJob(const bool onWorker, const std::int32_t priority, const bool onSpecialWorker,
                std::vector<JobState> steps = {JobState::Complete})
        : Job(onWorker, priority, 0, onSpecialWorker), m_steps(std::move(steps))
    {
    }
    // The wait has to sit in this destructor, not only in a base class: once this body ends, the
    // vectors below are destroyed and Execute no longer dispatches here, while a worker might
    // still be inside it.
    ~ScriptedJob() override { WaitUntilJobIsNotRunning(); }

    int GetExecuteCount() const { return m_executeCount.load(); }
    int GetResetCount() const { return m_resetCount; }
    // Read once the job is at rest.
    const std::vector<Place>& GetPlaces() const { return m_places; }
    // One entry per run, taken inside Execute, so a priority that is raised only during a wait can
    // be seen after it has been put back.
    const std::vector<std::int32_t>& GetPrioritiesSeen() const { return m_prioritiesSeen; }

protected:
    JobState Execute() override
    {
        m_places.push_back(CurrentPlace());
        m_prioritiesSeen.push_back(GetPriority());
        // fetch_add gives the count before this run, so the first run takes step 0. The index then
        // stops at the last entry: a list of two states answers 0, 1, 1, 1 and so on.
        const std::size_t step = static_cast<std::size_t>(m_executeCount.fetch_add(1));
        return m_steps[std::min(step, m_steps.size() - 1)];
    }
    // Counts how often a reset really took place, which lets tests tell an ignored ResetJob from
    // one that was carried out.
    void OnResetJob() override { ++m_resetCount; }

private:
    const std::vector<JobState> m_steps;
    // Atomic because a worker may raise it while the test thread reads it. The two vectors have no
    // such protection and rely on being read only after the job has stopped.
    std::atomic<int> m_executeCount{0};
    int m_resetCount = 0;
    std::vector<Place> m_places;
    std::vector<std::int32_t> m_prioritiesSeen;
};

// The test thread is the main thread; one worker, which is the special worker.
class JobTest : public ::testing::Test {
protected:
    // CurrentPlace asks IsMainThread, so the test thread must be registered before a job runs, or
    // steps run here would be recorded under another place.
    void SetUp() override { SetMainThreadId(Thread::GetThisThreadId()); }

    // Runs main-thread jobs until none is left.
    void RunMainThreadJobs()
    {
        // A call answers true when it ran something and false when nothing was left, so the loop
        // ends on the first empty pass. Passing LowestPriority lets in the priority 0 jobs that
        // many tests use.
        while (m_manager.RunPendingJobs(Job::LowestPriority, false)) {
        }
    }

    // Jobs take no manager argument and find this one on their own. As a fixture member it
    // outlives the jobs local to a test body, so their destructors can still wait for steps to be
    // run.
    JobManager m_manager{1};
};

// The special worker flag wins over onWorker: with both set the first place is SpecialWorker.
// Construction alone queues nothing, which is why this needs no manager and the state is still
// NotStarted.
TEST(JobConstructionTest, InitialStateFollowsTheFlagsAndTheJobStartsAtRest)
{
    struct Case {
        bool onWorker;
        bool onSpecialWorker;
        JobState initialState;
    };
    const Case cases[] = {
        {false, false, JobState::MainThread},
        {true, false, JobState::AnyWorker},
        {false, true, JobState::SpecialWorker},
        {true, true, JobState::SpecialWorker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "onWorker " << c.onWorker << ", onSpecialWorker " << c.onSpecialWorker);
        const ScriptedJob job(c.onWorker, 1, c.onSpecialWorker);
        EXPECT_EQ(job.GetInitialState(), c.initialState);
        EXPECT_EQ(job.GetState(), JobState::NotStarted);
        EXPECT_FALSE(job.IsJobRunning());
    }
}

// Priorities are clamped to 0 through 3 on both ways in, the constructor and SetPriority. For
// example -5 becomes 0, and 4 and 1000 both become 3.
TEST(JobConstructionTest, PriorityIsKeptWithinTheQueueRange)
{
    const std::pair<std::int32_t, std::int32_t> cases[] = {{-5, 0}, {0, 0}, {2, 2}, {3, 3}, {4, 3}, {1000, 3}};
    for (const auto& [given, kept] : cases) {
        ScriptedJob job(false, given, false);
        EXPECT_EQ(job.GetPriority(), kept) << "constructed with " << given;
        job.SetPriority(given);
        EXPECT_EQ(job.GetPriority(), kept) << "set to " << given;
    }
}

// The three places where a step can be sent count as running, even while the job only sits in a
// queue. NotStarted, Complete and Failed are the states at rest.
TEST(JobConstructionTest, RunningStatesAreOneToThree)
{
    const std::pair<JobState, bool> cases[] = {
        {JobState::NotStarted, false}, {JobState::MainThread, true}, {JobState::SpecialWorker, true},
        {JobState::AnyWorker, true},   {JobState::Complete, false},  {JobState::Failed, false},
    };
    for (const auto& [state, running] : cases)
        EXPECT_EQ(IsRunningJobState(state), running) << static_cast<std::uint32_t>(state);
}

// A second StartJob runs the job again only if it had completed and a reset was asked for; then it
// counts two runs and one reset. A failed job stays failed even with the reset flag, with one run
// and no reset.
TEST_F(JobTest, StartJobOnAJobAtRestAfterItsRun)
{
    struct Case {
        JobState result;
        bool reset;
        int executeCount;
        int resetCount;
        JobState finalState;
    };
    const Case cases[] = {
        {JobState::Complete, false, 1, 0, JobState::Complete},
        {JobState::Complete, true, 2, 1, JobState::Complete},
        {JobState::Failed, false, 1, 0, JobState::Failed},
        {JobState::Failed, true, 1, 0, JobState::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << static_cast<std::uint32_t>(c.result) << ", reset " << c.reset);
        ScriptedJob job(false, 0, false, {c.result});
        job.StartJob(false);
        RunMainThreadJobs();
        // The second start only means something for a job that has stopped, so the case is
        // abandoned here if the first run did not end as scripted.
        ASSERT_EQ(job.GetState(), c.result);

        job.StartJob(c.reset);
        RunMainThreadJobs();
        EXPECT_EQ(job.GetExecuteCount(), c.executeCount);
        EXPECT_EQ(job.GetResetCount(), c.resetCount);
        EXPECT_EQ(job.GetState(), c.finalState);
    }
}

// One pump call finds the job and the next finds nothing, which shows that the second StartJob
// left a single entry in the queue.
TEST_F(JobTest, StartJobWithoutResetOnAQueuedJobDoesNotQueueItTwice)
{
    ScriptedJob job(false, 0, false);
    job.StartJob(false);
    job.StartJob(false);
    EXPECT_EQ(job.GetState(), JobState::MainThread);

    EXPECT_TRUE(m_manager.RunPendingJobs(Job::LowestPriority, false));
    EXPECT_FALSE(m_manager.RunPendingJobs(Job::LowestPriority, false));
    EXPECT_EQ(job.GetExecuteCount(), 1);
    EXPECT_EQ(job.GetState(), JobState::Complete);
}

TEST_F(JobTest, StartJobWithResetOnAQueuedJobFinishesItThenQueuesItAgain)
{
    ScriptedJob job(false, 0, false);
    job.StartJob(false);

    // The job waits for the main thread, and this is the main thread, so StartJob has to run it
    // here before resetting it. That explains one run already counted without any pumping, and a
    // state of MainThread again from the new queueing.
    job.StartJob(true);
    EXPECT_EQ(job.GetExecuteCount(), 1);
    EXPECT_EQ(job.GetResetCount(), 1);
    EXPECT_EQ(job.GetState(), JobState::MainThread);

    RunMainThreadJobs();
    EXPECT_EQ(job.GetExecuteCount(), 2);
    EXPECT_EQ(job.GetState(), JobState::Complete);
}

// Only the completed job goes back to NotStarted and gets its OnResetJob call. For a fresh or
// failed job, ResetJob changes nothing and the hook stays silent.
TEST_F(JobTest, ResetJobLeavesNotStartedAndFailedJobsAlone)
{
    ScriptedJob fresh(false, 0, false);
    fresh.ResetJob();
    EXPECT_EQ(fresh.GetResetCount(), 0);
    EXPECT_EQ(fresh.GetState(), JobState::NotStarted);

    ScriptedJob failed(false, 0, false, {JobState::Failed});
    failed.StartJob(false);
    RunMainThreadJobs();
    failed.ResetJob();
    EXPECT_EQ(failed.GetResetCount(), 0);
    EXPECT_EQ(failed.GetState(), JobState::Failed);

    ScriptedJob complete(false, 0, false);
    complete.StartJob(false);
    RunMainThreadJobs();
    complete.ResetJob();
    EXPECT_EQ(complete.GetResetCount(), 1);
    EXPECT_EQ(complete.GetState(), JobState::NotStarted);
}

TEST_F(JobTest, WaitUntilJobIsNotRunningFollowsTheJobAcrossPlaces)
{
    // Each entry is the answer of one step and so the place of the next. In the third route step 0
    // runs on the main thread and answers AnyWorker, step 1 answers MainThread, and step 2 runs on
    // the main thread and fails.
    const std::vector<JobState> routes[] = {
        {JobState::Complete},
        {JobState::SpecialWorker, JobState::Complete},
        {JobState::AnyWorker, JobState::MainThread, JobState::Failed},
        {JobState::SpecialWorker, JobState::MainThread, JobState::AnyWorker, JobState::SpecialWorker,
         JobState::MainThread, JobState::Complete},
    };
    for (const std::vector<JobState>& route : routes) {
        SCOPED_TRACE(testing::Message() << "route of " << route.size() << " steps");
        ScriptedJob job(false, 1, false, route);
        job.StartJob(false);
        // Several routes come back to the main thread, which is the thread waiting here. The wait
        // must therefore run those steps itself; a wait that merely blocked would never end.
        job.WaitUntilJobIsNotRunning();

        EXPECT_EQ(job.GetState(), route.back());
        ASSERT_EQ(job.GetPlaces().size(), route.size());
        // The first step was queued for the main thread; each later one where the step before sent it.
        EXPECT_EQ(job.GetPlaces()[0], Place::MainThread);
        for (std::size_t step = 1; step < route.size(); ++step) {
            const JobState sentTo = route[step - 1];
            // A step sent to AnyWorker is not compared: PlaceOf would give OtherThread, while the
            // manager's one worker reports SpecialWorker.
            if (sentTo != JobState::AnyWorker) {
                EXPECT_EQ(job.GetPlaces()[step], PlaceOf(sentTo)) << "step " << step;
            }
        }
        // The wait may raise the priority while it lasts, so this checks that the given value is
        // back afterwards.
        EXPECT_EQ(job.GetPriority(), 1);
    }
}

// While waited for, a job runs at priority 2 or at its own if that is higher: 0 and 1 become 2,
// and 3 stays 3. Both steps must see the raised value, so it has to survive being queued again.
// The job can't run before the wait starts, because only this thread runs main-thread jobs.
TEST_F(JobTest, WaitUntilJobIsNotRunningRaisesThePriorityWhileWaiting)
{
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}};
    for (const auto& [priority, whileWaiting] : cases) {
        ScriptedJob job(false, priority, false, {JobState::MainThread, JobState::Complete});
        job.StartJob(false);
        job.WaitUntilJobIsNotRunning();

        EXPECT_EQ(job.GetPrioritiesSeen(), (std::vector<std::int32_t>{whileWaiting, whileWaiting})) << priority;
        EXPECT_EQ(job.GetPriority(), priority);
    }
}

// Target for the update delegate, answering false a set number of times and then true. With
// answersFalseBeforeTrue at 3 the earlier counts 0, 1 and 2 give false and 3 gives true, so four
// calls are made. The atomics are there because Update may run on a worker; the limit is plain and
// must be set before the job starts.
struct UpdateCounter {
    int answersFalseBeforeTrue = 0;
    std::atomic<int> calls{0};
    // Starts at -1 so that a delegate that was never called can't be mistaken for one that got 0
    // or 0.25.
    std::atomic<float> lastDeltaTime{-1.0f};

    bool Update(const float deltaTime)
    {
        lastDeltaTime.store(deltaTime);
        return calls.fetch_add(1) >= answersFalseBeforeTrue;
    }
};

TEST_F(JobTest, SimpleUpdateJobRunsUntilItsDelegateAnswersTrue)
{
    struct Case {
        bool onWorker;
        int answersFalseBeforeTrue;
    };
    const Case cases[] = {{false, 0}, {false, 3}, {true, 0}, {true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "onWorker " << c.onWorker << ", false answers " << c.answersFalseBeforeTrue);
        // Declared before the job because the delegate keeps a pointer to it; the job is then
        // destroyed first.
        UpdateCounter counter;
        counter.answersFalseBeforeTrue = c.answersFalseBeforeTrue;
        SimpleUpdateJob job(c.onWorker, 1, -1,
                            SimpleUpdateJob::UpdateDelegate::FromMember<&UpdateCounter::Update>(&counter));
        EXPECT_EQ(job.GetDeltaTime(), 0.0f);
        job.SetDeltaTime(0.25f);

        job.StartJob(false);
        job.WaitUntilJobIsNotRunning();

        EXPECT_EQ(counter.calls.load(), c.answersFalseBeforeTrue + 1);
        // 0.25 has an exact float value, so plain equality is right here.
        EXPECT_EQ(counter.lastDeltaTime.load(), 0.25f);
        EXPECT_EQ(job.GetState(), JobState::Complete);
        EXPECT_EQ(job.GetValue(), -1);
    }
}

// With no delegate there is nothing that could ever answer true, so the job must complete by
// itself instead of being queued without end.
TEST_F(JobTest, SimpleUpdateJobWithoutADelegateCompletes)
{
    SimpleUpdateJob job(false, 0, 0, SimpleUpdateJob::UpdateDelegate());
    job.StartJob(false);
    job.WaitUntilJobIsNotRunning();
    EXPECT_EQ(job.GetState(), JobState::Complete);
}

TEST_F(JobTest, SimpleUpdateJobDestructorWaitsForTheJob)
{
    UpdateCounter counter;
    counter.answersFalseBeforeTrue = 2;
    {
        // The inner scope ends while the job is still queued for this thread, so the destructor
        // has to run all three updates: two false answers and one true. The empty pump afterwards
        // shows that no queue entry outlives the job.
        SimpleUpdateJob job(false, 0, 0, SimpleUpdateJob::UpdateDelegate::FromMember<&UpdateCounter::Update>(&counter));
        job.StartJob(false);
    }
    EXPECT_EQ(counter.calls.load(), 3);
    EXPECT_FALSE(m_manager.RunPendingJobs(Job::LowestPriority, false));
}

// Uses no fixture, so no manager is alive; the first check guards that precondition. The job stays
// at rest, and so its destructor has nothing to wait for.
TEST(JobWithoutManagerTest, StartJobWithoutAManagerLeavesTheJobNotStarted)
{
    ASSERT_EQ(JobManager::GetInstance(), nullptr);
    ScriptedJob job(true, 0, false);
    job.StartJob(false);
    EXPECT_EQ(job.GetState(), JobState::NotStarted);
}

// A job that is never started here; its value only serves to recognise it when it comes out of the
// queue.
class FifoEntry : public Job {
public:
    explicit FifoEntry(const std::int32_t value) : Job(false, 0, value, false) {}

protected:
    JobState Execute() override { return JobState::Complete; }
    void OnResetJob() override {}
};

// Pushes and pops are mixed on purpose: entry 3 goes in while 1 and 2 are still waiting and must
// come out after them. Popping an empty queue gives null, both before the first push and after the
// last pop.
TEST(JobQueueTest, PopsInTheOrderOfPushes)
{
    FifoEntry entries[] = {FifoEntry(0), FifoEntry(1), FifoEntry(2), FifoEntry(3), FifoEntry(4)};

    JobQueue queue;
    EXPECT_EQ(queue.Pop(), nullptr);
    queue.Push(entries[0]);
    queue.Push(entries[1]);
    queue.Push(entries[2]);
    EXPECT_EQ(queue.GetCount(), 3);
    EXPECT_EQ(queue.Pop()->GetValue(), 0);
    queue.Push(entries[3]);
    EXPECT_EQ(queue.Pop()->GetValue(), 1);
    EXPECT_EQ(queue.Pop()->GetValue(), 2);
    EXPECT_EQ(queue.Pop()->GetValue(), 3);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop(), nullptr);

    // A popped job can be queued again.
    queue.Push(entries[4]);
    queue.Push(entries[0]);
    EXPECT_EQ(queue.Pop()->GetValue(), 4);
    EXPECT_EQ(queue.Pop()->GetValue(), 0);
    EXPECT_EQ(queue.GetCount(), 0);
}

} // namespace
} // namespace Kestrum
