/*
 * Packs files with PackageWriter and reads them back through FileManager, and also checks the
 * package's bytes directly. A test writes sources below src, builds a package into the game's Data
 * folder, and mounts it in a FileManager of its own, usually with the disk file system on top.
 * What is mounted later is searched first, so the order of the mount calls decides which copy of a
 * file is found. The last tests cover names, folders and outputs that the writer must refuse
 * without leaving anything half done.
 */
#include "core/files/FileManager.h"
#include "core/files/PackageFileSystem.h"
#include "tests/core/files/FileTestSupport.h"
#include "tools/sar/PackageWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

// Gives the same bytes for the same seed on every run, so expected contents need no stored files.
// Each byte is bits 16 to 23 of the state: seed 1 steps to 2745024, whose first byte is 41. The
// unsigned arithmetic wraps by definition.
std::string MakeBytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (char& byte : bytes) {
        state = state * 214013u + 2531011u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

struct SourceFile {
    std::string path; // below the source folder, '/' separators
    std::string bytes;
};

// Reads four bytes, lowest first, by starting at the highest and shifting it up. The cast keeps a
// char of 0x80 or more from spreading its sign over the upper bits. The bytes 32, 0, 0, 0 give 32.
std::uint32_t LoadUInt32(const std::string& bytes, std::size_t position)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[position + i]);
    return value;
}

std::uint64_t LoadUInt64(const std::string& bytes, std::size_t position)
{
    // The low half comes first. The high half is widened before the shift, since a 32-bit value
    // cannot be shifted by 32.
    return LoadUInt32(bytes, position) | std::uint64_t(LoadUInt32(bytes, position + 4)) << 32;
}

class PackageWriterTest : public testing::Test {
protected:
    // Adds to what src already holds; files from an earlier call stay and go into the next package
    // as well.
    void WriteSources(const std::vector<SourceFile>& files)
    {
        for (const SourceFile& file : files)
            m_folder.WriteFile("src/" + file.path, file.bytes);
    }

    String GetSourceFolder() const { return String((m_folder / "src").c_str()); }
    // Where the game's packages lie: beside the content folder.
    String GetPackagePath(const char* name = "PC_Content.sar") const
    {
        return m_paths.Get().GetBaseDir() + "Data\\" + name;
    }
    // The same file as GetPackagePath, but as a path of the host system, for the writer and
    // std::filesystem. FileManager takes the other form.
    std::string GetPackageHostPath(const char* name = "PC_Content.sar") const
    {
        return (m_folder / "game" / "Data" / name).string();
    }

    // Packs the source folder and writes the package; false with a test failure when either step fails.
    bool BuildPackage(std::uint32_t directoryCode, bool keepNames, const char* name = "PC_Content.sar")
    {
        PackageWriter writer(directoryCode, keepNames);
        String error;
        // The folder must exist before Write, which does not create missing folders.
        m_folder.MakeFolder("game/Data");
        const bool built =
            writer.AddFolder(GetSourceFolder(), error) && writer.Write(GetPackageHostPath(name).c_str(), error);
        EXPECT_TRUE(built) << error.CStr();
        return built;
    }

    // Returns a text that no source holds when the read fails, so that a comparison fails visibly.
    static std::string ReadAll(FileManager& manager, const FilePath& filePath)
    {
        void* buffer = nullptr;
        std::uint32_t size = 0;
        if (!manager.ReadAll(filePath, buffer, size, 16, MemoryBudgets::Io, 1u << 30))
            return "<cannot read>";
        // The size is passed along because the data may contain zero bytes. The buffer belongs to
        // the caller and goes back to MemoryManager once copied.
        std::string bytes(static_cast<const char*>(buffer), size);
        MemoryManager::Deallocate(buffer);
        return bytes;
    }

    // Must stay ahead of m_paths, which is built from it and is therefore destroyed before it.
    TemporaryFolder m_folder;
    ScopedGamePaths m_paths{m_folder};
};

// The tests refer to these by index, and one also lists their sorted order, so a new or moved
// entry means changing those places. The mixed case, nested folder, empty file and uneven size are
// there for the tests to exercise.
const std::vector<SourceFile> SampleSources = {
    {"Levels/Map.DDS", MakeBytes(3 * 256, 1)},
    {"Levels/Sub/Deep.xol", "first\r\nsecond\nthird"},
    {"empty.txt", ""},
    {"UI/Menu.swf", MakeBytes(200 * 1024 + 7, 2)},
    {"config.ini", "[Application]\nMaxFPS=60\n"},
};

