/*
 * Serves files out of one package whose directory is read in full by the constructor.
 * ReadDirectory checks the header, turns each record into an entry keyed by FilePath, and keeps
 * the names in a sorted list when the header asks for it. Lookups by FilePath go to the entry
 * table, while folder listings search the sorted names, so a package without names can open files
 * but not list them. Opened files get their entry's offset and size, and ReadAt and ReadLineAt
 * take positions in the whole package. Loading is all or nothing: a bad record empties the tables
 * again.
 */
#include "core/files/PackageFileSystem.h"

#include "core/files/BinaryIO.h"
#include "core/files/FileManager.h"
#include "core/files/PackageSyncFile.h"
#include "core/files/Path.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Kestrum {

namespace {

int ToLowerASCII(unsigned char character)
{
    return character >= 'A' && character <= 'Z' ? character + ('a' - 'A') : character;
}

// _strnicmp order over at most length bytes: ASCII letters folded to lower case, bytes unsigned.
int CompareIgnoringCase(const char* a, const char* b, std::uint32_t length)
{
    for (std::uint32_t i = 0; i < length; ++i) {
        // Going through unsigned char makes bytes above 127 sort after ASCII whatever the
        // signedness of char.
        const int difference =
            ToLowerASCII(static_cast<unsigned char>(a[i])) - ToLowerASCII(static_cast<unsigned char>(b[i]));
        // Equal bytes that are zero mean both texts have ended, which lets whole names be compared
        // with UINT32_MAX as the length.
        if (difference != 0 || a[i] == '\0')
            return difference;
    }
    return 0;
}

// The sort order of m_names. FindNamesWithPrefix searches with the same comparison, so the two
// have to change together.
bool IsOrderedBeforeIgnoringCase(HString a, HString b)
{
    return CompareIgnoringCase(a.CStr(), b.CStr(), UINT32_MAX) < 0;
}

} // namespace

// Package codes are not GameDirectory values: code 3 is AlternateContent, whose enum value is 4,
// so a cast would give Log.
GameDirectory::Type PackageFileSystem::GetDirectoryKindForCode(std::uint32_t code)
{
    switch (code) {
    case 1:
        return GameDirectory::Config;
    case 2:
        return GameDirectory::Content;
    case 3:
        return GameDirectory::AlternateContent;
    default:
        return GameDirectory::Unknown;
    }
}

PackageFileSystem::PackageFileSystem(const String& packagePath)
    : m_packagePath(packagePath)
    , m_packageFile(packagePath, OpenMode::Read)
{
    // ReadRecords inserts straight into m_entries, so a failure at a later record leaves earlier
    // ones behind until they are cleared here. m_loadError keeps the reason.
    if (!ReadDirectory()) {
        m_entries.Clear();
        m_names.Clear();
        m_directoryKind = GameDirectory::Unknown;
    }
}

PackageFileSystem::~PackageFileSystem() = default;

bool PackageFileSystem::ReadDirectory()
{
    if (!m_packageFile.CanRead())
        return Fail("the package file cannot be opened for reading");
    Header header;
    if (!ReadHeader(header))
        return false;
    const GameDirectory::Type kind = GetDirectoryKindForCode(header.gameDirectoryCode);
    if (kind == GameDirectory::Unknown) {
        String reason;
        reason.Printf("unknown game directory code %" PRIu32, header.gameDirectoryCode);
        return Fail(reason);
    }
    // The stored offset is unsigned but Seek takes a signed one; a value with the top bit set
    // would turn negative and is refused first.
    if (static_cast<std::int64_t>(header.directoryOffset) < 0 ||
        !m_packageFile.Seek(static_cast<std::int64_t>(header.directoryOffset), SeekMode::SeekFromStart))
        return Fail("the directory offset cannot be reached");
    NameList names;
    if (!ReadRecords(header, kind, m_entries, names))
        return false;
    if (!m_packageFile.Seek(0, SeekMode::SeekFromStart))
        return Fail("the package file cannot be rewound");
    // The binary searches in FindNamesWithPrefix need this order. The names stay in a local list
    // until every check has passed.
    std::sort(names.Begin(), names.End(), IsOrderedBeforeIgnoringCase);
    m_names = std::move(names);
    m_directoryKind = kind;
    return true;
}

