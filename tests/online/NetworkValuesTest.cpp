/*
 * Pins the bit layout, read-back precision, truncation behaviour and change tolerances of the
 * network value writers and readers. Expected layouts are spelled out as text of ones and zeros,
 * so a layout change shows as a string difference under the case's name. The reading tests take
 * values out in the order they were written, because the layouts carry no type tag that could tell
 * a reader what comes next.
 */
#include "online/NetworkValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Kestrum::Test {
namespace {

// Stream bits fill each byte from the top down, hence the shift by 7 - i % 8: bit 9 sits in byte 1
// at shift 6.
std::string Bits(const Net::BitStream& stream)
{
    std::string bits;
    for (std::uint32_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        bits += ((stream.GetData()[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return bits;
}

// The bits of bytes given as hex text, in order.
std::string ByteBits(const std::string& hex)
{
    std::string bits;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int value = std::stoi(hex.substr(i, 2), nullptr, 16);
        for (int bit = 7; bit >= 0; --bit)
            bits += ((value >> bit) & 1) ? '1' : '0';
    }
    return bits;
}

// A compressed integer spends a 1 bit on each leading zero byte: 300 is 0x012C, so two ones, a 0,
// then the two low bytes, low byte first. When just the low byte is left, the fourth bit tells
// whether its upper half is zero, so 0 takes eight bits. A rotation is four sign bits in w, x, y,
// z order and three 16-bit magnitudes for x, y and z: 0.5 * 65535 truncates to 0x7FFF.
TEST(NetworkValues, EncodingsMatchTheirWorkedBits)
{
    const std::string zeroFloat = ByteBits("00000000");
    const std::string five = ByteBits("0000a040");
    struct Case {
        const char* name;
        std::function<void(Net::BitStream&)> write;
        std::string bits;
    };
    // A vector starts with its form bit. Form 1 is three axis flags and then the raw floats of the
    // flagged axes; form 0 is the length and three 16-bit direction parts. For (5, 5, 5) the
    // length is 8.66 and each part is (0.57735 + 1) * 32767.5, truncated to 0xC9E5. With all axes
    // moved, form 0 wins at 81 bits against 100, unless the write is forced. An axis that arrives
    // at exact zero is sent even from 0.05, while a drift to 0.05 is not.
    const Case cases[] = {
        {"compressed 0", [](Net::BitStream& s) { s.WriteCompressed(0); }, "11110000"},
        {"compressed 40", [](Net::BitStream& s) { s.WriteCompressed(40); }, "1110" + ByteBits("28")},
        {"compressed 300", [](Net::BitStream& s) { s.WriteCompressed(300); }, "110" + ByteBits("2c01")},
        {"vector back to exact zero",
         [](Net::BitStream& s) { WriteNetworkValue(s, true, false, Vector3D(0, 0, 0), Vector3D(0.05f, 0, 0)); },
         "1" "100" + zeroFloat},
        {"vector moved on every axis",
         [](Net::BitStream& s) { WriteNetworkValue(s, true, false, Vector3D(5, 5, 5), Vector3D(0, 0, 0)); },
         "0" + ByteBits("67900a41" "e5c9" "e5c9" "e5c9")},
        {"vector forced",
         [](Net::BitStream& s) { WriteNetworkValue(s, true, true, Vector3D(5, 5, 5), Vector3D(0, 0, 0)); },
         "1" "111" + five + five + five},
        {"vector one axis moved",
         [](Net::BitStream& s) { WriteNetworkValue(s, true, false, Vector3D(5, 0, 0.05f), Vector3D(0, 0, 0)); },
         "1" "100" + five},
        {"vector without delta",
         [](Net::BitStream& s) { WriteNetworkValue(s, false, true, Vector3D(5, 5, 5), Vector3D(5, 5, 5)); },
         "0" + ByteBits("67900a41" "e5c9" "e5c9" "e5c9")},
        {"vector too short to have a direction",
         [](Net::BitStream& s) { WriteNetworkValue(s, false, false, Vector3D(0, 0, 0), Vector3D(1, 1, 1)); },
         "0" + zeroFloat},
        {"rotation -1", [](Net::BitStream& s) { WriteNetworkValue(s, false, false, Quaternion(-1, 0, 0, 0), Quaternion()); },
         "1000" + std::string(48, '0')},
        {"rotation signs",
         [](Net::BitStream& s) { WriteNetworkRotation(s, Quaternion(0.5f, -0.5f, 0.5f, -0.5f)); },
         "0101" + ByteBits("ff7f" "ff7f" "ff7f")},
        {"empty text after one bit",
         [](Net::BitStream& s) {
             // The leading bit puts the text off a byte boundary, so the 16-bit count ends at bit
             // 17 and seven padding bits follow.
             s.Write(true);
             WriteNetworkValue(s, false, false, String(), String("old"));
         },
         "1" + std::string(16, '0') + std::string(7, '0')},
        {"boolean", [](Net::BitStream& s) { WriteNetworkValue(s, false, false, true, false); }, "1"},
        {"64-bit", [](Net::BitStream& s) { WriteNetworkValue(s, false, false, std::uint64_t(0x0102), std::uint64_t(0)); },
         ByteBits("0201000000000000")},
    };
    for (const Case& c : cases) {
        Net::BitStream stream;
        c.write(stream);
        EXPECT_EQ(Bits(stream), c.bits) << c.name;
    }
}

TEST(NetworkValues, ValuesReadBackWithinTheirPrecision)
{
    Net::BitStream stream;
    WriteNetworkValue(stream, false, false, Vector3D(3.0f, -4.0f, 12.0f), Vector3D());
    WriteNetworkValue(stream, true, false, Vector3D(0.0f, 7.5f, 2.0f), Vector3D(0.05f, 2.0f, 2.0f));
    WriteNetworkValue(stream, false, false, Quaternion(-1, 0, 0, 0), Quaternion());
    WriteNetworkValue(stream, false, false, Quaternion(0.5f, -0.5f, 0.5f, -0.5f), Quaternion());
    WriteNetworkValue(stream, false, false, Vector3D(0.000001f, 0, 0), Vector3D());
    WriteNetworkValue(stream, false, false, String("Corvane"), String());

    // The targets start with values that differ from the expected results, so a reader that
    // reports success without storing anything is caught.
    Vector3D compressed, delta(9.0f, 9.0f, 9.0f), tiny(1, 1, 1);
    Quaternion flipped, signs;
    String text("old");
    ASSERT_TRUE(ReadNetworkValue(stream, compressed));
    ASSERT_TRUE(ReadNetworkValue(stream, delta));
    ASSERT_TRUE(ReadNetworkValue(stream, flipped));
    ASSERT_TRUE(ReadNetworkValue(stream, signs));
    ASSERT_TRUE(ReadNetworkValue(stream, tiny));
    ASSERT_TRUE(ReadNetworkValue(stream, text));
    // The length is 13 and one step of a 16-bit direction part is 1 / 32767.5 of it, so this
    // allows two steps, about 0.0008.
    EXPECT_TRUE(compressed.Equals(Vector3D(3.0f, -4.0f, 12.0f), 13.0f / 32767.5f * 2.0f));
    EXPECT_EQ(delta.x, 0.0f);
    EXPECT_EQ(delta.y, 7.5f);
    EXPECT_EQ(delta.z, 9.0f) << "an axis that was not sent keeps its value";
    EXPECT_EQ(flipped.w, -1.0f);
    EXPECT_EQ(flipped.x, 0.0f);
    // The magnitude of w is not in the stream; the reader has to rebuild it from the other three
    // parts.
    EXPECT_NEAR(signs.w, 0.5f, 1e-4f);
    EXPECT_NEAR(signs.x, -0.5f, 1e-4f);
    EXPECT_NEAR(signs.z, -0.5f, 1e-4f);
    EXPECT_EQ(tiny.x, 0.0f);
    EXPECT_EQ(tiny.y, 0.0f);
    EXPECT_EQ(text, String("Corvane"));
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(NetworkValues, TruncatedStreamsFailWithoutWriting)
{
    Net::BitStream full;
    WriteNetworkValue(full, false, false, Vector3D(1, 2, 3), Vector3D());
    WriteNetworkValue(full, true, true, Vector3D(1, 2, 3), Vector3D());
    WriteNetworkValue(full, false, false, Quaternion(0.5f, 0.5f, 0.5f, 0.5f), Quaternion());
    WriteNetworkValue(full, false, false, String("abcdef"), String());
    // Ends of the first three values in bits: 81, 181 and 233. A value can be read once the cut
    // reaches its end.
    const std::uint32_t bodyEnd = 1 + 32 + 48;
    const std::uint32_t deltaEnd = bodyEnd + 1 + 3 + 96;
    const std::uint32_t rotationEnd = deltaEnd + 52;
    for (std::uint32_t cut = 0; cut < full.GetNumberOfBitsUsed(); ++cut) {
        Net::BitStream stream(full.GetData(), full.GetNumberOfBytesUsed(), false);
        // Moving the write offset back ends the readable data at exactly this bit, which cuts
        // inside bytes too.
        stream.SetWriteOffset(cut);
        Vector3D body(7, 7, 7), delta(8, 8, 8);
        Quaternion rotation(0.25f, 0.25f, 0.25f, 0.25f);
        String text("keep");
        const bool bodyRead = ReadNetworkValue(stream, body);
        const bool deltaRead = bodyRead && ReadNetworkValue(stream, delta);
        const bool rotationRead = deltaRead && ReadNetworkValue(stream, rotation);
        const bool textRead = rotationRead && ReadNetworkValue(stream, text);
        // The largest cut still lacks the last bit, so the text at the end can't be complete.
        EXPECT_FALSE(textRead);
        EXPECT_EQ(bodyRead, cut >= bodyEnd) << cut;
        if (!bodyRead) {
            EXPECT_TRUE(body.Equals(Vector3D(7, 7, 7), 0.0f)) << cut;
        }
        if (bodyRead && !deltaRead) {
            EXPECT_TRUE(delta.Equals(Vector3D(8, 8, 8), 0.0f)) << cut;
        }
        if (deltaRead && !rotationRead) {
            EXPECT_EQ(rotation.w, 0.25f) << cut;
        }
        if (rotationRead && !textRead) {
            EXPECT_EQ(text, String("keep")) << cut;
        }
        EXPECT_EQ(rotationRead, cut >= rotationEnd) << cut;
    }
}

TEST(NetworkValues, ChangeTestsUseTheirTolerances)
{
    // Floats and vector axes ignore a change of 0.05 and report one of 0.2; rotations already
    // report 1e-6.
    EXPECT_FALSE(HasNetworkValueChanged(1.0f, 1.05f));
    EXPECT_TRUE(HasNetworkValueChanged(1.0f, 1.2f));
    EXPECT_FALSE(HasNetworkValueChanged(Vector3D(1, 1, 1), Vector3D(1.05f, 1, 0.95f)));
    EXPECT_TRUE(HasNetworkValueChanged(Vector3D(1, 1, 1), Vector3D(1, 1.2f, 1)));
    EXPECT_FALSE(HasNetworkValueChanged(Quaternion(1, 0, 0, 0), Quaternion(1, 0, 0, 0)));
    EXPECT_TRUE(HasNetworkValueChanged(Quaternion(1, 0, 0, 0), Quaternion(1, 1e-6f, 0, 0)));
    // The difference lies above the low 32 bits, so a comparison narrowed to 32 bits would miss
    // it.
    EXPECT_TRUE(HasNetworkValueChanged(std::uint64_t(1) << 40, std::uint64_t(0)));
    EXPECT_TRUE(HasNetworkValueChanged(String("a"), String("b")));
    EXPECT_FALSE(HasNetworkValueChanged(String("a"), String("a")));
    EXPECT_TRUE(HasNetworkValueChanged(true, false));
}

} // namespace
} // namespace Kestrum::Test
