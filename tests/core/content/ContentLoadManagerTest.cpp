/*
 * Follows content requests through the load manager, from the queue to a loader in flight, its
 * return to the content type and finally the unload. Scripts set per id make the fake loaders
 * succeed, fail or stop at a step until released, so a test can freeze the manager in a chosen
 * situation. Load only queues; Tick starts loaders and hands finished ones back, and the blocking
 * calls have to keep that going while they wait. Group masks decide how long loaded content stays.
 * The tests run on the main thread, and what the fake types record is compared afterwards.
 */
#include "FakeContent.h"

#include "core/content/ContentLoadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum::ContentTest {
namespace {

using Step = ContentLoadStep;

class ContentLoadManagerTest : public ::testing::Test, public ContentFixtureBase {
protected:
    // The types write into one shared event list, so the order of calls across types can be
    // checked. The flag passed to Bind decides whether a type takes part in the sweep after an
    // unload: textures and sounds do, tables do not.
    ContentLoadManagerTest()
        : m_textures("FakeTexture", &m_events), m_sounds("FakeSound", &m_events), m_tables("FakeTable", &m_events)
    {
        m_content->RegisterContentType(m_textures.GetName(), FakeTypeSlot<0>::Bind(m_textures, true));
        m_content->RegisterContentType(m_sounds.GetName(), FakeTypeSlot<1>::Bind(m_sounds, true));
        m_content->RegisterContentType(m_tables.GetName(), FakeTypeSlot<2>::Bind(m_tables, false));
    }

    // Held loaders must be released first, or the manager would never become idle. Unloading comes
    // next, while the types still exist, since they are destroyed before the base that provides
    // the manager. A loader still alive at the end was never given back properly.
    void TearDown() override
    {
        for (FakeContentType* const type : {&m_textures, &m_sounds, &m_tables})
            type->ReleaseAll();
        EXPECT_TRUE(TickUntilIdle());
        m_content->UnloadContent(AllContentGroups);
        for (FakeContentType* const type : {&m_textures, &m_sounds, &m_tables})
            EXPECT_EQ(type->GetLiveLoaderCount(), 0) << type->GetName().CStr();
    }

    // Ids in the order their loaders were handed back, not the order in which their jobs finished.
    std::vector<ContentId> FinishedIds(const FakeContentType& type) const
    {
        std::vector<ContentId> ids;
        for (const auto& finished : type.GetFinished())
            ids.push_back(finished.id);
        return ids;
    }

    // Declared before the types, which receive its address in the constructor and may write to it
    // for as long as they live.
    std::vector<std::string> m_events;
    FakeContentType m_textures;
    FakeContentType m_sounds;
    FakeContentType m_tables;
};

// Held loaders stop at their main-thread step until released.
const LoadScript HeldAtMainThread{{Step::OnMainThread, Step::Done}, true};

TEST_F(ContentLoadManagerTest, RequestIsQueuedThenLoadedThroughEveryPlace)
{
    const ContentId id = MakeId("textures\\rock.dds");
    m_textures.SetScript(id, {{Step::OnAnyWorker, Step::OnMainThread, Step::Done}});

    m_content->Load(m_textures.GetName(), id, 2u, false);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Queued);
    EXPECT_EQ(m_content->GetPendingLoadCount(), 1u);
    // Load must not create a loader; that is left to the next Tick.
    EXPECT_EQ(m_textures.GetCreatedCount(), 0);
    // The group counts as requested from the moment of the call, long before anything is loaded.
    EXPECT_EQ(m_content->GetRequestedGroups(), 2u);

