#pragma once

#include "core/containers/HashTable.h"
#include "core/memory/MemoryBudgets.h"
#include "core/threads/Mutex.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"

#include <cstdint>

namespace Kestrum {

// The lines of a settings file as SyncFile::ReadLine returned them (each ending in "\n").
using IniLines = Vector<String, MemoryBudgets::Ini>;

// The process-wide cache of settings file lines, so that a file loaded by several owners is read from
// disk once. Lines stay cached until removed. Every operation takes the cache's lock, and only for
// the lookup or change itself; any thread may use it.
class SettingsFileCache {
public:
    // The engine makes the cache at start-up and destroys it at shutdown; GetInstance is null outside
    // that span, and loads then read the disk every time. Create is false when one exists already.
    static bool Create();
    static void Destroy();
    static SettingsFileCache* GetInstance();

    SettingsFileCache() = default;
    SettingsFileCache(const SettingsFileCache&) = delete;
    SettingsFileCache& operator=(const SettingsFileCache&) = delete;

    // Copies the file's lines into lines; false (lines untouched) when the file is not cached.
    bool Find(FilePath filePath, IniLines& lines) const;
    // Keeps a copy of the lines; does nothing when the file is cached already.
    void Insert(FilePath filePath, const IniLines& lines);
    // False when the file was not cached.
    bool Remove(FilePath filePath);
    void Clear();
    std::uint32_t GetFileCount() const;

private:
    HashTable<FilePath, IniLines, MemoryBudgets::Ini> m_files;
    mutable Mutex m_mutex;
};

} // namespace Kestrum
