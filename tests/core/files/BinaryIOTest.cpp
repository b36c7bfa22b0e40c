/*
 * Pins the byte layout of the binary read and write functions and how they behave when data is
 * missing or invalid. Most layout tests write values into a file held in memory, compare its bytes
 * or size with hand-worked expectations, then read the fields back through a second file built
 * from those bytes. Fields carry no tags, so every reader has to take them in exactly the order
 * they were written. Failure cases sit in tables whose rows hold the input bytes and the expected
 * result. Some tests repeat the reads through a buffered file, which must give the same results as
 * a plain one.
 */
#include "core/files/BinaryIO.h"

#include "core/files/BufferedSyncFile.h"
#include "core/math/AABB.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Matrix4D.h"
#include "core/math/Sphere.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::MemorySyncFile;
using Bytes = std::vector<std::uint8_t>;

// Gives the four bytes a float should occupy in a file, lowest byte first. Shifting the copied
// bits makes the result independent of the byte order of the machine running the test. For
// example, 1.0f has the bits 0x3F800000 and gives 00 00 80 3F.
Bytes FloatBytes(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 24)};
}

TEST(BinaryIOTest, IntegersAreLittleEndianAtTheirWidth)
{
    MemorySyncFile file;
    ASSERT_TRUE(WriteBool(file, true));
    ASSERT_TRUE(WriteBool(file, false));
    ASSERT_TRUE(WriteUInt8(file, 0xAB));
    ASSERT_TRUE(WriteInt8(file, -2));
    ASSERT_TRUE(WriteUInt16(file, 0x1234));
    ASSERT_TRUE(WriteInt16(file, -2));
    ASSERT_TRUE(WriteUInt32(file, 0x11223344u));
    ASSERT_TRUE(WriteInt32(file, -2));
    ASSERT_TRUE(WriteUInt64(file, 0x0102030405060708ull));
    ASSERT_TRUE(WriteInt64(file, std::numeric_limits<std::int64_t>::min()));
    ASSERT_TRUE(WriteFloat(file, 1.0f));
    // Negative values are stored in two's complement, so -2 is FE, FE FF or FE FF FF FF depending
    // on its width. The smallest 64-bit integer has only its top bit set, which puts seven zero
    // bytes before 0x80.
    const Bytes expected = {
        1, 0, 0xAB, 0xFE, 0x34, 0x12, 0xFE, 0xFF, 0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF,
        8, 7, 6,    5,    4,    3,    2,    1,    0,    0,    0,    0,    0,    0,    0,    0x80,
        0, 0, 0x80, 0x3F,
    };
    EXPECT_EQ(file.GetBytes(), expected);

    // Reading starts from the literal bytes, not from what was just written, so a matching mistake
    // in a writer and its reader cannot cancel out.
    MemorySyncFile reader(expected);
    // Each flag starts as the opposite of the value expected, so a read that reports success
    // without storing anything is caught.
    bool flagTrue = false, flagFalse = true;
    std::uint8_t u8 = 0;
    std::int8_t i8 = 0;
    std::uint16_t u16 = 0;
    std::int16_t i16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    std::uint64_t u64 = 0;
    std::int64_t i64 = 0;
    float f = 0.0f;
    // The && chain runs left to right and stops at the first failure, so the calls must stay in
    // the order of the bytes above.
    ASSERT_TRUE(ReadBool(reader, flagTrue) && ReadBool(reader, flagFalse) && ReadUInt8(reader, u8) &&
                ReadInt8(reader, i8) && ReadUInt16(reader, u16) && ReadInt16(reader, i16) && ReadUInt32(reader, u32) &&
                ReadInt32(reader, i32) && ReadUInt64(reader, u64) && ReadInt64(reader, i64) && ReadFloat(reader, f));
    EXPECT_TRUE(flagTrue);
    EXPECT_FALSE(flagFalse);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x11223344u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(i64, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(f, 1.0f);
}

TEST(BinaryIOTest, AnyNonZeroByteReadsAsTrue)
{
    MemorySyncFile file(Bytes{0x02, 0x80, 0x00});
    const bool expected[] = {true, true, false};
    for (const bool value : expected) {
        // Starting from the opposite value proves that the read stored its result.
        bool flag = !value;
        ASSERT_TRUE(ReadBool(file, flag));
        EXPECT_EQ(flag, value);
    }
}

// Fields read from a file held in memory, taken from its bytes without a call through the file, equal the same
// fields read through a plain file.
TEST(BinaryIOTest, FilesHeldInMemoryReadTheSameFields)
{
    // The 4-byte and 2-byte integers come first, so the float starts at offset 6 and later fields
    // also fall on offsets that are not multiples of four. Reading straight from memory therefore
    // has to cope with unaligned data.
    MemorySyncFile written;
    Matrix4D matrix;
    for (std::uint32_t i = 0; i < 16; ++i)
        matrix.SetElement(i / 4, i % 4, static_cast<float>(i) * 1.5f);
    const float run[5] = {1.0f, -2.0f, 3.5f, 0.0f, 1e6f};
    ASSERT_TRUE(WriteUInt32(written, 0xA1B2C3D4u) && WriteInt16(written, -5) && WriteFloat(written, 2.25f) &&
                WriteVector3D(written, Vector3D(1, 2, 3)) && WriteMatrix4D(written, matrix) &&
                WriteString(written, "a name longer than one word") && WriteString(written, ""));
    // The floats are written one at a time but read back with a single ReadFloats call, which
    // shows that such a run has no count in front of it.
    for (const float value : run)
        ASSERT_TRUE(WriteFloat(written, value));

    // Both files get the same bytes but keep separate read positions, so reading one does not
    // disturb the other.
    MemorySyncFile plain(written.GetBytes());
    MemorySyncFile source(written.GetBytes());
    BufferedSyncFile held(source, BufferedSyncFile::Extent::RestOfFile);
    for (SyncFile* const file : {static_cast<SyncFile*>(&plain), static_cast<SyncFile*>(&held)}) {
        std::uint32_t u = 0;
        std::int16_t i = 0;
        float f = 0.0f;
        Vector3D v;
        Matrix4D m;
        // Both strings start with text so that reading the empty one has to replace it, not merely
        // leave an empty string as it was.
        String name("kept");
        String empty("kept");
        float floats[5] = {};
        ASSERT_TRUE(ReadUInt32(*file, u) && ReadInt16(*file, i) && ReadFloat(*file, f) && ReadVector3D(*file, v) &&
                    ReadMatrix4D(*file, m) && ReadString(*file, name, 64) && ReadString(*file, empty, 64) &&
                    ReadFloats(*file, floats, 5));
        EXPECT_EQ(u, 0xA1B2C3D4u);
        EXPECT_EQ(i, -5);
        EXPECT_EQ(f, 2.25f);
        EXPECT_TRUE(v.x == 1 && v.y == 2 && v.z == 3);
        EXPECT_TRUE(m.Equals(matrix, 0.0f));
        EXPECT_EQ(name, "a name longer than one word");
        EXPECT_EQ(empty, "");
        EXPECT_EQ(0, std::memcmp(floats, run, sizeof(run)));
        // Being at the end after the last field shows that the reads consumed exactly as many
        // bytes as were written.
        EXPECT_TRUE(file->IsAtEnd());
    }
}

TEST(BinaryIOTest, ShortReadsAndWritesFail)
{
    // Each row offers one byte less than the type needs, such as 11 of the 12 bytes of a Vector3D
    // or none of the single byte of a bool. The lambdas capture nothing, so they convert to plain
    // function pointers and readers of different types fit in one table. Only the returned result
    // matters; the value read is dropped.
    const struct {
        const char* name;
        std::uint32_t available;
        bool (*read)(SyncFile&);
    } cases[] = {
        {"UInt16", 1, [](SyncFile& f) { std::uint16_t v; return ReadUInt16(f, v); }},
        {"UInt32", 3, [](SyncFile& f) { std::uint32_t v; return ReadUInt32(f, v); }},
        {"Int64", 7, [](SyncFile& f) { std::int64_t v; return ReadInt64(f, v); }},
        {"Vector3D", 11, [](SyncFile& f) { Vector3D v; return ReadVector3D(f, v); }},
        {"Matrix4D", 63, [](SyncFile& f) { Matrix4D v; return ReadMatrix4D(f, v); }},
        {"AABB", 23, [](SyncFile& f) { AABB v; return ReadAABB(f, v); }},
        {"Sphere", 15, [](SyncFile& f) { Sphere v; return ReadSphere(f, v); }},
        {"Bool", 0, [](SyncFile& f) { bool v; return ReadBool(f, v); }},
    };
    for (const auto& c : cases) {
        MemorySyncFile file(Bytes(c.available, 0));
        EXPECT_FALSE(c.read(file)) << c.name;
        // A file held in memory takes small fields from its bytes directly, and fails the same way.
        MemorySyncFile source(Bytes(c.available, 0));
        BufferedSyncFile held(source, BufferedSyncFile::Extent::RestOfFile);
        EXPECT_FALSE(c.read(held)) << c.name << " from memory";
        // A failed read still uses up the bytes that were left, so the position ends at the end of
        // the file and not at the start of the field.
        EXPECT_TRUE(held.IsAtEnd()) << c.name << " from memory";
    }

    // A refused write must be reported for a single integer, a whole matrix and a string alike.
    MemorySyncFile readOnly;
    readOnly.SetWritable(false);
    EXPECT_FALSE(WriteUInt32(readOnly, 1));
    EXPECT_FALSE(WriteMatrix4D(readOnly, Matrix4D()));
    EXPECT_FALSE(WriteString(readOnly, "x"));
}

TEST(BinaryIOTest, MathValuesRoundTrip)
{
    const Vector2D v2(1.5f, -2.0f);
    const Vector3D v3(3.0f, 4.0f, -5.25f);
    const Vector4D v4(6.0f, 7.0f, 8.0f, 9.5f);
    Matrix3x4 m34;
    // Every element gets a different value, so swapped or skipped elements would show up in the
    // comparison below.
    for (std::uint32_t i = 0; i < 12; ++i)
        m34.m[i] = static_cast<float>(i) + 0.5f;
    const AABB box({-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f});
    const Sphere sphere({1.0f, 2.0f, 3.0f}, 4.0f);

    MemorySyncFile file;
    ASSERT_TRUE(WriteVector2D(file, v2) && WriteVector3D(file, v3) && WriteVector4D(file, v4) &&
                WriteMatrix3x4(file, m34) && WriteAABB(file, box) && WriteSphere(file, sphere));
    // The sizes are four bytes per float with no padding or count between values: 2, 3, 4, 12, 6
    // and 4 floats, 124 bytes in total.
    EXPECT_EQ(file.GetBytes().size(), 8u + 12u + 16u + 48u + 24u + 16u);

    MemorySyncFile reader(file.GetBytes());
    Vector2D r2;
    Vector3D r3;
    Vector4D r4;
    Matrix3x4 r34;
    AABB rBox;
    Sphere rSphere;
    ASSERT_TRUE(ReadVector2D(reader, r2) && ReadVector3D(reader, r3) && ReadVector4D(reader, r4) &&
                ReadMatrix3x4(reader, r34) && ReadAABB(reader, rBox) && ReadSphere(reader, rSphere));
    // Exact comparison is right here because the values are copied as bits and never computed, so
    // no tolerance is needed.
    EXPECT_TRUE(r2.x == v2.x && r2.y == v2.y);
    EXPECT_TRUE(r3.x == v3.x && r3.y == v3.y && r3.z == v3.z);
    EXPECT_TRUE(r4.x == v4.x && r4.y == v4.y && r4.z == v4.z && r4.w == v4.w);
    EXPECT_EQ(0, std::memcmp(r34.m, m34.m, sizeof(m34.m)));
    EXPECT_TRUE(rBox.min.Equals(box.min, 0.0f) && rBox.max.Equals(box.max, 0.0f));
    EXPECT_TRUE(rSphere.center.Equals(sphere.center, 0.0f));
    EXPECT_EQ(rSphere.radius, sphere.radius);
    // Field order inside the file: the sphere's radius is last.
    const Bytes& bytes = file.GetBytes();
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), FloatBytes(4.0f));
}