    m_content->Tick();
    // Loading even if the worker has already finished, because the state changes only when a later
    // Tick hands the loader back.
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Loading);
    EXPECT_EQ(m_content->GetLoaderInFlightCount(), 1u);
    EXPECT_EQ(m_content->GetPendingLoadCount(), 0u);

    ASSERT_TRUE(TickUntilIdle());
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Loaded);
    ASSERT_EQ(m_textures.GetFinished().size(), 1u);
    const auto& steps = m_textures.GetFinished()[0].steps;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].askedFor, Step::OnSpecialWorker);
    EXPECT_EQ(steps[0].ranOn, Place::SpecialWorker);
    EXPECT_EQ(steps[1].askedFor, Step::OnAnyWorker);
    EXPECT_NE(steps[1].ranOn, Place::MainThread);
    EXPECT_EQ(steps[2].askedFor, Step::OnMainThread);
    EXPECT_EQ(steps[2].ranOn, Place::MainThread);
    EXPECT_EQ(m_textures.GetLiveLoaderCount(), 0);
}

struct OutcomeCase {
    const char* name;
    FakeContentType::Creation creation;
    std::vector<Step> steps;
    ContentState expected;
    // Also tells when the result is due: without a loader there is nothing to wait for, so a
    // single Tick settles the request.
    bool makesLoader;
};

const OutcomeCase OutcomeCases[] = {
    {"done on the special worker", FakeContentType::Creation::Loader, {Step::Done}, ContentState::Loaded, true},
    {"fails on its first step", FakeContentType::Creation::Loader, {Step::Failed}, ContentState::Failed, true},
    {"fails on the main thread",
     FakeContentType::Creation::Loader,
     {Step::OnAnyWorker, Step::OnMainThread, Step::Failed},
     ContentState::Failed,
     true},
    {"answers an unknown code", FakeContentType::Creation::Loader, {static_cast<Step>(9)}, ContentState::Failed, true},
    {"already present", FakeContentType::Creation::AlreadyPresent, {}, ContentState::Loaded, false},
    {"refused without a loader", FakeContentType::Creation::Refused, {}, ContentState::Failed, false},
};

// Both an error code and a code the loader base does not know must end as Failed, and content the
// type already has must end as Loaded with no loader made.
TEST_F(ContentLoadManagerTest, EachOutcomeEndsInItsState)
{
    for (const OutcomeCase& outcome : OutcomeCases) {
        SCOPED_TRACE(outcome.name);
        // The file is the same in all rows; the outcome's name keeps the ids apart, so an earlier
        // row's state cannot answer for a later one.
        const ContentId id = MakeId("textures\\outcome", outcome.name);
        m_textures.SetCreation(id, outcome.creation);
        m_textures.SetScript(id, {outcome.steps});
        // The type's counter runs on across the rows, so only the difference belongs to this row.
        const int createdBefore = m_textures.GetCreatedCount();

        m_content->Load(m_textures.GetName(), id, false);
        m_content->Tick();
        if (!outcome.makesLoader) {
            // Settled within the Tick that took the request.
            EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), outcome.expected);
            EXPECT_TRUE(m_content->IsIdle());
        }
        ASSERT_TRUE(TickUntilIdle());
        EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), outcome.expected);
        EXPECT_EQ(m_textures.GetCreatedCount() - createdBefore, outcome.makesLoader ? 1 : 0);
        EXPECT_EQ(m_textures.GetLiveLoaderCount(), 0);
    }
}

TEST_F(ContentLoadManagerTest, FailedLoaderStillHandedToItsType)
{
    const ContentId id = MakeId("textures\\broken");
    m_textures.SetScript(id, {{Step::Failed}});
    m_content->Load(m_textures.GetName(), id, false);
    ASSERT_TRUE(TickUntilIdle());
    // A failure does not bypass the type: it still receives the loader, and with it the job state
    // that tells what happened.
    ASSERT_EQ(m_textures.GetFinished().size(), 1u);
    EXPECT_EQ(m_textures.GetFinished()[0].jobState, JobState::Failed);
}

