/*
 * Checks the exact bit layout that BitStream writes, that values read back unchanged, and that
 * failed reads leave the caller's variables alone. Expected layouts are spelled as strings of 0
 * and 1, which a helper builds from the stream's bytes. Other tests cover streams over borrowed
 * bytes, moving the write offset and string length caps. SystemAddress parsing and formatting are
 * tested here too.
 */
#include "platform/net/BitStream.h"
#include "platform/net/NetTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Net {
namespace {

// The stream's bits as '0'/'1', first written first.
std::string Bits(const BitStream& stream)
{
    std::string bits;
    // Bit 0 is the top bit of byte 0. Bit 10, for example, is in byte 1, shifted down by 7 - 2 =
    // 5.
    for (std::uint32_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        bits += ((stream.GetData()[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return bits;
}

TEST(BitStream, CompressedUnsignedValuesTakeTheirDocumentedBitsAndReadBack)
{
    struct Case {
        std::uint32_t value;
        const char* bits;
    };
    // Going down from the top byte, a 1 stands for a zero byte and a 0 says the remaining bytes
    // follow, low byte first. 300 is 0x012C: two zero bytes give 11, then 0, then 0x2C and 0x01.
    // When just the lowest byte is left, one more bit tells whether its upper half is zero: 15
    // takes 4 more bits, 40 takes 8.
    const Case cases[] = {
        {0, "11110000"},
        {15, "11111111"},
        {40, "1110" "00101000"},
        {300, "110" "00101100" "00000001"},
        {0x01000000, "0" "00000000" "00000000" "00000000" "00000001"},
        {0xFFFFFFFF, "0" "11111111" "11111111" "11111111" "11111111"},
    };
    for (const Case& c : cases) {
        BitStream stream;
        // One leading bit pushes the value off the byte boundary, so the layout is also tested
        // unaligned.
        stream.Write(true);
        stream.WriteCompressed(c.value);
        EXPECT_EQ(Bits(stream), std::string("1") + c.bits) << c.value;
        std::uint32_t read = 7;
        bool first = false;
        ASSERT_TRUE(stream.Read(first));
        ASSERT_TRUE(stream.ReadCompressed(read)) << c.value;
        EXPECT_EQ(read, c.value);
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
}

TEST(BitStream, BitsGoMostSignificantFirstAndValuesLittleEndian)
{
    BitStream stream;
    stream.Write(true);
    stream.Write(false);
    stream.Write(std::uint16_t(0x1234));
    // 2 + 16 = 18 bits are used so far, so aligning adds 6 zero bits. The reader must align at the
    // same place or the values after it would be shifted.
    stream.AlignWriteToByteBoundary();
    stream.Write(std::uint32_t(0xA1B2C3D4));
    // A string is a 16-bit length, low byte first, followed by its characters. An empty one is
    // just the 16 zero bits.
    stream.WriteString(std::string());
    stream.WriteString(std::string("hi"));
    EXPECT_EQ(Bits(stream), "10" "00110100" "00010010" "000000"
                            "11010100" "11000011" "10110010" "10100001"
                            "00000000" "00000000"
                            "00000010" "00000000" "01101000" "01101001");

    bool a = false, b = true;
    std::uint16_t half = 0;
    std::uint32_t word = 0;
    std::string empty = "x", text;
    ASSERT_TRUE(stream.Read(a));
    ASSERT_TRUE(stream.Read(b));
    ASSERT_TRUE(stream.Read(half));
    stream.AlignReadToByteBoundary();
    ASSERT_TRUE(stream.Read(word));
    ASSERT_TRUE(stream.ReadString(empty));
    ASSERT_TRUE(stream.ReadString(text));
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(half, 0x1234);
    EXPECT_EQ(word, 0xA1B2C3D4u);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(text, "hi");
}

TEST(BitStream, ATruncatedStreamFailsEveryReadWithoutWriting)
{
    BitStream full;
    full.Write(std::uint64_t(0x0102030405060708ull));
    full.WriteCompressed(300);
    full.WriteString(std::string("abc"));
    const std::uint32_t totalBits = full.GetNumberOfBitsUsed();
    // The full stream has 64 + 19 + 16 + 24 = 123 bits. Cutting it at every shorter length makes
    // each of the three reads fail in turn: the first below 64 bits, the second below 83, the
    // string from there on.
    for (std::uint32_t cut = 0; cut < totalBits; ++cut) {
        BitStream stream(full.GetData(), full.GetNumberOfBytesUsed(), false);
        stream.SetWriteOffset(cut);
        std::uint64_t wide = 99;
        std::uint32_t compressed = 99;
        std::string text = "keep";
        const bool wideRead = stream.Read(wide);
        const bool compressedRead = wideRead && stream.ReadCompressed(compressed);
        const bool textRead = compressedRead && stream.ReadString(text);
        EXPECT_FALSE(textRead) << cut;
        if (!wideRead) {
            EXPECT_EQ(wide, 99u);
        }
        if (wideRead && !compressedRead) {
            EXPECT_EQ(compressed, 99u);
        }
        if (compressedRead && !textRead) {
            EXPECT_EQ(text, "keep");
            EXPECT_EQ(stream.GetReadOffset(), 64u + 19u) << "a failed read leaves the position";
        }
    }
}

TEST(BitStream, BorrowedBytesAreReadInPlaceAndCopiedOnlyWhenWritten)
{
    const std::uint8_t bytes[] = {0x80, 0x02};
    BitStream stream(bytes, sizeof(bytes), false);
    EXPECT_EQ(stream.GetData(), bytes);
    bool bit = false;
    ASSERT_TRUE(stream.Read(bit));
    EXPECT_TRUE(bit);
    // Keeps the first 12 bits and writes the next one at bit 12. The write must move the stream to
    // its own copy, since the borrowed array is const and has to keep its 0x02.
    stream.SetWriteOffset(12);
    stream.Write(true);
    EXPECT_NE(stream.GetData(), bytes);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(Bits(stream), "1000000000001");
}

TEST(BitStream, CuttingBackClearsTheBitsPastTheCut)
{
    BitStream stream;
    stream.Write(std::uint8_t(0xFF));
    stream.SetWriteOffset(3);
    stream.Write(false);
    // Moving the offset forward again exposes bits 4 to 7, which held ones before the cut. If they
    // were not cleared, the result would be 11101111.
    stream.SetWriteOffset(8);
    EXPECT_EQ(Bits(stream), "11100000");
}

TEST(SystemAddress, TextsOfBothDelimitersParseAndBadOnesChangeNothing)
{
    struct Case {
        const char* text;
        bool parses;
        const char* formatted;
    };
    const Case cases[] = {
        {"127.0.0.1|60001", true, "127.0.0.1|60001"},
        {"10.1.2.3:27015", true, "10.1.2.3|27015"},
        {"192.168.0.7", true, "192.168.0.7|9"},
        {"127.0.0.1|0", false, nullptr},
        {"127.0.0.1|65536", false, nullptr},
        {"127.0.0.1:99999999999", false, nullptr},
        {"256.0.0.1", false, nullptr},
        {"1.2.3", false, nullptr},
        {"1.2.3.4|5|6", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        // The starting value shows what parsing leaves alone: a text without a port keeps port 9,
        // and a refused text keeps both address and port.
        SystemAddress address{0x01020304, 9};
        EXPECT_EQ(address.FromString(c.text), c.parses) << c.text;
        EXPECT_EQ(address.ToString(), c.parses ? c.formatted : "1.2.3.4|9") << c.text;
    }
}

TEST(BitStream, AStringPastItsCapIsRefusedBeforeItsBytesAreTaken)
{
    BitStream full;
    full.WriteString(std::string("abcd"));
    struct Case {
        std::uint32_t cap;
        bool read;
    };
    // The cap counts characters without the terminator, so a cap of 4 accepts "abcd" although the
    // char buffer then receives 5 bytes. A refused string also gives back its 16 length bits,
    // leaving the read offset at 0.
    for (const Case c : {Case{3, false}, Case{4, true}, Case{100, true}}) {
        BitStream one(full.GetData(), full.GetNumberOfBytesUsed(), false);
        std::string text = "keep";
        EXPECT_EQ(one.ReadString(text, c.cap), c.read) << c.cap;
        EXPECT_EQ(text, c.read ? "abcd" : "keep");
        EXPECT_EQ(one.GetReadOffset(), c.read ? full.GetNumberOfBitsUsed() : 0u);

        BitStream two(full.GetData(), full.GetNumberOfBytesUsed(), false);
        char buffer[8] = "xxxxxxx";
        std::uint32_t size = 99;
        EXPECT_EQ(two.ReadString(buffer, c.cap, size), c.read) << c.cap;
        EXPECT_EQ(std::string(buffer), c.read ? "abcd" : "xxxxxxx");
        EXPECT_EQ(size, c.read ? 4u : 99u);
    }
}

} // namespace
} // namespace Kestrum::Net
