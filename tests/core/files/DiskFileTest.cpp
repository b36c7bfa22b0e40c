/*
 * Exercises real files in a temporary folder through DiskSyncFile, DiskFileSystem and the
 * directory helpers, then the in-memory copy made by BufferedSyncFile. Disk tests write a known
 * tree, ask for it by engine path, and compare results with what lies on the disk. Two contracts
 * recur: a failed call leaves its output argument untouched, and names are matched ignoring case
 * when the exact spelling is absent. Tests that change the current directory put it back
 * themselves, since it is shared by the whole process.
 */
#include "core/files/BufferedSyncFile.h"
#include "core/files/DiskFileSystem.h"
#include "core/files/DiskFileUtil.h"
#include "core/files/DiskSyncFile.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::MemorySyncFile;
using FileTestSupport::ReadLines;
using FileTestSupport::ReadText;
using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

// googletest builds a new fixture for each test, so files written by one test are not seen by the
// next.
class DiskFileTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    DiskFileSystem m_disk;

    String PathOf(const std::string& relative) const { return m_folder.GetEnginePath(relative); }
};

TEST_F(DiskFileTest, OpenModesReadWriteAsTheirModeTextSays)
{
    // Each row reads first and writes second on the same open file. With ReadWriteAppend the read
    // starts at the front and gives "hello", yet the write still lands at the end, giving
    // "helloXY". A file opened without read access reads as empty, and one without write access
    // reports 0 bytes written.
    const struct {
        OpenMode mode;
        bool canRead;
        bool canWrite;
        const char* readFirst; // what a read from the start gives before writing
        const char* afterWrite; // the file after writing "XY"
    } cases[] = {
        {OpenMode::Read, true, false, "hello", "hello"},
        {OpenMode::WriteTruncate, false, true, "", "XY"},
        {OpenMode::WriteAppend, false, true, "", "helloXY"},
        {OpenMode::ReadWriteTruncate, true, true, "", "XY"},
        {OpenMode::ReadWriteAppend, true, true, "hello", "helloXY"},
    };
    for (const auto& c : cases) {
        // Restores the content for each row, because the row before may have truncated or extended
        // it.
        m_folder.WriteFile("file.bin", "hello");
        {
            // The inner scope closes the file before its content is compared on the disk, so
            // nothing is left in a buffer.
            DiskSyncFile file(PathOf("file.bin"), c.mode);
            ASSERT_TRUE(file.IsOpen()) << static_cast<int>(c.mode);
            EXPECT_EQ(file.CanRead(), c.canRead);
            EXPECT_EQ(file.CanWrite(), c.canWrite);
            EXPECT_TRUE(file.CanSeek());
            EXPECT_EQ(ReadText(file, 16), c.readFirst) << static_cast<int>(c.mode);
            EXPECT_EQ(file.WriteRawData("XY", 2), c.canWrite ? 2u : 0u);
            EXPECT_EQ(file.GetAbsoluteFilename(), PathOf("file.bin"));
        }
        EXPECT_EQ(m_folder.ReadFile("file.bin"), c.afterWrite) << static_cast<int>(c.mode);
    }
}

TEST_F(DiskFileTest, ClosedFilesDoNothing)
{
    m_folder.WriteFile("file.bin", "hello");
    // Mode 5 has no mode text, as the last check shows, so this open fails although the file
    // exists.
    DiskSyncFile badMode(PathOf("file.bin"), static_cast<OpenMode>(5));
    DiskSyncFile missing(PathOf("missing.bin"), OpenMode::Read);
    DiskSyncFile missingFolder(PathOf("no/such/folder.bin"), OpenMode::WriteTruncate);
    // Three causes of failure, an invalid mode, a missing file and a missing folder, must give the
    // same inert object. Reads and writes return 0, the line keeps its old text, and Printf and
    // Flush can still be called.
    for (DiskSyncFile* file : {&badMode, &missing, &missingFolder}) {
        String line("kept");
        char byte = 0;
        EXPECT_FALSE(file->IsOpen());
        EXPECT_FALSE(file->CanRead());
        EXPECT_FALSE(file->CanWrite());
        EXPECT_FALSE(file->CanSeek());
        EXPECT_TRUE(file->IsAtEnd());
        EXPECT_EQ(file->ReadRawData(&byte, 1), 0u);
        EXPECT_EQ(file->WriteRawData("x", 1), 0u);
        EXPECT_FALSE(file->ReadLine(line));
        EXPECT_EQ(file->ReadLineLimited(10, line), 0u);
        EXPECT_EQ(line, "kept");
        EXPECT_FALSE(file->Seek(0, SeekMode::SeekFromStart));
        file->Printf("%d", 1);
        file->Flush();
    }
    // The invalid mode must not have truncated the existing file on its way to failing.
    EXPECT_EQ(m_folder.ReadFile("file.bin"), "hello");
    EXPECT_EQ(GetOpenModeText(static_cast<OpenMode>(5)), std::string());
}

