/*
 * Runs content loaders without, or beside, the load manager and checks how the code returned by
 * one step picks the thread of the next or ends the job. Waiting for completion gets its own
 * tests, because the waiting thread must do work itself: the main thread runs main-thread steps
 * and ticks the manager, and another thread may have to run the queued step it waits for. The last
 * two tests cover the table that gives group names their bits and the ids that combine a file with
 * a name.
 */
#include "FakeContent.h"

#include "core/containers/Hash.h"
#include "core/content/BaseContentLoader.h"
#include "core/content/ContentGroupTable.h"
#include "core/content/ContentId.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::ContentTest {
namespace {

using Step = ContentLoadStep;

class BaseContentLoaderTest : public ::testing::Test, public ContentFixtureBase {
protected:
    BaseContentLoaderTest() : m_type("FakeLoaderType") {}

    FakeContentType m_type;
};

// In steps, entry i is the code that step i returns; it decides where step i + 1 runs, so places
// has as many entries as steps.
struct RoutingCase {
    const char* name;
    std::vector<Step> steps;
    // Where each step ran, and the job's state at the end.
    std::vector<Place> places;
    JobState finalState;
};

// The first step runs on the special worker without being asked to. Done completes the job; Failed
// fails it, and so do codes that name no step, such as 0 and -1.
TEST_F(BaseContentLoaderTest, StepCodesRouteTheNextStepAndEndTheJob)
{
    const RoutingCase cases[] = {
        {"done at once", {Step::Done}, {Place::SpecialWorker}, JobState::Complete},
        {"special, main, done",
         {Step::OnMainThread, Step::Done},
         {Place::SpecialWorker, Place::MainThread},
         JobState::Complete},
        {"back to the special worker",
         {Step::OnMainThread, Step::OnSpecialWorker, Step::Done},
         {Place::SpecialWorker, Place::MainThread, Place::SpecialWorker},
         JobState::Complete},
        {"failed", {Step::OnMainThread, Step::Failed}, {Place::SpecialWorker, Place::MainThread}, JobState::Failed},
        {"unknown code", {static_cast<Step>(0)}, {Place::SpecialWorker}, JobState::Failed},
        {"negative code", {static_cast<Step>(-1)}, {Place::SpecialWorker}, JobState::Failed},
    };
    for (const RoutingCase& test : cases) {
        SCOPED_TRACE(test.name);
        FakeLoader loader(m_type, MakeId("routing"), {test.steps});
        // Checked before Start, because a worker may run the first step and change the code right
        // afterwards.
        EXPECT_EQ(loader.GetStepCode(), Step::None);
        EXPECT_EQ(loader.GetValue(), -1);
        loader.Start();
        // Main-thread jobs only, so every step runs where it was sent.
        ASSERT_TRUE(WaitUntil([&] {
            // No manager drives this loader, so the test thread has to run main-thread jobs
            // itself; otherwise a loader sent to the main thread would stay there.
            m_jobs->RunPendingJobs(Job::LowestPriority, false);
            return !loader.IsLoading();
        }));
        EXPECT_EQ(loader.GetState(), test.finalState);
        EXPECT_EQ(loader.GetStepCode(), test.steps.back());
        ASSERT_EQ(loader.GetSteps().size(), test.places.size());
        for (std::size_t index = 0; index < test.places.size(); ++index) {
            EXPECT_EQ(loader.GetSteps()[index].ranOn, test.places[index]) << index;
            // A loader sees the code that sent it to the current step, which is the previous
            // step's answer. For main, special, done, the three steps see special, main, special.
            const Step askedFor = index == 0 ? Step::OnSpecialWorker : test.steps[index - 1];
            EXPECT_EQ(loader.GetSteps()[index].askedFor, askedFor) << index;
        }
    }
}

TEST_F(BaseContentLoaderTest, AnyWorkerStepRunsOffTheMainThread)
{
    FakeLoader loader(m_type, MakeId("anyworker"), {{Step::OnAnyWorker, Step::Done}});
    loader.Start();
    // Nothing pumps main-thread jobs here, so the loader can finish only if its second step really
    // goes to a worker.
    ASSERT_TRUE(WaitUntil([&] { return !loader.IsLoading(); }));
    ASSERT_EQ(loader.GetSteps().size(), 2u);
    EXPECT_EQ(loader.GetSteps()[1].askedFor, Step::OnAnyWorker);
    EXPECT_NE(loader.GetSteps()[1].ranOn, Place::MainThread);
    EXPECT_EQ(loader.GetState(), JobState::Complete);
}

TEST_F(BaseContentLoaderTest, WaitForCompletionOnTheMainThreadRunsMainThreadSteps)
{
    // Nobody but the waiting main thread runs a main-thread step.
    FakeLoader loader(m_type, MakeId("mainwait"), {{Step::OnMainThread, Step::OnAnyWorker, Step::OnMainThread, Step::Done}});
    loader.Start();
    {
        const Watchdog watchdog("WaitForCompletion on the main thread");
        loader.WaitForCompletion();
    }
    EXPECT_EQ(loader.GetState(), JobState::Complete);
    EXPECT_EQ(loader.GetSteps().size(), 4u);
}

TEST_F(BaseContentLoaderTest, WaitForCompletionOnTheMainThreadTicksTheManager)
{
    const HString typeName = m_type.GetName();
    m_content->RegisterContentType(typeName, FakeTypeSlot<0>::Bind(m_type, false));
    const ContentId other = MakeId("ticked");
    // Only queued: creating its loader takes a tick, and the test makes none before the wait
    // below.
    m_content->Load(typeName, other, false);

    FakeLoader loader(m_type, MakeId("waiting"), {{Step::OnMainThread, Step::Done}});
    loader.Start();
    {
        const Watchdog watchdog("WaitForCompletion");
        loader.WaitForCompletion();
    }
    // The manager was ticked at least once, so the queued request was started.
    EXPECT_NE(m_content->GetState(typeName, other), ContentState::Queued);
    ASSERT_TRUE(TickUntilIdle());
    EXPECT_EQ(m_content->GetState(typeName, other), ContentState::Loaded);
    // m_type is a member of the derived fixture and so is destroyed before the base that provides
    // m_content; its content has to be unloaded while the type still exists.
    m_content->UnloadContent(AllContentGroups);
}

// An any-worker job that keeps its worker busy until a gate opens.
class BlockingJob : public Job {
public:
    BlockingJob() : Job(true, Job::LowestPriority, 0, false) {}
    // Waiting has to happen in this destructor: by the time the base's runs, the flags that
    // Execute uses are already gone.
    ~BlockingJob() override { WaitUntilJobIsNotRunning(); }

