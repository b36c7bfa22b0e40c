/*
 * Checks positional reads from a stdio stream: ReadFileAt must return the bytes at an absolute
 * offset without moving the stream's own position, also when several threads read one stream. Both
 * tests fill a temporary file, flush it so the bytes are in the file, and compare the reads with
 * the string they wrote.
 */
#include "platform/os/OsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::OS {
namespace {

TEST(OsFile, ReadFileAtLeavesTheStreamAlone)
{
    std::FILE* const stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    const std::string bytes = "0123456789abcdefghij";
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
    ASSERT_EQ(std::fflush(stream), 0);
    ASSERT_TRUE(SeekFile(stream, 3, SEEK_SET));

    struct Case {
        std::uint64_t offset;
        std::size_t count;
        std::string expected;
    };
    // Reads past the end come back short: 100 bytes asked at offset 16 give the last 4 of 20.
    // UINT64_MAX - 2 plus 5 wraps round to 2, which a plain end check would accept.
    const Case cases[] = {
        {0, 4, "0123"},  {10, 6, "abcdef"}, {16, 100, "ghij"},         {20, 5, ""},
        {1000, 5, ""},   {5, 0, ""},        {UINT64_MAX - 2, 5, ""},   {1ull << 63, 5, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.offset);
        std::string read(test.count, '\0');
        read.resize(ReadFileAt(stream, test.offset, read.data(), test.count));
        EXPECT_EQ(read, test.expected);
    }
    EXPECT_EQ(TellFile(stream), 3);
    EXPECT_EQ(std::fgetc(stream), '3');
    std::fclose(stream);
    char byte = 0;
    EXPECT_EQ(ReadFileAt(nullptr, 0, &byte, 1), 0u);
}

TEST(OsFile, ThreadsReadOneStreamAtOnce)
{
    std::FILE* const stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::string bytes(1 << 16, '\0');
    // The i / 251 term makes bytes 256 apart differ, which helps to expose a chunk read from the
    // wrong place.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
    ASSERT_EQ(std::fflush(stream), 0);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            char chunk[509];
            // Starts 13 bytes apart give the threads different ranges. For t = 0 the last chunk is
            // short: 65536 - 128 * 509 = 384 bytes.
            for (std::size_t offset = static_cast<std::size_t>(t) * 13; offset < bytes.size(); offset += sizeof(chunk)) {
                const std::size_t got = ReadFileAt(stream, offset, chunk, sizeof(chunk));
                const std::size_t expected = std::min(sizeof(chunk), bytes.size() - offset);
                if (got != expected || bytes.compare(offset, got, chunk, got) != 0)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    std::fclose(stream);
}

} // namespace
} // namespace Kestrum::OS
