/*
 * Collects named entries, from host files or from memory, and writes them out as one package. The
 * Add methods lead to AddEntry, which checks the name and records it in both m_entries and
 * m_entryIndices; these two must stay in step, as the table maps each content path to its position
 * in the vector. Write then runs WriteTo on a temporary file: space for the header, the data of
 * each entry, the directory, and last the real header over the reserved space. Offsets come from
 * counting the bytes written, so the order of these steps matters. Failures return false with a
 * message in error.
 */
#include "tools/sar/PackageWriter.h"

#include "core/files/BinaryIO.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/Path.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace Kestrum {

namespace {

constexpr std::uint32_t EntryTableSize = 6151;
constexpr std::uint32_t CopyChunkSize = 1u << 20;
// Data offset, data size and name length, 20 bytes in all; the name follows with its own variable
// length.
constexpr std::uint32_t RecordFixedSize = 8 + 8 + 4;

bool WriteBytes(std::FILE* stream, const void* bytes, std::size_t count)
{
    // The zero test comes first so that an empty entry succeeds without its data pointer being
    // passed to fwrite.
    return count == 0 || std::fwrite(bytes, 1, count, stream) == count;
}

// Reads errno, so it has to be called right after the failed operation, before clean-up such as
// fclose or remove can change it.
String DescribeErrno(const char* action, const String& path)
{
    String text;
    text.Printf("cannot %s \"%s\": %s", action, path.CStr(), std::strerror(errno));
    return text;
}

struct FolderFile {
    String name;
    String sourcePath;
};

bool IsOrderedByName(const FolderFile& a, const FolderFile& b)
{
    return a.name.Compare(b.name) < 0;
}

// The regular files below the folder, named relative to it with "\\" between folders.
bool ListFolderFiles(const String& sourceFolder, Vector<FolderFile, MemoryBudgets::Io>& files, String& error)
{
    namespace fs = std::filesystem;
    const fs::path root(sourceFolder.CStr());
    std::error_code code;
    if (!fs::is_directory(root, code)) {
        error = "\"" + sourceFolder + "\" is not a folder";
        return false;
    }
    fs::recursive_directory_iterator walker(root, code);
    // The error_code overloads report failures without throwing. A failed increment also ends the
    // loop, so the code is examined again afterwards to tell a broken walk from a finished one.
    for (; !code && walker != fs::recursive_directory_iterator(); walker.increment(code)) {
        std::error_code statusCode;
        if (!walker->is_regular_file(statusCode))
            continue;
        const fs::path relative = walker->path().lexically_relative(root);
        const String hostName(relative.generic_string().c_str());
        // generic_string separates folders with "/", so a backslash at this point belongs to a
        // real file or folder name. Were it let through, a file "a\b" and a file "b" in folder "a"
        // would get the same entry name.
        if (hostName.Find('\\') != String::NotFound) {
            error = "\"" + hostName + "\" has a backslash in a file or folder name";
            return false;
        }
        files.PushBack(FolderFile{hostName.ReplaceAll("/", "\\"), String(walker->path().string().c_str())});
    }
    if (code) {
        error.Printf("cannot list \"%s\": %s", sourceFolder.CStr(), code.message().c_str());
        return false;
    }
    // Directory iteration has no defined order; sorting makes the entry order, and with it the
    // package bytes, independent of the host.
    std::sort(files.Begin(), files.End(), IsOrderedByName);
    return true;
}

} // namespace

// Can't report an unknown code itself, so it keeps the resulting kind, and CheckName and Write
// test it later.
PackageWriter::PackageWriter(std::uint32_t directoryCode, bool keepNames)
    : m_directoryCode(directoryCode)
    , m_directoryKind(PackageFileSystem::GetDirectoryKindForCode(directoryCode))
    , m_keepNames(keepNames)
    , m_entryIndices(EntryTableSize)
{
}

// Doesn't open the source, so a missing file shows up as an error in Write. The file must stay in
// place until then.
bool PackageWriter::AddFile(const String& name, const String& sourcePath, String& error)
{
    Entry entry;
    entry.name = name;
    entry.sourcePath = sourcePath;
    entry.isFromFile = true;
    return AddEntry(std::move(entry), error);
}

