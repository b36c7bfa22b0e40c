/*
 * Makes effects from stored driver binaries while their sources still match, and has the device
 * compile them otherwise. CreateEffect looks the key up and FindValidCompiledData checks the
 * record; on a miss the compile step pulls its files through GetIncludeData and hands its result
 * to StoreCompiledEffect, which relies on m_reads listing the files of just that compile. Source
 * texts stay in m_sources until Clear, so compiler and hashes see the same text. Save and Load
 * must agree field by field.
 */
#include "render/device/EffectCache.h"

#include "core/containers/ScopedPtr.h"
#include "core/files/BinaryIO.h"
#include "core/files/DiskFileUtil.h"
#include "core/files/DiskSyncFile.h"
#include "core/files/FileManager.h"
#include "core/files/Path.h"
#include "core/files/ReplaceFileSafely.h"
#include "core/memory/MemoryManager.h"
#include "render/device/RenderDevice.h"

#include <cstring>
#include <strings.h>

namespace Kestrum {
namespace {

constexpr const char* CacheMagic = "KESTRUM_EFFECT_CACHE";
// The least an entry can take in the file: a one-byte path string, the macro count and a byte count.
constexpr std::uint64_t MinimumEntrySize = 5 + 4 + 4;
// Applied both when a record is written and when it is checked, so none is stored with more files
// than the check accepts.
constexpr std::uint32_t MaxEntryFileCount = 4096;

// A 64-bit hash taking eight little-endian bytes a step, then the rest one by one.
std::uint64_t HashBytes(std::uint64_t hash, const void* const data, const std::size_t size)
{
    const std::uint8_t* const bytes = static_cast<const std::uint8_t*>(data);
    std::size_t index = 0;
    // For 19 bytes this loop takes two steps and leaves three bytes to the next one. Results end
    // up in the cache file, so changing a step or a constant makes stored entries fail their check
    // and compile again.
    for (; index + 8 <= size; index += 8) {
        hash = (hash ^ LoadUInt64LE(bytes + index)) * 0x9E3779B97F4A7C15ull;
        // A multiplication carries bits only upwards; the shift brings the high ones back down so
        // that they affect the low ones too.
        hash ^= hash >> 29;
    }
    for (; index < size; ++index) {
        hash ^= bytes[index];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

constexpr std::uint64_t HashSeed = 0xCBF29CE484222325ull;

void AppendUInt64(EffectCache::Bytes& out, const std::uint64_t value)
{
    // The low half goes first, so that the eight bytes read back as one little-endian value:
    // 0x1122334455667788 is written as 88 77 66 55 44 33 22 11.
    EffectCache::AppendUInt32(out, static_cast<std::uint32_t>(value));
    EffectCache::AppendUInt32(out, static_cast<std::uint32_t>(value >> 32));
}

void AppendString(EffectCache::Bytes& out, const char* const text)
{
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(text));
    // The count includes the closing 0 byte: "Ship" is written as the count 5 and five bytes, an
    // empty text as the count 1 and one byte.
    EffectCache::AppendUInt32(out, length + 1);
    EffectCache::AppendBytes(out, text, length + 1);
}

// Reads fields from an entry's bytes, failing for good at the first one that does not fit.
class EntryReader {
public:
    EntryReader(const std::uint8_t* data, std::uint32_t size) : m_data(data), m_size(size) {}

    bool ReadUInt32(std::uint32_t& value)
    {
        if (!Fits(4))
            return false;
        value = LoadUInt32LE(m_data + m_offset);
        m_offset += 4;
        return true;
    }
    bool ReadUInt64(std::uint64_t& value)
    {
        if (!Fits(8))
            return false;
        value = LoadUInt64LE(m_data + m_offset);
        m_offset += 8;
        return true;
    }
    // A string as the file stores it; the text ends at its first 0 byte.
    bool ReadString(String& text)
    {
        std::uint32_t count = 0;
        // A count of 0 is refused because even an empty text is stored with its 0 byte.
        if (!ReadUInt32(count) || count == 0 || !Fits(count))
            return false;
        const char* const start = reinterpret_cast<const char*>(m_data + m_offset);
        // The search for the end is bounded by the count, so bytes without a 0 cannot lead it into
        // the next field.
        text = String(start, static_cast<std::uint32_t>(strnlen(start, count)));
        // Steps over the full count even when the text ended earlier, which keeps the next field
        // aligned.
        m_offset += count;
        return true;
    }
    // The offset never passes the size, so this subtraction cannot wrap, while adding a damaged
    // count near the 32-bit limit to the offset could.
    bool Fits(std::uint32_t count) const { return count <= m_size - m_offset; }
    std::uint32_t GetRemaining() const { return m_size - m_offset; }
    const std::uint8_t* GetPosition() const { return m_data + m_offset; }

private:
    const std::uint8_t* m_data;
    std::uint32_t m_size;
    std::uint32_t m_offset = 0;
};

} // namespace

EffectBuildConfig EffectCache::ParseBuildConfig(const String& value)
{
    // The order must follow the enum's values, since the index found is cast to it: "release"
    // matches at 1, EffectBuildConfigRelease.
    static const char* const names[3] = {"Debug", "Release", "Ship"};
    for (std::int32_t index = 0; index < 3; ++index) {
        if (strcasecmp(value.CStr(), names[index]) == 0)
            return static_cast<EffectBuildConfig>(index);
    }
    return EffectBuildConfigShip;
}

void EffectCache::AppendUInt32(Bytes& out, const std::uint32_t value)
{
    std::uint8_t bytes[4];
    StoreUInt32LE(bytes, value);
    for (const std::uint8_t byte : bytes)
        out.PushBack(byte);
}

void EffectCache::AppendBytes(Bytes& out, const void* const data, const std::uint32_t size)
{
    const std::uint32_t start = out.GetSize();
    // The old size is taken first because it is where the new bytes go. The data must not lie
    // inside the vector itself, whose storage may move here.
    out.Resize(start + size, 0);
    if (size > 0)
        std::memcpy(out.GetData() + start, data, size);
}

EffectCache::EffectCache(RenderDevice& device, const EffectBuildSettings& settings)
    : m_device(device)
    , m_settings(settings)
    , m_cacheFilePath(settings.GetCacheFilePath())
{
    // Entries are kept only where the driver can save programs; they are keyed by the driver that did.
    m_enabled = m_device.GetProgramBinaryDriver(m_driver);
    if (!m_enabled)
        m_driver = String();
    // Load can fail after it has already added entries; these are dropped, so a damaged file
    // leaves an empty but enabled cache.
    if (m_enabled && m_settings.loadCache && !m_cacheFilePath.IsEmpty() && DiskFileUtil::FileExists(m_cacheFilePath)) {
        if (!Load(m_cacheFilePath))
            FreeEntries();
    }
}

EffectCache::~EffectCache()
{
    // Has to come before Clear, which frees the entries and resets the flags that saving depends
    // on.
    SaveIfDirty();
    Clear();
}

void EffectCache::FreeEntries()
{
    for (CompiledEntry& entry : m_entries)
        delete entry.data;
    m_entries.Clear();
}

void EffectCache::Clear()
{
    // With the cache disabled, later effects still compile, but their results are not stored and
    // nothing is written over the file. Pointers from GetIncludeData end here, as the sources are
    // freed.
    m_enabled = false;
    m_dirty = false;
    FreeEntries();
    for (SourceEntry& entry : m_sources)
        delete entry.data;
    m_sources.Clear();
}

Effect* EffectCache::CreateEffect(const EffectKey& key)
{
    if (m_enabled) {
        for (const CompiledEntry& entry : m_entries) {
            if (!(entry.key == key))
                continue;
            std::uint32_t size = 0;
            // A stale record, or one the device refuses, is no error: control leaves the loop and
            // compiles, and the store step then replaces the record under the same key.
            if (const std::uint8_t* const compiled = FindValidCompiledData(*entry.data, size)) {
                Bytes data;
                AppendBytes(data, compiled, size);
                if (Effect* const effect = m_device.CreateEffect(key, data)) {
                    ++m_loadedEffects;
                    return effect;
                }
            }
            break;
        }
    }
    m_dirty = true;
    // The list starts empty for each compile; files left from the previous effect would otherwise
    // enter this one's hash and make it stale when they change.
    m_reads.Clear();
    m_recordingReads = true;
    // StoreCompiledEffect is called from within this step, so the reads must be recorded before it
    // returns.
    Effect* const effect = m_device.CompileEffect(*this, key, 0, static_cast<std::uint32_t>(m_settings.buildConfig));
    m_recordingReads = false;
    ++m_compiledEffects;
    return effect;
}

const EffectCache::SourceEntry* EffectCache::ReadSource(const FilePath path)
{
    // A file held once is not read again, so an edit on disk during the run goes unnoticed and the
    // stored hash describes the text that was really compiled. Failures are not remembered and are
    // tried again at the next call.
    for (const SourceEntry& entry : m_sources) {
        if (entry.path == path)
            return &entry;
    }
    const FileManager* const files = FileManager::GetInstance();
    if (!files || !files->Exists(path))
        return nullptr;
    ScopedPtr<SyncFile> file;
    if (!files->Open(path, OpenMode::Read, file) || !file)
        return nullptr;
    const std::uint64_t size = file->GetSize();
    // Must precede the casts below, which would cut a size above 32 bits.
    if (size > MaxSourceSize)
        return nullptr;
    Bytes* const data = new (MemoryBudgets::Rendering) Bytes();
    data->Resize(static_cast<std::uint32_t>(size), 0);
    if (file->ReadRawData(data->GetData(), static_cast<std::uint32_t>(size)) != size) {
        delete data;
        return nullptr;
    }
    // The bytes are allocated apart from the vector, so their address holds as more sources are
    // added; a pointer to the entry itself should not be kept across another read.
    m_sources.PushBack(SourceEntry{path, data, HashBytes(HashSeed, data->GetData(), data->GetSize())});
    return &m_sources.Back();
}

const EffectCache::Bytes* EffectCache::GetIncludeData(const FilePath path)
{
    const SourceEntry* const entry = ReadSource(path);
    if (!entry)
        return nullptr;
    // Recorded even when the text was already held for an earlier effect, since this one depends
    // on it too. A file included twice is listed once, at its first read.
    if (m_recordingReads && !m_reads.Contains(path))
        m_reads.PushBack(path);
    return entry->data;
}

bool EffectCache::FindIncludePath(const void* const data, FilePath& path) const
{
    for (const SourceEntry& entry : m_sources) {
        // Matches the start address of a text handed out by GetIncludeData, not its content; a
        // pointer into the middle of it finds nothing.
        if (entry.data->GetData() == data) {
            path = entry.path;
            return true;
        }
    }
    return false;
}

std::uint64_t EffectCache::HashFiles(const Vector<FilePath, MemoryBudgets::Rendering>& files, bool& complete)
{
    complete = true;
    std::uint64_t hash = HashSeed;
    for (const FilePath path : files) {
        const SourceEntry* const entry = ReadSource(path);
        if (!entry) {
            // The flag is needed because 0 is also a possible hash and cannot signal failure by
            // itself.
            complete = false;
            return 0;
        }
        const String name = path.GetAbsoluteFilename();
        // The name goes in with its 0 byte, then the content hash, so renaming a file or changing
        // the order of the list changes the result as an edit does.
        hash = HashBytes(hash, name.CStr(), name.GetSize() + 1);
        std::uint8_t bytes[8];
        StoreUInt64LE(bytes, entry->hash);
        hash = HashBytes(hash, bytes, sizeof(bytes));
    }
    return hash;
}

void EffectCache::StoreCompiledEffect(const EffectKey& key, const Bytes& data)
{
    if (!m_enabled)
        return;
    bool complete = false;
    const std::uint64_t hash = HashFiles(m_reads, complete);
    if (!complete || m_reads.GetSize() > MaxEntryFileCount)
        return;
    Bytes* const record = new (MemoryBudgets::Rendering) Bytes();
    AppendUInt32(*record, EntryTag);
    AppendString(*record, m_driver.CStr());
    AppendUInt64(*record, hash);
    AppendUInt32(*record, m_reads.GetSize());
    for (const FilePath path : m_reads)
        AppendString(*record, path.GetAbsoluteFilename().CStr());
    AppendUInt64(*record, HashBytes(HashSeed, data.GetData(), data.GetSize()));
    AppendUInt32(*record, data.GetSize());
    AppendBytes(*record, data.GetData(), data.GetSize());
    // Load rejects the whole file on an entry above this limit, so one oversized record would cost
    // all the others.
    if (record->GetSize() > MaxEntrySize) {
        delete record;
        return;
    }
    for (CompiledEntry& entry : m_entries) {
        if (entry.key == key) {
            // Replacing in place keeps one record per key, which lets CreateEffect stop at the
            // first match.
            delete entry.data;
            entry.data = record;
            return;
        }
    }
    m_entries.PushBack(CompiledEntry{key, record});
}

const std::uint8_t* EffectCache::FindValidCompiledData(const Bytes& entry, std::uint32_t& size)
{
    EntryReader reader(entry.GetData(), entry.GetSize());
    std::uint32_t tag = 0;
    String driver;
    std::uint64_t hash = 0;
    std::uint32_t fileCount = 0;
    // With no files listed there would be nothing to show that the sources changed, so a count of
    // 0 is refused.
    if (!reader.ReadUInt32(tag) || tag != EntryTag || !reader.ReadString(driver) || driver != m_driver ||
        !reader.ReadUInt64(hash) || !reader.ReadUInt32(fileCount) || fileCount == 0 || fileCount > MaxEntryFileCount)
        return nullptr;
    Vector<FilePath, MemoryBudgets::Rendering> files;
    for (std::uint32_t index = 0; index < fileCount; ++index) {
        String name;
        if (!reader.ReadString(name))
            return nullptr;
        const FilePath path = FilePath::CreateFromPath(GameDirectory::Content, name);
        if (!path.IsValid())
            return nullptr;
        files.PushBack(path);
    }
    std::uint64_t dataHash = 0;
    // The data must fill the record exactly: with 100 bytes left, a stored size of 99 or 101
    // fails. The size is tested before hashing, which keeps the hash inside the record.
    if (!reader.ReadUInt64(dataHash) || !reader.ReadUInt32(size) || size == 0 || size != reader.GetRemaining() ||
        HashBytes(HashSeed, reader.GetPosition(), size) != dataHash)
        return nullptr;
    bool complete = false;
    // The call has to stand first, as it sets the flag tested after it. It reads sources directly,
    // without adding to m_reads.
    if (HashFiles(files, complete) != hash || !complete)
        return nullptr;
    // Points into the record and is valid only until that is replaced or freed; CreateEffect
    // copies the bytes at once.
    return reader.GetPosition();
}

bool EffectCache::SaveIfDirty()
{
    if (!m_dirty || !m_enabled || m_cacheFilePath.IsEmpty())
        return false;
    // After a failed write the dirty flag stays set, so a later call tries again.
    if (!Save(m_cacheFilePath))
        return false;
    m_dirty = false;
    return true;
}

bool EffectCache::Load(const String& path)
{
    FreeEntries();
    DiskSyncFile file(path, OpenMode::Read);
    if (!file.IsOpen())
        return false;
    const std::uint64_t fileSize = file.GetSize();
    String magic;
    std::uint32_t version = 0;
    std::int32_t reserved = -1;
    std::int32_t buildConfig = -1;
    std::uint32_t count = 0;
    if (!ReadString(file, magic, 0x2000000) || strcasecmp(magic.CStr(), CacheMagic) != 0 || !ReadUInt32(file, version) ||
        version != Version || !ReadInt32(file, reserved) || reserved != 0 || !ReadInt32(file, buildConfig) ||
        buildConfig != m_settings.buildConfig || !ReadUInt32(file, count) || count > MaxEntryCount)
        return false;
    // A damaged count cannot ask for more entries than the rest of the file could hold.
    const std::uint64_t headerSize = 4 + (magic.GetSize() + 1) + 16;
    // The header takes 4 + 21 + 16 = 41 bytes, so a file of 67 bytes can hold at most (67 - 41) /
    // 13 = 2 entries.
    if (fileSize < headerSize || count > (fileSize - headerSize) / MinimumEntrySize)
        return false;
    m_entries.Reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        String name;
        EffectMacros macros;
        if (!ReadString(file, name, 0x2000000) || !macros.Read(file))
            return false;
        EffectKey key(FilePath::CreateFromPath(GameDirectory::Content, name));
        for (const EffectKey::Macro& macro : macros.GetMacros())
            key.AddMacro(macro.name, macro.value);
        std::uint32_t size = 0;
        // Bounding the size by the file's own length avoids a large allocation for a damaged
        // field.
        if (!ReadUInt32(file, size) || size == 0 || size > MaxEntrySize || size > fileSize)
            return false;
        Bytes* const data = new (MemoryBudgets::Rendering) Bytes();
        data->Resize(size, 0);
        if (file.ReadRawData(data->GetData(), size) != size) {
            delete data;
            return false;
        }
        // An entry for a file outside this content folder can never be asked for.
        if (!key.GetPath().IsValid()) {
            delete data;
            continue;
        }
        m_entries.PushBack(CompiledEntry{key, data});
    }
    m_dirty = false;
    return true;
}

bool EffectCache::Save(const String& path) const
{
    // The file is put together in memory first, so its full size is known before the old one is
    // replaced.
    Bytes out;
    AppendString(out, CacheMagic);
    AppendUInt32(out, Version);
    AppendUInt32(out, 0);
    AppendUInt32(out, static_cast<std::uint32_t>(m_settings.buildConfig));
    AppendUInt32(out, m_entries.GetSize());
    for (const CompiledEntry& entry : m_entries) {
        AppendString(out, entry.key.GetPath().GetAbsoluteFilename().CStr());
        AppendUInt32(out, entry.key.GetMacros().GetSize());
        for (const EffectKey::Macro& macro : entry.key.GetMacros()) {
            AppendString(out, macro.name.CStr());
            AppendString(out, macro.value.CStr());
        }
        AppendUInt32(out, entry.data->GetSize());
        AppendBytes(out, entry.data->GetData(), entry.data->GetSize());
    }
    CreateDirectoryPath(Path::GetDirectoryName(path));
    // The lambda captures nothing and gets the bytes through the untyped pointer; a short write
    // counts as failure.
    const auto writer = [](SyncFile& file, const void* const data) {
        const Bytes& bytes = *static_cast<const Bytes*>(data);
        return file.WriteRawData(bytes.GetData(), bytes.GetSize()) == bytes.GetSize();
    };
    if (ReplaceFileSafely(path, writer, &out, out.GetSize()) != ReplaceFileResult::Success) {
        std::fprintf(stderr, "Kestrum: the effect cache could not be saved to \"%s\"\n", path.CStr());
        return false;
    }
    return true;
}

} // namespace Kestrum