TEST_F(DiskFileTest, FileSystemOpenLeavesThePointerAloneOnFailure)
{
    m_folder.WriteFile("present.bin", "abc");
    ScopedPtr<SyncFile> file;
    ASSERT_TRUE(m_disk.Open(PathOf("present.bin"), OpenMode::Read, file));
    // Remembers the address, so the test can tell that neither failed Open replaced or released
    // the file already held.
    SyncFile* const opened = file.Get();
    EXPECT_FALSE(m_disk.Open(PathOf("absent.bin"), OpenMode::Read, file));
    EXPECT_FALSE(m_disk.Open(PathOf("present.bin"), static_cast<OpenMode>(9), file));
    EXPECT_EQ(file.Get(), opened);
    EXPECT_EQ(ReadText(*file, 8), "abc");
}

TEST_F(DiskFileTest, SeekMovesFromStartCurrentAndEnd)
{
    m_folder.WriteFile("digits.txt", "0123456789");
    DiskSyncFile file(PathOf("digits.txt"), OpenMode::Read);
    EXPECT_EQ(file.GetSize(), 10u);
    // The steps depend on each other, because each read of two bytes moves the position. Seeking
    // to 3 and reading "34" leaves 5; 2 further on is 7, which gives "78" and leaves 9; 3 back is
    // 6, which gives "67". From the end, -4 is again position 6, while -1 leaves a single byte, so
    // only "9" comes back.
    const struct {
        std::int64_t offset;
        SeekMode mode;
        const char* next;
    } steps[] = {
        {3, SeekMode::SeekFromStart, "34"},   {2, SeekMode::SeekFromCurrent, "78"},
        {-3, SeekMode::SeekFromCurrent, "67"}, {-4, SeekMode::SeekFromEnd, "67"},
        {0, SeekMode::SeekFromStart, "01"},   {-1, SeekMode::SeekFromEnd, "9"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(file.Seek(step.offset, step.mode)) << step.offset;
        EXPECT_EQ(ReadText(file, 2), step.next) << step.offset;
    }
    // A position before the start is refused, unlike one past the end.
    EXPECT_FALSE(file.Seek(-1, SeekMode::SeekFromStart));
    // A positive offset from the end lies past it: nothing to read there.
    ASSERT_TRUE(file.Seek(5, SeekMode::SeekFromEnd));
    // Being past the end is not enough: IsAtEnd turns true only once a read has come up short, and
    // a successful Seek clears it again.
    EXPECT_FALSE(file.IsAtEnd());
    EXPECT_EQ(ReadText(file, 2), "");
    EXPECT_TRUE(file.IsAtEnd());
    ASSERT_TRUE(file.Seek(0, SeekMode::SeekFromStart));
    EXPECT_FALSE(file.IsAtEnd());
}

// Holds separate expectations for the two readers because they disagree on one input, a doubled
// carriage return before a line feed.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> diskLines;
    std::vector<std::string> bufferedLines;
};