bool PackageWriter::AddData(const String& name, const void* bytes, std::uint64_t size, String& error)
{
    // The buffer's size is 32 bits wide: without this test a size of 4294967297 would be cut to 1
    // by the cast below.
    if (size > UINT32_MAX) {
        error = "entry \"" + name + "\": in-memory entries are limited to 4 GiB; add it as a file";
        return false;
    }
    Entry entry;
    entry.name = name;
    entry.bytes.Resize(static_cast<std::uint32_t>(size));
    // With size 0 the copy is skipped, so bytes may be null for an empty entry.
    if (size != 0)
        std::memcpy(entry.bytes.GetData(), bytes, static_cast<std::size_t>(size));
    return AddEntry(std::move(entry), error);
}

bool PackageWriter::AddFolder(const String& sourceFolder, String& error)
{
    Vector<FolderFile, MemoryBudgets::Io> files;
    if (!ListFolderFiles(sourceFolder, files, error))
        return false;
    const std::uint32_t firstAdded = m_entries.GetSize();
    for (const FolderFile& file : files) {
        if (AddFile(file.name, file.sourcePath, error))
            continue;
        // Undoes this call's additions from the back. With 3 entries before the call and 2 added
        // since, it stops at 3 again. The table key must be erased before PopBack, because it is
        // read from the entry being removed.
        while (m_entries.GetSize() > firstAdded) {
            m_entryIndices.Erase(m_entries.Back().filePath);
            m_entries.PopBack();
        }
        error = "\"" + file.sourcePath + "\": " + error;
        return false;
    }
    return true;
}

// Fills filePath for AddEntry when it succeeds. The cheap tests on the text run first, so
// CreateFromPath sees just non-empty, relative ASCII names.
bool PackageWriter::CheckName(const String& name, FilePath& filePath, String& error) const
{
    if (m_directoryKind == GameDirectory::Unknown) {
        error.Printf("unknown directory code %" PRIu32 " (1 config, 2 content, 3 alternate content)", m_directoryCode);
        return false;
    }
    if (name.IsEmpty() || !name.IsASCII() || Path::IsRooted(name)) {
        error = "entry \"" + name + "\": names must be non-empty relative ASCII paths";
        return false;
    }
    // The limit has to cover the terminating zero that the directory stores too, hence ">=": a
    // name of exactly MaxNameLength characters is refused.
    if (name.GetSize() >= PackageFileSystem::MaxNameLength) {
        error = "entry name is too long";
        return false;
    }
    filePath = FilePath::CreateFromPath(m_directoryKind, name);
    if (!filePath.IsValid()) {
        error.Printf("entry \"%s\": not a valid content path (file names are limited to %" PRIu32
                     " bytes, and \"..\" may not leave the folder)",
                     name.CStr(), FilePath::MaxFileNameLength);
        return false;
    }
    return true;
}

bool PackageWriter::AddEntry(Entry entry, String& error)
{
    if (!CheckName(entry.name, entry.filePath, error))
        return false;
    // Insert serves as search and addition at once. The current size is the position the entry
    // will get from PushBack below, 0 for the first. If the path is already there, the returned
    // position leads to the earlier entry, whose name goes into the message.
    const auto inserted = m_entryIndices.Insert(entry.filePath, m_entries.GetSize());
    if (!inserted.isNew) {
        error = "entry \"" + entry.name + "\" names the same content file as \"" +
                m_entries[inserted.position.GetValue()].name + "\"";
        return false;
    }
    m_entries.PushBack(entry);
    return true;
}

bool PackageWriter::Write(const String& outputPath, String& error) const
{
    if (m_directoryKind == GameDirectory::Unknown) {
        error.Printf("unknown directory code %" PRIu32, m_directoryCode);
        return false;
    }
    // Lying beside the output keeps both paths in the same folder, so the rename needn't move data
    // between file systems. "level.sar" is built as "level.sar.tmp".
    const String temporaryPath = outputPath + ".tmp";
    std::FILE* const stream = std::fopen(temporaryPath.CStr(), "wb");
    if (!stream) {
        error = DescribeErrno("create", temporaryPath);
        return false;
    }
    const bool isWritten = WriteTo(stream, temporaryPath, error);
    // Buffered data may reach the disk as late as fclose, so its result counts as part of the
    // write. The stream is closed after a failed WriteTo as well, whose message is then kept.
    const bool isClosed = std::fclose(stream) == 0;
    if (isWritten && !isClosed)
        error = DescribeErrno("finish writing", temporaryPath);
    if (!isWritten || !isClosed) {
        std::remove(temporaryPath.CStr());
        return false;
    }
    if (std::rename(temporaryPath.CStr(), outputPath.CStr()) != 0) {
        error = DescribeErrno("replace", outputPath);
        std::remove(temporaryPath.CStr());
        return false;
    }
    return true;
}