    std::atomic<bool> running{false};
    std::atomic<bool> gateOpened{false};
    // Set when the gate did not open in time. The job then ends anyway, so a failure is reported
    // instead of blocking the worker for good.
    std::atomic<bool> waitedInVain{false};

protected:
    JobState Execute() override
    {
        // Announced first, since the waiting thread uses this flag as proof that the worker is
        // occupied.
        running.store(true);
        if (!WaitUntil([&] { return gateOpened.load(); }))
            waitedInVain.store(true);
        return JobState::Complete;
    }
    void OnResetJob() override {}
};

// Its first step queues the blocking job on the only worker and then its own second step behind it;
// the second step opens the gate.
class LoaderBehindABlockingJob : public BaseContentLoader {
public:
    explicit LoaderBehindABlockingJob(BlockingJob& blocker) : m_blocker(blocker) {}
    ~LoaderBehindABlockingJob() override { WaitForCompletion(); }

    std::atomic<bool> secondStepRanOnWaiter{false};
    // A plain member, so it has to be written before Start; the second step reads it from another
    // thread.
    std::thread::id waiter;

protected:
    ContentLoadStep LoadContent() override
    {
        if (GetStepCode() == ContentLoadStep::OnSpecialWorker) {
            // The blocker must be queued before this step returns, as the return is what queues
            // the second step. The other order would let the worker take the step first.
            m_blocker.StartJob(false);
            return ContentLoadStep::OnAnyWorker;
        }
        secondStepRanOnWaiter.store(std::this_thread::get_id() == waiter);
        // Nothing else opens the gate. If the waiting thread did not run this step itself, the
        // worker would sit in the blocker and the step would stay queued behind it.
        m_blocker.gateOpened.store(true);
        return ContentLoadStep::Done;
    }

private:
    BlockingJob& m_blocker;
};

// Shows that a waiting thread other than the main one executes the awaited step itself instead of
// just sleeping. Blocker, loader and waiter form a circle that only this can break.
TEST(BaseContentLoaderWorkerWaitTest, WaitingWorkerRunsTheStepItWaitsFor)
{
    SetMainThreadId(Thread::GetThisThreadId());
    // One worker is essential: a second could pick up the queued step and the waiter would never
    // be needed.
    JobManager jobs(1);
    BlockingJob blocker;
    LoaderBehindABlockingJob loader(blocker);

    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        // Only once the worker is stuck in the blocking job, with the loader's step queued behind it.
        if (!WaitUntil([&] { return blocker.running.load(); }))
            return;
        loader.WaitForCompletion();
        waited.store(true);
    });
    // Written after the thread exists but before Start. The thread does not touch the loader until
    // the blocker is running, and that happens only after Start.
    loader.waiter = waiter.get_id();
    loader.Start();
    waiter.join();

    EXPECT_TRUE(waited.load());
    EXPECT_TRUE(loader.secondStepRanOnWaiter.load());
    EXPECT_FALSE(blocker.waitedInVain.load());
    EXPECT_EQ(loader.GetState(), JobState::Complete);
}

