/*
 * Checks how a path text turns into a FilePath, made of a directory kind, a file type and a
 * lower-case relative name without extension, and how these give back a full path. The
 * FilePathTest cases run against game paths set up in a temporary folder, because full paths are
 * matched against the kind's folder and are built from it. The plain TEST cases need no folders,
 * and the last one requires that no GamePaths instance exists, so an instance left behind by
 * another test in the same process would make it fail.
 */
#include "core/files/FilePath.h"

#include "core/containers/Hash.h"
#include "core/containers/HashTable.h"
#include "core/files/GamePaths.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

TEST(FileTypeTest, EveryExtensionMapsToItsOwnType)
{
    // Starts at 1 to pass over Unknown, whose empty extension would fail the assertion below.
    for (std::int32_t value = 1; value < FileType::Count; ++value) {
        const auto type = static_cast<FileType::Type>(value);
        const String& extension = FileType::GetExtension(type);
        ASSERT_FALSE(extension.IsEmpty()) << value;
        EXPECT_EQ(extension[0], '.') << value;
        // The round trip also proves that extensions are distinct: if two types shared one,
        // FromExtension could return just one of them and the other would fail here.
        EXPECT_EQ(FileType::FromExtension(extension), type) << extension.CStr();
    }
    EXPECT_EQ(FileType::GetExtension(FileType::Unknown), "");
    // Values outside the known types, above or below, must give an empty text rather than read
    // past a table.
    EXPECT_EQ(FileType::GetExtension(static_cast<FileType::Type>(31)), "");
    EXPECT_EQ(FileType::GetExtension(static_cast<FileType::Type>(-1)), "");
}

TEST(FileTypeTest, FromExtensionComparesBytesExactly)
{
    // Lookup wants the dot, the lower case and the full length: ".MAX", "max" and ".ini " are
    // Unknown, and ".inix" is its own type, not ".ini" with something after it.
    const struct {
        const char* extension;
        FileType::Type type;
    } cases[] = {
        {".xol", FileType::Xol}, {".quen", FileType::Quen}, {".max", FileType::Max}, {".MAX", FileType::Unknown},
        {"max", FileType::Unknown}, {".ini ", FileType::Unknown}, {"", FileType::Unknown}, {".bmp", FileType::Bmp},
        {".jpeg", FileType::Jpeg}, {".inix", FileType::Inix},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileType::FromExtension(c.extension), c.type) << c.extension;
}

class FilePathTest : public ::testing::Test {
protected:
    // Must stay before m_paths, which is built from it; on destruction the game paths go first and
    // the folder is removed after them.
    TemporaryFolder m_folder;
    ScopedGamePaths m_paths{m_folder};

    // The folder ends in a separator, so tests append relative names to it directly.
    const String& ContentDir() const { return m_paths.Get().GetContentDir(); }
    const String& ConfigDir() const { return m_paths.Get().GetConfigDir(); }
};

TEST_F(FilePathTest, FullAndRelativePathsInAnyCaseGiveTheSamePath)
{
    const FilePath relative = FilePath::CreateContentFilePath("levels\\tower.xol");
    ASSERT_TRUE(relative.IsValid());
    EXPECT_EQ(relative.GetGameDirectory(), GameDirectory::Content);
    EXPECT_EQ(relative.GetFileType(), FileType::Xol);
    EXPECT_EQ(relative.GetRelativePath(), "levels\\tower");
    EXPECT_STREQ(relative.GetPathCStr(), "levels\\tower");

    // Letter case may vary only after the content folder, which is spelled here as the game paths
    // hold it. Slash direction, doubled separators, outer white space and dot segments must not
    // matter: "levels\sub\..\tower.xol" drops "sub" together with "..", leaving
    // "levels\tower.xol".
    const String sameFiles[] = {
        ContentDir() + "Levels\\Tower.XOL",
        ContentDir() + "levels/tower.xol",
        "Levels/Tower.Xol",
        "  LEVELS\\TOWER.XOL ",
        "levels\\.\\tower.xol",
        "levels\\sub\\..\\tower.xol",
        ContentDir().ReplaceAll("\\", "/") + "Levels/Tower.xol",
        // Doubled separators, also right after the folder.
        ContentDir() + "\\Levels\\\\Tower.xol",
        ContentDir() + "//levels//tower.xol",
        "levels\\\\tower.xol",
        // White space and dot segments resolve before the name is split and measured.
        "levels\\tower.xol\\.",
        " levels\\x\\..\\tower.xol\t",
    };
    for (const String& path : sameFiles) {
        const FilePath other = FilePath::CreateContentFilePath(path);
        EXPECT_TRUE(other == relative) << path.CStr();
        // A hash table needs this: equal paths with different hashes would be stored as separate
        // keys.
        EXPECT_EQ(GetHash(other), GetHash(relative)) << path.CStr();
    }
}

