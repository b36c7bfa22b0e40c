#pragma once

#include "core/text/String.h"
#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

class StreamBuffer;

// One value of a save game's store: a byte count, the bytes, and a display text kept beside them (the
// decimal form of a number value, the text itself of a text value).
class SaveValue {
public:
    SaveValue() = default;

    // Count 4, the four bytes little-endian, the text "%u" of the value.
    static SaveValue FromUInt32(std::uint32_t value);
    // The bytes as they are, with the text kept beside.
    static SaveValue FromBytes(const void* bytes, std::uint32_t count, const String& text);
    // Four bytes per code point, each little-endian, in text order; the text is kept beside.
    static SaveValue FromString(const String& text);

    // Count 4 gives the bytes; count 0 reads the kept text as "%u"; any other count fails.
    bool ToUInt32(std::uint32_t& value) const;

    // Count 4, the float's four bytes little-endian, and the text "%g" of it in the C locale; false, with the
    // value unchanged, when that text comes out empty.
    bool SetFloat(float value);
    // Count 4 gives the bytes; count 0 reads the kept text as "%g" in the C locale; any other count fails.
    bool GetFloat(float& value) const;
    // Count 0 and only the text, read by the text readers.
    static SaveValue FromText(const String& text);
    // Count 1, the byte 1 or 0, and the text "true" or "false".
    static SaveValue FromBool(bool value);
    // Count 1 gives the byte (not 0: true); count 0 reads the kept text ("true", "false", "1" or "0" in any
    // letter case); any other count fails.
    bool GetBool(bool& value) const;
    // Every group of four bytes is one code point; a group that is not a valid character empties the
    // text and fails. Count 0 gives the kept text.
    bool ToString(String& text) const;

    // UInt32 count, then the bytes.
    void Write(StreamBuffer& buffer) const;
    // UInt32 count, then the bytes while any remain, up to count; true only when all count bytes arrived.
    bool Read(StreamBuffer& buffer);

    std::uint32_t GetByteCount() const { return m_byteCount; }
    const std::uint8_t* GetBytes() const { return m_bytes.GetData(); }
    const String& GetText() const { return m_text; }

    // Equal counts and bytes; the kept text is for display and takes no part.
    bool operator==(const SaveValue& other) const;

private:
    std::uint32_t m_byteCount = 0;
    Vector<std::uint8_t, MemoryBudgets::TBDContainer> m_bytes;
    String m_text;
};

} // namespace Kestrum
