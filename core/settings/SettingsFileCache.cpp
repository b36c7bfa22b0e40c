/*
 * Keeps copies of settings file lines in one table and holds the mutex for each access to it.
 * Create and Destroy take no lock, so no other thread may be using the cache while they run.
 */
#include "core/settings/SettingsFileCache.h"

namespace Kestrum {

namespace {

SettingsFileCache* g_settingsFileCache = nullptr;

} // namespace

bool SettingsFileCache::Create()
{
    if (g_settingsFileCache)
        return false;
    g_settingsFileCache = new (MemoryBudgets::Ini) SettingsFileCache();
    return true;
}

void SettingsFileCache::Destroy()
{
    SettingsFileCache* const cache = g_settingsFileCache;
    // Cleared before the delete, so GetInstance gives null while the cache is being destroyed.
    g_settingsFileCache = nullptr;
    delete cache;
}

SettingsFileCache* SettingsFileCache::GetInstance() { return g_settingsFileCache; }

bool SettingsFileCache::Find(FilePath filePath, IniLines& lines) const
{
    const Lock lock(m_mutex);
    return m_files.GetValue(filePath, lines);
}

void SettingsFileCache::Insert(FilePath filePath, const IniLines& lines)
{
    const Lock lock(m_mutex);
    // Lines already cached stay, so refreshing a file takes a Remove first.
    m_files.Insert(filePath, lines);
}

bool SettingsFileCache::Remove(FilePath filePath)
{
    const Lock lock(m_mutex);
    return m_files.Erase(filePath);
}

void SettingsFileCache::Clear()
{
    const Lock lock(m_mutex);
    m_files.Clear();
}

std::uint32_t SettingsFileCache::GetFileCount() const
{
    const Lock lock(m_mutex);
    return m_files.GetSize();
}

} // namespace Kestrum
