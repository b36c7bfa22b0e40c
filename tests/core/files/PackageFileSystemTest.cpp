/*
 * Exercises reading of package files: loading, lookup by path, raw and line reads, seeking, folder
 * listings and reading from several threads. Most tests describe a package as a RawPackage, let
 * Encode turn it into bytes, write those into the fixture's temporary folder and construct a
 * PackageFileSystem on the resulting path. Broken images come from patching the encoded bytes at
 * remembered record positions. Entries are then opened as SyncFile objects, and their content,
 * position and results are compared with the data the image was built from. The expected layout is
 * therefore fixed here as well as in the reader, and a format change must be made in both.
 */
#include "core/files/FileManager.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/PackageSyncFile.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::ReadLines;
using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

// Package images made byte by byte here, independently of the package writer, so that broken ones can
// be made too: header, entry data in order, then the directory.
struct RawEntry {
    // Written with a terminating zero, which the record's name length counts: "a.ini" is stored
    // with length 6.
    std::string name;
    std::string data;
};

// The defaults give a header that the loader accepts, so a test sets only the field it is about.
// The fields are written unchecked, which lets a test ask for a header that must be refused.
struct RawPackage {
    std::uint32_t magic = 0xDA7F;
    std::uint32_t version = 2;
    // Chooses the kind of folder the entries belong to: 1 is Config, 2 Content and 3
    // AlternateContent. The loader refuses 0 and 4.
    std::uint32_t directoryCode = 2;
    // With 1 the entry names can be listed; with 0 the package still loads, but a directory
    // listing fails.
    std::uint32_t keepNames = 1;
    std::vector<RawEntry> entries;
};

struct RawImage {
    // The whole package file, from the header at position 0 to the last directory record.
    std::vector<std::uint8_t> bytes;
    // Where each directory record starts.
    std::vector<std::size_t> recordPositions;
};

// Writes the lowest byte first, so the result doesn't depend on the byte order of the machine
// running the test: 0xDA7F becomes 7F DA 00 00.
void AppendUInt32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The low half goes first, which together with AppendUInt32 makes all eight bytes little-endian.
void AppendUInt64(std::vector<std::uint8_t>& bytes, std::uint64_t value)
{
    AppendUInt32(bytes, static_cast<std::uint32_t>(value));
    AppendUInt32(bytes, static_cast<std::uint32_t>(value >> 32));
}

