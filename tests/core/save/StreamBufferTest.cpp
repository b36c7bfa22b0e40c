/*
 * Checks a growable byte buffer with one position shared by reading and writing: integers,
 * strings, lines, padding, and transfer to and from files. Writes leave the position behind the
 * last byte, so the tests rewind before they read back. Failure cases check the position as well
 * as the result, since a caller goes on from there. File tests use an in-memory file that can
 * report a false size or refuse writing.
 */
#include "core/save/StreamBuffer.h"

#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::MemorySyncFile;

std::vector<std::uint8_t> BytesOf(const StreamBuffer& buffer)
{
    return std::vector<std::uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// Writes at the current position and moves it, so a test that wants to read next must rewind
// first.
void WriteBytes(StreamBuffer& buffer, const std::vector<std::uint8_t>& bytes)
{
    buffer.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

TEST(StreamBufferTest, WriteOverwritesAtThePositionAndGrowsWithZeroBytes)
{
    StreamBuffer buffer;
    WriteBytes(buffer, {1, 2, 3});
    // Of the four bytes written at position 2, one replaces the 3 and three extend the buffer, so
    // the size becomes 2 + 4 = 6.
    ASSERT_TRUE(buffer.SetPosition(2));
    WriteBytes(buffer, {9, 8, 7, 6});
    EXPECT_EQ(buffer.GetSize(), 6u);
    EXPECT_EQ(buffer.GetPosition(), 6u);
    EXPECT_EQ(BytesOf(buffer), (std::vector<std::uint8_t>{1, 2, 9, 8, 7, 6}));

    buffer.Write(nullptr, 0);
    EXPECT_EQ(buffer.GetSize(), 6u);
    // The position may equal the size, which is where appending starts, but not pass it. A refused
    // move leaves it where it was.
    EXPECT_FALSE(buffer.SetPosition(7));
    EXPECT_EQ(buffer.GetPosition(), 6u);
}

TEST(StreamBufferTest, IntegersAreLittleEndianAndReadBack)
{
    StreamBuffer buffer;
    buffer.WriteUInt32(0x11223344u);
    buffer.WriteUInt8(0xAB);
    EXPECT_EQ(BytesOf(buffer), (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11, 0xAB}));
    buffer.Rewind();
    std::uint32_t word = 0;
    std::uint8_t byte = 0;
    EXPECT_TRUE(buffer.ReadUInt32(word));
    EXPECT_TRUE(buffer.ReadUInt8(byte));
    EXPECT_EQ(word, 0x11223344u);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_FALSE(buffer.ReadUInt8(byte));
}

// The huge counts guard against overflow: position 2 plus 0xFFFFFFFF wraps to 1 in 32 bits and
// would seem to fit in 4 bytes. The count has to be compared with the bytes that remain.
TEST(StreamBufferTest, ReadsPastTheEndFailWithoutMoving)
{
    struct Case {
        std::uint32_t size;
        std::uint32_t position;
        std::uint32_t count;
        bool fits;
    };
    const Case cases[] = {
        {0, 0, 0, true},          {0, 0, 1, false},         {4, 0, 4, true},          {4, 1, 4, false},
        {4, 4, 0, true},          {4, 4, 1, false},         {4, 2, 0xFFFFFFFFu, false}, {4, 3, 0xFFFFFFFEu, false},
        {8, 1, 0xFFFFFFFFu, false}, {8, 7, 1, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("size " + std::to_string(test.size) + " position " + std::to_string(test.position) + " count " +
                     std::to_string(test.count));
        StreamBuffer buffer;
        const std::vector<std::uint8_t> bytes(test.size, 0x5A);
        WriteBytes(buffer, bytes);
        ASSERT_TRUE(buffer.SetPosition(test.position));
        EXPECT_EQ(buffer.HasRemaining(test.count), test.fits);
        // Larger counts do not fit the local array, so they are tried with HasRemaining alone.
        if (test.count <= 16) {
            std::uint8_t destination[16] = {};
            EXPECT_EQ(buffer.Read(destination, test.count), test.fits);
            EXPECT_EQ(buffer.GetPosition(), test.fits ? test.position + test.count : test.position);
        }
    }
}

TEST(StreamBufferTest, StringsRoundTripWithTheirLengthAndTerminator)
{
    StreamBuffer buffer;
    buffer.WriteString(String("key"));
    buffer.WriteString(String());
    // The length includes the terminator, so "key" stores 4 and an empty string stores 1 and a
    // single zero byte.
    EXPECT_EQ(BytesOf(buffer), (std::vector<std::uint8_t>{4, 0, 0, 0, 'k', 'e', 'y', 0, 1, 0, 0, 0, 0}));
    buffer.Rewind();
    String text;
    EXPECT_TRUE(buffer.ReadString(text));
    EXPECT_EQ(text, "key");
    EXPECT_TRUE(buffer.ReadString(text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(buffer.GetPosition(), buffer.GetSize());
}

// A length that can be read is consumed even when the string behind it is refused, so the position
// ends at 4. When the length itself is cut short, nothing is consumed. Length 0 is invalid because
// even an empty string counts its terminator.
TEST(StreamBufferTest, MalformedStringsFailAfterTheLength)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"zero length", {0, 0, 0, 0, 'a', 0}},
        {"last byte not zero", {2, 0, 0, 0, 'a', 'b'}},
        {"length past the end", {5, 0, 0, 0, 'a', 0}},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StreamBuffer buffer;
        WriteBytes(buffer, test.bytes);
        buffer.Rewind();
        String text("untouched");
        EXPECT_FALSE(buffer.ReadString(text));
        EXPECT_EQ(buffer.GetPosition(), 4u);
    }
    StreamBuffer shortLength;
    WriteBytes(shortLength, {3, 0});
    shortLength.Rewind();
    String text;
    EXPECT_FALSE(shortLength.ReadString(text));
    EXPECT_EQ(shortLength.GetPosition(), 0u);
}

// A carriage return stays in the line, because just line feeds and form feeds end one. CountLines
// gives the number of line ends plus one, so it counts the unterminated tail, while ReadLine
// refuses that tail and leaves the position at its start, here 14.
TEST(StreamBufferTest, ReadLineStopsAtLineAndFormFeedsAndKeepsAnUnterminatedTail)
{
    StreamBuffer buffer;
    const std::string text = "first\r\nsecond\fthird";
    buffer.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    buffer.Rewind();
    EXPECT_EQ(buffer.CountLines(), 3u);
    String line;
    EXPECT_TRUE(buffer.ReadLine(line));
    EXPECT_EQ(line, "first\r");
    EXPECT_TRUE(buffer.ReadLine(line));
    EXPECT_EQ(line, "second");
    const std::uint32_t tailPosition = buffer.GetPosition();
    EXPECT_FALSE(buffer.ReadLine(line));
    EXPECT_EQ(buffer.GetPosition(), tailPosition);

    EXPECT_EQ(StreamBuffer().CountLines(), 1u);
}

TEST(StreamBufferTest, PadToWritesZerosOnlyBelowTheOffset)
{
    StreamBuffer buffer;
    WriteBytes(buffer, {7, 7, 7, 7, 7});
    ASSERT_TRUE(buffer.SetPosition(1));
    // Padding runs from the position, not from the end of the data: offsets 1 and 2 are
    // overwritten and the position moves to 3. PadTo(2) then has nothing to do, and PadTo(7)
    // zeroes offsets 3 to 6 and grows the buffer by two.
    buffer.PadTo(3);
    EXPECT_EQ(BytesOf(buffer), (std::vector<std::uint8_t>{7, 0, 0, 7, 7}));
    buffer.PadTo(2);
    EXPECT_EQ(buffer.GetPosition(), 3u);
    buffer.PadTo(7);
    EXPECT_EQ(BytesOf(buffer), (std::vector<std::uint8_t>{7, 0, 0, 0, 0, 0, 0}));
}

TEST(StreamBufferTest, ClearKeepsTheCapacity)
{
    StreamBuffer buffer;
    buffer.Reserve(64);
    WriteBytes(buffer, {1, 2, 3});
    buffer.Clear();
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetPosition(), 0u);
    // Clearing drops the contents but keeps the memory, so a buffer can be refilled without
    // allocating up to that size.
    EXPECT_GE(buffer.GetCapacity(), 64u);
}