TEST_F(DiskFileTest, LinesEndAtLineFeedsAndCarriageReturns)
{
    // Every line comes back ending in a single "\n", whichever break the file used and even when
    // the last line has none. For "a\r\r\nb" the disk reader ends one line at the first \r and an
    // empty one at \r\n, whereas the buffered reader takes the three bytes as one break. Byte 0xFF
    // must not pass for end of file, and a zero byte cuts the text of its line: the "b" after it
    // is consumed but lost. That row passes its length, 5, since a plain literal would stop at the
    // zero.
    const LineCase cases[] = {
        {"crlf", "a\r\nb", {"a\n", "b\n"}, {"a\n", "b\n"}},
        {"lf", "a\nb", {"a\n", "b\n"}, {"a\n", "b\n"}},
        {"cr", "a\rb", {"a\n", "b\n"}, {"a\n", "b\n"}},
        {"cr cr lf", "a\r\r\nb", {"a\n", "\n", "b\n"}, {"a\n", "b\n"}},
        {"empty file", "", {}, {}},
        {"empty lines", "\n\n", {"\n", "\n"}, {"\n", "\n"}},
        {"no final break", "first\nlast", {"first\n", "last\n"}, {"first\n", "last\n"}},
        {"final cr", "a\r", {"a\n"}, {"a\n"}},
        {"byte 0xFF is text", std::string("x\xFFy\n", 4), {"x\xFFy\n"}, {"x\xFFy\n"}},
        {"zero byte ends the text", std::string("a\0b\nc", 5), {"a\n", "c\n"}, {"a\n", "c\n"}},
        {"long line", std::string(1000, 'z') + "\n", {std::string(1000, 'z') + "\n"}, {std::string(1000, 'z') + "\n"}},
    };
    for (const LineCase& c : cases) {
        m_folder.WriteFile("lines.txt", c.bytes);
        DiskSyncFile disk(PathOf("lines.txt"), OpenMode::Read);
        EXPECT_EQ(ReadLines(disk), c.diskLines) << c.name;

        DiskSyncFile source(PathOf("lines.txt"), OpenMode::Read);
        BufferedSyncFile buffered(source);
        ASSERT_TRUE(buffered.IsOpen()) << c.name;
        EXPECT_EQ(ReadLines(buffered), c.bufferedLines) << c.name;
    }
}

TEST_F(DiskFileTest, LimitedLinesNeverTakeMoreThanTheLimit)
{
    // The limit counts bytes taken from the file, not characters returned. "abc\r\n" takes 5 bytes
    // but gives 4 characters. With limit 4 the \r is taken and the \n stays behind, to be read
    // next. With limit 3 no break is taken at all, yet the line still gets its "\n", so the
    // returned text alone does not tell whether the break was reached.
    const struct {
        std::string bytes;
        std::uint32_t limit;
        const char* line; // null: no line
        std::uint32_t taken;
        const char* rest;
    } cases[] = {
        {"abc\r\ndef", 100, "abc\n", 5, "def"},
        {"abc\ndef", 4, "abc\n", 4, "def"},
        {"abc\r\ndef", 4, "abc\n", 4, "\ndef"},
        {"abc\r\ndef", 3, "abc\n", 3, "\r\ndef"},
        {"abc\rdef", 100, "abc\n", 4, "def"},
        {"\r\n", 10, "\n", 2, ""},
        {"abc", 0, nullptr, 0, "abc"},
        {"", 10, nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        m_folder.WriteFile("limited.txt", c.bytes);
        DiskSyncFile file(PathOf("limited.txt"), OpenMode::Read);
        // Preset so that rows without a line can show it was left alone; a limit of 0 and an empty
        // file both return 0 that way.
        String line("none");
        EXPECT_EQ(file.ReadLineLimited(c.limit, line), c.taken) << c.bytes << " / " << c.limit;
        EXPECT_EQ(line, c.line ? c.line : "none") << c.bytes << " / " << c.limit;
        EXPECT_EQ(ReadText(file, 16), c.rest) << c.bytes << " / " << c.limit;
    }
}

TEST_F(DiskFileTest, PrintfWritesFormattedText)
{
    {
        DiskSyncFile file(PathOf("printed.txt"), OpenMode::WriteTruncate);
        file.Printf("%s=%d;%.2f", "key", 42, 1.5);
        file.Flush();
        // "key=42;1.50" is 4 + 2 + 1 + 4 = 11 bytes, with 1.5 padded to two decimals.
        EXPECT_EQ(file.GetSize(), 11u);
    }
    EXPECT_EQ(m_folder.ReadFile("printed.txt"), "key=42;1.50");
}

TEST_F(DiskFileTest, ListingIsSortedAndRelativeToTheFolder)
{
    m_folder.WriteFile("tree/b.txt", "b");
    m_folder.WriteFile("tree/A.ini", "a");
    m_folder.WriteFile("tree/sub/c.ini", "c");
    m_folder.WriteFile("tree/sub/deeper/d.ini", "d");
    m_folder.WriteFile("tree/sub/e.INI", "e");
    m_folder.MakeFolder("tree/empty");
    // Names are relative to the listed folder and joined with backslashes, and a folder comes
    // before its own content. A trailing slash, backslash or "\\*" on the request makes no
    // difference. Folder names match ignoring case, as "TREE\\Sub" shows, but the filter does not:
    // ".ini" leaves out "sub\\e.INI".
    const struct {
        const char* folder;
        bool includeDirectories;
        bool recursive;
        const char* filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"tree", false, false, "", {"A.ini", "b.txt"}},
        {"tree\\", false, true, "", {"A.ini", "b.txt", "sub\\c.ini", "sub\\deeper\\d.ini", "sub\\e.INI"}},
        {"tree",
         true,
         true,
         "",
         {"A.ini", "b.txt", "empty", "sub", "sub\\c.ini", "sub\\deeper", "sub\\deeper\\d.ini", "sub\\e.INI"}},
        {"tree", true, false, "", {"A.ini", "b.txt", "empty", "sub"}},
        {"tree/", false, true, ".ini", {"A.ini", "sub\\c.ini", "sub\\deeper\\d.ini"}},
        {"tree\\*", false, false, "", {"A.ini", "b.txt"}},
        {"TREE\\Sub", false, false, "", {"c.ini", "e.INI"}},
        {"tree\\empty", true, true, "", {}},
    };
    for (const auto& c : cases) {
        DirectoryListing list;
        // Results are appended to the list, so this entry must survive at index 0 and the
        // comparison below starts at 1.
        list.PushBack("kept");
        ASSERT_TRUE(m_disk.GetDirectoryListing(PathOf(c.folder), list, c.includeDirectories, c.recursive, c.filter))
            << c.folder;
        std::vector<std::string> listed;
        for (std::uint32_t i = 1; i < list.GetSize(); ++i)
            listed.emplace_back(list[i].CStr());
        EXPECT_EQ(list[0], "kept");
        EXPECT_EQ(listed, c.expected) << c.folder << " dirs " << c.includeDirectories << " rec " << c.recursive;
    }
    DirectoryListing list;
    // A missing folder is a failure, while the existing but empty "tree\\empty" above succeeds
    // with no entries.
    EXPECT_FALSE(m_disk.GetDirectoryListing(PathOf("no such folder"), list, false, true, ""));
    EXPECT_TRUE(list.IsEmpty());
}

