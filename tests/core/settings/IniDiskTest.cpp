/*
 * Writes settings text into a temporary folder and reads it back through the ini and CSV readers,
 * so path lookup, line ends and escaping are exercised on real files. Ini files in the
 * configuration folder go through IniFile::Load with a FilePath, while files elsewhere go through
 * LoadFile with a full path. The folder and the game paths come from the fixture, so a file has to
 * be written before the load that names it.
 */
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"

#include "tests/core/files/FileTestSupport.h"
#include "tests/core/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using SettingsTest::GetValueText;
using FileTestSupport::TemporaryFolder;

using SettingsDiskTest = SettingsTest::ConfigFolderTest;

TEST_F(SettingsDiskTest, LoadsAConfigFileWithAnIncludeFoundIgnoringCase)
{
    // The on-disk names differ in case from both the load path and the include, and the separators
    // are mixed. The quotes keep the blanks around Corvane, which trimming would otherwise remove.
    WriteConfigFile("Menus/Main.INI", "#include \"..\\Shared.ini\"\r\n[Main]\r\nTitle = \"  Corvane \"\r\n");
    WriteConfigFile("shared.ini", "[Shared]\nColour=1 0.5 0 1\n");

    IniFile file;
    ASSERT_TRUE(file.Load(FilePath::CreateConfigFilePath("menus\\main.ini"), false, true));
    EXPECT_EQ(GetValueText(file, "Main", "Title"), "  Corvane ");
    EXPECT_EQ(GetValueText(file, "Shared", "Colour"), "1 0.5 0 1");
}

TEST_F(SettingsDiskTest, AnIncludeOutsideTheConfigFolderIsNotOpened)
{
    // Both files exist outside the configuration folder and carry the section that is checked for
    // below, so a followed include would show up as a section.
    m_folder.WriteFile("game/Data/outside.ini", "[Outside]\nsecret=1\n");
    m_folder.WriteFile("outside.ini", "[Outside]\nsecret=2\n");
    for (const char* const include : {"..\\outside.ini", "..\\..\\..\\outside.ini", "../../../../../../../../outside.ini"}) {
        WriteConfigFile("main.ini", std::string("#include \"") + include + "\"\n[Main]\n");
        // Each pass rewrites the same path, so lines cached by an earlier pass must be dropped or
        // the new include would not be seen.
        IniFile::InvalidateCachedFile(FilePath::CreateConfigFilePath("main.ini"));
        IniFile file;
        EXPECT_FALSE(file.Load(FilePath::CreateConfigFilePath("main.ini"), false, true)) << include;
        EXPECT_EQ(file.GetSection("Outside"), nullptr) << include;
    }
}

TEST_F(SettingsDiskTest, AFullPathIncludeInsideTheConfigFolderIsFollowed)
{
    WriteConfigFile("shared.ini", "[Shared]\nk=v\n");
    const String fullPath = m_paths.Get().GetConfigDir() + "shared.ini";
    WriteConfigFile("main.ini", std::string("#include \"") + fullPath.CStr() + "\"\n");
    IniFile file;
    ASSERT_TRUE(file.Load(FilePath::CreateConfigFilePath("main.ini"), false, true));
    EXPECT_EQ(GetValueText(file, "Shared", "k"), "v");
}

TEST_F(SettingsDiskTest, LoadFileReadsAFullPathWithoutTheCache)
{
    m_folder.WriteFile("user/settings.ini", "[Display]\nWidth=1280\n");
    const String fullPath = m_folder.GetEnginePath("user/settings.ini");
    IniFile file;
    ASSERT_TRUE(file.LoadFile(fullPath, false, false));
    EXPECT_EQ(GetValueText(file, "Display", "Width"), "1280");
    // A successful LoadFile leaves no entry behind in the shared cache.
    EXPECT_EQ(SettingsFileCache::GetInstance()->GetFileCount(), 0u);
    EXPECT_FALSE(IniFile().LoadFile(m_folder.GetEnginePath("user/missing.ini"), false, false));
}

TEST_F(SettingsDiskTest, WrittenSectionReadsBackFromDisk)
{
    IniSection section("Display");
    // Outer blanks, quotes, a backslash and tabs all have a meaning to the parser, so ToString has
    // to quote and escape them for the same text to return.
    section.SetValue("Name", "  \"odd\" \\ value\twith\ttabs ");
    section.SetValue("Width", "1920");
    m_folder.WriteFile("user/gflconfig.ini", section.ToString().CStr());

    IniFile file;
    ASSERT_TRUE(file.LoadFile(m_folder.GetEnginePath("user/gflconfig.ini"), false, false));
    EXPECT_EQ(GetValueText(file, "Display", "Name"), "  \"odd\" \\ value\twith\ttabs ");
    EXPECT_EQ(GetValueText(file, "Display", "Width"), "1920");
}

TEST_F(SettingsDiskTest, CSVFileParsesATableFromDisk)
{
    WriteConfigFile("PlayerLevel.csv", "Level,Experience,Designer Comment\r\n1,0,start\r\n2,150,\r\n");
    CSVTable table;
    CSVFile reader;
    ASSERT_TRUE(reader.Parse(table, FilePath::CreateConfigFilePath("playerlevel.csv"), 1, 0));
    CSVTableKey key;
    // The key is the row's Level followed by the column name: "2" and "Experience" lead to the
    // cell holding 150.
    key.Add("2");
    key.Add("Experience");
    float experience = 0.0f;
    EXPECT_TRUE(table.GetFloat(key, experience));
    EXPECT_FLOAT_EQ(experience, 150.0f);
    EXPECT_EQ(table.GetEntryCount(), 2u);

    // The table filled above is passed again, so clearing it before opening the file would drop
    // the count from 2 to 0.
    EXPECT_FALSE(reader.Parse(table, FilePath::CreateConfigFilePath("missing.csv"), 1, 0));
    EXPECT_EQ(table.GetEntryCount(), 2u) << "a missing file leaves the table as it was";
}

} // namespace
} // namespace Kestrum
