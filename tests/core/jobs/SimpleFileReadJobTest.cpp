/*
 * These tests read small text files through SimpleFileReadJob on worker threads and check the
 * text, the final state and the opened and truncated flags. Each test sets up a temporary game
 * folder and the FileManager first, then a JobManager in an inner scope, starts the jobs and waits
 * before reading results. The inner scope makes jobs and workers go away before
 * FileManager::Destroy, since a running job still needs the file system.
 */
#include "core/jobs/SimpleFileReadJob.h"

#include "../files/FileTestSupport.h"

#include "core/files/FileManager.h"
#include "core/jobs/JobManager.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

void MountDisk(FileManager& files)
{
    files.MountDiskFileSystem();
}

// A missing file is not a failed job: it completes with empty data, and WasOpened is what tells
// the two apart. The file is written as Notes.txt but asked for as notes.txt, so the lookup must
// also bridge the difference in case.
TEST(SimpleFileReadJobTest, ReadsTheWholeTextOnAWorkerAndCompletesEvenWithoutTheFile)
{
    FileTestSupport::TemporaryFolder folder;
    FileTestSupport::ScopedGamePaths paths(folder);
    ASSERT_TRUE(FileManager::Create(&MountDisk));
    folder.WriteFile("game/Data/Config/Notes.txt", "first line\nsecond\n\nlast without end");
    {
        JobManager jobs(2);
        SimpleFileReadJob present(FilePath::CreateConfigFilePath("notes.txt"), true, 1, 7);
        SimpleFileReadJob missing(FilePath::CreateConfigFilePath("absent.txt"), true, 1, 8);
        present.StartJob(true);
        missing.StartJob(true);
        present.WaitUntilJobIsNotRunning();
        missing.WaitUntilJobIsNotRunning();
        EXPECT_EQ(present.GetState(), JobState::Complete);
        EXPECT_TRUE(present.WasOpened());
        // The source has no final line end, yet the result has one, because each line is given
        // back with its own "\n".
        EXPECT_EQ(present.GetData(), "first line\nsecond\n\nlast without end\n");
        EXPECT_EQ(missing.GetState(), JobState::Complete);
        EXPECT_FALSE(missing.WasOpened());
        EXPECT_TRUE(missing.GetData().IsEmpty());
    }
    FileManager::Destroy();
}

// With a maximum size, a longer file keeps its whole lines within the limit, or the whole UTF-8 characters when
// the limit holds no line end; line ends come out as the unlimited read gives them.
TEST(SimpleFileReadJobTest, AMaximumSizeKeepsWholeLinesOrCharactersWithinIt)
{
    FileTestSupport::TemporaryFolder folder;
    FileTestSupport::ScopedGamePaths paths(folder);
    ASSERT_TRUE(FileManager::Create(&MountDisk));
    // With "ab\ncdef\n" and limit 5 the bytes read are "ab\ncd", cut back to "ab\n". With "ab"
    // plus a three-byte character and limit 4 there is no line end to go back to, so only the
    // unfinished character is dropped and "ab" gets a line end.
    const struct {
        const char* name;
        std::string text;
        std::uint32_t limit;
        std::string expected;
        bool truncated;
    } cases[] = {
        {"exactly the limit", "ab\ncd\n", 6, "ab\ncd\n", false},
        {"under the limit, no last line end", "ab\r\ncd", 64, "ab\ncd\n", false},
        {"one byte over", "ab\ncd\ne", 6, "ab\ncd\n", true},
        {"cut inside a line", "ab\ncdef\n", 5, "ab\n", true},
        {"cut after a carriage return", "ab\r\ncd", 3, "ab\n", true},
        {"no line end, cut inside a character", "ab\xe2\x82\xac", 4, "ab\n", true},
        {"no line end, whole characters", "ab\xe2\x82\xacz", 5, "ab\xe2\x82\xac\n", true},
        {"a zero byte ends the text", std::string("ab\0cd\n", 6), 64, "ab\n", false},
    };
    {
        JobManager jobs(2);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case overwrites the same file, so a job must read it afresh.
            folder.WriteFile("game/Data/Config/Limited.txt", c.text);
            SimpleFileReadJob job(FilePath::CreateConfigFilePath("limited.txt"), true, 1, 7);
            job.SetMaximumSize(c.limit);
            job.StartJob(true);
            job.WaitUntilJobIsNotRunning();
            EXPECT_EQ(job.GetState(), JobState::Complete);
            EXPECT_EQ(std::string(job.GetData().CStr()), c.expected);
            EXPECT_EQ(job.WasTruncated(), c.truncated);
            // One byte above the limit is allowed for the added line end: the five bytes of "ab"
            // and the three-byte character become six.
            EXPECT_LE(job.GetData().GetSize(), c.limit + 1);
        }
    }
    FileManager::Destroy();
}

} // namespace
} // namespace Kestrum