// Needs a file system that distinguishes case, since three of the files differ only in that.
TEST_F(DiskFileTest, NamesAreFoundIgnoringCaseWhenTheExactOneIsAbsent)
{
    m_folder.WriteFile("Data/Content/Levels/Tower.XOL", "tower");
    m_folder.WriteFile("Data/readme.TXT", "lower");
    m_folder.WriteFile("Data/README.txt", "upper");
    m_folder.WriteFile("Data/Readme.txt", "exact");
    // An exact spelling wins first, which is why "Data\\readme.TXT" finds "lower". Otherwise the
    // candidates are README.txt, Readme.txt and readme.TXT; uppercase letters have lower byte
    // values, so README.txt comes first and both inexact requests give "upper". Every folder on
    // the way is matched by the same rule.
    const struct {
        const char* request;
        const char* content; // null: not found
    } cases[] = {
        {"Data\\Content\\Levels\\Tower.XOL", "tower"},
        {"data\\content\\levels\\tower.xol", "tower"},
        {"DATA/CONTENT/LEVELS/TOWER.XOL", "tower"},
        {"Data\\Readme.txt", "exact"},
        {"Data\\readme.TXT", "lower"},
        // Several matches ignoring case: the first name in byte order.
        {"Data\\README.TXT", "upper"},
        {"data\\readme.txt", "upper"},
        {"Data\\Content\\Levels\\Tower.xol.bak", nullptr},
        {"Data\\Nothing\\Tower.XOL", nullptr},
    };
    for (const auto& c : cases) {
        ScopedPtr<SyncFile> file;
        // Exists and Open must agree on each spelling, or a caller that tests first would be
        // misled.
        EXPECT_EQ(m_disk.Exists(PathOf(c.request)), c.content != nullptr) << c.request;
        ASSERT_EQ(m_disk.Open(PathOf(c.request), OpenMode::Read, file), c.content != nullptr) << c.request;
        if (c.content) {
            EXPECT_EQ(ReadText(*file, 16), c.content) << c.request;
        }
    }

    // A new file goes into the existing folder whose name matches ignoring case.
    {
        DiskSyncFile created(PathOf("DATA\\CONTENT\\new.bin"), OpenMode::WriteTruncate);
        ASSERT_TRUE(created.IsOpen());
        created.WriteRawData("new", 3);
    }
    // Read back under the existing spelling, so a second "DATA" tree beside it would make this
    // fail.
    EXPECT_EQ(m_folder.ReadFile("Data/Content/new.bin"), "new");
}

