#pragma once

#include "core/text/String.h"
#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

class SyncFile;

// An in-memory byte stream: a growable byte array with one position used for both reading and writing.
// Integers are little-endian; a stream string is a UInt32 length that counts the terminator, the text
// bytes and one zero byte.
class StreamBuffer {
public:
    // The most a buffer loads from or saves to a file.
    static constexpr std::uint32_t MaxFileSize = 0x2000000;

    StreamBuffer() = default;

    // Empties the bytes (capacity kept) and rewinds.
    void Clear();
    // Grows the capacity to n bytes when smaller.
    void Reserve(std::uint32_t n);

    std::uint32_t GetSize() const { return m_bytes.GetSize(); }
    std::uint32_t GetCapacity() const { return m_bytes.GetCapacity(); }
    const std::uint8_t* GetData() const { return m_bytes.GetData(); }
    std::uint32_t GetPosition() const { return m_position; }
    // False, with the position unchanged, beyond the end.
    bool SetPosition(std::uint32_t position);
    void Rewind() { m_position = 0; }

    // At least n bytes lie between the position and the end.
    bool HasRemaining(std::uint32_t n) const { return n <= GetSize() - m_position; }

    // n = 0 is true; false, with nothing moved, when fewer than n bytes remain.
    bool Read(void* destination, std::uint32_t n);
    // Copies n bytes at the position (overwriting what is there, growing the array with zero bytes when
    // needed) and advances. n = 0 does nothing.
    void Write(const void* source, std::uint32_t n);

    bool ReadUInt32(std::uint32_t& value);
    bool ReadUInt8(std::uint8_t& value);
    void WriteUInt32(std::uint32_t value);
    void WriteUInt8(std::uint8_t value);

    // Reads the length n; false when n is 0, when fewer than n bytes remain or when the last of them is
    // not zero (the length stays consumed). Else the text up to the zero byte; the position advances by n.
    bool ReadString(String& text);
    void WriteString(const String& text);

    // The bytes from the position up to the next line feed or form feed (excluded; a carriage return
    // stays), moving past the terminator. False, with nothing moved, when no terminator follows.
    bool ReadLine(String& line);
    // 1 plus the number of line-feed and form-feed bytes in the whole buffer.
    std::uint32_t CountLines() const;
    // Writes zero bytes up to the offset when the position is below it.
    void PadTo(std::uint32_t offset);

    // Replaces the bytes with the whole file and rewinds. False for a file above MaxFileSize; a short
    // read empties the buffer and fails.
    bool LoadFromFile(SyncFile& file);
    // Writes every byte in one call; false above MaxFileSize or when not everything was written.
    bool SaveToFile(SyncFile& file) const;

private:
    Vector<std::uint8_t, MemoryBudgets::TBDContainer> m_bytes;
    std::uint32_t m_position = 0;
};

} // namespace Kestrum
