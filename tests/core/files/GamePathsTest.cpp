/*
 * Checks how GamePaths derives its folders: the game's from the executable path or a given base
 * folder, the user's from environment variables. Most tests call Initialize on a local object,
 * while those of Create, CreateWithBaseDir and Destroy work on the one process-wide instance. A
 * test that creates this instance must destroy it before it ends, because a second Create fails
 * while it lives and other tests expect none.
 */
#include "core/files/GamePaths.h"

#include "core/files/DiskFileUtil.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedEnvironment;
using FileTestSupport::TemporaryFolder;

// Points the data home into a temporary folder for each test, because Initialize creates that
// folder when it is missing and would otherwise do so in the real user's home.
class GamePathsTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    // Declared after m_folder, so the variable is restored before the folder is removed. The name
    // holds a space on purpose of the path handling, and the folder is not made here, which lets a
    // test see Initialize make it.
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", (m_folder / "data home").string()};

    String DataHome() const { return m_folder.GetEnginePath("data home") + "\\"; }
};

TEST_F(GamePathsTest, FoldersFollowTheExecutablePath)
{
    // The base is what stands before a "Binaries" or "binaries" folder, else the executable's own
    // folder. With several, the capitalised form is cut at the last one, giving "\x\Binaries\y\",
    // and the lower-case form at the first, giving "\x\". Without any folder in the path the base
    // is empty, so the data folders become relative, such as "Data\Config\". The executables need
    // not exist; their path is handled as text.
    const struct {
        const char* executable;
        const char* executableDir;
        const char* baseDir;
    } cases[] = {
        {"D:\\Games\\G\\Binaries\\PC\\game.exe", "D:\\Games\\G\\Binaries\\PC\\", "D:\\Games\\G\\"},
        {"D:\\G\\bin\\game.exe", "D:\\G\\bin\\", "D:\\G\\bin\\"},
        {"/opt/game/binaries/linux/game", "\\opt\\game\\binaries\\linux\\", "\\opt\\game\\"},
        {"/x/Binaries/y/Binaries/z/game", "\\x\\Binaries\\y\\Binaries\\z\\", "\\x\\Binaries\\y\\"},
        {"/x/binaries/y/binaries/z/game", "\\x\\binaries\\y\\binaries\\z\\", "\\x\\"},
        {"/work/build/main/game", "\\work\\build\\main\\", "\\work\\build\\main\\"},
        {"", ".\\", ""},
        {"game", ".\\", ""},
    };
    for (const auto& c : cases) {
        GamePaths paths;
        ASSERT_TRUE(paths.Initialize(c.executable)) << c.executable;
        EXPECT_TRUE(paths.IsInitialized());
        const String base = c.baseDir;
        EXPECT_EQ(paths.GetExecutableDir(), c.executableDir) << c.executable;
        EXPECT_EQ(paths.GetBaseDir(), base) << c.executable;
        EXPECT_EQ(paths.GetConfigDir(), base + "Data\\Config\\") << c.executable;
        EXPECT_EQ(paths.GetContentDir(), base + "Data\\Content\\") << c.executable;
        EXPECT_EQ(paths.GetAlternateContentDir(), base + "Data\\Content\\") << c.executable;
        EXPECT_EQ(paths.GetSourceDir(), base + "Source\\") << c.executable;
        EXPECT_EQ(paths.GetLogDir(), base + "Data\\Log\\") << c.executable;
    }
}

TEST_F(GamePathsTest, GivenBaseFolderWins)
{
    // A given base replaces the search for a binaries folder: the first case would otherwise give
    // "D:\G\". It is simplified too, gaining a final separator and losing "a\..".
    const struct {
        const char* executable;
        const char* base;
        const char* expected;
    } cases[] = {
        {"D:\\G\\Binaries\\PC\\game.exe", "/srv/content", "\\srv\\content\\"},
        {"/work/build/main/game", "/work/build/data/", "\\work\\build\\data\\"},
        {"", "\\srv\\a\\..\\b", "\\srv\\b\\"},
    };
    for (const auto& c : cases) {
        GamePaths paths;
        ASSERT_TRUE(paths.Initialize(c.executable, c.base));
        EXPECT_EQ(paths.GetBaseDir(), c.expected) << c.base;
        EXPECT_EQ(paths.GetConfigDir(), String(c.expected) + "Data\\Config\\") << c.base;
    }
}

TEST_F(GamePathsTest, UserFoldersComeFromTheDataHome)
{
    GamePaths paths;
    ASSERT_TRUE(paths.Initialize("/game/game"));
    EXPECT_EQ(paths.GetLocalAppDataDir(), DataHome());
    EXPECT_EQ(paths.GetUserDir(), DataHome() + "GFL\\");
    // The data folder is made when missing; the game's own folder in it is not.
    EXPECT_TRUE(DirectoryExists(paths.GetLocalAppDataDir()));
    EXPECT_FALSE(DirectoryExists(paths.GetUserDir()));
}

TEST_F(GamePathsTest, HomeIsTheFallbackForAMissingOrRelativeDataHome)
{
    const ScopedEnvironment home("HOME", (m_folder / "home").string());
    const String expected = m_folder.GetEnginePath("home") + "\\.local\\share\\";
    // Unset, empty and relative values count alike as no data home.
    const std::optional<std::string> dataHomes[] = {std::nullopt, std::string(""), std::string("relative/data")};
    for (const auto& dataHome : dataHomes) {
        // Overrides the fixture's variable for one pass and puts it back at the end of the pass.
        const ScopedEnvironment xdg("XDG_DATA_HOME", dataHome);
        GamePaths paths;
        ASSERT_TRUE(paths.Initialize("/game/game"));
        EXPECT_EQ(paths.GetLocalAppDataDir(), expected);
        EXPECT_EQ(paths.GetUserDir(), expected + "GFL\\");
    }
}