TEST(StreamBufferTest, LoadFromFileTakesFilesUpToTheLimit)
{
    struct Case {
        std::uint64_t reportedSize;
        bool loads;
    };
    const Case cases[] = {{StreamBuffer::MaxFileSize, true}, {StreamBuffer::MaxFileSize + 1ull, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reportedSize);
        // The file really holds as many bytes as it reports, so the second case fails because of
        // the limit and not because of a short read.
        MemorySyncFile file(std::vector<std::uint8_t>(static_cast<std::size_t>(test.reportedSize), 0x33));
        StreamBuffer buffer;
        EXPECT_EQ(buffer.LoadFromFile(file), test.loads);
        EXPECT_EQ(buffer.GetSize(), test.loads ? StreamBuffer::MaxFileSize : 0u);
        // Loading leaves the position at the start, so reading can begin without a rewind.
        EXPECT_EQ(buffer.GetPosition(), 0u);
    }
}

TEST(StreamBufferTest, LoadFromFileFailsEmptyOnAShortRead)
{
    MemorySyncFile file(std::vector<std::uint8_t>{1, 2, 3});
    // The file promises five bytes and delivers three. The load must fail and also drop the 9
    // written before it, so no partial data remains.
    file.SetReportedSize(5);
    StreamBuffer buffer;
    WriteBytes(buffer, {9});
    EXPECT_FALSE(buffer.LoadFromFile(file));
    EXPECT_EQ(buffer.GetSize(), 0u);

    MemorySyncFile empty;
    // An empty file is a successful load of nothing, so the size alone does not show a failure.
    EXPECT_TRUE(buffer.LoadFromFile(empty));
    EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST(StreamBufferTest, SaveToFileWritesEveryByteOrFails)
{
    StreamBuffer buffer;
    WriteBytes(buffer, {4, 5, 6});
    MemorySyncFile file;
    // The position stands at the end after the writes, so saving has to take the whole buffer and
    // not the part behind the position.
    EXPECT_TRUE(buffer.SaveToFile(file));
    EXPECT_EQ(file.GetBytes(), (std::vector<std::uint8_t>{4, 5, 6}));

    MemorySyncFile readOnly;
    readOnly.SetWritable(false);
    EXPECT_FALSE(buffer.SaveToFile(readOnly));
}

} // namespace
} // namespace Kestrum
