#pragma once

#include "core/files/FilePath.h"
#include "core/jobs/Job.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class SyncFile;

// Reads a whole text file through the file manager in one step, line by line; every line ends with a line feed.
class SimpleFileReadJob : public Job {
public:
    SimpleFileReadJob(FilePath path, bool onWorker, std::int32_t priority, std::int32_t value);
    ~SimpleFileReadJob() override;

    // Before the job starts: at most this many bytes of the file are read (0, the default: no limit). A longer
    // file keeps its lines up to the last line end within the limit (or the limit's whole UTF-8 characters when
    // there is none), so no more than the limit is ever held.
    void SetMaximumSize(std::uint32_t bytes) { m_maximumSize = bytes; }
    std::uint32_t GetMaximumSize() const { return m_maximumSize; }
    // Whether the last run stopped at the maximum size before the end of the file.
    bool WasTruncated() const { return m_truncated; }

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
    void ReadLimited(SyncFile& file);

    FilePath m_path;
    String m_text;
    std::uint32_t m_maximumSize = 0;
    bool m_opened = false;
    bool m_truncated = false;
};

} // namespace Kestrum
