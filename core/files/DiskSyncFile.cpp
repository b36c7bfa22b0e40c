/*
 * Wraps one C stream whose presence is the file's open state: the constructors try to open it, and
 * reads, writes and seeks do nothing while it is null. Reads and writes also check the open mode,
 * so reading a file opened only for writing gives 0 or false without touching the stream. Line
 * reading pulls single bytes through ReadLineBytes and gathers the text in LineText, which batches
 * them before appending to the String.
 */
#include "core/files/DiskSyncFile.h"

#include "core/files/DiskFileUtil.h"
#include "platform/os/OsFile.h"

#include <cstdio>
#include <sys/stat.h>

namespace Kestrum {

namespace {

// Where ReadLineBytes stopped taking bytes.
enum class LineStop { End, LineFeed, CarriageReturn, Limit };

// A line's text as it is read; a zero byte ends the text (the rest of the line is still consumed).
class LineText {
public:
    void Add(char byte)
    {
        if (byte == '\0')
            m_ended = true;
        if (m_ended)
            return;
        // Bytes are gathered 256 at a time, so the 257th first sends the full chunk to the String
        // and then starts a new one.
        if (m_count == sizeof(m_chunk))
            FlushChunk();
        m_chunk[m_count++] = byte;
    }

    String Finish()
    {
        FlushChunk();
        // The text gets one line feed whatever stopped the line: "ab" followed by a carriage
        // return, the end of the file or the limit gives "ab\n".
        m_text.Append("\n");
        return m_text;
    }

private:
    void FlushChunk()
    {
        m_text.Append(m_chunk, m_count);
        m_count = 0;
    }

    String m_text;
    char m_chunk[256];
    std::uint32_t m_count = 0;
    bool m_ended = false;
};

} // namespace

DiskSyncFile::DiskSyncFile(const FilePath& filePath, OpenMode mode)
    : m_openMode(mode)
    , m_fileName(filePath.GetAbsoluteFilename())
{
    Open();
}

DiskSyncFile::DiskSyncFile(const String& fullPath, OpenMode mode)
    : m_openMode(mode)
    , m_fileName(fullPath)
{
    Open();
}

DiskSyncFile::~DiskSyncFile() { Close(); }

bool DiskSyncFile::Open()
{
    Close();
    if (!m_fileName.IsEmpty())
        m_stream = OS::OpenFile(m_fileName.CStr(), GetOpenModeText(m_openMode));
    return m_stream != nullptr;
}

void DiskSyncFile::Close()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
}

bool DiskSyncFile::CanRead() const { return IsOpen() && IsReadableMode(m_openMode); }

bool DiskSyncFile::CanWrite() const { return IsOpen() && IsWritableMode(m_openMode); }

std::uint32_t DiskSyncFile::ReadRawData(void* destination, std::uint32_t count)
{
    if (!CanRead() || count == 0)
        return 0;
    return static_cast<std::uint32_t>(std::fread(destination, 1, count, m_stream));
}

std::uint32_t DiskSyncFile::ReadRawDataAt(std::uint64_t offset, void* destination, std::uint32_t count) const
{
    if (!CanRead() || count == 0)
        return 0;
    return static_cast<std::uint32_t>(OS::ReadFileAt(m_stream, offset, destination, count));
}

bool DiskSyncFile::ReadLine(String& line)
{
    if (!CanRead())
        return false;
    return ReadLineBytes(0xFFFFFFFFu, line) > 0;
}

std::uint32_t DiskSyncFile::ReadLineLimited(std::uint32_t limit, String& line)
{
    if (!CanRead())
        return 0;
    return ReadLineBytes(limit, line);
}

// The byte after a carriage return is taken only when it is a line feed and within the limit, so a line
// never consumes a byte beyond the limit.
std::uint32_t DiskSyncFile::ReadLineBytes(std::uint32_t limit, String& line)
{
    LineText text;
    std::uint32_t taken = 0;
    LineStop stop = LineStop::Limit;
    while (taken < limit) {
        // The unlocked read skips the stream's lock on each byte, so two threads must not read
        // lines from one file at once.
        const int byte = getc_unlocked(m_stream);
        if (byte == EOF) {
            stop = LineStop::End;
            break;
        }
        ++taken;
        if (byte == '\n') {
            stop = LineStop::LineFeed;
            break;
        }
        if (byte == '\r') {
            stop = LineStop::CarriageReturn;
            break;
        }
        text.Add(static_cast<char>(byte));
    }
    // Nothing was taken, at the end of the file or with a limit of 0; line keeps its old text.
    if (taken == 0)
        return 0;
    // With "ab\r\n" a limit of 4 takes the line feed too and returns 4; a limit of 3 returns 3 and
    // leaves it in the stream for the next read.
    if (stop == LineStop::CarriageReturn && taken < limit) {
        const int next = getc_unlocked(m_stream);
        if (next == '\n')
            ++taken;
        else if (next != EOF)
            ungetc(next, m_stream);
    }
    line = text.Finish();
    return taken;
}

std::uint32_t DiskSyncFile::WriteRawData(const void* source, std::uint32_t count)
{
    if (!CanWrite() || count == 0)
        return 0;
    return static_cast<std::uint32_t>(std::fwrite(source, 1, count, m_stream));
}

void DiskSyncFile::Flush()
{
    if (CanWrite())
        std::fflush(m_stream);
}

std::uint64_t DiskSyncFile::GetSize() const
{
    if (m_stream) {
        struct stat info;
        // The open stream is asked first, as it still knows its file when the name no longer leads
        // to it; the name is the fallback.
        if (::fstat(fileno(m_stream), &info) == 0)
            return static_cast<std::uint64_t>(info.st_size);
    }
    return DiskFileUtil::GetFileSize(m_fileName);
}

void DiskSyncFile::VPrintf(const char* format, va_list arguments)
{
    if (!CanWrite())
        return;
    String text;
    if (text.VPrintf(format, arguments))
        WriteRawData(text.CStr(), text.GetSize());
}

bool DiskSyncFile::IsAtEnd() const { return !m_stream || std::feof(m_stream) != 0; }

bool DiskSyncFile::Seek(std::int64_t offset, SeekMode mode)
{
    if (!CanSeek())
        return false;
    // A mode other than the two tested below seeks from the current position.
    int origin = SEEK_CUR;
    if (mode == SeekMode::SeekFromStart)
        origin = SEEK_SET;
    else if (mode == SeekMode::SeekFromEnd)
        origin = SEEK_END;
    return OS::SeekFile(m_stream, offset, origin);
}

} // namespace Kestrum