TEST_F(ContentLoadManagerTest, RepeatedRequestQueuesOnceAndAddsGroups)
{
    const ContentId id = MakeId("textures\\shared");
    m_content->Load(m_textures.GetName(), id, 1u, false);
    m_content->Load(m_textures.GetName(), id, 2u, false);
    // The second request finds the entry already queued and only adds its group bit.
    EXPECT_EQ(m_content->GetPendingLoadCount(), 1u);
    ASSERT_TRUE(TickUntilIdle());
    m_content->Load(m_textures.GetName(), id, 4u, false);
    // Content that is already loaded is not queued again either. The bits are now 1 | 2 | 4 = 7,
    // and only one loader was ever made.
    EXPECT_TRUE(m_content->IsIdle());
    EXPECT_EQ(m_textures.GetCreatedCount(), 1);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Loaded);

    // The entry belongs to 1, 2 and 4: it stays until all three are unloaded.
    m_content->UnloadContent(1u | 2u);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Loaded);
    m_content->UnloadContent(4u);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Unknown);
}

TEST_F(ContentLoadManagerTest, ForcedReloadQueuesAgainAndKeepsTheGroups)
{
    const ContentId id = MakeId("textures\\reloaded");
    ASSERT_TRUE(m_content->LoadSync(m_textures.GetName(), id, 1u, false));

    // The last argument forces the reload, so a loaded entry goes back to Queued and gets a second
    // loader.
    m_content->Load(m_textures.GetName(), id, 2u, true);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Queued);
    EXPECT_EQ(m_content->GetPendingLoadCount(), 1u);
    ASSERT_TRUE(TickUntilIdle());
    EXPECT_EQ(m_textures.GetCreatedCount(), 2);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Loaded);

    // The reload added bit 2 to bit 1, giving 3. Taking 2 away leaves 1, so the entry stays; had
    // the reload replaced the mask, it would vanish here.
    m_content->UnloadContent(2u);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Loaded);
    m_content->UnloadContent(1u);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Unknown);
}

// The limit applies to loaders not yet handed back, not to those still working. A finished loader
// therefore keeps its slot until a Tick collects it.
TEST_F(ContentLoadManagerTest, AtMostTenLoadersAndTheEleventhWaitsForAHandBack)
{
    std::vector<ContentId> ids;
    for (int index = 0; index < 11; ++index) {
        ids.push_back(MakeId(("textures\\t" + std::to_string(index)).c_str()));
        m_textures.SetScript(ids.back(), HeldAtMainThread);
        m_content->Load(m_textures.GetName(), ids.back(), false);
    }
    EXPECT_EQ(m_content->GetPendingLoadCount(), 11u);

    m_content->Tick();
    // One Tick fills all the free slots in request order, so ids 0 to 9 are loading and id 10 is
    // left waiting.
    EXPECT_EQ(m_content->GetLoaderInFlightCount(), ContentLoadManager::MaxLoadersInFlight);
    EXPECT_EQ(m_content->GetPendingLoadCount(), 1u);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), ids[9]), ContentState::Loading);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), ids[10]), ContentState::Queued);

    // Every held loader has reached its main-thread step; ticking changes nothing.
    ASSERT_TRUE(TickUntil([&] {
        return std::all_of(ids.begin(), ids.begin() + 10, [&](const ContentId& id) {
            return m_textures.FindLoader(id)->GetState() == JobState::MainThread;
        });
    }));
    EXPECT_EQ(m_content->GetLoaderInFlightCount(), 10u);
    EXPECT_EQ(m_content->GetPendingLoadCount(), 1u);

    FakeLoader* const first = m_textures.FindLoader(ids[0]);
    first->Release();
    // Runs jobs without ticking the manager. The first loader finishes but is not collected, which
    // is why one request is still pending afterwards.
    ASSERT_TRUE(WaitUntil([&] {
        m_jobs->RunPendingJobs(Job::LowestPriority, false);
        return !first->IsLoading();
    }));
    EXPECT_EQ(m_content->GetPendingLoadCount(), 1u);

    // Within one Tick, finished loaders are collected before new ones start: the count goes from
    // 10 to 9 and back to 10. In the opposite order, id 10 would have to wait for another Tick.
    m_content->Tick();
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), ids[0]), ContentState::Loaded);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), ids[10]), ContentState::Loading);
    EXPECT_EQ(m_content->GetLoaderInFlightCount(), 10u);
    EXPECT_EQ(m_content->GetPendingLoadCount(), 0u);

    m_textures.ReleaseAll();
    ASSERT_TRUE(TickUntilIdle());
    // Loaders come back in the order of the requests, whichever finished first.
    EXPECT_EQ(FinishedIds(m_textures), ids);
}