// Overwrites in place and never grows the vector, so position + 4 must not exceed its size. The
// other bytes stay put, and positions noted earlier remain valid.
void PatchUInt32(std::vector<std::uint8_t>& bytes, std::size_t position, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[position + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PatchUInt64(std::vector<std::uint8_t>& bytes, std::size_t position, std::uint64_t value)
{
    PatchUInt32(bytes, position, static_cast<std::uint32_t>(value));
    PatchUInt32(bytes, position + 4, static_cast<std::uint32_t>(value >> 32));
}

// Lays out a 32-byte header, the entry data back to back, then one record per entry in the same
// order. For the sample package the data takes 9 + 20 + 5 = 34 bytes, so the directory starts at
// 32 + 34 = 66 and the records at 66, 101 and 127; the file ends at 164. Nothing is validated, so
// empty or clashing names are encoded as given.
RawImage Encode(const RawPackage& package)
{
    RawImage image;
    std::vector<std::uint8_t>& bytes = image.bytes;
    // Reserves the header as zeros, because the directory offset is known only once the data has
    // been added. Bytes 28 to 31 are never patched and stay zero.
    bytes.resize(32, 0);
    std::vector<std::uint64_t> offsets;
    for (const RawEntry& entry : package.entries) {
        // Taken before the insert, so it is the entry's first byte. An empty entry gets the same
        // offset as the entry after it.
        offsets.push_back(bytes.size());
        bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
    }
    const std::uint64_t directoryOffset = bytes.size();
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        image.recordPositions.push_back(bytes.size());
        AppendUInt64(bytes, offsets[i]);
        AppendUInt64(bytes, package.entries[i].data.size());
        // The added 1 is for the terminating zero pushed after the name.
        AppendUInt32(bytes, static_cast<std::uint32_t>(package.entries[i].name.size() + 1));
        bytes.insert(bytes.end(), package.entries[i].name.begin(), package.entries[i].name.end());
        bytes.push_back(0);
    }
    // Patched last, over the reserved zeros; entry data and records are not moved by this.
    PatchUInt32(bytes, 0, package.magic);
    PatchUInt32(bytes, 4, package.version);
    PatchUInt64(bytes, 8, directoryOffset);
    PatchUInt32(bytes, 16, static_cast<std::uint32_t>(package.entries.size()));
    PatchUInt32(bytes, 20, package.directoryCode);
    PatchUInt32(bytes, 24, package.keepNames);
    return image;
}

// Record field positions relative to the record's start.
constexpr std::size_t RecordOffsetField = 0;
// Follows the 64-bit offset; the size itself takes 64 bits too, which puts the name length at 16.
constexpr std::size_t RecordSizeField = 8;
constexpr std::size_t RecordNameLengthField = 16;
// The first name byte, after 8 + 8 + 4 bytes of fixed fields. A record is thus 20 bytes plus the
// name and its zero: 26 bytes for "a.ini".
constexpr std::size_t RecordName = 20;

// Other tests rely on these exact entries: their order gives the record numbers 0 to 2, and the
// data sizes 9 and 20 are checked directly. Changing an entry means checking the corruption cases
// as well.
RawPackage MakeSamplePackage()
{
    RawPackage package;
    package.entries = {
        {"Levels\\Map.dds", "map bytes"},
        {"a.ini", "[Section]\nKey=Value\n"},
        {"Levels\\Tower.xol", "tower"},
    };
    return package;
}

// Each test gets its own fixture object. WritePackage puts an image on disk and returns the path
// in the form PackageFileSystem takes; the other helpers build content paths and read entries.
class PackageFileSystemTest : public testing::Test {
protected:
    // The default name is the same on every call, so tests that loop over cases keep the
    // PackageFileSystem inside the loop body, where it is destroyed before the next image is
    // written.
    String WritePackage(const std::vector<std::uint8_t>& bytes, const std::string& fileName = "Test.sar")
    {
        // Built from a range, not from a C string, so the many zero bytes of an image are kept.
        const std::string text(bytes.begin(), bytes.end());
        m_folder.WriteFile(fileName, text);
        return m_folder.GetEnginePath(fileName);
    }

    String WritePackage(const RawPackage& package, const std::string& fileName = "Test.sar")
    {
        return WritePackage(Encode(package).bytes, fileName);
    }

    // Reads an entry in one call. A failed open gives a marker text, which then shows up in the
    // comparison instead of stopping the test.
    static std::string ReadEntry(PackageFileSystem& package, const char* name, GameDirectory::Type kind)
    {
        ScopedPtr<SyncFile> file;
        if (!package.Open(FilePath::CreateFromPath(kind, name), OpenMode::Read, file))
            return "<cannot open>";
        std::string bytes(static_cast<std::size_t>(file->GetSize()), '\0');
        const std::uint32_t got = file->ReadRawData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // Cuts the buffer to what was really delivered, so a short read gives a shorter string
        // rather than one padded with zeros.
        bytes.resize(got);
        return bytes;
    }

    static FilePath Content(const char* path) { return FilePath::CreateContentFilePath(path); }

    // Must be declared before m_paths, which is initialised from it; members are destroyed in
    // reverse order, so the folder also outlives the paths.
    TemporaryFolder m_folder;
    ScopedGamePaths m_paths{m_folder};
};

// One way of damaging a package. The image is built by a callable, so it is made inside the loop,
// after the case's label has been put in the trace.
struct BrokenPackage {
    const char* label;
    std::function<std::vector<std::uint8_t>()> make;
    // Part of the reported reason; the entry's name where the fault lies in one entry.
    const char* reasonPart;
};

// Hands the callback a valid image with its record positions. Those positions describe the image
// before the change, so a callback that inserts or removes bytes must not rely on them for
// anything that has moved.
std::vector<std::uint8_t> CorruptSample(const std::function<void(RawImage&)>& corrupt)
{
    RawImage image = Encode(MakeSamplePackage());
    corrupt(image);
    return image.bytes;
}

// For faults in the names themselves: sizes, offsets and header are all consistent, so only the
// names can cause the refusal.
std::vector<std::uint8_t> SampleWithEntries(std::vector<RawEntry> entries)
{
    RawPackage package = MakeSamplePackage();
    package.entries = std::move(entries);
    return Encode(package).bytes;
}

// A single bad field or record makes the whole package unusable: no entry is served, even those
// whose own records are intact. The error must name the package and the cause. Mounting reports
// failure but still counts the package as mounted.
TEST_F(PackageFileSystemTest, BrokenPackagesAreMountedButServeNothing)
{
    // A position within the sample's data, used as a valid offset so that only the size is at
    // fault.
    const std::uint64_t inside = 40;
    // Record numbers in the reasons count from 0, so "record 3" is the first one missing when the
    // header claims four and three exist. The last groups hold names that collide once case,
    // separators or unknown extensions are evened out, which would make a lookup ambiguous.
    const BrokenPackage cases[] = {
        {"bad magic", [] { return CorruptSample([](RawImage& i) { PatchUInt32(i.bytes, 0, 0xDA7E); }); }, "magic"},
        {"bad version 1", [] { return CorruptSample([](RawImage& i) { PatchUInt32(i.bytes, 4, 1); }); }, "version"},
        {"bad version 3", [] { return CorruptSample([](RawImage& i) { PatchUInt32(i.bytes, 4, 3); }); }, "version"},
        {"directory code 0", [] { return CorruptSample([](RawImage& i) { PatchUInt32(i.bytes, 20, 0); }); },
         "directory code"},
        {"directory code 4", [] { return CorruptSample([](RawImage& i) { PatchUInt32(i.bytes, 20, 4); }); },
         "directory code"},
        {"header cut short", [] { return CorruptSample([](RawImage& i) { i.bytes.resize(31); }); }, "header"},
        {"negative directory offset",
         [] { return CorruptSample([](RawImage& i) { PatchUInt64(i.bytes, 8, 0x8000000000000000ull); }); },
         "directory offset"},
        {"offset past end",
         [] {
             return CorruptSample([](RawImage& i) {
                 // One past the end of the file: 165 for the 164-byte sample.
                 PatchUInt64(i.bytes, i.recordPositions[0] + RecordOffsetField, i.bytes.size() + 1);
             });
         },
         "Levels\\Map.dds"},
        {"size past end",
         [inside] {
             return CorruptSample([inside](RawImage& i) {
                 PatchUInt64(i.bytes, i.recordPositions[0] + RecordOffsetField, inside);
                 // Ends exactly one byte too far: with 164 bytes the size is 125, and 40 + 125 =
                 // 165.
                 PatchUInt64(i.bytes, i.recordPositions[0] + RecordSizeField, i.bytes.size() - inside + 1);
             });
         },
         "Levels\\Map.dds"},
        {"offset plus size overflows",
         [inside] {
             return CorruptSample([inside](RawImage& i) {
                 PatchUInt64(i.bytes, i.recordPositions[1] + RecordOffsetField, inside);
                 // Chosen so that the 64-bit sum wraps: 40 + (UINT64_MAX - 40 + 2) comes to 1. A
                 // check that simply adds offset and size would find 1 inside the file and accept
                 // the record.
                 PatchUInt64(i.bytes, i.recordPositions[1] + RecordSizeField, UINT64_MAX - inside + 2);
             });
         },
         "a.ini"},
        {"largest offset",
         [] {
             return CorruptSample([](RawImage& i) {
                 PatchUInt64(i.bytes, i.recordPositions[2] + RecordOffsetField, UINT64_MAX);
                 // UINT64_MAX + 1 wraps to 0, so this too would pass a check based on the plain
                 // sum.
                 PatchUInt64(i.bytes, i.recordPositions[2] + RecordSizeField, 1);
             });
         },
         "Levels\\Tower.xol"},
        {"name length 0",
         [] {
             return CorruptSample(
                 [](RawImage& i) { PatchUInt32(i.bytes, i.recordPositions[1] + RecordNameLengthField, 0); });
         },
         "record 1"},
        {"name length above the maximum",
         [] {
             // Here and in the neighbouring cases the name can't be trusted, so the reason is
             // expected to give the record's number instead.
             return CorruptSample(
                 [](RawImage& i) { PatchUInt32(i.bytes, i.recordPositions[1] + RecordNameLengthField, 0x2000001); });
         },
         "record 1"},
        {"name length runs past the end",
         [] {
             return CorruptSample(
                 [](RawImage& i) { PatchUInt32(i.bytes, i.recordPositions[2] + RecordNameLengthField, 0x1000); });
         },
         "record 2"},
        {"non-ASCII name",
         [] { return CorruptSample([](RawImage& i) { i.bytes[i.recordPositions[1] + RecordName] = 0xC3; }); },
         "not a valid content path"},
        {"truncated directory",
         [] { return CorruptSample([](RawImage& i) { i.bytes.erase(i.bytes.end() - 3, i.bytes.end()); }); },
         "record 2"},
        {"more records counted than present",
         [] { return CorruptSample([](RawImage& i) { PatchUInt32(i.bytes, 16, 4); }); }, "record 3"},
        {"empty name", [] { return SampleWithEntries({{"a.ini", "x"}, {"", "y"}}); }, "not a valid content path"},
        {"file name of 44 bytes",
         [] { return SampleWithEntries({{"levels\\" + std::string(40, 'n') + ".xol", "x"}}); },
         "not a valid content path"},
        {"names differing in case", [] { return SampleWithEntries({{"Levels\\A.ini", "1"}, {"levels\\a.INI", "2"}}); },
         "same content path"},
        {"names differing in separator", [] { return SampleWithEntries({{"x\\a.ini", "1"}, {"x/a.ini", "2"}}); },
         "same content path"},
        {"names differing in an unknown extension",
         [] { return SampleWithEntries({{"a.foo", "1"}, {"a.bar", "2"}}); }, "same content path"},
    };
    for (const BrokenPackage& broken : cases) {
        SCOPED_TRACE(broken.label);
        const String path = WritePackage(broken.make());
        // Loading happens in the constructor, which reports a fault through IsLoaded and
        // GetLoadError.
        PackageFileSystem package(path);
        EXPECT_FALSE(package.IsLoaded());
        EXPECT_EQ(package.GetEntryCount(), 0u);
        EXPECT_EQ(package.GetDirectoryKind(), GameDirectory::Unknown);
        EXPECT_NE(package.GetLoadError().Find(path), String::NotFound) << package.GetLoadError().CStr();
        EXPECT_NE(package.GetLoadError().Find(broken.reasonPart), String::NotFound) << package.GetLoadError().CStr();
        for (const char* name : {"levels\\map.dds", "a.ini", "levels\\tower.xol"}) {
            // A value no call should produce, to show that a failed GetFileSize leaves its output
            // alone.
            std::uint64_t size = 7;
            ScopedPtr<SyncFile> file;
            EXPECT_FALSE(package.Exists(Content(name)));
            EXPECT_FALSE(package.GetFileSize(Content(name), size));
            EXPECT_EQ(size, 7u);
            EXPECT_FALSE(package.Open(Content(name), OpenMode::Read, file));
        }
        DirectoryListing list;
        EXPECT_FALSE(package.GetDirectoryListing(m_paths.Get().GetContentDir(), list, false, true, ""));

        // The same file again through the manager, whose mount result and count are separate:
        // false is returned, yet the count becomes 1.
        FileManager manager;
        EXPECT_FALSE(manager.MountPackage(path));
        EXPECT_EQ(manager.GetMountedCount(), 1u);
        EXPECT_FALSE(manager.Exists(Content("a.ini")));
    }
}

// A file that doesn't exist is treated like a damaged one: the mount fails, the package is
// counted, and lookups find nothing.
TEST_F(PackageFileSystemTest, MissingPackageIsMountedButServesNothing)
{
    FileManager manager;
    EXPECT_FALSE(manager.MountPackage(m_folder.GetEnginePath("Missing.sar")));
    EXPECT_EQ(manager.GetMountedCount(), 1u);
    EXPECT_FALSE(manager.Exists(Content("a.ini")));
}

// The first entry is moved so that it ends at, or just past, the end of the package file.
TEST_F(PackageFileSystemTest, EntriesMustEndInsideThePackageFile)
{
    // Offsets are relative to the end of the 164-byte sample. {-9, 9} gives offset 155 and ends at
    // 164, which is accepted; {-9, 10} ends at 165 and is not. An empty entry may start at the
    // end, but {1, 0} is refused although it has no bytes to read.
    struct Case {
        std::int64_t offsetFromEnd;
        std::uint64_t size;
        bool isAccepted;
    };
    const Case cases[] = {
        {0, 0, true}, {-1, 1, true}, {-9, 9, true}, {-1, 2, false}, {1, 0, false}, {-9, 10, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "offset from end " << test.offsetFromEnd << ", size " << test.size);
        RawImage image = Encode(MakeSamplePackage());
        const std::uint64_t end = image.bytes.size();
        // The negative offset is converted to unsigned and the sum wraps around, which gives the
        // intended smaller position: end + (-9) is end - 9.
        PatchUInt64(image.bytes, image.recordPositions[0] + RecordOffsetField, end + test.offsetFromEnd);
        PatchUInt64(image.bytes, image.recordPositions[0] + RecordSizeField, test.size);
        PackageFileSystem package(WritePackage(image.bytes));
        EXPECT_EQ(package.IsLoaded(), test.isAccepted) << package.GetLoadError().CStr();
        EXPECT_EQ(package.Exists(Content("levels\\map.dds")), test.isAccepted);
    }
}

// Lookup works on the kind of folder plus the relative path, ignoring case and the style of
// separator. A plain full path doesn't match, even when it points to where the entry would lie on
// disk.
TEST_F(PackageFileSystemTest, EntriesAreFoundByContentPathOnly)
{
    PackageFileSystem package(WritePackage(MakeSamplePackage()));
    ASSERT_TRUE(package.IsLoaded()) << package.GetLoadError().CStr();
    EXPECT_EQ(package.GetEntryCount(), 3u);
    EXPECT_TRUE(package.GetLoadError().IsEmpty());

    const String contentDir = m_paths.Get().GetContentDir();
    const FilePath sameEntry[] = {
        Content("levels\\map.dds"),
        Content("LEVELS/MAP.DDS"),
        FilePath::CreateContentFilePath(contentDir + "LeVeLs\\Map.dds"),
    };
    for (const FilePath& filePath : sameEntry) {
        std::uint64_t size = 0;
        EXPECT_TRUE(package.Exists(filePath));
        EXPECT_TRUE(package.GetFileSize(filePath, size));
        EXPECT_EQ(size, 9u);
    }

    // Passed to every failing query below and checked once at the end, so none of them may write
    // to it.
    std::uint64_t value = 5;
    ScopedPtr<SyncFile> file;
    const String fullPath = contentDir + "Levels\\Map.dds";
    EXPECT_FALSE(package.Exists(fullPath));
    EXPECT_FALSE(package.GetFileSize(fullPath, value));
    EXPECT_FALSE(package.GetModifiedTime(fullPath, value));
    // The entry exists, yet no modification time is available for it.
    EXPECT_FALSE(package.GetModifiedTime(Content("levels\\map.dds"), value));
    EXPECT_FALSE(package.Open(fullPath, OpenMode::Read, file));
    EXPECT_EQ(value, 5u);
    EXPECT_FALSE(package.Exists(Content("levels\\map.png")));
    // The sample has an "a.ini", but its directory code places it in the content folder, not the
    // config folder.
    EXPECT_FALSE(package.Exists(FilePath::CreateConfigFilePath("a.ini")));
}

// Each accepted code is checked against five kinds of folder, so an entry must be visible under
// its own kind and hidden under the other four.
TEST_F(PackageFileSystemTest, DirectoryCodeSelectsTheKindOfFolder)
{
    struct Case {
        std::uint32_t code;
        GameDirectory::Type kind;
    };
    const Case cases[] = {
        {1, GameDirectory::Config}, {2, GameDirectory::Content}, {3, GameDirectory::AlternateContent}};
    const GameDirectory::Type kinds[] = {GameDirectory::Config, GameDirectory::Content, GameDirectory::Log,
                                         GameDirectory::AlternateContent, GameDirectory::Source};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.code);
        RawPackage raw = MakeSamplePackage();
        raw.directoryCode = test.code;
        PackageFileSystem package(WritePackage(raw));
        EXPECT_EQ(package.GetDirectoryKind(), test.kind);
        for (const GameDirectory::Type kind : kinds)
            EXPECT_EQ(package.Exists(FilePath::CreateFromPath(kind, "a.ini")), kind == test.kind) << kind;
    }
}