TEST_F(PackageWriterTest, PackedFilesReadBackThroughTheFileManager)
{
    WriteSources(SampleSources);
    ASSERT_TRUE(BuildPackage(PackageWriter::ContentCode, false));

    FileManager manager;
    EXPECT_TRUE(manager.MountPackage(GetPackagePath()));
    manager.MountDiskFileSystem();
    for (const SourceFile& file : SampleSources) {
        SCOPED_TRACE(file.path);
        const FilePath filePath = FilePath::CreateContentFilePath(file.path.c_str());
        EXPECT_TRUE(manager.Exists(filePath));
        EXPECT_EQ(manager.GetFileSize(filePath), file.bytes.size());
        // Packaged files report 0 as their modified time.
        EXPECT_EQ(manager.GetModifiedTime(filePath), 0u);
        // The empty file is checked only by its presence and its size of 0.
        if (!file.bytes.empty()) {
            EXPECT_EQ(ReadAll(manager, filePath), file.bytes);
        }
    }
    EXPECT_FALSE(manager.Exists(FilePath::CreateContentFilePath("levels\\missing.dds")));
    // The name is in the package, but under the content code, so a config path must not find it.
    EXPECT_FALSE(manager.Exists(FilePath::CreateConfigFilePath("config.ini")));
}

TEST_F(PackageWriterTest, PackedTextReadsByLineAndSeeks)
{
    WriteSources(SampleSources);
    ASSERT_TRUE(BuildPackage(PackageWriter::ContentCode, false));
    FileManager manager;
    manager.MountPackage(GetPackagePath());
    manager.MountDiskFileSystem();

    ScopedPtr<SyncFile> file;
    ASSERT_TRUE(manager.Open(FilePath::CreateContentFilePath("levels\\sub\\deep.xol"), OpenMode::Read, file));
    String line;
    std::vector<std::string> lines;
    while (file->ReadLine(line))
        lines.emplace_back(line.CStr());
    // Reading by line turns "\r\n" into "\n" and ends the last line with "\n" too, though the file
    // has none there.
    EXPECT_EQ(lines, (std::vector<std::string>{"first\n", "second\n", "third\n"}));
    EXPECT_TRUE(file->IsAtEnd());

    // Seeking counts the stored bytes: "first\r\n" is seven of them, so 7 is where "second"
    // begins.
    ASSERT_TRUE(file->Seek(7, SeekMode::SeekFromStart));
    ASSERT_TRUE(file->ReadLine(line));
    EXPECT_STREQ(line.CStr(), "second\n");
    // From the end the distance counts backwards, so 3 leaves "ird". The read asks for eight bytes
    // and gets three; the zeroed buffer terminates the text.
    ASSERT_TRUE(file->Seek(3, SeekMode::SeekFromEnd));
    char tail[8] = {};
    EXPECT_EQ(file->ReadRawData(tail, sizeof(tail)), 3u);
    EXPECT_STREQ(tail, "ird");
    // A packaged file gives the path it would have as a loose file in the content folder.
    EXPECT_STREQ(file->GetAbsoluteFilename().CStr(), (m_paths.Get().GetContentDir() + "levels\\sub\\deep.xol").CStr());
}

TEST_F(PackageWriterTest, LooseFilesWinOverPackagedOnes)
{
    WriteSources(SampleSources);
    ASSERT_TRUE(BuildPackage(PackageWriter::ContentCode, false));
    const std::string loose = "the loose copy";
    m_folder.WriteFile("game/Data/Content/levels/map.dds", loose);

    FileManager manager;
    manager.MountPackage(GetPackagePath());
    manager.MountDiskFileSystem();
    const FilePath map = FilePath::CreateContentFilePath("Levels\\Map.DDS");
    EXPECT_EQ(manager.GetFileSize(map), loose.size());
    EXPECT_EQ(ReadAll(manager, map), loose);
    // Only the package holds this file, so the search must go on past the disk.
    const FilePath menu = FilePath::CreateContentFilePath("ui\\menu.swf");
    EXPECT_EQ(ReadAll(manager, menu), SampleSources[3].bytes);

    // The same two sources mounted the other way round: now the package's copy hides the loose
    // one.
    FileManager packageOnTop;
    packageOnTop.MountDiskFileSystem();
    packageOnTop.MountPackage(GetPackagePath());
    EXPECT_EQ(ReadAll(packageOnTop, map), SampleSources[0].bytes);
}

