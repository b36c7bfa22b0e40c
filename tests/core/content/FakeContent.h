/*
 * Supplies scripted loaders, a content type that records its callbacks, and a fixture that runs
 * them on a real job manager and load manager. The load manager's plain function callbacks reach
 * the type record through FakeTypeSlot; CreateLoader hands out a loader, its steps replay the
 * script on whichever thread they are run, and OnLoaded copies the outcome before it deletes the
 * loader. The record's lists have no lock and belong to the test thread; the held flag and the
 * live loader count are atomic. The fixture's tick loop drives the main-thread half of this.
 */
#pragma once

#include "core/jobs/JobManager.h"
#include "core/text/String.h"
#include "core/threads/Thread.h"
#include "core/content/BaseContentLoader.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/FilePath.h"

#include "tests/core/threads/ThreadTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Small content types for the load manager's tests: loaders that follow a script of steps, and a
// type record that notes every callback.
namespace Kestrum::ContentTest {

using TestSupport::BoundedWait;
using TestSupport::WaitUntil;

// Ends the test process when a call that must return does not return in time.
class Watchdog {
public:
    // Starts a thread that sleeps until the destructor sets m_done, or for three times
    // BoundedWait. Only the pointer to the text is kept, so it must outlive the watchdog; a string
    // literal does.
    explicit Watchdog(const char* what)
        : m_thread([this, what] {
              std::unique_lock<std::mutex> lock(m_mutex);
              // The predicate also covers a destructor that sets m_done before this thread starts
              // to wait, when the notification alone would be missed.
              if (!m_ended.wait_for(lock, 3 * BoundedWait, [this] { return m_done; })) {
                  std::fprintf(stderr, "still waiting: %s\n", what);
                  // _Exit runs no destructors or exit handlers, which could block on the very call
                  // that is stuck.
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            // Setting the flag under the mutex keeps it from falling between the waiter's check
            // and its sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    // Declared last, so that the mutex, condition variable and flag are constructed before the
    // thread that uses them starts.
    std::thread m_thread;
};

enum class Place { MainThread, SpecialWorker, OtherThread };

inline Place CurrentPlace()
{
    if (IsMainThread())
        return Place::MainThread;
    return IsSpecialThread() ? Place::SpecialWorker : Place::OtherThread;
}

inline ContentId MakeId(const char* path, const char* name = "")
{
    return ContentId(FilePath::CreateContentFilePath(String(path)), HString(name));
}

// What one loader does: the codes its steps answer, in order. A held loader's main-thread steps
// answer OnMainThread again, without moving on, until it is released.
struct LoadScript {
    // With no script set, a loader answers Done at its first step.
    std::vector<ContentLoadStep> steps{ContentLoadStep::Done};
    bool held = false;
};

class FakeContentType;

class FakeLoader : public BaseContentLoader {
public:
    struct StepRecord {
        ContentLoadStep askedFor;
        Place ranOn;
    };

    FakeLoader(FakeContentType& type, const ContentId& id, const LoadScript& script);
    ~FakeLoader() override;

    const ContentId& GetId() const { return m_id; }
    // Only clears the flag; the loader moves on when its main-thread step is next called.
    void Release() { m_held.store(false); }
    // Read only once the loader is at rest.
    const std::vector<StepRecord>& GetSteps() const { return m_steps; }

protected:
    // Replays the script one answer per call. With steps {OnMainThread, Done} and held set, the
    // first call answers OnMainThread, the main-thread calls repeat that until Release, and the
    // next one answers Done.
    ContentLoadStep LoadContent() override
    {
        // Returns before the step is recorded, so a held step leaves one StepRecord however often
        // it was asked.
        if (GetStepCode() == ContentLoadStep::OnMainThread && m_held.load())
            return ContentLoadStep::OnMainThread;
        m_steps.push_back({GetStepCode(), CurrentPlace()});
        // Running past the end of the script fails the load, so an empty script fails at its first
        // step. The extra step has already been recorded.
        if (m_nextStep >= m_script.size())
            return ContentLoadStep::Failed;
        return m_script[m_nextStep++];
    }

private:
    FakeContentType& m_type;
    const ContentId m_id;
    const std::vector<ContentLoadStep> m_script;
    std::size_t m_nextStep = 0;
    std::atomic<bool> m_held;
    std::vector<StepRecord> m_steps;
};

// A content type whose callbacks note what they were given. Everything but the loaders' steps runs
// on the main (test) thread.
class FakeContentType {
public:
    // What CreateLoader does for an id.
    enum class Creation { Loader, AlreadyPresent, Refused };

    struct Finished {
        ContentId id;
        std::vector<FakeLoader::StepRecord> steps;
        JobState jobState;
    };

    // A null events pointer turns Note off. Otherwise the list belongs to the caller, must outlive
    // this record, and can be shared by several types to show the order of callbacks across them.
    FakeContentType(const char* name, std::vector<std::string>* events = nullptr)
        : m_name(name), m_events(events)
    {
    }

    HString GetName() const { return m_name; }

    // Affects only loaders created afterwards, as a loader copies its steps and held flag when
    // constructed.
    void SetScript(const ContentId& id, const LoadScript& script) { m_scripts.emplace_back(id, script); }
    void SetCreation(const ContentId& id, const Creation creation) { m_creations.emplace_back(id, creation); }
    // Called by OnLoaded after it has recorded the result.
    void SetOnLoadedHook(std::function<void(const ContentId&)> hook) { m_onLoadedHook = std::move(hook); }

    // Finds loaders that OnLoaded has not deleted yet, or null. The pointer must not be kept past
    // that callback.
    FakeLoader* FindLoader(const ContentId& id) const
    {
        for (FakeLoader* const loader : m_liveLoaders) {
            if (loader->GetId() == id)
                return loader;
        }
        return nullptr;
    }
    void ReleaseAll()
    {
        for (FakeLoader* const loader : m_liveLoaders)
            loader->Release();
    }

    int GetCreatedCount() const { return m_createdCount; }
    // Counts constructions less destructions rather than the size of m_liveLoaders, so it also
    // reveals a loader that was dropped without being deleted.
    int GetLiveLoaderCount() const { return m_liveLoaderCount.load(); }
    const std::vector<Finished>& GetFinished() const { return m_finished; }
    const std::vector<ContentId>& GetUnloaded() const { return m_unloaded; }
    int GetAfterUnloadCount() const { return m_afterUnloadCount; }

    // AlreadyPresent and Refused settle the state without a loader and leave the created count
    // alone. Otherwise the caller receives a new loader, which OnLoaded deletes when it is handed
    // back.
    BaseContentLoader* CreateLoader(const ContentId& id, ContentState* const state)
    {
        const Creation creation = FindCreation(id);
        if (creation == Creation::AlreadyPresent) {
            *state = ContentState::Loaded;
            return nullptr;
        }
        if (creation == Creation::Refused) {
            *state = ContentState::Failed;
            return nullptr;
        }
        ++m_createdCount;
        FakeLoader* const loader = new FakeLoader(*this, id, FindScript(id));
        m_liveLoaders.push_back(loader);
        *state = ContentState::Loading;
        return loader;
    }

    void OnLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* const state)
    {
        FakeLoader* const fake = static_cast<FakeLoader*>(loader);
        // The steps and the job state are copied now because the loader is deleted below.
        m_finished.push_back({id, fake->GetSteps(), fake->GetState()});
        *state = fake->GetState() == JobState::Complete ? ContentState::Loaded : ContentState::Failed;
        Note("loaded " + std::string(id.GetFilePath().GetPathCStr()));
        // Taken off the list before the delete, so FindLoader and ReleaseAll cannot reach a dead
        // loader.
        std::erase(m_liveLoaders, fake);
        delete loader;
        // The pointer is passed by reference, so this clears the caller's copy too.
        loader = nullptr;
        // Runs last, so the hook sees the result recorded and the loader gone.
        if (m_onLoadedHook)
            m_onLoadedHook(id);
    }

    bool OnUnloaded(const ContentId& id)
    {
        m_unloaded.push_back(id);
        Note("unloaded " + std::string(id.GetFilePath().GetPathCStr()));
        return true;
    }

    void OnAfterUnload()
    {
        ++m_afterUnloadCount;
        Note("sweep " + std::string(m_name.CStr()));
    }

    void OnLoaderDestroyed() { --m_liveLoaderCount; }
    void OnLoaderCreated() { ++m_liveLoaderCount; }

private:
    // The last one set for the id wins.
    LoadScript FindScript(const ContentId& id) const
    {
        for (auto entry = m_scripts.rbegin(); entry != m_scripts.rend(); ++entry) {
            if (entry->first == id)
                return entry->second;
        }
        return LoadScript{};
    }
    Creation FindCreation(const ContentId& id) const
    {
        for (auto entry = m_creations.rbegin(); entry != m_creations.rend(); ++entry) {
            if (entry->first == id)
                return entry->second;
        }
        return Creation::Loader;
    }
    void Note(const std::string& event)
    {
        if (m_events)
            m_events->push_back(event);
    }

    const HString m_name;
    std::vector<std::string>* const m_events;
    std::vector<std::pair<ContentId, LoadScript>> m_scripts;
    std::vector<std::pair<ContentId, Creation>> m_creations;
    std::vector<FakeLoader*> m_liveLoaders;
    std::atomic<int> m_liveLoaderCount{0};
    int m_createdCount = 0;
    std::vector<Finished> m_finished;
    std::vector<ContentId> m_unloaded;
    int m_afterUnloadCount = 0;
    std::function<void(const ContentId&)> m_onLoadedHook;
};

inline FakeLoader::FakeLoader(FakeContentType& type, const ContentId& id, const LoadScript& script)
    : m_type(type), m_id(id), m_script(script.steps), m_held(script.held)
{
    m_type.OnLoaderCreated();
}

inline FakeLoader::~FakeLoader()
{
    // A step may still be running in a job. Waiting here keeps m_script, m_steps and the
    // overridden LoadContent alive until it ends; after this destructor they are gone.
    WaitForCompletion();
    m_type.OnLoaderDestroyed();
}

// The callbacks of a fake type in one of a few slots: plain functions cannot carry the type record.
template <int Slot>
struct FakeTypeSlot {
    // One pointer per slot number: types in use at the same time need different slots, and binding
    // a slot again sends its callbacks to the new record.
    static inline FakeContentType* s_type = nullptr;

    static BaseContentLoader* CreateLoader(const ContentId& id, ContentState* state)
    {
        return s_type->CreateLoader(id, state);
    }
    static void OnLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* state)
    {
        s_type->OnLoaded(id, loader, state);
    }
    static bool OnUnloaded(const ContentId& id) { return s_type->OnUnloaded(id); }
    static void OnAfterUnload() { s_type->OnAfterUnload(); }

    static ContentTypeCallbacks Bind(FakeContentType& type, const bool withAfterUnload)
    {
        s_type = &type;
        // Without the flag the last callback is null, so tests can cover a type that has no
        // after-unload step.
        return {&CreateLoader, &OnLoaded, &OnUnloaded, withAfterUnload ? &OnAfterUnload : nullptr};
    }
};

// The test thread as the main thread, a job manager with a few workers and a content load manager.
class ContentFixtureBase {
protected:
    static constexpr std::uint32_t WorkerCount = 3;

    ContentFixtureBase()
    {
        SetMainThreadId(Thread::GetThisThreadId());
        m_jobs = new JobManager(WorkerCount);
        m_content = new ContentLoadManager();
    }
    virtual ~ContentFixtureBase()
    {
        // The load manager goes first, while the job manager that its loaders run on still exists.
        delete m_content;
        delete m_jobs;
    }

    // Ticks and runs main-thread jobs only, as the frame limiter does, until the condition holds.
    template <typename Condition>
    bool TickUntil(const Condition& condition)
    {
        // Each check runs a tick and a pass over the jobs before it tests the condition, so even a
        // condition that already holds costs one round.
        return WaitUntil([&] {
            m_content->Tick();
            m_jobs->RunPendingJobs(Job::LowestPriority, false);
            return condition();
        });
    }
    bool TickUntilIdle()
    {
        return TickUntil([&] { return m_content->IsIdle(); });
    }

    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
};

} // namespace Kestrum::ContentTest