TEST_F(ContentLoadManagerTest, FinishedLoaderWaitsBehindAnUnfinishedOne)
{
    const ContentId slow = MakeId("textures\\slow");
    const ContentId quick = MakeId("textures\\quick");
    m_textures.SetScript(slow, HeldAtMainThread);
    m_textures.SetScript(quick, {{Step::OnMainThread, Step::Done}});
    m_content->Load(m_textures.GetName(), slow, false);
    m_content->Load(m_textures.GetName(), quick, false);
    m_content->Tick();

    // The pointer may be used after the loader finishes, because the slow one ahead of it keeps it
    // from being handed back.
    FakeLoader* const quickLoader = m_textures.FindLoader(quick);
    ASSERT_TRUE(TickUntil([&] { return !quickLoader->IsLoading(); }));
    m_content->Tick();
    EXPECT_TRUE(m_textures.GetFinished().empty());
    // Its job is done, yet the state remains Loading: what callers see changes at the hand-back,
    // and that has to wait for the slow loader.
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), quick), ContentState::Loading);

    m_textures.ReleaseAll();
    ASSERT_TRUE(TickUntilIdle());
    EXPECT_EQ(FinishedIds(m_textures), (std::vector<ContentId>{slow, quick}));
}

// An invalid id answers Failed even though nothing was requested, while an unregistered type and a
// valid id that nobody asked for both answer Unknown.
TEST_F(ContentLoadManagerTest, GetStateOfUnregisteredTypeInvalidIdAndUnrequestedContent)
{
    const ContentId valid = MakeId("textures\\never");
    EXPECT_EQ(m_content->GetState("NoSuchType", valid), ContentState::Unknown);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), ContentId()), ContentState::Failed);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), valid), ContentState::Unknown);

    // Neither request may leave a trace: no entry, nothing pending and no group bit.
    m_content->Load("NoSuchType", valid, false);
    m_content->Load(m_textures.GetName(), ContentId(), false);
    EXPECT_TRUE(m_content->IsIdle());
    EXPECT_EQ(m_content->GetEntryCount(), 0u);
    EXPECT_EQ(m_content->GetRequestedGroups(), 0u);
}

struct LoadSyncCase {
    const char* name;
    // A name rather than a reference to a fake type, so that a row can ask for a type nobody
    // registered.
    const char* contentType;
    ContentId id;
    FakeContentType::Creation creation;
    std::vector<Step> steps;
    bool expected;
    ContentState stateAfter;
};

// The calling thread is also the one that has to run the main-thread steps, so LoadSync must work
// while it waits. It returns true for content that was already present too, and false for a failed
// load, an invalid id or an unknown type.
TEST_F(ContentLoadManagerTest, LoadSyncFromTheMainThreadAnswersHowTheLoadEnded)
{
    const LoadSyncCase cases[] = {
        {"steps on every place",
         "FakeTexture",
         MakeId("textures\\sync"),
         FakeContentType::Creation::Loader,
         {Step::OnAnyWorker, Step::OnMainThread, Step::OnSpecialWorker, Step::Done},
         true,
         ContentState::Loaded},
        {"failing loader", "FakeTexture", MakeId("textures\\syncfail"), FakeContentType::Creation::Loader,
         {Step::OnMainThread, Step::Failed}, false, ContentState::Failed},
        {"already present", "FakeTexture", MakeId("textures\\present"), FakeContentType::Creation::AlreadyPresent,
         {}, true, ContentState::Loaded},
        {"invalid id", "FakeTexture", ContentId(), FakeContentType::Creation::Loader, {Step::Done}, false,
         ContentState::Failed},
        {"unregistered type", "NoSuchType", MakeId("textures\\orphan"), FakeContentType::Creation::Loader,
         {Step::Done}, false, ContentState::Unknown},
    };
    for (const LoadSyncCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Has no bearing on the rows with an invalid id or an unregistered type, as those never
        // get as far as asking the type for a loader.
        m_textures.SetCreation(test.id, test.creation);
        m_textures.SetScript(test.id, {test.steps});
        const Watchdog watchdog(test.name);
        EXPECT_EQ(m_content->LoadSync(test.contentType, test.id, false), test.expected);
        EXPECT_EQ(m_content->GetState(test.contentType, test.id), test.stateAfter);
    }
}