TEST_F(PackageWriterTest, LaterPackagesHideEarlierOnes)
{
    WriteSources({{"shared.ini", "first package"}, {"only_first.ini", "1"}});
    ASSERT_TRUE(BuildPackage(PackageWriter::ConfigCode, false, "PC_Config.sar"));
    m_folder.WriteFile("src/shared.ini", "second package");
    // Without this the second package would hold the file too, and reading it would not show the
    // fall back to the first.
    std::filesystem::remove(m_folder / "src" / "only_first.ini");
    ASSERT_TRUE(BuildPackage(PackageWriter::ConfigCode, false, "PC_Second.sar"));

    FileManager manager;
    manager.MountPackage(GetPackagePath("PC_Config.sar"));
    manager.MountPackage(GetPackagePath("PC_Second.sar"));
    manager.MountDiskFileSystem();
    EXPECT_EQ(ReadAll(manager, FilePath::CreateConfigFilePath("shared.ini")), "second package");
    EXPECT_EQ(ReadAll(manager, FilePath::CreateConfigFilePath("only_first.ini")), "1");
}

TEST_F(PackageWriterTest, ListingsNeedKeptNames)
{
    WriteSources(SampleSources);
    // Asked for in capitals, while the listing below answers with the letter case of the source
    // files.
    const String levels = m_paths.Get().GetContentDir() + "LEVELS";
    for (const bool keepNames : {true, false}) {
        SCOPED_TRACE(keepNames);
        ASSERT_TRUE(BuildPackage(PackageWriter::ContentCode, keepNames));
        // Lives for one round only, so it is gone before the next round writes the package again.
        FileManager manager;
        manager.MountPackage(GetPackagePath());
        manager.MountDiskFileSystem();
        DirectoryListing list;
        const bool listed = manager.GetDirectoryListing(levels, list, false, true, "");
        // Without kept names the files can still be opened by path, but the package has nothing to
        // list.
        EXPECT_EQ(listed, keepNames);
        if (!keepNames)
            continue;
        ASSERT_EQ(list.GetSize(), 2u);
        EXPECT_STREQ(list[0].CStr(), (m_paths.Get().GetContentDir() + "Levels\\Map.DDS").CStr());
        EXPECT_STREQ(list[1].CStr(), (m_paths.Get().GetContentDir() + "Levels\\Sub\\Deep.xol").CStr());
    }
}

// The package is a 32-byte header, the files' bytes end to end, then one record for each file. A
// record is a 64-bit offset, a 64-bit size, a 32-bit name length and the name with its terminating
// zero.
TEST_F(PackageWriterTest, LayoutIsTheDocumentedOneAndDeterministic)
{
    WriteSources(SampleSources);
    ASSERT_TRUE(BuildPackage(PackageWriter::AlternateContentCode, true));
    const std::string first = m_folder.ReadFile("game/Data/PC_Content.sar");
    ASSERT_TRUE(BuildPackage(PackageWriter::AlternateContentCode, true));
    EXPECT_EQ(m_folder.ReadFile("game/Data/PC_Content.sar"), first);
    EXPECT_FALSE(std::filesystem::exists(GetPackageHostPath() + ".tmp"));

    ASSERT_GE(first.size(), 32u);
    // The length is given because the text contains zeros that would otherwise end it.
    EXPECT_EQ(first.substr(0, 8), std::string("\x7F\xDA\0\0\x02\0\0\0", 8));
    EXPECT_EQ(LoadUInt32(first, 16), SampleSources.size());
    EXPECT_EQ(LoadUInt32(first, 20), 3u);
    EXPECT_EQ(LoadUInt32(first, 24), 1u);
    EXPECT_EQ(LoadUInt32(first, 28), 0u);

    // Records in byte order of the names, each pointing at its file's bytes.
    const std::vector<std::string> names = {"Levels\\Map.DDS", "Levels\\Sub\\Deep.xol", "UI\\Menu.swf", "config.ini",
                                            "empty.txt"};
    // For each sorted name, its index in SampleSources. Capitals sort before small letters, so UI
    // comes ahead of config.ini.
    const std::vector<std::size_t> sources = {0, 1, 3, 4, 2};
    // The header's word pair at 8 holds the position of the first record.
    std::size_t position = static_cast<std::size_t>(LoadUInt64(first, 8));
    // The first file follows the header. Map.DDS has 768 bytes, so the next file starts at 800,
    // and its 19 bytes put the third at 819.
    std::uint64_t expectedOffset = 32;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Makes sure the fixed 20 bytes of the record are there before they are read.
        ASSERT_LE(position + 20, first.size());
        const std::uint64_t offset = LoadUInt64(first, position);
        const std::uint64_t size = LoadUInt64(first, position + 8);
        const std::uint32_t nameLength = LoadUInt32(first, position + 16);
        EXPECT_EQ(offset, expectedOffset);
        EXPECT_EQ(first.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)),
                  SampleSources[sources[i]].bytes);
        EXPECT_EQ(nameLength, names[i].size() + 1);
        EXPECT_EQ(first.substr(position + 20, nameLength), names[i] + std::string(1, '\0'));
        expectedOffset += size;
        position += 20 + nameLength;
    }
    // Nothing may follow the last record.
    EXPECT_EQ(position, first.size());
}