bool PackageFileSystem::ReadHeader(Header& header)
{
    std::uint8_t bytes[HeaderSize];
    if (m_packageFile.ReadRawData(bytes, HeaderSize) != HeaderSize)
        return Fail("the header is cut short");
    // Fields are decoded one by one from fixed little-endian offsets, so neither struct padding
    // nor the host's byte order matters.
    header.magic = LoadUInt32LE(bytes + 0);
    header.version = LoadUInt32LE(bytes + 4);
    header.directoryOffset = LoadUInt64LE(bytes + 8);
    header.entryCount = LoadUInt32LE(bytes + 16);
    header.gameDirectoryCode = LoadUInt32LE(bytes + 20);
    header.keepNames = LoadUInt32LE(bytes + 24);
    if (header.magic != Magic)
        return Fail("not a package (wrong magic)");
    if (header.version != Version) {
        String reason;
        reason.Printf("unsupported version %" PRIu32, header.version);
        return Fail(reason);
    }
    return true;
}

bool PackageFileSystem::ReadRecords(const Header& header, GameDirectory::Type kind, EntryTable& entries,
                                    NameList& names)
{
    const std::uint64_t packageSize = m_packageFile.GetSize();
    for (std::uint32_t index = 0; index < header.entryCount; ++index) {
        PackageEntry entry;
        String name;
        // The left-to-right evaluation is the record layout: offset, size, then name. A failed
        // read stops the chain, and an overlong name is refused as well.
        if (!ReadUInt64(m_packageFile, entry.dataOffset) || !ReadUInt64(m_packageFile, entry.dataSize) ||
            !ReadString(m_packageFile, name, MaxNameLength)) {
            String reason;
            reason.Printf("directory record %" PRIu32 " of %" PRIu32 " is cut short or has a bad name length", index,
                          header.entryCount);
            return Fail(reason);
        }
        if (!CheckEntryLiesInPackage(name, entry, packageSize))
            return false;
        const FilePath filePath = FilePath::CreateFromPath(kind, name);
        if (!filePath.IsValid())
            return Fail("entry \"" + name + "\" has a name that is not a valid content path");
        // The key ignores letter case and separator style, so "UI\a.dds" and "ui/a.dds" collide
        // and the package is refused rather than one entry hiding the other.
        if (!entries.Insert(filePath, entry).isNew)
            return Fail("entry \"" + name + "\" has the same content path as an earlier entry");
        // A FilePath holds the name in lower case without its extension; the list keeps the full
        // name for GetDirectoryListing.
        if (header.keepNames != 0)
            names.PushBack(HString(Path::Normalize(name)));
    }
    return true;
}

// An entry whose bytes run past the end of the package would read whatever follows it (or, with an
// offset and size that overflow together, bytes before it); the whole package is refused instead.
bool PackageFileSystem::CheckEntryLiesInPackage(const String& name, const PackageEntry& entry,
                                                std::uint64_t packageSize)
{
    // Subtracting avoids the overflow that adding offset and size could cause, and the first test
    // keeps the subtraction from wrapping. In a package of 1000 bytes, offset 900 allows size 100
    // but not 101.
    if (entry.dataOffset <= packageSize && entry.dataSize <= packageSize - entry.dataOffset)
        return true;
    String reason;
    reason.Printf("entry \"%s\" (offset %" PRIu64 ", size %" PRIu64 ") lies outside the package file of %" PRIu64
                  " bytes",
                  name.CStr(), entry.dataOffset, entry.dataSize, packageSize);
    Fail(reason);
    std::fprintf(stderr, "%s; the package is not mounted\n", m_loadError.CStr());
    return false;
}