TEST_F(FilePathTest, PathsThatDoNotNameAFileUnderTheFolderAreInvalid)
{
    // The \xC3\xA9 entry holds bytes outside ASCII, which are refused. "a\..\b.ini" is refused as
    // well, although "levels\sub\..\tower.xol" is accepted above: there a folder still stands
    // before the one that ".." cancels. In the last group, cutting ".ini" from "sub\..ini" leaves
    // "." and from "sub\...ini" leaves "..", names that would read as folder references.
    const String invalid[] = {
        "",
        "caf\xC3\xA9.ini",
        // A full path under another folder than the kind's, or in other letter case than the game paths.
        ConfigDir() + "application.ini",
        ContentDir().ToUpperASCII() + "levels\\tower.xol",
        ContentDir(),
        "\\elsewhere\\levels\\tower.xol",
        // Parent references that would leave the content folder.
        "..\\Config\\application.ini",
        "levels\\..\\..\\Config\\application.ini",
        "a\\..\\b.ini",
        ContentDir() + "..\\Config\\application.ini",
        ContentDir() + "levels\\..\\..\\..\\x.ini",
        ".",
        // The folder must start a full path, not merely appear in it.
        "\\elsewhere" + ContentDir() + "x.ini",
        "\\elsewhere\\" + ContentDir() + "x.ini",
        // The folder itself, however many separators follow it, and other paths that name a folder.
        ContentDir() + "\\",
        ContentDir() + "\\\\",
        ContentDir() + ".",
        "levels\\",
        "levels\\tower.xol\\",
        // A file whose name without extension would be empty, "." or "..".
        ".ini",
        "sub\\.ini",
        "sub\\..ini",
        "sub\\...ini",
    };
    for (const String& path : invalid)
        EXPECT_FALSE(FilePath::CreateContentFilePath(path).IsValid()) << path.CStr();
}

TEST_F(FilePathTest, NamesHoldingDotsAreNotParentReferences)
{
    // Just a segment that is exactly ".." refers to the parent, so "..." is an ordinary folder
    // name. The extension is cut at the last dot of the file name: "..hidden.txt" keeps
    // "..hidden", and the dot in the folder "v1.2" stays.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"a..b\\c.ini", "a..b\\c"},
        {"x\\...\\y.ini", "x\\...\\y"},
        {"..hidden.txt", "..hidden"},
        {"levels\\v1.2\\map.dds", "levels\\v1.2\\map"},
    };
    for (const auto& c : cases) {
        const FilePath path = FilePath::CreateContentFilePath(c.path);
        EXPECT_TRUE(path.IsValid()) << c.path;
        EXPECT_EQ(path.GetRelativePath(), c.name) << c.path;
    }
}

TEST_F(FilePathTest, FileNameLengthLimitIs43Bytes)
{
    // The limit counts the extension: 39 letters plus the 4 bytes of ".dds" make exactly 43, and
    // one more "n" makes 44, which is refused.
    const std::string stem43(43 - 4, 'n');
    EXPECT_TRUE(FilePath::CreateContentFilePath(String(("dir\\" + stem43 + ".dds").c_str())).IsValid());
    EXPECT_FALSE(FilePath::CreateContentFilePath(String(("dir\\" + stem43 + "n.dds").c_str())).IsValid());
    // The folders before the file name do not count.
    const std::string longFolder(100, 'f');
    EXPECT_TRUE(FilePath::CreateContentFilePath(String((longFolder + "\\a.dds").c_str())).IsValid());
    // The limit applies to the file the path names once resolved: white space around the path and a
    // trailing "." do not hide a longer name, nor make a fitting one too long.
    EXPECT_FALSE(FilePath::CreateContentFilePath(String(("dir\\" + stem43 + "n.dds\\.").c_str())).IsValid());
    EXPECT_FALSE(FilePath::CreateContentFilePath(String(("dir\\" + stem43 + "nn\\x\\..").c_str())).IsValid());
    // With the two trailing spaces counted the name would be 45 bytes; trimmed first, it is 43 and
    // fits.
    EXPECT_TRUE(FilePath::CreateContentFilePath(String(("  dir\\" + stem43 + ".dds  ").c_str())).IsValid());
}

// Every valid FilePath names one file: its full path read back gives the same FilePath.
TEST_F(FilePathTest, TheFullPathOfAFilePathGivesItBack)
{
    // "notes\readme.xyz" is the special case: its full path ends in "notes\readme", since an
    // unknown extension is dropped, and reading that back gives Unknown and the same name again.
    const char* const paths[] = {
        "levels\\tower.xol", "a..b\\c.ini", "..hidden.txt", "x\\...\\y.ini", "notes\\readme.xyz",
        "sub\\..x.ini", "levels\\v1.2\\map.dds", "sub\\a\\..\\b.INI",
    };
    for (const char* text : paths) {
        const FilePath path = FilePath::CreateContentFilePath(text);
        ASSERT_TRUE(path.IsValid()) << text;
        EXPECT_TRUE(FilePath::CreateContentFilePath(path.GetAbsoluteFilename()) == path) << text;
    }
}

