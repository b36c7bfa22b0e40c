/*
 * Lets the movie runtime read engine files through its own stream interface. The constructor does
 * the opening, and later calls work on the file held in m_file. m_position is kept beside the
 * file's own position, so Read, Write, SkipBytes and LSeek move both together, and Tell and
 * BytesAvailable answer from it. The 32-bit calls narrow 64-bit results with To32.
 */
#include "engine/gui/GUIFile.h"

#include "core/files/FileManager.h"
#include "core/files/Path.h"

#include <limits>
#include <new>

namespace Kestrum {

namespace {

// A value outside the 32-bit range becomes -1, the runtime's failure answer, instead of wrapping:
// 3000000000 gives -1, not a negative size.
std::int32_t To32(std::int64_t value)
{
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
        return -1;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

GUIFile::GUIFile(const char* path, std::int32_t /*flags*/, std::int32_t /*mode*/)
    : m_fileName(Path::GetFileName(String(path)))
    , m_contentPath(FilePath::CreateContentFilePath(String(path)))
{
    FileManager* const files = FileManager::GetInstance();
    // The configuration folder is tried only after a valid content path fails to open; an invalid
    // path skips both attempts and leaves m_file null.
    if (files && m_contentPath.IsValid() && !files->Open(m_contentPath, OpenMode::Read, m_file)) {
        // The UI package is mounted with the configuration files; its movies and font are found there.
        files->Open(FilePath::CreateConfigFilePath(String(path)), OpenMode::Read, m_file);
    }
}

bool GUIFile::IsValid()
{
    return m_file && m_file->IsOpen();
}

bool GUIFile::IsWritable()
{
    return m_file && m_file->CanWrite();
}

std::int32_t GUIFile::Tell()
{
    return To32(m_position);
}

std::int32_t GUIFile::GetLength()
{
    return To32(LGetLength());
}

std::int64_t GUIFile::LGetLength()
{
    return m_file ? static_cast<std::int64_t>(m_file->GetSize()) : 0;
}

std::int32_t GUIFile::Read(void* buffer, std::int32_t count)
{
    // A negative count has to be refused before the cast to unsigned, where -1 would turn into
    // 4294967295 bytes.
    if (!m_file || !m_file->CanRead() || count < 0) {
        return -1;
    }
    const std::uint32_t read = m_file->ReadRawData(buffer, static_cast<std::uint32_t>(count));
    m_position += read;
    return static_cast<std::int32_t>(read);
}

std::int32_t GUIFile::Write(const void* buffer, std::int32_t count)
{
    if (!m_file || !m_file->CanWrite() || count < 0) {
        return -1;
    }
    const std::uint32_t written = m_file->WriteRawData(buffer, static_cast<std::uint32_t>(count));
    m_position += written;
    return static_cast<std::int32_t>(written);
}

std::int32_t GUIFile::SkipBytes(std::int32_t count)
{
    if (!m_file || !m_file->CanSeek() || !m_file->Seek(count, SeekMode::SeekFromCurrent)) {
        return -1;
    }
    m_position += count;
    return count;
}

std::int32_t GUIFile::BytesAvailable()
{
    if (!m_file) {
        return -1;
    }
    return To32(LGetLength() - m_position);
}

bool GUIFile::Flush()
{
    if (!m_file) {
        return false;
    }
    m_file->Flush();
    return true;
}

std::int32_t GUIFile::Seek(std::int32_t offset, std::int32_t origin)
{
    return To32(LSeek(offset, origin));
}

std::int64_t GUIFile::LSeek(std::int64_t offset, std::int32_t origin)
{
    if (!m_file) {
        return -1;
    }
    // Origin 0 counts from the start, 1 from the current position and any other value from the
    // end. With a length of 100, offset -10 from the end puts m_position at 90.
    const SeekMode mode = origin == 0   ? SeekMode::SeekFromStart
                          : origin == 1 ? SeekMode::SeekFromCurrent
                                        : SeekMode::SeekFromEnd;
    if (!m_file->Seek(offset, mode)) {
        return -1;
    }
    if (mode == SeekMode::SeekFromStart) {
        m_position = offset;
    } else if (mode == SeekMode::SeekFromCurrent) {
        m_position += offset;
    } else {
        m_position = LGetLength() + offset;
    }
    return m_position;
}

bool GUIFile::Close()
{
    m_file.Reset();
    return true;
}

std::unique_ptr<Movie::MovieFile> GUIFileOpener::OpenFile(const char* path, std::int32_t flags, std::int32_t mode)
{
    // A failed allocation gives null instead of an exception. A failed open still gives an object,
    // so the caller has to ask IsValid.
    return std::unique_ptr<Movie::MovieFile>(new (std::nothrow) GUIFile(path ? path : "", flags, mode));
}

} // namespace Kestrum
