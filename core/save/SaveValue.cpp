/*
 * Converts single values between native types and the counted bytes a save blob carries, with a
 * text kept beside them. A count of 0 marks a value that has text alone, which the readers use
 * instead; otherwise the count must suit the type asked for. Write and Read move the count and
 * bytes through a StreamBuffer, and the text is not part of the blob.
 */
#include "core/save/SaveValue.h"

#include "core/save/StreamBuffer.h"
#include "core/text/FromString.h"
#include "core/text/Utf8.h"
#include "core/files/BinaryIO.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// Shifting fixes the byte order whatever the processor uses: 0x01020304 is appended as 04 03 02
// 01.
void AppendLittleEndian(Vector<std::uint8_t, MemoryBudgets::TBDContainer>& bytes, const std::uint32_t value)
{
    bytes.PushBack(std::uint8_t(value));
    bytes.PushBack(std::uint8_t(value >> 8));
    bytes.PushBack(std::uint8_t(value >> 16));
    bytes.PushBack(std::uint8_t(value >> 24));
}

} // namespace

SaveValue SaveValue::FromUInt32(const std::uint32_t value)
{
    SaveValue result;
    AppendLittleEndian(result.m_bytes, value);
    result.m_byteCount = result.m_bytes.GetSize();
    result.m_text.Printf("%u", value);
    return result;
}

SaveValue SaveValue::FromBytes(const void* const bytes, const std::uint32_t count, const String& text)
{
    SaveValue result;
    const auto* const first = static_cast<const std::uint8_t*>(bytes);
    // With a count of 0 the pointer is not read, and the result is the same as from FromText.
    for (std::uint32_t index = 0; index < count; ++index)
        result.m_bytes.PushBack(first[index]);
    result.m_byteCount = count;
    result.m_text = text;
    return result;
}

SaveValue SaveValue::FromString(const String& text)
{
    SaveValue result;
    // Each character takes four bytes, so "AB" gives a count of 8. No type is recorded: "A" has
    // count 4, and ToUInt32 would read it as 65.
    for (String::Iterator character = text.Begin(); character != text.End(); ++character)
        AppendLittleEndian(result.m_bytes, *character);
    result.m_byteCount = result.m_bytes.GetSize();
    result.m_text = text;
    return result;
}

bool SaveValue::ToUInt32(std::uint32_t& value) const
{
    // Both sizes are checked because a Read that ran short leaves a count larger than the bytes
    // held.
    if (m_byteCount == 4 && m_bytes.GetSize() == 4) {
        value = LoadUInt32LE(m_bytes.GetData());
        return true;
    }
    if (m_byteCount == 0)
        return std::sscanf(m_text.CStr(), "%u", &value) == 1;
    return false;
}

bool SaveValue::SetFloat(const float value)
{
    String text;
    text.Printf("%g", static_cast<double>(value));
    // The text is checked before any member changes, so a failure leaves the old value whole.
    if (text.IsEmpty())
        return false;
    std::uint32_t bits = 0;
    // Copies the bit pattern rather than converting the number: 1.0 becomes 0x3F800000, stored as
    // 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof(bits));
    m_bytes.Clear();
    AppendLittleEndian(m_bytes, bits);
    m_byteCount = m_bytes.GetSize();
    m_text = text;
    return true;
}

bool SaveValue::GetFloat(float& value) const
{
    if (m_byteCount == 4 && m_bytes.GetSize() == 4) {
        const std::uint32_t bits = LoadUInt32LE(m_bytes.GetData());
        std::memcpy(&value, &bits, sizeof(value));
        return true;
    }
    if (m_byteCount == 0)
        return Kestrum::FromString(m_text, value);
    return false;
}

SaveValue SaveValue::FromText(const String& text)
{
    SaveValue result;
    result.m_text = text;
    return result;
}

SaveValue SaveValue::FromBool(const bool value)
{
    SaveValue result;
    result.m_bytes.PushBack(value ? 1 : 0);
    result.m_byteCount = 1;
    result.m_text = String(value ? "true" : "false");
    return result;
}

bool SaveValue::GetBool(bool& value) const
{
    if (m_byteCount == 1 && m_bytes.GetSize() == 1) {
        value = m_bytes[0] != 0;
        return true;
    }
    if (m_byteCount == 0)
        return Kestrum::FromString(m_text, value);
    return false;
}

bool SaveValue::ToString(String& text) const
{
    if (m_byteCount == 0) {
        text = m_text;
        return true;
    }
    text.Clear();
    // The byte count must be a multiple of 4 with all bytes present, or the loop would load past
    // the end of the array.
    if (m_byteCount % 4 != 0 || m_bytes.GetSize() != m_byteCount)
        return false;
    for (std::uint32_t offset = 0; offset < m_byteCount; offset += 4) {
        const UniChar character = LoadUInt32LE(m_bytes.GetData() + offset);
        if (!IsValidUnicodeChar(character)) {
            text.Clear();
            return false;
        }
        text += character;
    }
    return true;
}

void SaveValue::Write(StreamBuffer& buffer) const
{
    buffer.WriteUInt32(m_byteCount);
    buffer.Write(m_bytes.GetData(), m_bytes.GetSize());
}

bool SaveValue::Read(StreamBuffer& buffer)
{
    m_bytes.Clear();
    m_text.Clear();
    m_byteCount = 0;
    if (!buffer.ReadUInt32(m_byteCount))
        return false;
    // The count comes from the stream and may be damaged, so bytes are added one at a time and
    // nothing is allocated from the count alone. With a count of 10 and 3 bytes left, 3 are kept
    // and the result is false.
    while (m_bytes.GetSize() < m_byteCount) {
        std::uint8_t byte = 0;
        if (!buffer.ReadUInt8(byte))
            break;
        m_bytes.PushBack(byte);
    }
    return m_bytes.GetSize() == m_byteCount;
}

bool SaveValue::operator==(const SaveValue& other) const
{
    // Comparing both sizes first keeps memcmp within both arrays, and empty arrays never reach it.
    return m_byteCount == other.m_byteCount && m_bytes.GetSize() == other.m_bytes.GetSize() &&
           (m_bytes.IsEmpty() || std::memcmp(m_bytes.GetData(), other.m_bytes.GetData(), m_bytes.GetSize()) == 0);
}

} // namespace Kestrum
