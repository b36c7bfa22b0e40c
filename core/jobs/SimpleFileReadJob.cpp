/*
 * Reads a text file into memory as a single job step. Execute clears the results of the last run,
 * opens the file through the file manager and then either appends it line by line or, when a
 * maximum size is set, calls ReadLimited. Both paths produce text with "\n" line ends, and the job
 * completes even when nothing could be opened.
 */
#include "core/jobs/SimpleFileReadJob.h"

#include "core/containers/ScopedPtr.h"
#include "core/files/FileManager.h"
#include "core/files/SyncFile.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum {

SimpleFileReadJob::SimpleFileReadJob(const FilePath path, const bool onWorker, const std::int32_t priority,
                                     const std::int32_t value)
    : Job(onWorker, priority, value, false)
    , m_path(path)
{
}

SimpleFileReadJob::~SimpleFileReadJob()
{
    // Has to happen here, while m_text and the Execute override still exist; in the base
    // destructor it would be too late for a job still running.
    ResetJob();
}

JobState SimpleFileReadJob::Execute()
{
    m_text.Clear();
    m_opened = false;
    m_truncated = false;
    const FileManager* const files = FileManager::GetInstance();
    ScopedPtr<SyncFile> file;
    if (files && files->Open(m_path, OpenMode::Read, file) && file) {
        m_opened = true;
        if (m_maximumSize > 0) {
            ReadLimited(*file);
        } else {
            String line;
            while (file->ReadLine(line))
                m_text += line;
        }
    }
    return JobState::Complete;
}

// Raw bytes up to the limit (one more tells a longer file), then the line ends made what ReadLine gives: "\r\n"
// and a lone "\r" become "\n", a last line without one gets it, and the text stops at a zero byte.
void SimpleFileReadJob::ReadLimited(SyncFile& file)
{
    std::vector<char> bytes;
    // Widened to 64 bits so that the largest 32-bit limit plus one does not wrap to 0.
    const std::uint64_t wanted = static_cast<std::uint64_t>(m_maximumSize) + 1;
    constexpr std::uint32_t ChunkSize = 64 * 1024;
    while (bytes.size() < wanted) {
        const std::size_t at = bytes.size();
        // A limit of 100000 asks for 65536 bytes and then 34465, one past the limit in total.
        const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(ChunkSize, wanted - at));
        bytes.resize(at + chunk);
        const std::uint32_t got = file.ReadRawData(bytes.data() + at, chunk);
        // Drops the part of the chunk that was not filled. A short read is not the end; only a
        // read of 0 bytes is.
        bytes.resize(at + got);
        if (got == 0)
            break;
    }
    if (bytes.size() > m_maximumSize) {
        m_truncated = true;
        bytes.resize(m_maximumSize);
        std::size_t end = bytes.size();
        // With limit 10, "first\nsecond" is cut to "first\nseco" and then back to "first\n".
        while (end > 0 && bytes[end - 1] != '\n' && bytes[end - 1] != '\r')
            --end;
        if (end == 0) {
            // No line end within the limit: whole UTF-8 characters only.
            end = bytes.size();
            std::size_t start = end;
            while (start > 0 && (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80)
                --start;
            if (start > 0) {
                const auto lead = static_cast<unsigned char>(bytes[start - 1]);
                const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                // Drops a last character whose bytes are not all there: "abc" and the first byte
                // of a two-byte character, cut at 4, leave "abc".
                if (end - (start - 1) < length)
                    end = start - 1;
            }
        }
        bytes.resize(end);
    }
    const auto zero = std::find(bytes.begin(), bytes.end(), '\0');
    bytes.erase(zero, bytes.end());
    std::string text;
    text.reserve(bytes.size() + 1);
    // "a\r\nb\rc" becomes "a\nb\nc", and the step below adds the final "\n".
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(bytes[i]);
        }
    }
    if (!text.empty() && text.back() != '\n')
        text.push_back('\n');
    m_text.Assign(text.data(), static_cast<std::uint32_t>(text.size()));
}

} // namespace Kestrum
