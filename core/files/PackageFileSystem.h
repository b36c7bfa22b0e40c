#pragma once

#include "core/text/HString.h"
#include "core/containers/HashTable.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/files/DiskSyncFile.h"
#include "core/files/FilePath.h"
#include "core/files/GameDirectory.h"
#include "core/files/IFileSystem.h"

#include <cstdint>

namespace Kestrum {

// Where one entry's bytes lie in its package file.
struct PackageEntry {
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
};

// A ".sar" package mounted as a file system. The directory is read once, when the package is made, into
// a table keyed by FilePath; entries open as PackageSyncFiles, read-only windows onto the one shared
// package file. Nothing a query or a read touches changes after construction, so neither locks: queries
// read the table, and entries read the shared file with positional reads, which leave its stream alone.
// Any thread may read any entry, and reads of several threads run side by side.
//
// Layout, little-endian: a 32-byte header (magic, version, UInt64 directory offset, entry count, game
// directory code, keep-names flag, reserved), the entries' bytes anywhere, and at the directory offset
// one record per entry: UInt64 data offset, UInt64 data size and the entry's name as a length-prefixed
// text (the count includes the terminating zero byte), relative to the folder of the directory kind.
//
// A package whose directory cannot be read, or that holds an entry lying outside the package file, is
// still mounted but empty: it answers every query with false.
class PackageFileSystem : public IFileSystem {
public:
    static constexpr std::uint32_t Magic = 0xDA7F;
    static constexpr std::uint32_t Version = 2;
    static constexpr std::uint32_t HeaderSize = 32;
    // The largest name block of a record, terminating zero included.
    static constexpr std::uint32_t MaxNameLength = 0x2000000;

    // The directory kind of a header's game directory code: 1 Config, 2 Content, 3 AlternateContent;
    // Unknown for any other code.
    static GameDirectory::Type GetDirectoryKindForCode(std::uint32_t code);

    // Opens the package file and reads its directory.
    explicit PackageFileSystem(const String& packagePath);
    ~PackageFileSystem() override;

    // True when the directory was read and every entry lies inside the package file.
    bool IsLoaded() const { return m_directoryKind != GameDirectory::Unknown; }
    // Why the directory could not be read; empty when it was.
    const String& GetLoadError() const { return m_loadError; }
    const String& GetPackagePath() const { return m_packagePath; }
    GameDirectory::Type GetDirectoryKind() const { return m_directoryKind; }
    std::uint32_t GetEntryCount() const { return m_entries.GetSize(); }
    // The shared package file can be read and positioned.
    bool IsReadable() const { return m_packageFile.CanRead() && m_packageFile.CanSeek(); }
    bool IsPackageFileOpen() const { return m_packageFile.IsOpen(); }

    // Packages answer by FilePath only: the full-path forms are always false.
    bool GetFileSize(const String& fullPath, std::uint64_t& size) override;
    bool GetFileSize(FilePath filePath, std::uint64_t& size) override;
    bool GetModifiedTime(const String& fullPath, std::uint64_t& time) override;
    // Always false: packages keep no times.
    bool GetModifiedTime(FilePath filePath, std::uint64_t& time) override;
    bool Exists(const String& fullPath) override;
    bool Exists(FilePath filePath) override;
    bool Open(const String& fullPath, OpenMode mode, ScopedPtr<SyncFile>& file) override;
    // Only for reading, and only while the package file is readable.
    bool Open(FilePath filePath, OpenMode mode, ScopedPtr<SyncFile>& file) override;
    // Full paths (the kind's folder joined with the entry's name) of the entries below the folder, which
    // must lie in the folder of the package's directory kind; the folder is matched ignoring case. Needs
    // the keep-names flag: without it every listing is false, so the next file system is asked. Without
    // recursion, entries in sub-folders are left out; folders themselves are never listed. The filter
    // compares the entry's extension ignoring ASCII case.
    bool GetDirectoryListing(const String& folder, DirectoryListing& list, bool includeDirectories, bool recursive,
                             const String& extensionFilter) override;

    // Copies up to count bytes from the package offset into the destination; the bytes copied.
    std::uint32_t ReadAt(std::uint64_t packageOffset, void* destination, std::uint32_t count) const;
    // Reads one line (the disk file's line rule) from at most limit bytes at the package offset; the
    // bytes consumed, 0 when no line was produced.
    std::uint32_t ReadLineAt(std::uint64_t packageOffset, std::uint32_t limit, String& line) const;

private:
    using EntryTable = HashTable<FilePath, PackageEntry, MemoryBudgets::Io>;
    using NameList = Vector<HString, MemoryBudgets::Io>;

    struct Header {
        std::uint32_t magic = 0;
        std::uint32_t version = 0;
        std::uint64_t directoryOffset = 0;
        std::uint32_t entryCount = 0;
        std::uint32_t gameDirectoryCode = 0;
        std::uint32_t keepNames = 0;
    };

    bool ReadDirectory();
    bool ReadHeader(Header& header);
    bool ReadRecords(const Header& header, GameDirectory::Type kind, EntryTable& entries, NameList& names);
    bool CheckEntryLiesInPackage(const String& name, const PackageEntry& entry, std::uint64_t packageSize);
    bool Fail(const String& reason);
    // The names from the first one whose start matches the prefix (ignoring case) to the last.
    void FindNamesWithPrefix(const String& prefix, std::uint32_t& first, std::uint32_t& end) const;

    String m_packagePath;
    DiskSyncFile m_packageFile;
    GameDirectory::Type m_directoryKind = GameDirectory::Unknown;
    EntryTable m_entries;
    NameList m_names;
    String m_loadError;
};

} // namespace Kestrum