TEST(ContentGroupTableTest, NamesTakeBitsInRegistrationOrderUpToThirtyTwo)
{
    ContentGroupTable table;
    std::vector<HString> names;
    // One name more than there are bits, so the last has to go without.
    for (int index = 0; index < 33; ++index)
        names.emplace_back(("ContentGroupTableTest" + std::to_string(index)).c_str());
    for (const HString name : names) {
        table.RegisterContentGroup(name);
        // If a repeat took a bit, names[1] would no longer sit at bit 1 and the table would fill
        // up early.
        table.RegisterContentGroup(names[0]); // already present: takes no bit
    }
    EXPECT_EQ(table.GetGroupCount(), ContentGroupTable::MaxGroupCount);
    for (int index = 0; index < 32; ++index)
        EXPECT_EQ(table.GetContentGroupMask(names[index]), 1u << index) << index;
    // A name that came too late answers 0, just like one that was never registered, so in the
    // two-name form it adds nothing: names 5 and 32 give only bit 5.
    EXPECT_EQ(table.GetContentGroupMask(names[32]), 0u);
    EXPECT_EQ(table.GetContentGroupMask("ContentGroupTableTestUnknown"), 0u);
    EXPECT_EQ(table.GetContentGroupMask(names[3], names[31]), (1u << 3) | (1u << 31));
    EXPECT_EQ(table.GetContentGroupMask(names[5], names[32]), 1u << 5);
}

TEST(ContentIdTest, FileAndNameBothTellIdsApart)
{
    const FilePath bank = FilePath::CreateContentFilePath(String("Sounds\\Bank.fev"));
    // Differs from bank in letter case and slash direction only, and must still count as the same
    // file.
    const FilePath sameBank = FilePath::CreateContentFilePath(String("sounds/bank.FEV"));
    const FilePath otherBank = FilePath::CreateContentFilePath(String("sounds\\other.fev"));
    ASSERT_TRUE(bank.IsValid());

    EXPECT_EQ(ContentId(bank, "boom"), ContentId(sameBank, "boom"));
    // Equal ids must also hash equally, or a lookup in a hash table could miss an entry that is
    // there.
    EXPECT_EQ(GetHash(ContentId(bank, "boom")), GetHash(ContentId(sameBank, "boom")));
    EXPECT_FALSE(ContentId(bank, "boom") == ContentId(bank, "bang"));
    EXPECT_FALSE(ContentId(bank, "boom") == ContentId(otherBank, "boom"));
    EXPECT_EQ(ContentId(bank), ContentId(bank, ""));
    EXPECT_FALSE(ContentId(bank) == ContentId(bank, "boom"));
    EXPECT_TRUE(ContentId(bank).IsValid());
    // The file decides validity: without one, an id is invalid even if it carries a name.
    EXPECT_FALSE(ContentId().IsValid());
    EXPECT_FALSE(ContentId(FilePath(), "boom").IsValid());

    // Repeats the id's hash by hand: starting at 0, the file's hash is folded in first, then the
    // name's. A change to the order or the start value shows here.
    std::uint32_t folded = 0;
    IncrementalHash(folded, GetHash(bank));
    IncrementalHash(folded, HString("boom").GetHash());
    EXPECT_EQ(GetHash(ContentId(bank, "boom")), folded);
}

} // namespace
} // namespace Kestrum::ContentTest
