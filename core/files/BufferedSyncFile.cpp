/*
 * Loads a source file into one block of memory and serves later reads from it. The constructor
 * fills the block, through the source's ReadAll or through ReadRest, and sets the window pointers
 * over it; ReadRawData and ReadLine then move the same window position forward, so they can be
 * mixed. A failed load leaves m_buffer null, which is what marks the file as closed.
 */
#include "core/files/BufferedSyncFile.h"

#include "core/memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace Kestrum {

BufferedSyncFile::BufferedSyncFile(SyncFile& source, const Extent extent)
    : m_fileName(source.GetAbsoluteFilename())
{
    void* buffer = nullptr;
    std::uint32_t size = 0;
    if (extent == Extent::RestOfFile) {
        ReadRest(source);
    } else if (source.ReadAll(buffer, size, 4, MemoryBudgets::Io, MaxSize)) {
        m_buffer = static_cast<std::uint8_t*>(buffer);
        m_size = size;
    }
    // ReadRest's result needs no check: on failure m_buffer is still null, both pointers become
    // null and the file reads as closed and at its end.
    m_windowPosition = m_buffer;
    m_windowEnd = m_buffer ? m_buffer + m_size : nullptr;
}

bool BufferedSyncFile::ReadRest(SyncFile& source)
{
    if (!source.IsOpen() || !source.CanRead())
        return false;
    constexpr std::uint32_t Chunk = 64 * 1024;
    constexpr std::uint32_t Largest = 0x7FFFFFFFu;
    // The size is an upper bound of what remains: with it known, one read takes everything.
    const std::uint64_t sizeHint = source.GetSize();
    // The extra byte makes the first read come up short when the hint is right: 100000 bytes get a
    // capacity of 100001, so the end shows without a second round. A hint of Largest or more is
    // not trusted with one allocation and starts from a Chunk.
    std::uint32_t capacity = sizeHint < Largest ? std::max(static_cast<std::uint32_t>(sizeHint) + 1, Chunk) : Chunk;
    std::uint8_t* block = nullptr;
    std::uint32_t used = 0;
    for (;;) {
        // Kept apart from block so that the old pointer is still there to free when growing fails.
        auto* const grown = static_cast<std::uint8_t*>(MemoryManager::Reallocate(block, capacity, MemoryBudgets::Io));
        if (!grown) {
            MemoryManager::Deallocate(block);
            return false;
        }
        block = grown;
        const std::uint32_t wanted = capacity - used;
        const std::uint32_t read = source.ReadRawData(block + used, wanted);
        used += read;
        if (read < wanted) {
            // Short of the end, a short read is a failed one: the rest is not all there.
            if (!source.IsAtEnd()) {
                MemoryManager::Deallocate(block);
                return false;
            }
            break;
        }
        // A full block does not prove the end was reached, so at the largest capacity it counts as
        // too big.
        if (capacity >= Largest) {
            MemoryManager::Deallocate(block);
            return false;
        }
        capacity = capacity > Largest / 2 ? Largest : capacity * 2;
    }
    // Members are set only here, after success. An empty rest still gives a non-null block, so the
    // file is open with size 0.
    m_buffer = block;
    m_size = used;
    return true;
}

BufferedSyncFile::~BufferedSyncFile()
{
    if (m_buffer)
        MemoryManager::Deallocate(m_buffer);
}

std::uint32_t BufferedSyncFile::ReadRawData(void* destination, std::uint32_t count)
{
    if (!m_buffer)
        return 0;
    // Clamped to what is left, so a request past the end returns fewer bytes.
    const std::uint32_t copied = std::min(count, static_cast<std::uint32_t>(m_windowEnd - m_windowPosition));
    std::memcpy(destination, m_windowPosition, copied);
    m_windowPosition += copied;
    return copied;
}

bool BufferedSyncFile::ReadLine(String& line)
{
    if (!m_buffer || m_windowPosition >= m_windowEnd)
        return false;
    const std::uint8_t* const start = m_windowPosition;
    const std::uint8_t* const end = m_buffer + m_size;
    const std::uint8_t* const lineEnd =
        std::find_if(start, end, [](std::uint8_t byte) { return byte == '\n' || byte == '\r'; });

    // String stops at the first zero byte, which ends the line's text early.
    line = String(reinterpret_cast<const char*>(start), static_cast<std::uint32_t>(lineEnd - start));
    // Added to the last line too, even when the file does not end in a line break.
    line.Append("\n");
    if (lineEnd == end) {
        m_windowPosition = end;
        return true;
    }
    // For "a\r\r\nb" the line ends at index 1 and next starts at 2; the \r and \n there move it to
    // 4, the b. Two carriage returns without a line feed end two lines, the second empty.
    std::uint32_t next = static_cast<std::uint32_t>(lineEnd - m_buffer) + 1;
    if (*lineEnd == '\r') {
        if (next < m_size && m_buffer[next] == '\n')
            next += 1;
        else if (next + 1 < m_size && m_buffer[next] == '\r' && m_buffer[next + 1] == '\n')
            next += 2;
    }
    m_windowPosition = m_buffer + next;
    return true;
}

} // namespace Kestrum
