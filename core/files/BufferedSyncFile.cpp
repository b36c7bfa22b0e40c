#include "core/files/BufferedSyncFile.h"

#include "core/memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace Kestrum {

BufferedSyncFile::BufferedSyncFile(SyncFile& source)
    : m_fileName(source.GetAbsoluteFilename())
{
    void* buffer = nullptr;
    std::uint32_t size = 0;
    if (source.ReadAll(buffer, size, 4, MemoryBudgets::Io, MaxSize)) {
        m_buffer = static_cast<std::uint8_t*>(buffer);
        m_size = size;
    }
}

BufferedSyncFile::~BufferedSyncFile()
{
    if (m_buffer)
        MemoryManager::Deallocate(m_buffer);
}

std::uint32_t BufferedSyncFile::ReadRawData(void* destination, std::uint32_t count)
{
    if (!m_buffer || m_position >= m_size)
        return 0;
    const std::uint32_t copied = std::min(count, m_size - m_position);
    std::memcpy(destination, m_buffer + m_position, copied);
    m_position += copied;
    return copied;
}

bool BufferedSyncFile::ReadLine(String& line)
{
    if (!m_buffer || m_position >= m_size)
        return false;
    const std::uint8_t* const start = m_buffer + m_position;
    const std::uint8_t* const end = m_buffer + m_size;
    const std::uint8_t* const lineEnd =
        std::find_if(start, end, [](std::uint8_t byte) { return byte == '\n' || byte == '\r'; });

    // String stops at the first zero byte, which ends the line's text early.
    line = String(reinterpret_cast<const char*>(start), static_cast<std::uint32_t>(lineEnd - start));
    line.Append("\n");
    if (lineEnd == end) {
        m_position = m_size;
        return true;
    }
    std::uint32_t next = static_cast<std::uint32_t>(lineEnd - m_buffer) + 1;
    if (*lineEnd == '\r') {
        if (next < m_size && m_buffer[next] == '\n')
            next += 1;
        else if (next + 1 < m_size && m_buffer[next] == '\r' && m_buffer[next + 1] == '\n')
            next += 2;
    }
    m_position = next;
    return true;
}

} // namespace Kestrum
