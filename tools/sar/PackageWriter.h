#pragma once

#include "core/containers/HashTable.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/files/GameDirectory.h"

#include <cstdint>
#include <cstdio>

namespace Kestrum {

// Builds a ".sar" package that PackageFileSystem reads: the 32-byte header, the entries' bytes back to
// back in the order they were added, then the directory, every integer little-endian. The same entries
// added in the same order always give the same bytes.
//
// Entry names are paths relative to the folder of the package's directory kind, with "\\" separators.
// A name the reader would refuse (not ASCII, a file name longer than FilePath::MaxFileNameLength, rooted,
// "." or ".." segments that leave the folder) or one that names the same content file as an earlier entry
// (names differing only in letter case, separators or an unknown extension) is refused when added.
class PackageWriter {
public:
    // The game directory codes of the header.
    enum DirectoryCode : std::uint32_t {
        ConfigCode = 1,
        ContentCode = 2,
        AlternateContentCode = 3,
    };

    // An unknown code makes a writer that refuses every entry and every write.
    PackageWriter(std::uint32_t directoryCode, bool keepNames);

    // The entry's bytes are read from the file at the host path when the package is written.
    bool AddFile(const String& name, const String& sourcePath, String& error);
    // The entry's bytes are copied now.
    bool AddData(const String& name, const void* bytes, std::uint64_t size, String& error);
    // Every regular file below the host folder, recursively, in byte order of the names, each named by
    // its path relative to the folder with "\\" separators. Nothing is added when one of them is refused.
    bool AddFolder(const String& sourceFolder, String& error);

    // Writes the package to a temporary file beside outputPath, then renames it over outputPath; on
    // failure the output is left as it was and the temporary file is removed.
    bool Write(const String& outputPath, String& error) const;

    std::uint32_t GetEntryCount() const { return m_entries.GetSize(); }

private:
    using ByteList = Vector<std::uint8_t, MemoryBudgets::Io>;

    struct Entry {
        String name;
        FilePath filePath;
        String sourcePath;
        ByteList bytes;
        bool isFromFile = false;
    };

    struct WrittenEntry {
        std::uint64_t dataOffset = 0;
        std::uint64_t dataSize = 0;
    };

    bool CheckName(const String& name, FilePath& filePath, String& error) const;
    bool AddEntry(Entry entry, String& error);
    bool WriteTo(std::FILE* stream, const String& streamName, String& error) const;
    bool WriteEntryData(std::FILE* stream, const Entry& entry, WrittenEntry& written, String& error) const;
    bool WriteDirectory(std::FILE* stream, const Vector<WrittenEntry, MemoryBudgets::Io>& written) const;

    std::uint32_t m_directoryCode;
    GameDirectory::Type m_directoryKind;
    bool m_keepNames;
    Vector<Entry, MemoryBudgets::Io> m_entries;
    HashTable<FilePath, std::uint32_t, MemoryBudgets::Io> m_entryIndices;
};

} // namespace Kestrum