// Every writing mode and an unknown mode value are refused and leave the pointer null. A file that
// was opened for reading accepts no bytes either.
TEST_F(PackageFileSystemTest, EntriesOpenOnlyForReading)
{
    PackageFileSystem package(WritePackage(MakeSamplePackage()));
    const OpenMode refused[] = {OpenMode::WriteTruncate, OpenMode::WriteAppend, OpenMode::ReadWriteTruncate,
                                OpenMode::ReadWriteAppend, static_cast<OpenMode>(99)};
    for (const OpenMode mode : refused) {
        ScopedPtr<SyncFile> file;
        EXPECT_FALSE(package.Open(Content("a.ini"), mode, file)) << static_cast<int>(mode);
        EXPECT_TRUE(file.IsNull());
    }
    ScopedPtr<SyncFile> file;
    ASSERT_TRUE(package.Open(Content("a.ini"), OpenMode::Read, file));
    EXPECT_TRUE(file->IsOpen());
    EXPECT_TRUE(file->CanRead());
    EXPECT_TRUE(file->CanSeek());
    EXPECT_FALSE(file->CanWrite());
    EXPECT_EQ(file->WriteRawData("x", 1), 0u);
    // Both lines of the entry, "[Section]" and "Key=Value", are 9 characters plus a line feed: 2 *
    // 10 = 20.
    EXPECT_EQ(file->GetSize(), 20u);
    EXPECT_STREQ(file->GetAbsoluteFilename().CStr(), (m_paths.Get().GetContentDir() + "a.ini").CStr());
}

