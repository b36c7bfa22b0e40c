/*
 * Packs bits into a growing byte buffer and takes them out again in the same order. Writes end in
 * PutLowBits, which adds at most eight bits, or in a plain copy when the end lies on a byte
 * boundary; reads mirror this with ReadLowBits. In an owned buffer the bits after m_bitsUsed in a
 * partly used last byte must be zero, because PutLowBits ors new bits into them. ReadLowBits
 * checks no length itself, so its callers compare with the unread count first.
 */
#include "platform/net/BitStream.h"

#include <algorithm>

namespace Kestrum::Net {

BitStream::BitStream(const std::uint8_t* const data, const std::size_t size, const bool copyData)
{
    // The cap keeps the bit count, and the + 7 in GetNumberOfBytesUsed, within 32 bits: 536870911
    // bytes give 4294967288 bits.
    const std::size_t limited = size > (0xFFFFFFFFu / 8) ? (0xFFFFFFFFu / 8) : size;
    m_bitsUsed = static_cast<std::uint32_t>(limited * 8);
    if (copyData || data == nullptr)
        m_bytes.assign(data, data + (data ? limited : 0));
    else
        m_borrowed = data;
    if (data == nullptr)
        m_bitsUsed = 0;
}

void BitStream::Reset()
{
    // The bytes stay as room for the next writes: every byte is assigned before bits are or-ed into it.
    m_borrowed = nullptr;
    m_bitsUsed = 0;
    m_readOffset = 0;
}

void BitStream::MakeOwned()
{
    if (m_borrowed == nullptr)
        return;
    // A borrowed stream still has its full whole-byte length here, as SetWriteOffset calls this
    // before it cuts, so no stray bits come along.
    m_bytes.assign(m_borrowed, m_borrowed + GetNumberOfBytesUsed());
    m_borrowed = nullptr;
}

void BitStream::Grow(const std::uint32_t bitCount)
{
    if (m_borrowed != nullptr)
        MakeOwned();
    const std::size_t needed = (static_cast<std::size_t>(m_bitsUsed) + bitCount + 7) / 8;
    // At least doubles a full buffer, so many small writes cost few reallocations: with 32 bytes
    // full, one more bit needs 33 and gets 64. The first allocation is 32 bytes or more.
    if (m_bytes.size() < needed)
        m_bytes.resize(needed < 2 * m_bytes.size() ? 2 * m_bytes.size() : (needed < 32 ? 32 : needed), 0);
}

void BitStream::WriteLowBits(const std::uint8_t value, const std::uint32_t bitCount)
{
    Reserve(bitCount);
    PutLowBits(value, bitCount);
}

void BitStream::PutLowBits(const std::uint8_t value, const std::uint32_t bitCount)
{
    const std::uint32_t offset = m_bitsUsed & 7;
    // Moving the bits to the top of the byte also drops any bits of value above bitCount. For
    // value 5 in 3 bits at offset 6, leftAligned is 10100000: byte[0] receives 10 in its last two
    // places and byte[1] becomes 10000000.
    const std::uint8_t leftAligned = static_cast<std::uint8_t>(value << (8 - bitCount));
    std::uint8_t* const byte = m_bytes.data() + m_bitsUsed / 8;
    if (offset == 0) {
        byte[0] = leftAligned;
    } else {
        byte[0] = static_cast<std::uint8_t>(byte[0] | (leftAligned >> offset));
        // The second byte is touched only when bits spill into it, since Reserve may not have made
        // room for it otherwise. It is assigned, not or-ed, which clears what an earlier write
        // left there.
        if (offset + bitCount > 8)
            byte[1] = static_cast<std::uint8_t>(leftAligned << (8 - offset));
    }
    m_bitsUsed += bitCount;
}

void BitStream::WriteBits(const std::uint8_t* const data, const std::uint32_t bitCount, const bool rightAligned)
{
    const std::uint32_t wholeBytes = bitCount / 8;
    if ((m_bitsUsed & 7) == 0 && wholeBytes > 0) {
        Reserve(wholeBytes * 8);
        std::memcpy(m_bytes.data() + m_bitsUsed / 8, data, wholeBytes);
        m_bitsUsed += wholeBytes * 8;
    } else {
        // One reservation covers the whole loop, which is what lets it call PutLowBits directly.
        Reserve(wholeBytes * 8);
        for (std::uint32_t i = 0; i < wholeBytes; ++i)
            PutLowBits(data[i], 8);
    }
    const std::uint32_t rest = bitCount & 7;
    if (rest != 0) {
        const std::uint8_t last = data[wholeBytes];
        // The odd bits of the last byte sit at its low end when rightAligned, else at its high
        // end, from where they are shifted down.
        WriteLowBits(rightAligned ? last : static_cast<std::uint8_t>(last >> (8 - rest)), rest);
    }
}

void BitStream::WriteBytes(const void* const data, const std::size_t size)
{
    WriteBits(static_cast<const std::uint8_t*>(data), static_cast<std::uint32_t>(size * 8));
}

// Walks down from the top byte, writing a 1 bit for each zero byte; the first non-zero byte gets a
// 0 bit, followed by it and all lower bytes. 300 (bytes 2C 01 00 00) becomes 1, 1, 0 and 16 bits,
// 19 in all. If only the lowest byte is left, one more flag picks 4 or 8 bits: 5 takes 8 bits in
// total, 200 takes 12.
void BitStream::WriteCompressed(const std::uint32_t value)
{
    std::uint8_t bytes[4];
    StoreLittleEndian(value, bytes);
    for (int current = 3; current > 0; --current) {
        if (bytes[current] == 0) {
            WriteBit(true);
            continue;
        }
        WriteBit(false);
        WriteBits(bytes, static_cast<std::uint32_t>(current + 1) * 8);
        return;
    }
    if ((bytes[0] & 0xF0) == 0) {
        WriteBit(true);
        WriteLowBits(bytes[0], 4);
    } else {
        WriteBit(false);
        WriteLowBits(bytes[0], 8);
    }
}

void BitStream::WriteString(const char* const text, const std::size_t size)
{
    const std::uint16_t length = static_cast<std::uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    Write(length);
    AlignWriteToByteBoundary();
    WriteBytes(text, length);
}

void BitStream::AlignWriteToByteBoundary()
{
    const std::uint32_t rest = m_bitsUsed & 7;
    if (rest != 0)
        SetWriteOffset(m_bitsUsed + (8 - rest));
}

void BitStream::SetWriteOffset(const std::uint32_t bitOffset)
{
    if (bitOffset > m_bitsUsed) {
        Reserve(bitOffset - m_bitsUsed);
        // The bits past the old end of the last byte are clear already; whole bytes after it may hold old writes.
        const std::uint32_t firstWhole = GetNumberOfBytesUsed();
        m_bitsUsed = bitOffset;
        std::fill(m_bytes.begin() + firstWhole, m_bytes.begin() + GetNumberOfBytesUsed(), std::uint8_t(0));
        return;
    }
    // The cut clears bits in the last byte, which must not happen in borrowed memory.
    MakeOwned();
    m_bitsUsed = bitOffset;
    if ((bitOffset & 7) != 0) {
        std::uint8_t& last = m_bytes[bitOffset / 8];
        // Keeps the bits before the cut and zeroes the rest for later or-ing: an offset of 11
        // leaves the top three bits of byte 1 (mask 0xE0).
        last = static_cast<std::uint8_t>(last & (0xFF << (8 - (bitOffset & 7))));
    }
    // Without this, GetNumberOfUnreadBits would wrap round to a huge count after a cut behind the
    // read position.
    if (m_readOffset > m_bitsUsed)
        m_readOffset = m_bitsUsed;
}

std::uint8_t BitStream::ReadLowBits(const std::uint32_t bitCount)
{
    const std::uint8_t* const byte = GetData() + m_readOffset / 8;
    const std::uint32_t offset = m_readOffset & 7;
    // Two neighbouring bytes form a 16-bit window, and the shift brings the wanted bits to its low
    // end: 3 bits at offset 6 are shifted right by 7. byte[1] is fetched only when the bits cross
    // into it, so a read ending in the last byte stays inside the data.
    std::uint32_t pair = static_cast<std::uint32_t>(byte[0]) << 8;
    if (offset + bitCount > 8)
        pair |= byte[1];
    m_readOffset += bitCount;
    return static_cast<std::uint8_t>((pair >> (16 - offset - bitCount)) & ((1u << bitCount) - 1));
}

bool BitStream::ReadBits(std::uint8_t* const out, const std::uint32_t bitCount, const bool rightAligned)
{
    if (bitCount > GetNumberOfUnreadBits())
        return false;
    const std::uint32_t wholeBytes = bitCount / 8;
    if ((m_readOffset & 7) == 0 && wholeBytes > 0) {
        std::memcpy(out, GetData() + m_readOffset / 8, wholeBytes);
        m_readOffset += wholeBytes * 8;
    } else {
        for (std::uint32_t i = 0; i < wholeBytes; ++i)
            out[i] = ReadLowBits(8);
    }
    const std::uint32_t rest = bitCount & 7;
    if (rest != 0) {
        const std::uint8_t last = ReadLowBits(rest);
        out[wholeBytes] = rightAligned ? last : static_cast<std::uint8_t>(last << (8 - rest));
    }
    return true;
}

bool BitStream::Read(bool& value)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    value = ReadLowBits(1) != 0;
    return true;
}