TEST_F(ContentLoadManagerTest, LoadSyncKeepsOtherLoadsMoving)
{
    const ContentId other = MakeId("textures\\other");
    const ContentId wanted = MakeId("sounds\\bank", "boom");
    m_textures.SetScript(other, {{Step::OnMainThread, Step::Done}});
    // The test itself never ticks after this, so only the ticks inside LoadSync can start and
    // finish this load.
    m_content->Load(m_textures.GetName(), other, false);

    const Watchdog watchdog("LoadSync");
    EXPECT_TRUE(m_content->LoadSync(m_sounds.GetName(), wanted, false));
    // Started first, so handed back first.
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), other), ContentState::Loaded);
}

// A main-thread job that releases the held loaders and flushes the manager when it runs.
class FlushJob : public Job {
public:
    FlushJob(ContentLoadManager& content, FakeContentType& type)
        : Job(false, Job::LowestPriority, 0, false), m_content(content), m_type(type)
    {
    }
    // Waits here because Execute uses the references held by this class, and a base destructor
    // would run too late for that.
    ~FlushJob() override { WaitUntilJobIsNotRunning(); }

protected:
    JobState Execute() override
    {
        // Releasing has to come first: the flush waits for the loaders in flight, and held ones
        // would never finish.
        m_type.ReleaseAll();
        m_content.FlushPendingLoads();
        return JobState::Complete;
    }
    void OnResetJob() override {}

private:
    ContentLoadManager& m_content;
    FakeContentType& m_type;
};

// A flush treats requests by how far they got. Those with a loader are carried through to Loaded,
// while those still in the queue lose their entry and read Unknown, as if never requested.
TEST_F(ContentLoadManagerTest, FlushDropsQueuedRequestsAndFinishesLoadersInFlight)
{
    std::vector<ContentId> ids;
    for (int index = 0; index < 12; ++index) {
        ids.push_back(MakeId(("textures\\f" + std::to_string(index)).c_str()));
        m_textures.SetScript(ids.back(), HeldAtMainThread);
        m_content->Load(m_textures.GetName(), ids.back(), false);
    }
    m_content->Tick();
    // Of twelve requests, ten have a loader and two are queued, so the flush meets both kinds.
    ASSERT_EQ(m_content->GetPendingLoadCount(), 2u);

    // A request made while the flush waits for the loaders in flight is dropped too.
    const ContentId late = MakeId("textures\\late");
    // The hook fires while the flush is collecting loaders, so new work arrives in the middle of
    // it. If such requests were kept, the manager would not be idle at the end.
    m_textures.SetOnLoadedHook([&](const ContentId&) { m_content->Load(m_textures.GetName(), late, false); });
    m_textures.ReleaseAll();
    {
        const Watchdog watchdog("FlushPendingLoads");
        m_content->FlushPendingLoads();
    }
    // The hook refers to a local of this test, but the type outlives the test body. Left in place,
    // it would also request more content during the LoadSync below.
    m_textures.SetOnLoadedHook(nullptr);

    EXPECT_TRUE(m_content->IsIdle());
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(m_content->GetState(m_textures.GetName(), ids[index]), ContentState::Loaded) << index;
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), ids[10]), ContentState::Unknown);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), ids[11]), ContentState::Unknown);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), late), ContentState::Unknown);
    // Ten, not twelve or thirteen: a dropped request never reaches the point where its type makes
    // a loader.
    EXPECT_EQ(m_textures.GetCreatedCount(), 10);

    // A dropped request can be made again.
    m_textures.SetScript(ids[10], {{Step::Done}});
    const Watchdog watchdog("LoadSync after a flush");
    EXPECT_TRUE(m_content->LoadSync(m_textures.GetName(), ids[10], false));
}