// Always returns false, so a caller can record the reason and leave in one statement.
bool PackageFileSystem::Fail(const String& reason)
{
    m_loadError = "package \"" + m_packagePath + "\": " + reason;
    return false;
}

// Entries are keyed by FilePath alone, so the full-path overloads report that the file is not
// here.
bool PackageFileSystem::GetFileSize(const String&, std::uint64_t&)
{
    return false;
}

bool PackageFileSystem::GetFileSize(FilePath filePath, std::uint64_t& size)
{
    const auto found = m_entries.Find(filePath);
    if (found == m_entries.End())
        return false;
    size = found.GetValue().dataSize;
    return true;
}

bool PackageFileSystem::GetModifiedTime(const String&, std::uint64_t&)
{
    return false;
}

// Directory records hold an offset, a size and a name but no time, so there is none to report.
bool PackageFileSystem::GetModifiedTime(FilePath, std::uint64_t&)
{
    return false;
}

bool PackageFileSystem::Exists(const String&)
{
    return false;
}

bool PackageFileSystem::Exists(FilePath filePath)
{
    return m_entries.Contains(filePath);
}

bool PackageFileSystem::Open(const String&, OpenMode, ScopedPtr<SyncFile>&)
{
    return false;
}

bool PackageFileSystem::Open(FilePath filePath, OpenMode mode, ScopedPtr<SyncFile>& file)
{
    // Packages are read-only; other modes are refused before the lookup, and the caller's file is
    // left as it was.
    if (mode != OpenMode::Read || !IsReadable())
        return false;
    const auto found = m_entries.Find(filePath);
    if (found == m_entries.End())
        return false;
    file.Reset(new (MemoryBudgets::TBD) PackageSyncFile(*this, filePath, found.GetValue()));
    return true;
}

// Reduces the folder to a prefix relative to the package's own folder, then filters the names that
// start with it. Only files are listed, so the flag for including directories is ignored.
bool PackageFileSystem::GetDirectoryListing(const String& folder, DirectoryListing& list, bool, bool recursive,
                                            const String& extensionFilter)
{
    if (m_names.IsEmpty())
        return false;
    String prefix;
    if (!Path::CombineAndSimplify(String(), folder, prefix))
        return false;
    prefix = prefix.ToLowerASCII();
    // The closing separator keeps a listing of "ui" from also taking in "ui2\a.dds".
    if (!prefix.EndsWith(Path::GetDirectorySeparator()))
        prefix += Path::GetDirectorySeparator();
    const String& kindFolder = GameDirectory::GetPath(m_directoryKind);
    if (!prefix.StartsWith(kindFolder.ToLowerASCII()))
        return false;
    // Lower-casing ASCII does not change the length, so the size of the original folder text cuts
    // at the right place. Listing the package's top folder leaves an empty prefix, which matches
    // every name.
    prefix = prefix.Substring(kindFolder.GetSize());

    std::uint32_t first = 0;
    std::uint32_t end = 0;
    FindNamesWithPrefix(prefix, first, end);
    for (std::uint32_t index = first; index < end; ++index) {
        const String name(m_names[index]);
        // The search starts after the prefix: with "ui\", "ui\a.dds" stays, while "ui\hud\b.dds"
        // has a further separator at index 6 and is skipped.
        if (!recursive && name.Find('\\', prefix.GetSize()) != String::NotFound)
            continue;
        if (!extensionFilter.IsEmpty() && Path::GetExtension(name).CompareASCIICaseInsensitive(extensionFilter) != 0)
            continue;
        list.PushBack(Path::Combine(kindFolder, name));
    }
    return true;
}