TEST(BinaryIOTest, Matrix4DIsStoredRowByRow)
{
    // The translation 10, 20, 30 sits in the last column, so in row order it lands at float
    // indices 3, 7 and 11. Stored by columns it would be at 12, 13 and 14, which the cases below
    // would detect.
    Matrix4D matrix(1.0f, 2.0f, 3.0f, 10.0f, //
                    4.0f, 5.0f, 6.0f, 20.0f, //
                    7.0f, 8.0f, 9.0f, 30.0f, //
                    0.0f, 0.0f, 0.0f, 1.0f);
    MemorySyncFile file;
    ASSERT_TRUE(WriteMatrix4D(file, matrix));
    const Bytes& bytes = file.GetBytes();
    // This has to stop the test on failure, because the slices below index up to byte 64 and would
    // run past the end of a shorter file.
    ASSERT_EQ(bytes.size(), 64u);
    const struct {
        std::uint32_t floatIndex;
        float value;
    } cases[] = {{0, 1.0f}, {1, 2.0f}, {3, 10.0f}, {4, 4.0f}, {7, 20.0f}, {11, 30.0f}, {15, 1.0f}};
    for (const auto& c : cases) {
        // Float number n covers bytes 4n to 4n + 3, so index 7 is checked in bytes 28 to 31.
        EXPECT_EQ(Bytes(bytes.begin() + 4 * c.floatIndex, bytes.begin() + 4 * c.floatIndex + 4), FloatBytes(c.value))
            << c.floatIndex;
    }
    MemorySyncFile reader(bytes);
    Matrix4D read;
    ASSERT_TRUE(ReadMatrix4D(reader, read));
    EXPECT_EQ(0, std::memcmp(read.m, matrix.m, sizeof(matrix.m)));
    EXPECT_EQ(read.GetTranslation().x, 10.0f);
}