// LoadSync must notice that its request has disappeared. If it waited only for Loaded or Failed,
// it would never return.
TEST_F(ContentLoadManagerTest, LoadSyncOfARequestDroppedByAFlushReturnsFalse)
{
    for (int index = 0; index < 10; ++index) {
        const ContentId id = MakeId(("textures\\h" + std::to_string(index)).c_str());
        m_textures.SetScript(id, HeldAtMainThread);
        m_content->Load(m_textures.GetName(), id, false);
    }
    m_content->Tick();
    // With all ten slots taken by held loaders, the request made below cannot start and is sure to
    // be in the queue when the flush comes.
    ASSERT_EQ(m_content->GetLoaderInFlightCount(), 10u);

    FlushJob flush(*m_content, m_textures);
    // Queued for the main thread, which is this one, so it cannot run until LoadSync starts
    // working through main-thread jobs. The flush therefore happens inside the wait.
    flush.StartJob(false);
    const ContentId wanted = MakeId("textures\\wanted");
    {
        const Watchdog watchdog("LoadSync of a flushed request");
        EXPECT_FALSE(m_content->LoadSync(m_textures.GetName(), wanted, false));
    }
    EXPECT_EQ(flush.GetState(), JobState::Complete);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), wanted), ContentState::Unknown);
    EXPECT_EQ(m_textures.GetCreatedCount(), 10);
}

TEST_F(ContentLoadManagerTest, ShortFormsUseTheDefaultGroupMaskCurrentAtTheCall)
{
    const std::uint32_t engine = GetContentGroupMask("Engine");
    EXPECT_NE(engine, 0u);
    EXPECT_EQ(m_content->GetDefaultGroupMask(), engine);
    const std::uint32_t builtIn[] = {engine, GetContentGroupMask("MetaGui"), GetContentGroupMask("Scene")};
    // Clearing the lowest set bit must leave nothing: 4 & 3 is 0, whereas a mask of two bits such
    // as 6 & 5 would leave 4.
    for (const std::uint32_t mask : builtIn)
        EXPECT_EQ(mask & (mask - 1), 0u) << "one bit each";
    EXPECT_EQ(builtIn[0] | builtIn[1] | builtIn[2], GetContentGroupMask("MetaGui", "Scene") | engine);
    EXPECT_EQ(GetContentGroupMask("MetaGui", "Scene") & engine, 0u);

    const ContentId engineContent = MakeId("textures\\engine");
    const ContentId sceneContent = MakeId("textures\\scene");
    // Without a mask, the request takes the default in force at the time of the call, which is
    // still the engine group.
    m_content->Load(m_textures.GetName(), engineContent, false);
    EXPECT_EQ(m_content->GetRequestedGroups(), engine);

    // Switching waits for the loads already requested.
    const std::uint32_t scene = GetContentGroupMask("Scene");
    // Nothing has ticked since the Load above, so the switch itself must finish that request. It
    // ends as Loaded and keeps the engine bit; it is not dropped as a flush would do.
    m_content->SetDefaultGroupMask(scene);
    EXPECT_TRUE(m_content->IsIdle());
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), engineContent), ContentState::Loaded);
    EXPECT_TRUE(m_content->LoadSync(m_textures.GetName(), sceneContent, false));
    EXPECT_EQ(m_content->GetRequestedGroups(), engine | scene);

    // Removes only what was requested after the switch, which shows that each request kept the
    // default of its own time.
    m_content->UnloadContent(scene);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), sceneContent), ContentState::Unknown);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), engineContent), ContentState::Loaded);
}

struct UnloadCase {
    const char* name;
    std::uint32_t unloadedGroups;
    // Of the entries below, by index.
    std::vector<int> remaining;
    // The manager's requested mask after the unload: the earlier bits without the unloaded ones.
    std::uint32_t requestedAfter;
};