bool BitStream::ReadBytes(void* const out, const std::size_t size)
{
    // Dividing the unread bits, rather than multiplying size, keeps a huge size from overflowing
    // the comparison.
    if (size > GetNumberOfUnreadBits() / 8)
        return false;
    return ReadBits(static_cast<std::uint8_t*>(out), static_cast<std::uint32_t>(size * 8));
}

bool BitStream::ReadCompressed(std::uint32_t& value)
{
    // The flags are consumed before a shortage can show, so every failure has to put the read
    // position back.
    const std::uint32_t start = m_readOffset;
    std::uint8_t bytes[4] = {};
    for (int current = 3; current > 0; --current) {
        bool zero = false;
        if (!Read(zero)) {
            m_readOffset = start;
            return false;
        }
        if (zero)
            continue;
        if (!ReadBits(bytes, static_cast<std::uint32_t>(current + 1) * 8)) {
            m_readOffset = start;
            return false;
        }
        // Bytes whose flag said zero were never read and keep the 0 from the initializer.
        value = LoadLittleEndian<std::uint32_t>(bytes);
        return true;
    }
    bool small = false;
    if (!Read(small) || GetNumberOfUnreadBits() < (small ? 4u : 8u)) {
        m_readOffset = start;
        return false;
    }
    value = ReadLowBits(small ? 4 : 8);
    return true;
}

