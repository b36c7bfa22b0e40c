#pragma once

#include "core/jobs/Job.h"

#include <cstdint>

namespace Kestrum {

// Where a loader's next step runs, or how its load ended; answered by LoadContent. The step code a
// loader keeps is the one LoadContent last answered, OnSpecialWorker before the first step.
enum class ContentLoadStep : std::int32_t {
    None = 0,
    OnMainThread = 1,
    OnAnyWorker = 2,
    OnSpecialWorker = 3,
    Done = 4,
    // Loaders answer this on failure; any value not listed above fails too.
    Failed = 5,
};

// A job that loads one piece of content step by step. The first step runs on the special worker;
// each step answers where the next one runs, until the load is done or failed. The content type's
// OnLoaded callback then takes the loader over on the main thread and destroys it.
//
// Every derived loader's destructor calls WaitForCompletion first, so no step is running while the
// loader goes away.
class BaseContentLoader : public Job {
public:
    BaseContentLoader();
    ~BaseContentLoader() override;

    // Queues the first step for the special worker (resetting the job first).
    void Start();

    // A step is queued or running.
    bool IsLoading() const { return IsJobRunning(); }

    // Returns once no step is queued or running. On the main thread it keeps the content load
    // manager ticking and runs main-thread jobs meanwhile, so steps meant for the main thread run;
    // elsewhere it helps with the workers' jobs, or yields when there are none.
    void WaitForCompletion();

    ContentLoadStep GetStepCode() const { return m_stepCode; }

protected:
    // One step of the load. GetStepCode tells where it was asked to run: OnSpecialWorker for the
    // first step, else what the previous step answered.
    virtual ContentLoadStep LoadContent() = 0;

    JobState Execute() override;
    void OnResetJob() override {}

private:
    static JobState ToJobState(ContentLoadStep step);

    ContentLoadStep m_stepCode = ContentLoadStep::None;
};

} // namespace Kestrum