TEST_F(FilePathTest, TypeAndFullPathFollowTheExtension)
{
    // The text is lowered before the type is looked up; FromExtension alone gives Unknown for
    // ".MAX". The folder part keeps its own letter case in the full path.
    const FilePath max = FilePath::CreateContentFilePath("Models\\File.MAX");
    EXPECT_EQ(max.GetFileType(), FileType::Max);
    EXPECT_EQ(max.GetAbsoluteFilename(), ContentDir() + "models\\file.max");

    // An extension without a type does not make the path invalid, but it is lost: the full path is
    // rebuilt from the type, and Unknown adds nothing.
    const FilePath unknown = FilePath::CreateContentFilePath("notes\\readme.xyz");
    EXPECT_TRUE(unknown.IsValid());
    EXPECT_EQ(unknown.GetFileType(), FileType::Unknown);
    EXPECT_EQ(unknown.GetAbsoluteFilename(), ContentDir() + "notes\\readme");

    const FilePath config = FilePath::CreateConfigFilePath("Application.ini");
    EXPECT_EQ(config.GetAbsoluteFilename(), ConfigDir() + "application.ini");
    // The kind takes part in equality, so the same name under two folders is two paths.
    EXPECT_FALSE(config == FilePath::CreateContentFilePath("application.ini"));
}

TEST_F(FilePathTest, EachShorthandUsesItsKind)
{
    const struct {
        FilePath path;
        GameDirectory::Type kind;
    } cases[] = {
        {FilePath::CreateConfigFilePath("a.ini"), GameDirectory::Config},
        {FilePath::CreateContentFilePath("a.ini"), GameDirectory::Content},
        {FilePath::CreateLogFilePath("a.ini"), GameDirectory::Log},
        {FilePath::CreateAlternateContentFilePath("a.ini"), GameDirectory::AlternateContent},
        {FilePath::CreateSourceFilePath("a.ini"), GameDirectory::Source},
        {FilePath::CreateLocalAppDataFilePath("a.ini"), GameDirectory::LocalAppData},
    };
    for (const auto& c : cases) {
        // Needed besides the full path check: the content and alternate content folders are the
        // same text by default, so the full path alone could not tell a mix-up of these two.
        EXPECT_EQ(c.path.GetGameDirectory(), c.kind);
        EXPECT_EQ(c.path.GetAbsoluteFilename(), GameDirectory::GetPath(c.kind) + "a.ini");
    }
}

TEST_F(FilePathTest, UnknownKindIsInvalidThoughNamed)
{
    // The name is still split off and stored, so a readable name is no sign of validity; callers
    // must ask IsValid.
    const FilePath path = FilePath::CreateFromPath(GameDirectory::Unknown, "levels\\tower.xol");
    EXPECT_FALSE(path.IsValid());
    EXPECT_EQ(path.GetRelativePath(), "levels\\tower");
    EXPECT_FALSE(FilePath().IsValid());
    EXPECT_EQ(GameDirectory::GetPath(GameDirectory::Unknown), "");
    EXPECT_EQ(GameDirectory::GetPath(static_cast<GameDirectory::Type>(9)), "");
}

TEST_F(FilePathTest, HashFoldsKindTypeAndName)
{
    const FilePath path = FilePath::CreateContentFilePath("levels\\tower.xol");
    std::uint32_t expected = 0;
    // The kind sits in the low byte and the type above it, so the two cannot overlap while the
    // kind stays below 256. The name's hash is folded in second.
    IncrementalHash(expected, GetHash(static_cast<std::uint32_t>(GameDirectory::Content + FileType::Xol * 256)));
    IncrementalHash(expected, HString("levels\\tower").GetHash());
    EXPECT_EQ(GetHash(path), expected);
    EXPECT_EQ(HashKey(path), expected);

    // Paths differing in kind or type only are distinct keys.
    HashTable<FilePath, int> table;
    table.Insert(path, 1);
    table.Insert(FilePath::CreateAlternateContentFilePath("levels\\tower.xol"), 2);
    table.Insert(FilePath::CreateContentFilePath("levels\\tower.dds"), 3);
    // Once lowered, this is the key of the first insert: the table stays at three entries and
    // keeps the value 1 rather than taking 4.
    table.Insert(FilePath::CreateContentFilePath("LEVELS/TOWER.XOL"), 4);
    EXPECT_EQ(table.GetSize(), 3u);
    int value = 0;
    EXPECT_TRUE(table.GetValue(FilePath::CreateContentFilePath("Levels\\Tower.xol"), value));
    EXPECT_EQ(value, 1);
}

TEST(FilePathWithoutGamePathsTest, FullPathsAreInvalidWithoutFolders)
{
    // Stops here if an instance is alive, since the checks below hold only without one.
    ASSERT_EQ(GamePaths::GetInstance(), nullptr);
    EXPECT_FALSE(FilePath::CreateContentFilePath("\\game\\Data\\Content\\a.ini").IsValid());
    // A relative name needs no folder to be read, so it is valid even before game paths exist; a
    // full path has no folder to be matched against.
    EXPECT_TRUE(FilePath::CreateContentFilePath("a.ini").IsValid());
    EXPECT_EQ(GameDirectory::GetPath(GameDirectory::Content), "");
}

} // namespace
} // namespace Kestrum