// Gives the half-open range [first, end) of names starting with the prefix. In sorted order the
// names comparing below, equal to and above the prefix form three runs, and each search finds one
// border. For a.dds, ui\a.dds, ui\b.dds, v.dds and the prefix "ui\" the result is 1 and 3.
void PackageFileSystem::FindNamesWithPrefix(const String& prefix, std::uint32_t& first, std::uint32_t& end) const
{
    const std::uint32_t length = prefix.GetSize();
    const auto comparePrefix = [&prefix, length](HString name) {
        return CompareIgnoringCase(name.CStr(), prefix.CStr(), length);
    };
    const HString* const begin = m_names.Begin();
    const HString* const lower = std::partition_point(begin, m_names.End(), [&](HString name) {
        return comparePrefix(name) < 0;
    });
    const HString* const upper = std::partition_point(lower, m_names.End(), [&](HString name) {
        return comparePrefix(name) == 0;
    });
    first = static_cast<std::uint32_t>(lower - begin);
    end = static_cast<std::uint32_t>(upper - begin);
}

// The offset counts from the start of the package, not of an entry. No entry bounds are applied
// here, so the caller's count has to stay within its entry.
std::uint32_t PackageFileSystem::ReadAt(std::uint64_t packageOffset, void* destination, std::uint32_t count) const
{
    return m_packageFile.ReadRawDataAt(packageOffset, destination, count);
}

// The disk file's line rule over positional reads: a line ends at a line feed, a carriage return, or a
// carriage return and line feed (the line feed taken only within the limit); a zero byte ends the text
// but not the line.
std::uint32_t PackageFileSystem::ReadLineAt(std::uint64_t packageOffset, std::uint32_t limit, String& line) const
{
    // Returns the bytes consumed, line break included, for the caller to advance by. "ab\r\ncd"
    // with limit 6 gives "ab\n" and 4; the next call, 4 bytes on with limit 2, gives "cd\n" and 2.
    String text;
    bool isTextEnded = false;
    std::uint32_t taken = 0;
    char chunk[256];
    while (taken < limit) {
        const std::uint32_t wanted = std::min<std::uint32_t>(sizeof(chunk), limit - taken);
        const std::uint32_t got = ReadAt(packageOffset + taken, chunk, wanted);
        if (got == 0)
            break;
        std::uint32_t length = 0;
        while (length < got && chunk[length] != '\n' && chunk[length] != '\r')
            ++length;
        // After a zero byte nothing more is added, but scanning goes on to the line break so that
        // the returned count covers the whole line.
        if (!isTextEnded) {
            const void* const zero = std::memchr(chunk, '\0', length);
            isTextEnded = zero != nullptr;
            text.Append(chunk, isTextEnded ? static_cast<std::uint32_t>(static_cast<const char*>(zero) - chunk) : length);
        }
        // No line break in this chunk, so the line continues in the next one.
        if (length == got) {
            taken += got;
            continue;
        }
        taken += length + 1;
        // The carriage return may be the last byte of the chunk; the byte after it is then read
        // separately, so a pair split across chunks still counts as one break.
        if (chunk[length] == '\r' && taken < limit) {
            char next = 0;
            if (length + 1 < got)
                next = chunk[length + 1];
            else if (ReadAt(packageOffset + taken, &next, 1) != 1)
                next = 0;
            if (next == '\n')
                ++taken;
        }
        break;
    }
    // Nothing was read, through a zero limit or the end of the data; the caller's line is left
    // untouched. An empty line returns at least 1.
    if (taken == 0)
        return 0;
    // The text ends in one line feed whatever break was found, even when the limit or the end of
    // the data cut the line off.
    text.Append("\n");
    line = text;
    return taken;
}

bool FileManager::MountPackage(const String& fullPath)
{
    PackageFileSystem* const package = new (MemoryBudgets::TBD) PackageFileSystem(fullPath);
    // Read before Mount receives the pointer, so the result does not depend on what Mount does
    // with the object.
    const bool isLoaded = package->IsLoaded();
    Mount(package);
    return isLoaded;
}

} // namespace Kestrum