TEST_F(PackageWriterTest, NamesTheReaderWouldRefuseAreRefused)
{
    struct Case {
        std::uint32_t directoryCode;
        std::string name;
    };
    // With code 2 the name is at fault, either by itself or because it clashes with one of the
    // three files added first. With codes 0 and 4 the code is at fault, and even those three are
    // refused.
    const Case cases[] = {
        {2, ""},
        {2, "C:\\Game\\a.ini"},
        {2, "\\a.ini"},
        {2, "levels\\\xC3\xA9t\xC3\xA9.ini"},
        {2, "levels\\" + std::string(41, 'n') + ".ini"},
        {2, "..\\a.ini"},
        {2, "first.ini"},        // already added
        {2, "FIRST.INI"},        // the same content file
        {2, "folder/second.xol"}, // the same content file
        {2, "plain.foo"},        // unknown extensions drop out of the content path
        {0, "zero.ini"},
        {4, "four.ini"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PackageWriter writer(test.directoryCode, false);
        String error;
        ASSERT_EQ(writer.AddData("first.ini", "1", 1, error), test.directoryCode == 2) << error.CStr();
        ASSERT_EQ(writer.AddData("folder\\second.xol", "2", 1, error), test.directoryCode == 2);
        ASSERT_EQ(writer.AddData("plain.bar", "3", 1, error), test.directoryCode == 2);
        // Clears the messages left by refused first adds, so the check below sees only the one
        // from this name.
        error.Clear();
        EXPECT_FALSE(writer.AddData(test.name.c_str(), "x", 1, error));
        EXPECT_FALSE(error.IsEmpty());
        // A refused name must not be counted.
        EXPECT_EQ(writer.GetEntryCount(), test.directoryCode == 2 ? 3u : 0u);
    }
    PackageWriter writer(2, false);
    String error;
    // This name has 50 characters and is accepted; the one in the table with 41 letters n has 52
    // and is not.
    EXPECT_TRUE(writer.AddData("levels\\" + String(std::string(39, 'n').c_str()) + ".ini", "x", 1, error))
        << error.CStr();
}

TEST_F(PackageWriterTest, FolderWithARefusedFileAddsNothing)
{
    // The middle name has 51 characters and spoils the whole folder.
    WriteSources({{"good.ini", "1"}, {"levels/" + std::string(44, 'x'), "2"}, {"more.ini", "3"}});
    PackageWriter writer(PackageWriter::ContentCode, false);
    String error;
    ASSERT_TRUE(writer.AddData("earlier.ini", "0", 1, error));
    EXPECT_FALSE(writer.AddFolder(GetSourceFolder(), error));
    EXPECT_NE(error.Find(std::string(44, 'x').c_str()), String::NotFound) << error.CStr();
    EXPECT_EQ(writer.GetEntryCount(), 1u);
    // Succeeds only if the failed AddFolder kept nothing, since a second good.ini would be refused
    // as a repeat.
    EXPECT_TRUE(writer.AddData("good.ini", "1", 1, error)) << error.CStr();
}

TEST_F(PackageWriterTest, FailedWriteLeavesTheOutputAsItWas)
{
    m_folder.WriteFile("out.sar", "old package");
    const String output((m_folder / "out.sar").c_str());
    PackageWriter writer(PackageWriter::ContentCode, false);
    String error;
    ASSERT_TRUE(writer.AddData("a.ini", "a", 1, error));
    // Adding a file does not need it to exist; the missing source shows only when Write comes to
    // read it.
    ASSERT_TRUE(writer.AddFile("b.ini", String((m_folder / "missing.ini").c_str()), error));
    EXPECT_FALSE(writer.Write(output, error));
    EXPECT_NE(error.Find("missing.ini"), String::NotFound) << error.CStr();
    EXPECT_EQ(m_folder.ReadFile("out.sar"), "old package");
    // The failed attempt must clear away its temporary file as well as spare the old package.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "out.sar.tmp"));

    PackageWriter unwritable(PackageWriter::ContentCode, false);
    EXPECT_FALSE(unwritable.Write(String((m_folder / "no" / "such" / "folder.sar").c_str()), error));
    EXPECT_FALSE(error.IsEmpty());
}

TEST_F(PackageWriterTest, MissingSourceFolderIsRefused)
{
    PackageWriter writer(PackageWriter::ContentCode, false);
    String error;
    // The message has to name the folder that was not found.
    EXPECT_FALSE(writer.AddFolder(String((m_folder / "absent").c_str()), error));
    EXPECT_NE(error.Find("absent"), String::NotFound) << error.CStr();
}

} // namespace
} // namespace Kestrum
