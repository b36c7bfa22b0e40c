#include "core/jobs/SimpleFileReadJob.h"

#include "core/containers/ScopedPtr.h"
#include "core/files/FileManager.h"
#include "core/files/SyncFile.h"

namespace Kestrum {

SimpleFileReadJob::SimpleFileReadJob(const FilePath path, const bool onWorker, const std::int32_t priority,
                                     const std::int32_t value)
    : Job(onWorker, priority, value, false)
    , m_path(path)
{
}

SimpleFileReadJob::~SimpleFileReadJob()
{
    ResetJob();
}

JobState SimpleFileReadJob::Execute()
{
    m_opened = false;
    const FileManager* const files = FileManager::GetInstance();
    ScopedPtr<SyncFile> file;
    if (files && files->Open(m_path, OpenMode::Read, file) && file) {
        m_opened = true;
        String line;
        while (file->ReadLine(line))
            m_text += line;
    }
    return JobState::Complete;
}

} // namespace Kestrum
