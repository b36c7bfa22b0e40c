#pragma once

#include "core/files/FilePath.h"
#include "core/jobs/Job.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// Reads a whole text file through the file manager in one step, line by line.
class SimpleFileReadJob : public Job {
public:
    SimpleFileReadJob(FilePath path, bool onWorker, std::int32_t priority, std::int32_t value);
    ~SimpleFileReadJob() override;

    // The text read so far (all of it once the job is complete).
    String GetData() const { return m_text; }
    // Whether the last run found and opened the file; a missing file and an empty one both give no text.
    bool WasOpened() const { return m_opened; }
    FilePath GetPath() const { return m_path; }

protected:
    // Complete whether or not the file opened.
    JobState Execute() override;
    void OnResetJob() override {}

private:
    FilePath m_path;
    String m_text;
    bool m_opened = false;
};

} // namespace Kestrum