TEST_F(DiskFileTest, QueriesAnswerForFilesNotFolders)
{
    m_folder.WriteFile("folder/file.bin", "12345");
    // Kept at 77 through the failed queries, which shows that they return false without touching
    // the result.
    std::uint64_t value = 77;
    EXPECT_TRUE(m_disk.Exists(PathOf("folder/file.bin")));
    EXPECT_FALSE(m_disk.Exists(PathOf("folder")));
    EXPECT_FALSE(m_disk.GetFileSize(PathOf("folder"), value));
    EXPECT_FALSE(m_disk.GetModifiedTime(PathOf("folder"), value));
    EXPECT_FALSE(m_disk.GetFileSize(PathOf("absent"), value));
    EXPECT_EQ(value, 77u);
    ASSERT_TRUE(m_disk.GetFileSize(PathOf("folder/file.bin"), value));
    EXPECT_EQ(value, 5u);
    ASSERT_TRUE(m_disk.GetModifiedTime(PathOf("folder/file.bin"), value));
    // Only a lower bound can be checked, as the time depends on when the test runs.
    EXPECT_GT(value, 1500000000u);

    EXPECT_TRUE(DiskFileUtil::FileExists(PathOf("FOLDER/FILE.BIN")));
    // These helpers return the value itself, so 0 stands for a missing file; the file system's
    // versions report failure separately.
    EXPECT_EQ(DiskFileUtil::GetFileSize(PathOf("absent")), 0u);
    EXPECT_EQ(DiskFileUtil::GetModifiedTime(PathOf("absent")), 0u);
}

TEST_F(DiskFileTest, FilePathsResolveUnderTheGameFolders)
{
    const ScopedGamePaths paths(m_folder);
    m_folder.WriteFile("game/Data/Content/Levels/Tower.xol", "tower");
    // Differs in case from "Levels/Tower.xol" on the disk, so this lookup also relies on the
    // matching that ignores case.
    const FilePath tower = FilePath::CreateContentFilePath("levels\\tower.xol");
    std::uint64_t size = 0;
    EXPECT_TRUE(m_disk.Exists(tower));
    ASSERT_TRUE(m_disk.GetFileSize(tower, size));
    EXPECT_EQ(size, 5u);
    ScopedPtr<SyncFile> file;
    ASSERT_TRUE(m_disk.Open(tower, OpenMode::Read, file));
    EXPECT_EQ(ReadText(*file, 8), "tower");
    // The reported name keeps the spelling of the request, not the one found on the disk.
    EXPECT_EQ(file->GetAbsoluteFilename(), paths.Get().GetContentDir() + "levels\\tower.xol");

    // The same relative name under another kind is a different file, because the kind chooses the
    // folder.
    EXPECT_FALSE(m_disk.Exists(FilePath::CreateConfigFilePath("levels\\tower.xol")));
    // An unknown kind names no folder: the file is not looked for relative to the current directory.
    m_folder.WriteFile("loose.ini", "x");
    // From here to the restore only EXPECT checks are used. A failing ASSERT would return early
    // and leave the process in the temporary folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.GetPath());
    const FilePath unknownKind = FilePath::CreateFromPath(GameDirectory::Unknown, "loose.ini");
    EXPECT_FALSE(m_disk.Exists(unknownKind));
    EXPECT_FALSE(m_disk.Open(unknownKind, OpenMode::Read, file));
    EXPECT_FALSE(m_disk.GetFileSize(unknownKind, size));
    std::filesystem::current_path(previous);
}