TEST_F(ContentLoadManagerTest, UnloadRemovesEntriesNoLongerInARequestedGroup)
{
    // Entry i is requested with groupsOf[i]; 0 stands for a group name that was never registered (or one past
    // the 32 the table holds): content of no group shares no bit with any request, so any unload removes it.
    const std::uint32_t groupsOf[] = {1u, 2u, 1u | 2u, 4u, 0u};
    // An entry stays while one of its groups is still requested. Unloading 1 from the requested 1
    // | 2 | 4 leaves 6: entry 0 with mask 1 goes, while entry 2 with mask 3 still shares bit 2 and
    // stays. Entry 4 has mask 0, so it goes even when no group is unloaded.
    const UnloadCase cases[] = {
        {"one group", 1u, {1, 2, 3}, 2u | 4u},
        {"two groups", 1u | 2u, {3}, 4u},
        {"all groups", AllContentGroups, {}, 0u},
        {"no group", 0u, {0, 1, 2, 3}, 1u | 2u | 4u},
        {"a group never requested", 8u, {0, 1, 2, 3}, 1u | 2u | 4u},
    };
    for (const UnloadCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<ContentId> ids;
        // Parallel to groupsOf and ids: entry i belongs to types[i]. Spreading the entries over
        // three types shows that one unload goes through all of them.
        FakeContentType* const types[] = {&m_textures, &m_sounds, &m_tables, &m_textures, &m_sounds};
        for (int index = 0; index < 5; ++index) {
            ids.push_back(MakeId(("unload\\" + std::to_string(index)).c_str(), test.name));
            m_content->Load(types[index]->GetName(), ids.back(), groupsOf[index], false);
        }
        ASSERT_TRUE(TickUntilIdle());
        // The types keep their records over all rows, so totals are taken before and after, and
        // only the differences are compared.
        const std::size_t unloadedBefore =
            m_textures.GetUnloaded().size() + m_sounds.GetUnloaded().size() + m_tables.GetUnloaded().size();
        const int texturesSwept = m_textures.GetAfterUnloadCount();
        const int soundsSwept = m_sounds.GetAfterUnloadCount();

        m_content->UnloadContent(test.unloadedGroups);

        EXPECT_EQ(m_content->GetRequestedGroups(), test.requestedAfter);
        for (int index = 0; index < 5; ++index) {
            const bool remains =
                std::find(test.remaining.begin(), test.remaining.end(), index) != test.remaining.end();
            EXPECT_EQ(m_content->GetState(types[index]->GetName(), ids[index]),
                      remains ? ContentState::Loaded : ContentState::Unknown)
                << index;
        }
        const std::size_t unloadedAfter =
            m_textures.GetUnloaded().size() + m_sounds.GetUnloaded().size() + m_tables.GetUnloaded().size();
        EXPECT_EQ(unloadedAfter - unloadedBefore, 5 - test.remaining.size());
        // The sweep runs once per unload, not once per entry. Textures are swept even in the rows
        // that remove no texture, and tables never are, as they were registered without it.
        EXPECT_EQ(m_textures.GetAfterUnloadCount(), texturesSwept + 1);
        EXPECT_EQ(m_sounds.GetAfterUnloadCount(), soundsSwept + 1);
        EXPECT_EQ(m_tables.GetAfterUnloadCount(), 0);

        // Takes away the surviving entries and their group bits, so the next row starts from
        // nothing requested.
        m_content->UnloadContent(AllContentGroups);
        ASSERT_EQ(m_content->GetEntryCount(), 0u);
    }
}

// Hooks are plain function pointers and cannot carry a target, so they reach the event list
// through this. It must be set whenever an unload can run them.
std::vector<std::string>* s_hookEvents = nullptr;
void PreHookA() { s_hookEvents->push_back("pre A"); }
void PreHookB() { s_hookEvents->push_back("pre B"); }
void PostHookA() { s_hookEvents->push_back("post A"); }
void PostHookB() { s_hookEvents->push_back("post B"); }

