/*
 * Checks which copy of a file wins when several mounted packages and the disk hold it. Each case
 * writes packages that carry the same \"order.ini\" with a different value, starts the core with
 * MountPackages as the mount callback and reads the value back, which names the winner.
 */
#include "core/files/CoreStartup.h"
#include "core/files/FileManager.h"
#include "core/files/FilePath.h"
#include "core/settings/IniFile.h"
#include "game/app/platform/MountPackages.h"
#include "tests/engine/EngineTestSupport.h"
#include "tools/sar/PackageWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Writes a config package holding "order.ini" with the given value.
void WriteConfigPackage(const std::filesystem::path& path, const std::string& value)
{
    PackageWriter writer(PackageWriter::ConfigCode, false);
    const std::string text = "[Order]\nValue=" + value + "\n";
    String error;
    // A fatal gtest assertion needs a void function and leaves just this helper, not the calling
    // test.
    ASSERT_TRUE(writer.AddData(String("order.ini"), text.data(), text.size(), error)) << error.CStr();
    ASSERT_TRUE(writer.Write(String(path.string().c_str()), error)) << error.CStr();
}

struct MountCase {
    const char* name;
    // The packages (by index into GamePackageNames) that hold "order.ini", each with its own name as value.
    std::vector<int> packages;
    bool looseFile;
    // The package's file name, \"loose\" for the file on disk, or empty when nothing holds
    // \"order.ini\".
    const char* expected;
};

class MountPackagesTest : public testing::TestWithParam<MountCase> {};

TEST_P(MountPackagesTest, LaterPackagesHideEarlierOnesAndLooseFilesHideThemAll)
{
    const MountCase& testCase = GetParam();
    const EngineContentFolder content;
    for (const int index : testCase.packages) {
        const std::string packageName = GamePackageNames[index];
        // Keeps what follows the first backslash. Without one, npos + 1 wraps to 0 and the whole
        // name is kept.
        const std::string fileName = packageName.substr(packageName.find('\\') + 1);
        WriteConfigPackage(content.GetPath() / "Data" / fileName, fileName);
    }
    if (testCase.looseFile)
        WriteTextFile(content.GetPath() / "Data" / "Config" / "order.ini", "[Order]\nValue=loose\n");

    // Must be set before CoreInitialize, which does the mounting.
    FileManager::SetMountCallback(&MountPackages);
    ASSERT_TRUE(CoreInitialize(String(content.GetBaseFolder().c_str())));
    // Every package is mounted, readable or not, and the disk last.
    EXPECT_EQ(FileManager::GetInstance()->GetMountedCount(), 7u);

    IniFile settings;
    const bool loaded = settings.Load(FilePath::CreateConfigFilePath(String("order.ini")), false, false);
    // Stays empty if the load fails, which is what \"NowhereAtAll\" expects.
    String value;
    if (loaded && settings.GetSection(String("Order")))
        settings.GetSection(String("Order"))->GetValue(String("Value"), value);
    EXPECT_STREQ(value.CStr(), testCase.expected);

    CoreShutdown();
    // The callback is global and would otherwise reach later tests.
    FileManager::SetMountCallback(nullptr);
}

// With {0, 4} both packages hold the file; index 4 is mounted later, so PC_UI.sar is read.
INSTANTIATE_TEST_SUITE_P(
    Orders, MountPackagesTest,
    testing::Values(MountCase{"OnePackage", {0}, false, "PC_Config.sar"},
                    MountCase{"LastMountedPackageWins", {0, 4}, false, "PC_UI.sar"},
                    MountCase{"VideoIsMountedLast", {0, 1, 2, 3, 4, 5}, false, "PC_Video.sar"},
                    MountCase{"LooseFileWins", {0, 5}, true, "loose"},
                    MountCase{"NoPackageAtAll", {}, true, "loose"},
                    MountCase{"NowhereAtAll", {}, false, ""}),
    [](const testing::TestParamInfo<MountCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrum::Test