TEST_F(DiskFileTest, CreateDirectoryPathMakesEveryMissingLevel)
{
    m_folder.MakeFolder("one");
    // The rows build on one another. The first makes "two" and "three" below "one"; the second
    // asks for the same path again and still reports success. The last must find "one" through
    // "ONE" and add only "four", which the checks after the loop confirm.
    const struct {
        const char* path;
        bool created;
    } cases[] = {
        {"one\\two\\three", true},
        {"one\\two\\three\\", true},
        {"x/y/z/", true},
        {"ONE\\two\\four", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateDirectoryPath(PathOf(c.path)), c.created) << c.path;
        EXPECT_TRUE(DirectoryExists(PathOf(c.path))) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "one/two/four"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "ONE"));
}

TEST_F(DiskFileTest, CreateDirectoryPathStopsWhereItCannotGo)
{
    m_folder.WriteFile("plain", "x");
    // "plain" is a file, so it can neither hold a folder nor count as one that already exists.
    EXPECT_FALSE(CreateDirectoryPath(PathOf("plain\\below")));
    EXPECT_FALSE(CreateDirectoryPath(PathOf("plain")));
    EXPECT_FALSE(CreateDirectoryPath(""));
    // The root exists already, so there is nothing to make and the call succeeds; an empty path
    // names no folder and fails.
    EXPECT_TRUE(CreateDirectoryPath("\\"));
    EXPECT_TRUE(CreateDirectoryPath("/"));
    EXPECT_FALSE(DirectoryExists(PathOf("plain")));
    EXPECT_FALSE(DirectoryExists(""));

    // A folder the process may not write into.
    if (::geteuid() != 0) {
        // Skipped for root, who may write regardless of permission bits. Read and execute rights
        // let the folder be searched, but without the write right nothing can be created in it.
        m_folder.MakeFolder("locked");
        std::filesystem::permissions(m_folder / "locked", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
        EXPECT_FALSE(CreateDirectoryPath(PathOf("locked\\a\\b")));
        std::filesystem::permissions(m_folder / "locked", std::filesystem::perms::owner_all);
    }
}

TEST_F(DiskFileTest, CreateDirectoryPathWorksFromTheCurrentDirectory)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.GetPath());
    // There is no leading separator, so the levels are made below the current directory.
    EXPECT_TRUE(CreateDirectoryPath("rel\\a\\b"));
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "rel/a/b"));
}

