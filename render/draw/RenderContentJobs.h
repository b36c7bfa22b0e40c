#pragma once

#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/jobs/Job.h"
#include "core/memory/MemoryBudgets.h"

#include <cstdint>

namespace Kestrum {

class Material;
class Mesh;
class SyncFile;

// Main-thread jobs through which a loader on a worker has device resources made on the main thread while
// it waits. Each result is -1 (0 for the post-load step) until the job has run.
class MaterialLoadingJob : public Job {
public:
    using MaterialList = Vector<SharedPtr<Material>, MemoryBudgets::Rendering>;

    MaterialLoadingJob(SyncFile& file, MaterialList& target);
    ~MaterialLoadingJob() override;
    std::int32_t GetResult() const { return m_result; }
    // Loads the library into the engine's material library on the main thread: directly when called there,
    // else through a job this call waits for. 0 on success.
    static std::int32_t Run(SyncFile& file, MaterialList& target);

protected:
    JobState Execute() override;
    void OnResetJob() override {}

private:
    std::int32_t m_result = -1;
    SyncFile& m_file;
    MaterialList& m_target;
};

class MeshLoadingJob : public Job {
public:
    MeshLoadingJob(Mesh& mesh, FilePath path, SyncFile& file);
    ~MeshLoadingJob() override;
    std::int32_t GetResult() const { return m_result; }
    static std::int32_t Run(Mesh& mesh, FilePath path, SyncFile& file);

protected:
    JobState Execute() override;
    void OnResetJob() override {}

private:
    std::int32_t m_result = -1;
    Mesh& m_mesh;
    FilePath m_path;
    SyncFile& m_file;
};

class PostLoadJob : public Job {
public:
    using Step = std::int32_t (*)(void* object, std::int32_t first, std::int32_t second);

    PostLoadJob(Step step, void* object, std::int32_t first, std::int32_t second);
    ~PostLoadJob() override;
    std::int32_t GetResult() const { return m_result; }
    static std::int32_t Run(Step step, void* object, std::int32_t first, std::int32_t second);

protected:
    JobState Execute() override;
    void OnResetJob() override {}

private:
    Step m_step;
    void* m_object;
    std::int32_t m_first;
    std::int32_t m_second;
    std::int32_t m_result = 0;
};

} // namespace Kestrum