TEST_F(GamePathsTest, StartUpStopsWithoutAUserDataFolder)
{
    // A plain file where a parent folder is needed makes folder creation fail whatever the user's
    // rights are, which taking away permissions would not do for root.
    m_folder.WriteFile("plain file", "x");
    const struct {
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        const char* message;
    } cases[] = {
        {std::nullopt, std::nullopt, "cannot find the user's data folder"},
        {std::string("relative"), std::string("also/relative"), "cannot find the user's data folder"},
        {(m_folder / "plain file" / "data").string(), std::nullopt, "cannot create the user's data folder"},
    };
    // The message tells the two failures apart: no absolute folder named by either variable, or
    // one that is named but cannot be made.
    for (const auto& c : cases) {
        const ScopedEnvironment xdg("XDG_DATA_HOME", c.dataHome);
        const ScopedEnvironment home("HOME", c.home);
        GamePaths paths;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(paths.Initialize("/game/game"));
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // A failed start must not leave the object looking ready, nor, as checked next, leave an
        // instance behind from Create.
        EXPECT_FALSE(paths.IsInitialized());

        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(GamePaths::Create(String("/game/game")));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(GamePaths::GetInstance(), nullptr);
    }
}

TEST_F(GamePathsTest, FoldersStartAsDotAndSettersStoreSimplifiedText)
{
    GamePaths paths;
    EXPECT_FALSE(paths.IsInitialized());
    EXPECT_EQ(paths.GetBaseDir(), ".\\");
    EXPECT_EQ(paths.GetUserDir(), ".\\");
    // Before Initialize the configuration paths are invalid, even though the folders already read
    // as ".\".
    EXPECT_FALSE(paths.GetApplicationIniFilePath().IsValid());

    paths.SetContentDir("/a/b/../c/");
    EXPECT_EQ(paths.GetContentDir(), "\\a\\c\\");
    // A leading ".." has no folder to cancel, so the text cannot be simplified; the setter ignores
    // it and the earlier folder stays.
    paths.SetContentDir("..\\escape\\");
    EXPECT_EQ(paths.GetContentDir(), "\\a\\c\\");
    // White space is trimmed, "." is dropped and slashes are turned, but a relative folder stays
    // relative.
    paths.SetLogDir("  logs/./today/ ");
    EXPECT_EQ(paths.GetLogDir(), "logs\\today\\");
}

TEST_F(GamePathsTest, ConfigurationFilesAreConfigPaths)
{
    GamePaths paths;
    ASSERT_TRUE(paths.Initialize("/game/game"));
    const struct {
        FilePath path;
        const char* name;
    } cases[] = {
        {paths.GetAchievementsIniFilePath(), "achievements.ini"}, {paths.GetApplicationIniFilePath(), "application.ini"},
        {paths.GetAudioIniFilePath(), "audio.ini"},               {paths.GetGlobalsIniFilePath(), "globals.ini"},
        {paths.GetGuiIniFilePath(), "gui.ini"},                   {paths.GetInputIniFilePath(), "input.ini"},
        {paths.GetOnlineIniFilePath(), "online.ini"},             {paths.GetCombosIniFilePath(), "combos.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.path.IsValid()) << c.name;
        // Works without a process-wide instance, because a relative name is read without looking
        // up any folder.
        EXPECT_TRUE(c.path == FilePath::CreateConfigFilePath(c.name)) << c.name;
    }
}

TEST_F(GamePathsTest, OneInstanceAtATime)
{
    ASSERT_TRUE(GamePaths::Create(String("/game/Binaries/game")));
    ASSERT_NE(GamePaths::GetInstance(), nullptr);
    EXPECT_EQ(GamePaths::GetInstance()->GetBaseDir(), "\\game\\");
    // GameDirectory reads the process-wide instance, so this also shows that Create made it
    // reachable there.
    EXPECT_EQ(GameDirectory::GetPath(GameDirectory::Config), "\\game\\Data\\Config\\");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(GamePaths::Create(String("/other/game")));
    ::testing::internal::GetCapturedStderr();
    // The refused second Create must leave the first instance as it was.
    EXPECT_EQ(GamePaths::GetInstance()->GetBaseDir(), "\\game\\");
    GamePaths::Destroy();
    EXPECT_EQ(GamePaths::GetInstance(), nullptr);
    // Calling Destroy again with no instance left must be harmless.
    GamePaths::Destroy();
}

TEST_F(GamePathsTest, RelativeBaseFolderIsTakenFromTheCurrentDirectory)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current directory belongs to the whole process. It is put back before the first
    // assertion, since a failing ASSERT returns at once and would leave later tests in a folder
    // that is about to be removed.
    std::filesystem::current_path(m_folder.GetPath());
    const bool created = GamePaths::CreateWithBaseDir("content/here");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(created);
    // The relative base was made absolute during the call, so it still names the temporary folder
    // after the directory has changed back.
    EXPECT_EQ(GamePaths::GetInstance()->GetBaseDir(), m_folder.GetEnginePath() + "content\\here\\");
    EXPECT_EQ(std::filesystem::current_path(), previous);
    GamePaths::Destroy();
}

} // namespace
} // namespace Kestrum