TEST(BufferedSyncFileTest, HoldsACopyReadFrontToBack)
{
    MemorySyncFile source(std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e'});
    char skipped = 0;
    // Moves the source to position 1. The default extent must still copy from the start, so "ab"
    // is read first and the size is 5, not 4.
    ASSERT_EQ(source.ReadRawData(&skipped, 1), 1u);
    BufferedSyncFile buffered(source);
    ASSERT_TRUE(buffered.IsOpen());
    // Building the copy consumes the source, leaving it at its end; later reads come from the
    // copy.
    EXPECT_EQ(source.GetPosition(), 5u);
    EXPECT_EQ(buffered.GetAbsoluteFilename(), "memory");
    EXPECT_EQ(buffered.GetSize(), 5u);
    EXPECT_TRUE(buffered.CanRead());
    EXPECT_FALSE(buffered.CanWrite());
    EXPECT_FALSE(buffered.CanSeek());
    EXPECT_EQ(ReadText(buffered, 2), "ab");
    EXPECT_FALSE(buffered.Seek(0, SeekMode::SeekFromStart));
    // The refused Seek must not move the position, so the next read continues with "cde".
    EXPECT_EQ(buffered.GetPosition(), 2u);
    EXPECT_EQ(buffered.WriteRawData("x", 1), 0u);
    EXPECT_FALSE(buffered.IsAtEnd());
    EXPECT_EQ(ReadText(buffered, 10), "cde");
    EXPECT_TRUE(buffered.IsAtEnd());
    EXPECT_EQ(ReadText(buffered, 10), "");
}

// The rest of a file is read on from where it stands, seekable or not, whatever size it reports: a size
// too small makes the copy grow, one too large is no more than a bound.
TEST(BufferedSyncFileTest, RestOfFileTakesWhatRemainsWithoutSeeking)
{
    // Large enough to make the copy grow many times when the reported size is 2. Multiplying by 7,
    // an odd number, runs through all 256 byte values before repeating, so lost or shifted bytes
    // are likely to show.
    std::vector<std::uint8_t> large(200000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint32_t skipped;
        bool seekable;
        // Left empty, the source reports its own size.
        std::optional<std::uint64_t> reportedSize;
    } cases[] = {
        {"after a skipped byte", {'a', 'b', 'c', 'd', 'e'}, 1, true, {}},
        {"not seekable", {'a', 'b', 'c'}, 0, false, {}},
        {"size reported too small", large, 3, true, 2},
        {"size reported too large", {'x', 'y'}, 0, true, 1u << 20},
        {"nothing left", {'a', 'b'}, 2, true, {}},
    };
    for (const auto& c : cases) {
        MemorySyncFile source(c.bytes);
        source.SetSeekable(c.seekable);
        if (c.reportedSize)
            source.SetReportedSize(*c.reportedSize);
        std::vector<std::uint8_t> skipped(c.skipped);
        ASSERT_EQ(source.ReadRawData(skipped.data(), c.skipped), c.skipped);
        BufferedSyncFile rest(source, BufferedSyncFile::Extent::RestOfFile);
        ASSERT_TRUE(rest.IsOpen()) << c.what;
        const std::vector<std::uint8_t> expected(c.bytes.begin() + c.skipped, c.bytes.end());
        EXPECT_EQ(rest.GetSize(), expected.size()) << c.what;
        // One byte more than expected, so that surplus data would raise the returned count. It
        // also keeps the buffer non-empty when nothing is left. The spare byte is dropped before
        // comparing.
        std::vector<std::uint8_t> read(expected.size() + 1);
        EXPECT_EQ(rest.ReadRawData(read.data(), static_cast<std::uint32_t>(read.size())), expected.size()) << c.what;
        read.pop_back();
        EXPECT_EQ(read, expected) << c.what;
        EXPECT_TRUE(rest.IsAtEnd()) << c.what;
    }
}

TEST(BufferedSyncFileTest, ARestOfFileCutByAReadErrorIsNotTakenForTheWholeRest)
{
    std::vector<std::uint8_t> bytes(200000, 3);
    // An error at 0 is the telling case: no byte arrives, just as at a true end of file, yet the
    // result must be closed and not an empty rest. The later points fail after part of the data
    // has been copied.
    for (const std::uint32_t failAt : {0u, 10u, 65536u, 150000u}) {
        MemorySyncFile source(bytes);
        source.SetFailurePoint(failAt);
        BufferedSyncFile rest(source, BufferedSyncFile::Extent::RestOfFile);
        EXPECT_FALSE(rest.IsOpen()) << failAt;
    }
}

TEST(BufferedSyncFileTest, ClosedWhenTheSourceCannotBeReadWhole)
{
    // The limit is inclusive: a source of exactly MaxSize bytes is held, and one byte more is
    // refused below.
    MemorySyncFile exactLimit(std::vector<std::uint8_t>(BufferedSyncFile::MaxSize, 7));
    BufferedSyncFile held(exactLimit);
    EXPECT_TRUE(held.IsOpen());
    EXPECT_EQ(held.GetSize(), BufferedSyncFile::MaxSize);

    MemorySyncFile tooLarge(std::vector<std::uint8_t>(16, 7));
    // Only the reported size exceeds the limit, so the refusal rests on that number and not on the
    // 16 bytes present.
    tooLarge.SetReportedSize(BufferedSyncFile::MaxSize + 1u);
    MemorySyncFile notSeekable(std::vector<std::uint8_t>(16, 7));
    // A whole copy has to go back to the start, so a source that cannot seek is refused here,
    // though RestOfFile accepts it.
    notSeekable.SetSeekable(false);
    MemorySyncFile shortRead(std::vector<std::uint8_t>(16, 7));
    // 17 bytes are promised and 16 exist. For a whole copy that is a failure, while RestOfFile
    // treats a size that is too large as a mere bound.
    shortRead.SetReportedSize(17);
    for (MemorySyncFile* source : {&tooLarge, &notSeekable, &shortRead}) {
        BufferedSyncFile buffered(*source);
        String line("kept");
        char byte = 0;
        EXPECT_FALSE(buffered.IsOpen());
        EXPECT_FALSE(buffered.CanRead());
        EXPECT_EQ(buffered.ReadRawData(&byte, 1), 0u);
        EXPECT_FALSE(buffered.ReadLine(line));
        EXPECT_EQ(line, "kept");
    }
}

} // namespace
} // namespace Kestrum
