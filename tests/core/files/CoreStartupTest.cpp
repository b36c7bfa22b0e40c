/*
 * Checks that CoreInitialize brings up the GamePaths and FileManager singletons together, that
 * CoreShutdown clears both, and that a failed or repeated start leaves consistent state. The
 * singletons and the mount callback belong to the whole process, so each successful start here is
 * paired with a CoreShutdown, and the callback is put back by a scope guard. The fixture points
 * XDG_DATA_HOME into a temporary folder. A separate table checks how the leak report path is put
 * together.
 */
#include "core/files/CoreStartup.h"

#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedEnvironment;
using FileTestSupport::TemporaryFolder;

// MountDiskTwice carries no state of its own, so its calls are counted here; a test must reset the
// count before starting.
int g_mountCalls = 0;

// Two mounts give a count of 2, which cannot be mistaken for the single mount made without a
// callback.
void MountDiskTwice(FileManager& manager)
{
    ++g_mountCalls;
    manager.MountDiskFileSystem();
    manager.MountDiskFileSystem();
}

// Restores the process-wide mount callback.
class ScopedMountCallback {
public:
    // The old callback is saved in the initializer list, before the body replaces it.
    explicit ScopedMountCallback(MountCallback callback)
        : m_previous(FileManager::GetMountCallback())
    {
        FileManager::SetMountCallback(callback);
    }
    ~ScopedMountCallback() { FileManager::SetMountCallback(m_previous); }

private:
    MountCallback m_previous;
};

class CoreStartupTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    // Must stay below m_folder, because its initializer reads that folder's path.
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", (m_folder / "data home").string()};
};

TEST_F(CoreStartupTest, StartsPathsAndFilesAndStopsThemInReverse)
{
    m_folder.WriteFile("content/Data/Config/application.ini", "[Application]\n");
    const ScopedMountCallback callback(&MountDiskTwice);
    g_mountCalls = 0;
    ASSERT_TRUE(CoreInitialize(m_folder.GetEnginePath("content")));
    ASSERT_NE(GamePaths::GetInstance(), nullptr);
    ASSERT_NE(FileManager::GetInstance(), nullptr);
    EXPECT_EQ(GamePaths::GetInstance()->GetBaseDir(), m_folder.GetEnginePath("content") + "\\");
    EXPECT_EQ(g_mountCalls, 1);
    EXPECT_EQ(FileManager::GetInstance()->GetMountedCount(), 2u);

    const FilePath application = GamePaths::GetInstance()->GetApplicationIniFilePath();
    EXPECT_TRUE(FileManager::GetInstance()->Exists(application));
    // "[Application]" is 13 characters and the line feed makes 14.
    EXPECT_EQ(FileManager::GetInstance()->GetFileSize(application), 14u);

    CoreShutdown();
    EXPECT_EQ(FileManager::GetInstance(), nullptr);
    EXPECT_EQ(GamePaths::GetInstance(), nullptr);
}

TEST_F(CoreStartupTest, MountsTheDiskAloneWithoutACallback)
{
    const ScopedMountCallback callback(nullptr);
    ASSERT_TRUE(CoreInitialize(m_folder.GetEnginePath()));
    EXPECT_EQ(FileManager::GetInstance()->GetMountedCount(), 1u);
    CoreShutdown();
}

TEST_F(CoreStartupTest, StopsWithAMessageWithoutAUserDataFolder)
{
    // Hides the fixture's value until the test ends. HOME has to go as well, or it could still
    // supply a data folder.
    const ScopedEnvironment noDataHome("XDG_DATA_HOME", std::nullopt);
    const ScopedEnvironment noHome("HOME", std::nullopt);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(CoreInitialize(m_folder.GetEnginePath()));
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("user's data folder"), std::string::npos) << message;
    EXPECT_EQ(GamePaths::GetInstance(), nullptr);
    EXPECT_EQ(FileManager::GetInstance(), nullptr);
    CoreShutdown();
}

TEST_F(CoreStartupTest, SecondStartFailsAndKeepsTheFirst)
{
    ASSERT_TRUE(CoreInitialize(m_folder.GetEnginePath("first")));
    ::testing::internal::CaptureStderr();
    // The refused start must not replace the base folder, so "first" is still expected below.
    EXPECT_FALSE(CoreInitialize(m_folder.GetEnginePath("second")));
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(GamePaths::GetInstance(), nullptr);
    EXPECT_EQ(GamePaths::GetInstance()->GetBaseDir(), m_folder.GetEnginePath("first") + "\\");
    CoreShutdown();
}

TEST(LeakReportPathTest, NamedByDateAndTimeInTheLogFolder)
{
    // Numbers are padded to two digits, so month 3 becomes 03. A missing final backslash is added,
    // but an empty folder yields the bare file name.
    const struct {
        const char* logDir;
        int date[6];
        const char* expected;
    } cases[] = {
        {"\\game\\Data\\Log\\", {2024, 3, 7, 9, 5, 1}, "\\game\\Data\\Log\\MemoryLeaks_2024-03-07-09_05_01.txt"},
        {"\\game\\Data\\Log", {1999, 12, 31, 23, 59, 59}, "\\game\\Data\\Log\\MemoryLeaks_1999-12-31-23_59_59.txt"},
        {"", {2030, 1, 1, 0, 0, 0}, "MemoryLeaks_2030-01-01-00_00_00.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeLeakReportPath(c.logDir, c.date[0], c.date[1], c.date[2], c.date[3], c.date[4], c.date[5]),
                  c.expected);
    }
}

} // namespace
} // namespace Kestrum
