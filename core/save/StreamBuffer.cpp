/*
 * Keeps a byte array with one position shared by reading and writing, and builds integer, string,
 * line and file access on it. Integers go through Read and Write, which check bounds, grow the
 * array and advance, so code that writes and then reads back must rewind in between. The position
 * must not exceed the size, because HasRemaining subtracts the two as unsigned numbers.
 */
#include "core/save/StreamBuffer.h"

#include "core/files/BinaryIO.h"
#include "core/files/SyncFile.h"

#include <cstring>

namespace Kestrum {

namespace {

bool IsLineTerminator(const std::uint8_t byte)
{
    return byte == 0x0A || byte == 0x0C;
}

} // namespace

void StreamBuffer::Clear()
{
    m_bytes.Clear();
    // A stale position would break HasRemaining: 0 minus 5 wraps to 4294967291 and would pass as
    // room.
    m_position = 0;
}

void StreamBuffer::Reserve(const std::uint32_t n)
{
    if (n > m_bytes.GetCapacity())
        m_bytes.Reserve(n);
}

bool StreamBuffer::SetPosition(const std::uint32_t position)
{
    // A position equal to the size is valid; it is where the next Write appends.
    if (position > GetSize())
        return false;
    m_position = position;
    return true;
}

bool StreamBuffer::Read(void* const destination, const std::uint32_t n)
{
    if (n == 0)
        return true;
    if (!HasRemaining(n))
        return false;
    std::memcpy(destination, m_bytes.GetData() + m_position, n);
    m_position += n;
    return true;
}

void StreamBuffer::Write(const void* const source, const std::uint32_t n)
{
    if (n == 0)
        return;
    // Grows just by what is missing: at position 8 of 10 bytes, writing 4 resizes to 12,
    // overwrites two and adds two. The source must not lie in this buffer, as resizing may move
    // its bytes.
    if (!HasRemaining(n))
        m_bytes.Resize(m_position + n, 0);
    std::memcpy(m_bytes.GetData() + m_position, source, n);
    m_position += n;
}

bool StreamBuffer::ReadUInt32(std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (!Read(bytes, sizeof(bytes)))
        return false;
    value = LoadUInt32LE(bytes);
    return true;
}

bool StreamBuffer::ReadUInt8(std::uint8_t& value)
{
    return Read(&value, 1);
}

void StreamBuffer::WriteUInt32(const std::uint32_t value)
{
    std::uint8_t bytes[4];
    StoreUInt32LE(bytes, value);
    Write(bytes, sizeof(bytes));
}

void StreamBuffer::WriteUInt8(const std::uint8_t value)
{
    Write(&value, 1);
}

bool StreamBuffer::ReadString(String& text)
{
    std::uint32_t length = 0;
    if (!ReadUInt32(length))
        return false;
    if (length == 0 || !HasRemaining(length))
        return false;
    const char* const bytes = reinterpret_cast<const char*>(m_bytes.GetData() + m_position);
    // The length comes from the data, so the last byte must be zero before Assign may search for
    // the terminator; it then stops inside the string.
    if (bytes[length - 1] != 0)
        return false;
    text.Assign(bytes);
    // Advances by the stored length, not the text's, so the next read starts correctly even after
    // a zero byte inside the text.
    m_position += length;
    return true;
}

void StreamBuffer::WriteString(const String& text)
{
    // The length includes the terminator: "ab" is written as 03 00 00 00 61 62 00, and an empty
    // text still takes 5 bytes.
    WriteUInt32(text.GetSize() + 1);
    Write(text.CStr(), text.GetSize());
    WriteUInt8(0);
}

bool StreamBuffer::ReadLine(String& line)
{
    const std::uint32_t size = GetSize();
    for (std::uint32_t end = m_position; end < size; ++end) {
        if (!IsLineTerminator(m_bytes[end]))
            continue;
        line.Assign(reinterpret_cast<const char*>(m_bytes.GetData() + m_position), end - m_position);
        m_position = end + 1;
        return true;
    }
    return false;
}

std::uint32_t StreamBuffer::CountLines() const
{
    // Text after the last terminator counts as a line even when empty, so an empty buffer has 1,
    // and the count can exceed the lines ReadLine returns.
    std::uint32_t lines = 1;
    for (const std::uint8_t byte : m_bytes) {
        if (IsLineTerminator(byte))
            ++lines;
    }
    return lines;
}

void StreamBuffer::PadTo(const std::uint32_t offset)
{
    if (m_position >= offset)
        return;
    const std::uint32_t count = offset - m_position;
    if (!HasRemaining(count))
        m_bytes.Resize(offset, 0);
    // Resize zeroes new bytes alone; older bytes between the position and the offset are cleared
    // here.
    std::memset(m_bytes.GetData() + m_position, 0, count);
    m_position = offset;
}

bool StreamBuffer::LoadFromFile(SyncFile& file)
{
    const std::uint64_t fileSize = file.GetSize();
    // Compared in 64 bits before narrowing, since a file of 4 GiB plus 1 byte would otherwise look
    // like 1 byte. A refused file leaves the current contents in place.
    if (fileSize > MaxFileSize)
        return false;
    const std::uint32_t size = static_cast<std::uint32_t>(fileSize);
    m_bytes.Clear();
    m_bytes.Resize(size, 0);
    m_position = 0;
    if (size == 0)
        return true;
    if (file.ReadRawData(m_bytes.GetData(), size) != size) {
        Clear();
        return false;
    }
    return true;
}

bool StreamBuffer::SaveToFile(SyncFile& file) const
{
    const std::uint32_t size = GetSize();
    if (size > MaxFileSize)
        return false;
    // An empty buffer succeeds without a write call on the file.
    if (size == 0)
        return true;
    return file.WriteRawData(m_bytes.GetData(), size) == size;
}

} // namespace Kestrum
