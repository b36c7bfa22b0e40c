#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "render/device/Effect.h"
#include "render/device/EffectBuildSettings.h"

#include <cstdint>

namespace Kestrum {

class RenderDevice;

// Compiled effects kept across runs, and the text of every effect source and include read in this run.
//
// Entries hold what the device's compile step produced, with its programs as the driver's binaries, so a
// cached effect is made without compiling. They live only while the driver offers a binary format: with
// none the cache holds nothing and every effect compiles. The cache file of the build configuration lies
// in the per-user folder; it is read at construction (unless told not to) and written whole, through a
// temporary file, when the cache is destroyed after something compiled.
//
// File (little-endian; a string is a UInt32 count n and n bytes, the text and a 0 byte):
//   string "KESTRUM_EFFECT_CACHE", UInt32 version 12, Int32 0, Int32 build configuration, UInt32 entry count,
//   then per entry: string the source's absolute file name, UInt32 macro count, (string name, string value)
//   per macro, UInt32 byte count, the bytes.
// An entry's bytes: UInt32 EntryTag, string the driver that made the binaries, UInt64 the hash of every
// file the compile read, UInt32 file count, a string per file (absolute file name, in reading order), the
// UInt64 hash of the device's compiled data, then UInt32 n and its n bytes. An entry is used only when the
// driver is this one, its data is whole and the files it names still hash the same; otherwise the effect
// compiles and the entry is renewed.
class EffectCache {
public:
    using Bytes = Vector<std::uint8_t, MemoryBudgets::Rendering>;
    static constexpr std::uint64_t MaxSourceSize = 0x2000000;
    static constexpr std::uint32_t MaxEntryCount = 0x2000000;
    static constexpr std::uint32_t MaxEntrySize = 0x2000000;
    static constexpr std::uint32_t Version = 12;
    static constexpr std::uint32_t EntryTag = 0x31434645; // "EFC1"

    // "Debug", "Release" or "Ship" in any case; anything else is Ship.
    static EffectBuildConfig ParseBuildConfig(const String& value);
    // Little-endian writes at the end of a byte vector, as the cache file and the device's compiled data lay
    // their fields out.
    static void AppendUInt32(Bytes& out, std::uint32_t value);
    static void AppendBytes(Bytes& out, const void* data, std::uint32_t size);

    explicit EffectCache(RenderDevice& device, const EffectBuildSettings& settings = EffectBuildSettings::FromEngine());
    // Saves when something compiled, then frees everything.
    ~EffectCache();
    EffectCache(const EffectCache&) = delete;
    EffectCache& operator=(const EffectCache&) = delete;

    // The effect of the key: made from a valid entry, else compiled. Null when it cannot be compiled.
    Effect* CreateEffect(const EffectKey& key);
    // The whole file, read once per run and kept at the same address; null when missing, too large or short.
    const Bytes* GetIncludeData(FilePath path);
    bool FindIncludePath(const void* data, FilePath& path) const;
    // Called by the device's compile step with what it produced; replaces the entry of an equal key.
    void StoreCompiledEffect(const EffectKey& key, const Bytes& data);

    // Drops every entry and source; the cache is disabled and clean.
    void Clear();
    // Writes the cache file when something compiled since it was loaded. True when written.
    bool SaveIfDirty();

    bool IsEnabled() const { return m_enabled; }
    bool IsDirty() const { return m_dirty; }
    EffectBuildConfig GetBuildConfig() const { return m_settings.buildConfig; }
    const String& GetCacheFilePath() const { return m_cacheFilePath; }
    std::uint32_t GetCompiledEntryCount() const { return m_entries.GetSize(); }
    // Effects made from entries, and effects compiled, since construction.
    std::uint32_t GetLoadedEffectCount() const { return m_loadedEffects; }
    std::uint32_t GetCompiledEffectCount() const { return m_compiledEffects; }

private:
    struct SourceEntry {
        FilePath path;
        Bytes* data;
        std::uint64_t hash;
    };
    struct CompiledEntry {
        EffectKey key;
        Bytes* data;
    };

    // The file's entry in sources, read on first use; null when missing, too large or short.
    const SourceEntry* ReadSource(FilePath path);
    bool Load(const String& path);
    bool Save(const String& path) const;
    // The device's compiled data of a stored entry, or null when the entry is stale or damaged.
    const std::uint8_t* FindValidCompiledData(const Bytes& entry, std::uint32_t& size);
    std::uint64_t HashFiles(const Vector<FilePath, MemoryBudgets::Rendering>& files, bool& complete);
    void FreeEntries();

    RenderDevice& m_device;
    EffectBuildSettings m_settings;
    String m_cacheFilePath;
    String m_driver; // empty: the driver offers no program binaries
    bool m_enabled = false;
    bool m_dirty = false;
    bool m_recordingReads = false;
    std::uint32_t m_loadedEffects = 0;
    std::uint32_t m_compiledEffects = 0;
    Vector<FilePath, MemoryBudgets::Rendering> m_reads; // files read by the compile in progress
    Vector<SourceEntry, MemoryBudgets::Rendering> m_sources;
    Vector<CompiledEntry, MemoryBudgets::Rendering> m_entries;
};

} // namespace Kestrum