// Builds a counted block: the count as four bytes, lowest first, followed by the content. The
// count is not derived from the content, which lets tests build blocks whose count is too large or
// too small. Block(4, {'a', 'b', 'c', 0}) gives 04 00 00 00 61 62 63 00.
Bytes Block(std::uint32_t count, const Bytes& content)
{
    Bytes bytes = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                   static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

TEST(BinaryIOTest, StringsAreBlocksWithATerminatingZero)
{
    MemorySyncFile file;
    ASSERT_TRUE(WriteString(file, "abc"));
    ASSERT_TRUE(WriteString(file, ""));
    ASSERT_TRUE(WriteHString(file, HString("name")));
    ASSERT_TRUE(WriteHString(file, HString()));
    // The count includes the terminating zero, so "abc" is stored with count 4 and an empty string
    // with count 1. Both string types share this format.
    Bytes expected = Block(4, {'a', 'b', 'c', 0});
    for (const Bytes& more : {Block(1, {0}), Block(5, {'n', 'a', 'm', 'e', 0}), Block(1, {0})})
        expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(file.GetBytes(), expected);

    MemorySyncFile reader(expected);
    String text("old"), empty("old");
    HString name, emptyName("old");
    ASSERT_TRUE(ReadString(reader, text, 100));
    ASSERT_TRUE(ReadString(reader, empty, 100));
    ASSERT_TRUE(ReadHString(reader, name, 100));
    ASSERT_TRUE(ReadHString(reader, emptyName, 100));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(empty, "");
    EXPECT_TRUE(name == "name");
    EXPECT_TRUE(emptyName.IsEmpty());
}

TEST(BinaryIOTest, StringBlocksThatCannotBeReadLeaveTheTextAlone)
{
    // The maximum is compared with the stored count, terminating zero included: a count of 5 is
    // accepted at maximum 5 and refused at 4, although the text has four characters. The text
    // column is what the string holds afterwards, so "old" marks the rows where a failed read must
    // not change it.
    const struct {
        const char* name;
        Bytes bytes;
        std::uint32_t maximum;
        bool read;
        const char* text;
    } cases[] = {
        {"count 0", Block(0, {}), 100, false, "old"},
        {"over maximum", Block(5, {'a', 'b', 'c', 'd', 0}), 4, false, "old"},
        {"at maximum", Block(5, {'a', 'b', 'c', 'd', 0}), 5, true, "abcd"},
        {"short block", Block(6, {'a', 'b'}), 100, false, "old"},
        {"short count", Bytes{3, 0}, 100, false, "old"},
        {"text stops at the first zero", Block(5, {'a', 0, 'b', 'c', 0}), 100, true, "a"},
        {"no zero: never beyond the block", Block(2, {'x', 'y', 'z', 'w'}), 100, true, "xy"},
    };
    for (const auto& c : cases) {
        MemorySyncFile stringFile(c.bytes);
        String text("old");
        EXPECT_EQ(ReadString(stringFile, text, c.maximum), c.read) << c.name;
        EXPECT_EQ(text, c.text) << c.name;

        // The first read has moved its file's position, so the second string type gets a fresh
        // file with the same bytes.
        MemorySyncFile nameFile(c.bytes);
        HString name("old");
        EXPECT_EQ(ReadHString(nameFile, name, c.maximum), c.read) << c.name;
        EXPECT_TRUE(name == c.text) << c.name;
    }
}

TEST(BinaryIOTest, BuffersKeepTheirBytesOrReportWhyNot)
{
    using ByteVector = Vector<std::uint8_t, MemoryBudgets::Io>;
    ByteVector bytes;
    for (const std::uint8_t byte : {9, 8, 7})
        bytes.PushBack(byte);
    MemorySyncFile file;
    ASSERT_TRUE(WriteBuffer(file, bytes));
    EXPECT_EQ(file.GetBytes(), Block(3, {9, 8, 7}));

    // An empty buffer writes its count and still fails.
    MemorySyncFile emptyFile;
    EXPECT_FALSE(WriteBuffer(emptyFile, ByteVector()));
    EXPECT_EQ(emptyFile.GetBytes(), Block(0, {}));

    // A count above the maximum is refused before the vector is touched, while a zero count or
    // missing content leaves it empty. Callers therefore cannot rely on the old contents after a
    // failure. This differs from strings, which keep their text in all these cases.
    const struct {
        const char* name;
        Bytes bytes;
        std::uint32_t maximum;
        bool read;
        std::uint32_t sizeAfter; // the vector starts with 2 bytes
    } cases[] = {
        {"whole", Block(3, {9, 8, 7}), 3, true, 3},
        {"over maximum: untouched", Block(3, {9, 8, 7}), 2, false, 2},
        {"count 0: cleared", Block(0, {}), 10, false, 0},
        {"short: cleared", Block(3, {9}), 10, false, 0},
    };
    for (const auto& c : cases) {
        MemorySyncFile reader(c.bytes);
        ByteVector read;
        // Two starting bytes make the outcomes distinguishable by size alone: 2 is untouched, 0 is
        // cleared and 3 is replaced, not appended to, which would give 5.
        read.PushBack(1);
        read.PushBack(2);
        EXPECT_EQ(ReadBuffer(reader, read, c.maximum), c.read) << c.name;
        EXPECT_EQ(read.GetSize(), c.sizeAfter) << c.name;
    }
}

} // namespace
} // namespace Kestrum
