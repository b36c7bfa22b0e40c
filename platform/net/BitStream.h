#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace Kestrum::Net {

// A stream of bits: bits are written most significant first within each byte, multi-byte values as their
// little-endian bytes, nothing aligned unless asked. A stream made over borrowed bytes reads them in place and
// copies them only when written to. Every read fails, with its destination and the read position unchanged,
// when too few bits are left.
class BitStream {
public:
    BitStream() = default;
    // Over size bytes at data: borrowed (read in place; they must outlive the stream) or copied.
    BitStream(const std::uint8_t* data, std::size_t size, bool copyData);

    // Empties the stream: no bits, read position 0.
    void Reset();

    // Writing.
    void WriteBits(const std::uint8_t* data, std::uint32_t bitCount, bool rightAligned = true);
    void Write(bool value) { WriteBit(value); }
    template <typename T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    void Write(T value)
    {
        std::uint8_t bytes[sizeof(T)];
        StoreLittleEndian(value, bytes);
        WriteBytes(bytes, sizeof(T));
    }
    // size whole bytes, not aligned.
    void WriteBytes(const void* data, std::size_t size);
    // RakNet's compressed unsigned 32-bit form: 4 to 33 bits.
    void WriteCompressed(std::uint32_t value);
    // A 16-bit byte count, the move to the next byte boundary, then the bytes (no terminator). Texts above
    // 65535 bytes are cut there.
    void WriteString(const char* text, std::size_t size);
    void WriteString(const std::string& text) { WriteString(text.data(), text.size()); }
    void AlignWriteToByteBoundary();
    // Moves the end of the written bits; moving it back cuts the stream there, forward appends zero bits.
    void SetWriteOffset(std::uint32_t bitOffset);

    // Reading.
    bool ReadBits(std::uint8_t* out, std::uint32_t bitCount, bool rightAligned = true);
    bool Read(bool& value);
    template <typename T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    bool Read(T& value)
    {
        std::uint8_t bytes[sizeof(T)];
        if (!ReadBytes(bytes, sizeof(T)))
            return false;
        value = LoadLittleEndian<T>(bytes);
        return true;
    }
    bool ReadBytes(void* out, std::size_t size);
    bool ReadCompressed(std::uint32_t& value);
    // A string of at most maxBytes; longer, or short of its bytes, leaves the read position where it was.
    bool ReadString(std::string& text, std::uint32_t maxBytes = 65535);
    // The same into a buffer of maxBytes + 1 bytes, terminated, with the length in size.
    bool ReadString(char* out, std::uint32_t maxBytes, std::uint32_t& size);
    void AlignReadToByteBoundary();
    bool IgnoreBits(std::uint32_t bitCount);

    std::uint32_t GetNumberOfBitsUsed() const { return m_bitsUsed; }
    std::uint32_t GetNumberOfBytesUsed() const { return (m_bitsUsed + 7) / 8; }
    std::uint32_t GetReadOffset() const { return m_readOffset; }
    // Clamped to the bits written.
    void SetReadOffset(std::uint32_t bitOffset) { m_readOffset = bitOffset < m_bitsUsed ? bitOffset : m_bitsUsed; }
    std::uint32_t GetNumberOfUnreadBits() const { return m_bitsUsed - m_readOffset; }
    const std::uint8_t* GetData() const { return m_borrowed != nullptr ? m_borrowed : m_bytes.data(); }

private:
    // The length of a string, aligned to its bytes and checked against the cap and what is left; on failure the
    // read position stays.
    bool ReadStringLength(std::uint32_t maxBytes, std::uint16_t& length);
    template <typename T>
    static void StoreLittleEndian(T value, std::uint8_t* bytes)
    {
        using Unsigned = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                         std::conditional_t<sizeof(T) == 2, std::uint16_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        Unsigned bits;
        std::memcpy(&bits, &value, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    template <typename T>
    static T LoadLittleEndian(const std::uint8_t* bytes)
    {
        using Unsigned = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                         std::conditional_t<sizeof(T) == 2, std::uint16_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        Unsigned bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[i]) << (8 * i));
        T value;
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }

    void WriteBit(bool value)
    {
        Reserve(1);
        PutLowBits(value ? 1 : 0, 1);
    }
    // The low bitCount (1 to 8) bits of value.
    void WriteLowBits(std::uint8_t value, std::uint32_t bitCount);
    // The same without making room: the caller has reserved it.
    void PutLowBits(std::uint8_t value, std::uint32_t bitCount);
    // Reads bitCount (1 to 8) bits into the low bits of the result; the caller checks the length.
    std::uint8_t ReadLowBits(std::uint32_t bitCount);
    // Room for bitCount more bits, owned.
    void Reserve(std::uint32_t bitCount)
    {
        if (m_borrowed != nullptr || (static_cast<std::size_t>(m_bitsUsed) + bitCount + 7) / 8 > m_bytes.size())
            Grow(bitCount);
    }
    void Grow(std::uint32_t bitCount);
    void MakeOwned();

    std::vector<std::uint8_t> m_bytes;
    const std::uint8_t* m_borrowed = nullptr;
    std::uint32_t m_bitsUsed = 0;
    std::uint32_t m_readOffset = 0;
};

} // namespace Kestrum::Net