TEST_F(ContentLoadManagerTest, UnloadWaitsForLoadsThenRunsHooksAroundTheUnloads)
{
    s_hookEvents = &m_events;
    m_content->AddPreUnloadHook(&PreHookA);
    m_content->AddPreUnloadHook(&PreHookB);
    // A repeated add must not cause a second call. Adding A, B, A before and A, B, B after the
    // unload gives B, A in both cases: last registered first, with the repeats ignored.
    m_content->AddPreUnloadHook(&PreHookA);
    m_content->AddPostUnloadHook(&PostHookA);
    m_content->AddPostUnloadHook(&PostHookB);
    m_content->AddPostUnloadHook(&PostHookB);

    // Still in flight when the unload is asked for: it is loaded first, then unloaded.
    const ContentId inFlight = MakeId("textures\\busy");
    m_textures.SetScript(inFlight, {{Step::OnAnyWorker, Step::OnMainThread, Step::Done}});
    m_content->Load(m_textures.GetName(), inFlight, 1u, false);
    m_content->Tick();

    // The load is only in flight and the test ticks no further, so the unload itself must see it
    // through. Otherwise the content could arrive after its group was gone.
    m_content->UnloadContent(1u);
    // The two sweeps run between the unloads and the post-unload hooks, in the registry's order.
    ASSERT_EQ(m_events.size(), 8u);
    const std::vector<std::string> beforeSweeps(m_events.begin(), m_events.begin() + 4);
    std::vector<std::string> sweeps(m_events.begin() + 4, m_events.begin() + 6);
    const std::vector<std::string> afterSweeps(m_events.begin() + 6, m_events.end());
    std::sort(sweeps.begin(), sweeps.end());
    EXPECT_EQ(beforeSweeps, (std::vector<std::string>{"loaded textures\\busy", "pre B", "pre A", "unloaded textures\\busy"}));
    EXPECT_EQ(sweeps, (std::vector<std::string>{"sweep FakeSound", "sweep FakeTexture"}));
    EXPECT_EQ(afterSweeps, (std::vector<std::string>{"post B", "post A"}));

    m_events.clear();
    m_content->RemovePreUnloadHook(&PreHookA);
    m_content->RemovePostUnloadHook(&PostHookB);
    // Removing a hook that is no longer registered has no effect, and the other one must stay in
    // place.
    m_content->RemovePostUnloadHook(&PostHookB);
    m_content->UnloadContent(AllContentGroups);
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "pre B"), 1);
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "pre A"), 0);
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "post A"), 1);
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "post B"), 0);
    // One sweep for each of the two unloads, although the second had no texture left to remove.
    EXPECT_EQ(m_textures.GetAfterUnloadCount(), 2);
    s_hookEvents = nullptr;
    // TearDown unloads once more, and the list pointer is null by then. The two remaining hooks
    // have to go before that, or they would write through it.
    m_content->RemovePreUnloadHook(&PreHookB);
    m_content->RemovePostUnloadHook(&PostHookA);
}

TEST_F(ContentLoadManagerTest, FirstRegistrationOfATypeWinsAndUnregisteringDropsIt)
{
    FakeContentType impostor("FakeTexture");
    // Uses a slot of its own, as the fixture already occupies 0 to 2, so only the equal name can
    // clash.
    m_content->RegisterContentType(impostor.GetName(), FakeTypeSlot<3>::Bind(impostor, false));
    const ContentId id = MakeId("textures\\owned");
    EXPECT_TRUE(m_content->LoadSync(m_textures.GetName(), id, false));
    EXPECT_EQ(m_textures.GetCreatedCount(), 1);
    // The second registration was ignored, not merged or swapped in. That matters beyond this
    // check: impostor dies with the test body, before TearDown unloads through the registered
    // types.
    EXPECT_EQ(impostor.GetCreatedCount(), 0);

    m_content->UnregisterContentType(m_tables.GetName());
    EXPECT_FALSE(m_content->IsContentTypeRegistered(m_tables.GetName()));
    // The same id is loaded as a texture, but entries belong to a type, and an unregistered type
    // answers Unknown whatever the id.
    EXPECT_EQ(m_content->GetState(m_tables.GetName(), id), ContentState::Unknown);
}

} // namespace
} // namespace Kestrum::ContentTest
