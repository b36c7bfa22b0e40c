/*
 * Runs a content load as a job that is executed once per step. Each step's answer is stored as the
 * step code and translated into the job state that decides where the job runs next, or that ends
 * it. A thread that waits for the load does other pending work in the meantime.
 */
#include "core/content/BaseContentLoader.h"

#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "core/content/ContentLoadManager.h"

namespace Kestrum {

namespace {

constexpr std::int32_t NoOwnerValue = -1;

} // namespace

BaseContentLoader::BaseContentLoader()
    : Job(true, Job::LowestPriority, NoOwnerValue, true)
{
}

BaseContentLoader::~BaseContentLoader() { WaitUntilJobIsNotRunning(); }

void BaseContentLoader::Start()
{
    // Set before the job is queued, because a worker may run the first step at once and read it.
    m_stepCode = ContentLoadStep::OnSpecialWorker;
    StartJob(true);
}

void BaseContentLoader::WaitForCompletion()
{
    while (IsLoading()) {
        if (IsMainThread()) {
            ContentLoadManager* const contentManager = ContentLoadManager::GetInstance();
            if (contentManager)
                contentManager->Tick();
        }
        JobManager* const jobManager = JobManager::GetInstance();
        if (jobManager)
            jobManager->RunPendingJobs(Job::LowestPriority, true);
        else
            Thread::Yield();
    }
}

JobState BaseContentLoader::Execute()
{
    m_stepCode = LoadContent();
    const JobState next = ToJobState(m_stepCode);
    if (IsRunningJobState(next))
        SetValue(NoOwnerValue);
    return next;
}

JobState BaseContentLoader::ToJobState(const ContentLoadStep step)
{
    switch (step) {
    case ContentLoadStep::OnMainThread:
        return JobState::MainThread;
    case ContentLoadStep::OnAnyWorker:
        return JobState::AnyWorker;
    case ContentLoadStep::OnSpecialWorker:
        return JobState::SpecialWorker;
    case ContentLoadStep::Done:
        return JobState::Complete;
    // None, Failed and values outside the enum all end the load as failed.
    default:
        return JobState::Failed;
    }
}

} // namespace Kestrum
