#include "core/jobs/SimpleFileReadJob.h"

#include "../files/FileTestSupport.h"

#include "core/files/FileManager.h"
#include "core/jobs/JobManager.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

void MountDisk(FileManager& files)
{
    files.MountDiskFileSystem();
}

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
        EXPECT_EQ(present.GetData(), "first line\nsecond\n\nlast without end\n");
        EXPECT_EQ(missing.GetState(), JobState::Complete);
        EXPECT_FALSE(missing.WasOpened());
        EXPECT_TRUE(missing.GetData().IsEmpty());
    }
    FileManager::Destroy();
}

} // namespace
} // namespace Kestrum