// The data of "a.ini" follows directly in the package file, so a read that ignored the entry's
// size would return its bytes.
TEST_F(PackageFileSystemTest, ReadsStopAtTheEntryEnd)
{
    PackageFileSystem package(WritePackage(MakeSamplePackage()));
    ScopedPtr<SyncFile> file;
    ASSERT_TRUE(package.Open(Content("levels\\map.dds"), OpenMode::Read, file));
    char buffer[64] = {};
    EXPECT_EQ(file->ReadRawData(buffer, 4), 4u);
    EXPECT_FALSE(file->IsAtEnd());
    // Asks for 60 bytes when 5 of the 9 are left, and must deliver just those.
    EXPECT_EQ(file->ReadRawData(buffer + 4, sizeof(buffer) - 4), 5u);
    EXPECT_EQ(std::string(buffer), "map bytes");
    EXPECT_TRUE(file->IsAtEnd());
    EXPECT_EQ(file->ReadRawData(buffer, sizeof(buffer)), 0u);
    // A failed ReadLine must not clear or change the caller's string.
    String line = "unchanged";
    EXPECT_FALSE(file->ReadLine(line));
    EXPECT_STREQ(line.CStr(), "unchanged");
}

// Three open files on one package, two of them on the same entry, must each keep a position of
// their own. Reading one byte at a time in turn would mix up the texts if any position were
// shared.
TEST_F(PackageFileSystemTest, ReadsOfSeveralEntriesInterleave)
{
    PackageFileSystem package(WritePackage(MakeSamplePackage()));
    ScopedPtr<SyncFile> map;
    ScopedPtr<SyncFile> ini;
    ScopedPtr<SyncFile> mapAgain;
    ASSERT_TRUE(package.Open(Content("levels\\map.dds"), OpenMode::Read, map));
    ASSERT_TRUE(package.Open(Content("a.ini"), OpenMode::Read, ini));
    ASSERT_TRUE(package.Open(Content("levels\\map.dds"), OpenMode::Read, mapAgain));
    std::string mapText;
    std::string iniText;
    std::string mapAgainText;
    char byte = 0;
    // Enough for the longest entry: 20 bytes for the ini file, while the every-other-round reader
    // gets 16 chances for its 9 bytes. Rounds after the end read 0 bytes and append nothing.
    for (int i = 0; i < 32; ++i) {
        if (map->ReadRawData(&byte, 1) == 1)
            mapText += byte;
        if (ini->ReadRawData(&byte, 1) == 1)
            iniText += byte;
        if (i % 2 == 0 && mapAgain->ReadRawData(&byte, 1) == 1)
            mapAgainText += byte;
    }
    EXPECT_EQ(mapText, "map bytes");
    EXPECT_EQ(iniText, "[Section]\nKey=Value\n");
    EXPECT_EQ(mapAgainText, "map bytes");
}