// The header goes last, once the directory's offset is known.
bool PackageWriter::WriteTo(std::FILE* stream, const String& streamName, String& error) const
{
    std::uint8_t header[PackageFileSystem::HeaderSize] = {};
    // Reserves the header's space with zeros so that the entry data starts at its final offset.
    if (!WriteBytes(stream, header, sizeof(header))) {
        error = DescribeErrno("write", streamName);
        return false;
    }
    Vector<WrittenEntry, MemoryBudgets::Io> written;
    written.Reserve(m_entries.GetSize());
    std::uint64_t offset = PackageFileSystem::HeaderSize;
    for (const Entry& entry : m_entries) {
        WrittenEntry placed;
        // Entries of 10 and 5 bytes get offsets 32 and 42, and the directory starts at 47. The
        // size added is the one WriteEntryData counted.
        placed.dataOffset = offset;
        if (!WriteEntryData(stream, entry, placed, error))
            return false;
        offset += placed.dataSize;
        written.PushBack(placed);
    }
    if (!WriteDirectory(stream, written)) {
        error = DescribeErrno("write", streamName);
        return false;
    }
    StoreUInt32LE(header + 0, PackageFileSystem::Magic);
    StoreUInt32LE(header + 4, PackageFileSystem::Version);
    // After the loop, offset is the end of the data and thus the start of the directory.
    StoreUInt64LE(header + 8, offset);
    StoreUInt32LE(header + 16, m_entries.GetSize());
    StoreUInt32LE(header + 20, m_directoryCode);
    // The flag is all that m_keepNames changes here; WriteDirectory writes the names in either
    // case.
    StoreUInt32LE(header + 24, m_keepNames ? 1u : 0u);
    StoreUInt32LE(header + 28, 0);
    if (std::fseek(stream, 0, SEEK_SET) != 0 || !WriteBytes(stream, header, sizeof(header))) {
        error = DescribeErrno("write", streamName);
        return false;
    }
    return true;
}

// Appends one entry's bytes at the stream's current position and sets dataSize to the number
// written. Counting during the copy, instead of asking for the file's size beforehand, keeps later
// offsets right if the file has changed since it was added.
bool PackageWriter::WriteEntryData(std::FILE* stream, const Entry& entry, WrittenEntry& written, String& error) const
{
    if (!entry.isFromFile) {
        written.dataSize = entry.bytes.GetSize();
        if (WriteBytes(stream, entry.bytes.GetData(), entry.bytes.GetSize()))
            return true;
        error = DescribeErrno("write entry", entry.name);
        return false;
    }
    std::FILE* const source = std::fopen(entry.sourcePath.CStr(), "rb");
    if (!source) {
        error = DescribeErrno("open", entry.sourcePath);
        return false;
    }
    ByteList chunk;
    chunk.Resize(CopyChunkSize);
    written.dataSize = 0;
    bool isCopied = true;
    for (;;) {
        const std::size_t got = std::fread(chunk.GetData(), 1, CopyChunkSize, source);
        if (!WriteBytes(stream, chunk.GetData(), got)) {
            error = DescribeErrno("write entry", entry.name);
            isCopied = false;
            break;
        }
        written.dataSize += got;
        // A short read means end of file or an error, and ferror tells which. A file of 2.5 MiB
        // takes reads of 1, 1 and 0.5 MiB; one of exactly 1 MiB needs a second read that returns 0
        // and writes nothing.
        if (got < CopyChunkSize) {
            if (std::ferror(source)) {
                error = DescribeErrno("read", entry.sourcePath);
                isCopied = false;
            }
            break;
        }
    }
    std::fclose(source);
    return isCopied;
}

// Relies on written having one element per entry in the same order, as WriteTo builds it.
bool PackageWriter::WriteDirectory(std::FILE* stream, const Vector<WrittenEntry, MemoryBudgets::Io>& written) const
{
    for (std::uint32_t index = 0; index < m_entries.GetSize(); ++index) {
        const String& name = m_entries[index].name;
        std::uint8_t record[RecordFixedSize];
        StoreUInt64LE(record, written[index].dataOffset);
        StoreUInt64LE(record + 8, written[index].dataSize);
        // The length includes the terminating zero, which is written with the name: "a.txt" stores
        // 6, and its record takes 20 + 6 = 26 bytes.
        StoreUInt32LE(record + 16, name.GetSize() + 1);
        if (!WriteBytes(stream, record, sizeof(record)) || !WriteBytes(stream, name.CStr(), name.GetSize() + 1))
            return false;
    }
    return true;
}

} // namespace Kestrum