bool BitStream::ReadStringLength(const std::uint32_t maxBytes, std::uint16_t& length)
{
    const std::uint32_t start = m_readOffset;
    if (!Read(length))
        return false;
    AlignReadToByteBoundary();
    // Checked after aligning, because the skipped padding no longer counts as unread.
    if (length > maxBytes || length > GetNumberOfUnreadBits() / 8) {
        m_readOffset = start;
        return false;
    }
    return true;
}

bool BitStream::ReadString(std::string& text, const std::uint32_t maxBytes)
{
    std::uint16_t length = 0;
    if (!ReadStringLength(maxBytes, length))
        return false;
    std::string read(length, '\0');
    // Cannot run short: ReadStringLength has already compared length with the whole bytes left.
    ReadBytes(read.data(), length);
    text = std::move(read);
    return true;
}

bool BitStream::ReadString(char* const out, const std::uint32_t maxBytes, std::uint32_t& size)
{
    std::uint16_t length = 0;
    if (!ReadStringLength(maxBytes, length))
        return false;
    ReadBytes(out, length);
    out[length] = '\0';
    size = length;
    return true;
}

void BitStream::AlignReadToByteBoundary()
{
    const std::uint32_t rest = m_readOffset & 7;
    // SetReadOffset clamps, so with 13 bits written a read position of 10 moves to 13, not 16.
    if (rest != 0)
        SetReadOffset(m_readOffset + (8 - rest));
}

bool BitStream::IgnoreBits(const std::uint32_t bitCount)
{
    if (bitCount > GetNumberOfUnreadBits())
        return false;
    m_readOffset += bitCount;
    return true;
}

} // namespace Kestrum::Net