// The entry is 10 bytes long. A target before the start is refused and the position stays at 4. A
// target past the end also returns false, but the position does move there and nothing can be
// read. Position 10, the end itself, is a valid target.
TEST_F(PackageFileSystemTest, SeekMovesInsideTheEntry)
{
    RawPackage raw = MakeSamplePackage();
    raw.entries[0].data = "0123456789";
    PackageFileSystem package(WritePackage(raw));
    // SeekFromEnd counts backwards, so offset 1 gives 10 - 1 = 9 and offset -1 gives 11, past the
    // end. INT64_MIN can't be negated as a signed number; the expected position is 10 + 2^63,
    // computed unsigned.
    struct Case {
        SeekMode mode;
        std::int64_t offset;
        bool result;
        std::uint64_t position;
        int nextByte; // -1: nothing to read
    };
    // Each case starts at position 4.
    const Case cases[] = {
        {SeekMode::SeekFromStart, 0, true, 0, '0'},
        {SeekMode::SeekFromStart, 9, true, 9, '9'},
        {SeekMode::SeekFromStart, 10, true, 10, -1},
        {SeekMode::SeekFromStart, 11, false, 11, -1},
        {SeekMode::SeekFromStart, -1, false, 4, '4'},
        {SeekMode::SeekFromStart, INT64_MIN, false, 4, '4'},
        {SeekMode::SeekFromCurrent, 2, true, 6, '6'},
        {SeekMode::SeekFromCurrent, -4, true, 0, '0'},
        {SeekMode::SeekFromCurrent, -5, false, 4, '4'},
        {SeekMode::SeekFromCurrent, 7, false, 11, -1},
        {SeekMode::SeekFromCurrent, INT64_MAX, false, 4ull + INT64_MAX, -1},
        {SeekMode::SeekFromEnd, 1, true, 9, '9'},
        {SeekMode::SeekFromEnd, 0, true, 10, -1},
        {SeekMode::SeekFromEnd, 10, true, 0, '0'},
        {SeekMode::SeekFromEnd, 11, false, 4, '4'},
        {SeekMode::SeekFromEnd, -1, false, 11, -1},
        {SeekMode::SeekFromEnd, INT64_MIN, false, 10ull + (1ull << 63), -1},
        {static_cast<SeekMode>(3), 0, false, 4, '4'},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(test.mode) << ", offset " << test.offset);
        ScopedPtr<SyncFile> file;
        ASSERT_TRUE(package.Open(Content("levels\\map.dds"), OpenMode::Read, file));
        // GetPosition is called on the concrete type; the cast relies on the package handing out
        // PackageSyncFile objects.
        auto& entry = static_cast<PackageSyncFile&>(*file);
        ASSERT_TRUE(entry.Seek(4, SeekMode::SeekFromStart));
        EXPECT_EQ(entry.Seek(test.offset, test.mode), test.result);
        EXPECT_EQ(entry.GetPosition(), test.position);
        EXPECT_EQ(entry.IsAtEnd(), test.nextByte < 0);
        char byte = 0;
        const std::uint32_t got = entry.ReadRawData(&byte, 1);
        if (test.nextByte < 0) {
            EXPECT_EQ(got, 0u);
        } else {
            EXPECT_EQ(got, 1u);
            EXPECT_EQ(byte, static_cast<char>(test.nextByte));
        }
    }
}

