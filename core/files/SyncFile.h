#pragma once

#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace Kestrum {

// How a file is opened. A disk file opens with the C mode text of its mode; any other value opens
// nothing and is neither readable nor writable.
enum class OpenMode : std::uint32_t {
    Read = 0,              // "rb"
    WriteTruncate = 1,     // "wb"
    WriteAppend = 2,       // "ab"
    ReadWriteTruncate = 3, // "w+b"
    ReadWriteAppend = 4,   // "a+b"
};

// The C mode text of the mode; "" for a value outside the table.
const char* GetOpenModeText(OpenMode mode);
bool IsReadableMode(OpenMode mode);
bool IsWritableMode(OpenMode mode);

enum class SeekMode : std::uint32_t {
    SeekFromStart = 0,
    SeekFromCurrent = 1,
    SeekFromEnd = 2,
};

// An open file with blocking reads and writes. Disk files, package entries and buffered copies look
// alike through it. One thread uses a file at a time.
class SyncFile {
public:
    SyncFile() = default;
    SyncFile(const SyncFile&) = delete;
    SyncFile& operator=(const SyncFile&) = delete;
    virtual ~SyncFile() = default;

    // The bytes read; 0 when the file cannot be read.
    virtual std::uint32_t ReadRawData(void* destination, std::uint32_t count) = 0;
    // The next text line, always ending in "\n". False at the end (line untouched) or when unreadable.
    virtual bool ReadLine(String& line) = 0;
    // The bytes written; 0 when the file cannot be written.
    virtual std::uint32_t WriteRawData(const void* source, std::uint32_t count) = 0;
    // The full path the file was opened with (for a package entry, the disk path its FilePath stands for).
    virtual String GetAbsoluteFilename() const = 0;
    virtual bool IsOpen() const = 0;
    virtual bool CanRead() const = 0;
    virtual bool CanWrite() const = 0;
    virtual void Flush() = 0;
    virtual std::uint64_t GetSize() const = 0;
    virtual bool CanSeek() const = 0;
    virtual bool IsAtEnd() const = 0;
    virtual bool Seek(std::int64_t offset, SeekMode mode) = 0;

    // Formatted write; does nothing on a file that cannot be written.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void VPrintf(const char* format, va_list arguments) __attribute__((format(printf, 2, 0))) = 0;

    // Reads the whole file, from its start wherever it stood, into a new memory-manager block of the
    // given budget and alignment, which the caller frees (MemoryManager::Deallocate). Fails, with the
    // out values untouched and nothing allocated, unless the file is readable and seekable and its size
    // is at most maximumSize; fails and frees the block when fewer bytes arrive.
    bool ReadAll(void*& buffer, std::uint32_t& size, std::size_t alignment, MemoryBudgets::Type budget,
                 std::uint32_t maximumSize);

    // The next count unread bytes, taken as read, when the file holds them in memory; null when it does not or
    // fewer remain, and then ReadRawData reads them. Small fields are taken this way without a call through
    // the file.
    const std::uint8_t* TakeBytes(std::uint32_t count)
    {
        if (static_cast<std::size_t>(m_windowEnd - m_windowPosition) < count || !m_windowPosition)
            return nullptr;
        const std::uint8_t* const bytes = m_windowPosition;
        m_windowPosition += count;
        return bytes;
    }

protected:
    // A file whose unread bytes lie in memory sets this window over them; its position is the file's own.
    const std::uint8_t* m_windowPosition = nullptr;
    const std::uint8_t* m_windowEnd = nullptr;
};

} // namespace Kestrum
