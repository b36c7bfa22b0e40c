/*
 * Moves three kinds of loading onto the main thread: filling a material list, loading a mesh, and
 * calling a plain function pointer with its arguments. Each static Run does the work directly when
 * it is already on the main thread; otherwise it builds a job on its own stack, starts it and
 * blocks until it has finished. The result comes back through the job's m_result.
 */
#include "render/draw/RenderContentJobs.h"

#include "core/threads/Thread.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"

namespace Kestrum {
namespace {

// Runs the job on the main thread and waits for it; the caller reads the result.
template <typename JobType>
std::int32_t RunOnMainThread(JobType& job)
{
    job.StartJob(true);
    job.WaitUntilJobIsNotRunning();
    return job.GetResult();
}

std::int32_t LoadMaterials(SyncFile& file, MaterialLoadingJob::MaterialList& target)
{
    MaterialLibrary* const library = MaterialLibrary::GetCurrent();
    // Without a library the answer is -1, the same value m_result starts with.
    return library ? library->Load(file, target) : -1;
}

} // namespace

MaterialLoadingJob::MaterialLoadingJob(SyncFile& file, MaterialList& target)
    : Job(false, 0, -1, false)
    , m_file(file)
    , m_target(target)
{
}

MaterialLoadingJob::~MaterialLoadingJob()
{
    ResetJob();
}

JobState MaterialLoadingJob::Execute()
{
    m_result = LoadMaterials(m_file, m_target);
    return JobState::Complete;
}

std::int32_t MaterialLoadingJob::Run(SyncFile& file, MaterialList& target)
{
    // Going through the job here would make the main thread wait for work meant for itself.
    if (IsMainThread())
        return LoadMaterials(file, target);
    // The job holds references to the caller's file and list, so the wait must end before this
    // frame is left.
    MaterialLoadingJob job(file, target);
    return RunOnMainThread(job);
}

MeshLoadingJob::MeshLoadingJob(Mesh& mesh, const FilePath path, SyncFile& file)
    : Job(false, 0, -1, false)
    , m_mesh(mesh)
    , m_path(path)
    , m_file(file)
{
}

MeshLoadingJob::~MeshLoadingJob()
{
    ResetJob();
}

JobState MeshLoadingJob::Execute()
{
    m_result = m_mesh.Load(m_path, m_file);
    return JobState::Complete;
}

std::int32_t MeshLoadingJob::Run(Mesh& mesh, const FilePath path, SyncFile& file)
{
    if (IsMainThread())
        return mesh.Load(path, file);
    MeshLoadingJob job(mesh, path, file);
    return RunOnMainThread(job);
}

PostLoadJob::PostLoadJob(const Step step, void* const object, const std::int32_t first, const std::int32_t second)
    : Job(false, 0, -1, false)
    , m_step(step)
    , m_object(object)
    , m_first(first)
    , m_second(second)
{
}

PostLoadJob::~PostLoadJob()
{
    ResetJob();
}

JobState PostLoadJob::Execute()
{
    // A null step yields 0, as on Run's direct path, so both routes give the same answer.
    m_result = m_step ? m_step(m_object, m_first, m_second) : 0;
    return JobState::Complete;
}

std::int32_t PostLoadJob::Run(const Step step, void* const object, const std::int32_t first, const std::int32_t second)
{
    if (IsMainThread())
        return step ? step(object, first, second) : 0;
    PostLoadJob job(step, object, first, second);
    return RunOnMainThread(job);
}

} // namespace Kestrum