// A line feed, a carriage return, or the two together end a line, and each is returned as "\n". A
// last line without an end gets one too, and an empty entry has no lines.
TEST_F(PackageFileSystemTest, ReadLineFollowsTheDiskRulesAndStopsAtTheEntryEnd)
{
    struct Case {
        std::string data;
        std::vector<std::string> lines;
    };
    // In "one\r\r\ntwo\n" the first carriage return ends "one" and the following pair ends an
    // empty line. Texts with a zero byte are joined from pieces, since a string built from one
    // literal would stop at the zero; the rest of such a line is skipped, so "off" never appears.
    const Case cases[] = {
        {"a\r\nb\rc\n\nlast", {"a\n", "b\n", "c\n", "\n", "last\n"}},
        {"one\r\r\ntwo\n", {"one\n", "\n", "two\n"}},
        {"ends in a carriage return\r", {"ends in a carriage return\n"}},
        {"", {}},
        // Lines longer than one read, and line ends on either side of a read's end.
        {std::string(255, 'a') + "\r\nb", {std::string(255, 'a') + "\n", "b\n"}},
        {std::string(256, 'a') + "\r\nb\r", {std::string(256, 'a') + "\n", "b\n"}},
        {std::string(600, 'a') + "\n", {std::string(600, 'a') + "\n"}},
        // A zero byte ends the text, not the line.
        {std::string("cut") + '\0' + "off\nnext" + std::string(300, 'n') + '\0' + "x",
         {"cut\n", "next" + std::string(300, 'n') + "\n"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.data);
        RawPackage raw;
        // The next entry starts with a line feed that must not be taken as the end of a carriage return.
        raw.entries = {{"lines.txt", test.data}, {"next.txt", "\nnext"}};
        PackageFileSystem package(WritePackage(raw));
        ScopedPtr<SyncFile> file;
        ASSERT_TRUE(package.Open(Content("lines.txt"), OpenMode::Read, file));
        EXPECT_EQ(ReadLines(*file), test.lines);
        // Reading all lines must consume the entry exactly, including skipped text and a final
        // carriage return, without stepping into the next entry.
        EXPECT_EQ(static_cast<PackageSyncFile&>(*file).GetPosition(), test.data.size());
        EXPECT_EQ(ReadEntry(package, "next.txt", GameDirectory::Content), "\nnext");
    }
}

// Whatever ReadLine fetches internally, the position afterwards must lie just behind the line end.
// After "first\n" that is 6, so the raw read gets "XY" and the next line begins at "second".
TEST_F(PackageFileSystemTest, ReadLineAndRawReadsShareThePosition)
{
    RawPackage raw;
    raw.entries = {{"mixed.txt", "first\nXYsecond\r\nthird"}};
    PackageFileSystem package(WritePackage(raw));
    ScopedPtr<SyncFile> file;
    ASSERT_TRUE(package.Open(Content("mixed.txt"), OpenMode::Read, file));
    String line;
    ASSERT_TRUE(file->ReadLine(line));
    EXPECT_STREQ(line.CStr(), "first\n");
    char pair[2] = {};
    EXPECT_EQ(file->ReadRawData(pair, 2), 2u);
    EXPECT_EQ(std::string(pair, 2), "XY");
    ASSERT_TRUE(file->ReadLine(line));
    EXPECT_STREQ(line.CStr(), "second\n");
    // A seek after line reads must discard any text fetched earlier: from position 1 the same line
    // now reads "irst".
    ASSERT_TRUE(file->Seek(1, SeekMode::SeekFromStart));
    ASSERT_TRUE(file->ReadLine(line));
    EXPECT_STREQ(line.CStr(), "irst\n");
    ASSERT_TRUE(file->Seek(5, SeekMode::SeekFromEnd));
    ASSERT_TRUE(file->ReadLine(line));
    EXPECT_STREQ(line.CStr(), "third\n");
    EXPECT_FALSE(file->ReadLine(line));
}

// Entries whose offsets and positions need more than 32 bits; the package file is sparse.
TEST_F(PackageFileSystemTest, ReadsComputeOffsetsIn64Bits)
{
    constexpr std::uint64_t FourGiB = 1ull << 32;
    constexpr std::uint64_t DataOffset = 4096;
    // 5 GiB, so both the size and the position of the far mark exceed 32 bits.
    constexpr std::uint64_t DataSize = FourGiB + (1ull << 30);
    std::vector<std::uint8_t> bytes(32, 0);
    PatchUInt32(bytes, 0, 0xDA7F);
    PatchUInt32(bytes, 4, 2);
    // Encode isn't used: here the directory comes straight after the header, at 32, and the data
    // after it. The single record takes 20 + 9 = 29 bytes and ends at 61, well before the data at
    // 4096.
    PatchUInt64(bytes, 8, 32);
    PatchUInt32(bytes, 16, 1);
    PatchUInt32(bytes, 20, 2);
    AppendUInt64(bytes, DataOffset);
    AppendUInt64(bytes, DataSize);
    const std::string name = "huge.fsb";
    AppendUInt32(bytes, static_cast<std::uint32_t>(name.size() + 1));
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    const String path = WritePackage(bytes, "Huge.sar");

    std::error_code error;
    // Extends the file without writing the data. The error_code overload returns a failure instead
    // of throwing, so a disk that can't hold the file skips the test.
    std::filesystem::resize_file(m_folder / "Huge.sar", DataOffset + DataSize, error);
    if (error)
        GTEST_SKIP() << "no room for a sparse file: " << error.message();
    // Left with 4 GiB + 3 bytes to read, and a mark above 4 GiB.
    const std::uint64_t nearMark = DataSize - (FourGiB + 3);
    // Cut to 32 bits this would be 5 and the read would find other bytes. The near mark tests the
    // remaining length instead: 4 GiB + 3 would be cut to 3, and a 16-byte read would return only
    // 3 bytes.
    const std::uint64_t farMark = FourGiB + 5;
    {
        std::FILE* const stream = std::fopen((m_folder / "Huge.sar").c_str(), "r+b");
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(fseeko(stream, static_cast<off_t>(DataOffset + nearMark), SEEK_SET), 0);
        std::fputs("0123456789abcdef", stream);
        ASSERT_EQ(fseeko(stream, static_cast<off_t>(DataOffset + farMark), SEEK_SET), 0);
        std::fputs("far", stream);
        // Closing flushes the marks to the file before the package is opened on it.
        std::fclose(stream);
    }

    PackageFileSystem package(path);
    ASSERT_TRUE(package.IsLoaded()) << package.GetLoadError().CStr();
    ScopedPtr<SyncFile> file;
    ASSERT_TRUE(package.Open(Content("huge.fsb"), OpenMode::Read, file));
    EXPECT_EQ(file->GetSize(), DataSize);
    char buffer[17] = {};
    ASSERT_TRUE(file->Seek(static_cast<std::int64_t>(nearMark), SeekMode::SeekFromStart));
    EXPECT_EQ(file->ReadRawData(buffer, 16), 16u);
    EXPECT_STREQ(buffer, "0123456789abcdef");
    ASSERT_TRUE(file->Seek(static_cast<std::int64_t>(farMark), SeekMode::SeekFromStart));
    EXPECT_EQ(file->ReadRawData(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "far");
    ASSERT_TRUE(file->Seek(2, SeekMode::SeekFromEnd));
    // Two bytes remain, so the request for 16 is cut short at the end of the largest entry as
    // well.
    EXPECT_EQ(file->ReadRawData(buffer, 16), 2u);
}

// Eight threads share one PackageFileSystem, each opening its own files. With six entries, threads
// 0 and 6 use the same entry in every round, while others read different ones, so both kinds of
// overlap occur.
TEST_F(PackageFileSystemTest, ThreadsReadEntriesAtOnce)
{
    constexpr int ThreadCount = 8;
    constexpr int EntryCount = 6;
    RawPackage raw;
    for (int e = 0; e < EntryCount; ++e) {
        // Lengths run from 3000 to 5585 bytes, so readers reach their ends at different times.
        std::string data(3000 + 517 * e, '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(e) * 7) & 0xFF);
        raw.entries.push_back({"entry" + std::to_string(e) + ".fsb", data});
    }
    PackageFileSystem package(WritePackage(raw));
    ASSERT_TRUE(package.IsLoaded());

    std::atomic<int> finished{0};
    // Worker threads only count failures; the single check is made by the test's thread after all
    // have been joined.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        // t is copied because the loop changes it while threads run. The rest is captured by
        // reference and outlives the threads, which are joined before the test returns.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const RawEntry& expected = raw.entries[static_cast<std::size_t>((t + round) % EntryCount)];
                ScopedPtr<SyncFile> file;
                if (!package.Open(Content(expected.name.c_str()), OpenMode::Read, file)) {
                    ++mismatches;
                    continue;
                }
                std::string read;
                char chunk[97];
                // From 1 to 96, so it fits in chunk and is never 0, which would end the loop below
                // at once. Different threads and rounds cut the entry at different places.
                const std::uint32_t chunkSize = 1 + static_cast<std::uint32_t>((t * 13 + round) % 96);
                while (const std::uint32_t got = file->ReadRawData(chunk, chunkSize))
                    read.append(chunk, got);
                if (read != expected.data)
                    ++mismatches;
            }
            // Reached even after failed opens, since continue only leaves the round; the wait
            // below therefore depends on threads finishing, not on their success.
            ++finished;
        });
    }
    const bool allFinished = TestSupport::WaitUntil([&] { return finished.load() == ThreadCount; });
    if (!allFinished) {
        std::fputs("package readers did not finish in time\n", stderr);
        // Joining a stuck reader would hang the test run, and destroying a joinable std::thread
        // terminates the process anyway, so it stops here with a message.
        std::abort();
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Half the threads read lines, half raw bytes, each of its own entry and of entries shared with others.
TEST_F(PackageFileSystemTest, ThreadsReadLinesAndBytesAtOnce)
{
    constexpr int ThreadCount = 8;
    constexpr int EntryCount = 4;
    RawPackage raw;
    std::vector<std::vector<std::string>> expectedLines(EntryCount);
    for (int e = 0; e < EntryCount; ++e) {
        std::string data;
        for (int l = 0; l < 60 + 9 * e; ++l) {
            std::string text = "entry " + std::to_string(e) + " line " + std::to_string(l);
            text.append(static_cast<std::size_t>((l * 53) % 400), static_cast<char>('a' + e));
            data += text + (l % 3 == 0 ? "\r\n" : "\n");
            // Always ends in "\n", whichever ending went into the data, since ReadLine returns
            // both the same way. The raw readers compare against the data with its "\r\n" intact.
            expectedLines[static_cast<std::size_t>(e)].push_back(text + "\n");
        }
        raw.entries.push_back({"lines" + std::to_string(e) + ".txt", data});
    }
    PackageFileSystem package(WritePackage(raw));
    ASSERT_TRUE(package.IsLoaded());

    std::atomic<int> finished{0};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const auto e = static_cast<std::size_t>((t + round) % EntryCount);
                ScopedPtr<SyncFile> file;
                if (!package.Open(Content(raw.entries[e].name.c_str()), OpenMode::Read, file)) {
                    ++mismatches;
                    continue;
                }
                if (t % 2 == 0) {
                    if (ReadLines(*file) != expectedLines[e])
                        ++mismatches;
                    continue;
                }
                std::string read;
                char chunk[701];
                // The size is between 1 and 700 and so fits in chunk; 0 bytes read means the end
                // of the entry and stops the loop.
                while (const std::uint32_t got = file->ReadRawData(chunk, 1 + (t * 97 + round) % 700))
                    read.append(chunk, got);
                if (read != raw.entries[e].data)
                    ++mismatches;
            }
            ++finished;
        });
    }
    const bool allFinished = TestSupport::WaitUntil([&] { return finished.load() == ThreadCount; });
    if (!allFinished) {
        std::fputs("package readers did not finish in time\n", stderr);
        std::abort();
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Adds a package whose names differ in case, depth and folder, and a helper that turns listed full
// paths back into paths relative to the content folder for comparison.
class PackageListingTest : public PackageFileSystemTest {
protected:
    // The entries are deliberately out of sorted order, so a listing in storage order would fail.
    // "LevelsExtra" shares its first letters with "Levels" and must not be listed as part of it.
    String MakeListedPackage(std::uint32_t keepNames)
    {
        RawPackage raw;
        raw.keepNames = keepNames;
        raw.entries = {{"Levels\\Map.dds", "1"},     {"levels\\b.XOL", "2"}, {"Levels\\Sub\\c.xol", "3"},
                       {"a.ini", "4"},               {"Other\\d.xol", "5"},  {"LevelsExtra\\e.xol", "6"}};
        return WritePackage(raw);
    }

    // Passes the call's own result out through the reference, as an empty list can go with either
    // true or false.
    std::vector<std::string> List(PackageFileSystem& package, const String& folder, bool recursive,
                                  const char* filter, bool& result)
    {
        DirectoryListing list;
        result = package.GetDirectoryListing(folder, list, false, recursive, filter);
        std::vector<std::string> texts;
        const String contentDir = m_paths.Get().GetContentDir();
        for (const String& path : list) {
            // Checked first because the next line cuts off that many characters without looking at
            // them.
            EXPECT_TRUE(path.StartsWith(contentDir)) << path.CStr();
            texts.emplace_back(path.Substring(contentDir.GetSize()).CStr());
        }
        return texts;
    }
};

// Folder and filter are matched without regard to case, but paths come back spelled as stored,
// sorted ignoring case. A trailing separator and ".." inside the folder are accepted.
TEST_F(PackageListingTest, ListsKeptNamesBelowTheFolder)
{
    PackageFileSystem package(MakeListedPackage(1));
    const String contentDir = m_paths.Get().GetContentDir();
    struct Case {
        String folder;
        bool recursive;
        const char* filter;
        bool result;
        std::vector<std::string> paths;
    };
    // "Lev" is only the beginning of a folder name: nothing is listed, yet the call succeeds
    // because the path lies in the content folder. The config folder, a relative path and a path
    // climbing out of the content folder return false.
    const Case cases[] = {
        {contentDir + "LEVELS", true, "",
         true, {"levels\\b.XOL", "Levels\\Map.dds", "Levels\\Sub\\c.xol"}},
        {contentDir + "levels\\", true, ".xol", true, {"levels\\b.XOL", "Levels\\Sub\\c.xol"}},
        {contentDir + "Levels", true, ".XOL", true, {"levels\\b.XOL", "Levels\\Sub\\c.xol"}},
        {contentDir + "Levels", false, "", true, {"levels\\b.XOL", "Levels\\Map.dds"}},
        {contentDir + "Other\\..\\Levels\\Sub", true, "", true, {"Levels\\Sub\\c.xol"}},
        {contentDir + "Lev", true, "", true, {}},
        {contentDir, true, ".ini", true, {"a.ini"}},
        {contentDir,
         true,
         "",
         true,
         {"a.ini", "levels\\b.XOL", "Levels\\Map.dds", "Levels\\Sub\\c.xol", "LevelsExtra\\e.xol", "Other\\d.xol"}},
        {m_paths.Get().GetConfigDir(), true, "", false, {}},
        {"Levels", true, "", false, {}},
        {contentDir + "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..", true, "", false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.folder.CStr() << " recursive " << test.recursive << " filter "
                                        << test.filter);
        bool result = false;
        // Must come before the check of result, which this call fills in.
        EXPECT_EQ(List(package, test.folder, test.recursive, test.filter, result), test.paths);
        EXPECT_EQ(result, test.result);
    }
}

// Callers can gather several listings in one list, so existing elements have to stay in front of
// the new ones.
TEST_F(PackageListingTest, ListingAppendsToTheList)
{
    PackageFileSystem package(MakeListedPackage(1));
    DirectoryListing list;
    list.PushBack("kept");
    ASSERT_TRUE(package.GetDirectoryListing(m_paths.Get().GetContentDir() + "Other", list, false, true, ""));
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_STREQ(list[0].CStr(), "kept");
    EXPECT_STREQ(list[1].CStr(), (m_paths.Get().GetContentDir() + "Other\\d.xol").CStr());
}

TEST_F(PackageListingTest, PackageWithoutKeptNamesListsNothing)
{
    PackageFileSystem package(MakeListedPackage(0));
    ASSERT_TRUE(package.IsLoaded());
    // Starts as true, so the false expected below can only come from the listing call.
    bool result = true;
    EXPECT_TRUE(List(package, m_paths.Get().GetContentDir(), true, "", result).empty());
    EXPECT_FALSE(result);
}

} // namespace
} // namespace Kestrum
