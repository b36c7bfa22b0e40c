#pragma once

#include "core/text/String.h"
#include "core/files/FileManager.h"
#include "core/files/FilePath.h"
#include "core/files/IFileSystem.h"
#include "core/files/SyncFile.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsFileCache.h"

#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Kestrum::SettingsTest {

// Game paths over a temporary folder with the disk mounted and the settings file cache made; files are
// written into its config folder.
class ConfigFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileManager::Create(nullptr));
        ASSERT_TRUE(SettingsFileCache::Create());
    }
    void TearDown() override
    {
        SettingsFileCache::Destroy();
        FileManager::Destroy();
    }
    void WriteConfigFile(const std::string& relative, const std::string& text) const
    {
        m_folder.WriteFile("game/Data/Config/" + relative, text);
    }

    FileTestSupport::TemporaryFolder m_folder;
    FileTestSupport::ScopedGamePaths m_paths{m_folder};
};

// The text of the key in the section, "<absent>" when the section or the key is missing.
inline std::string GetValueText(const IniFile& file, const char* section, const char* key)
{
    const IniSection* const found = file.GetSection(section);
    String value;
    if (!found || !found->GetValue(key, value))
        return "<absent>";
    return value.CStr();
}

// Splits text the way a disk file's ReadLine does: at a line feed, a carriage return or both, each
// line ending in "\n".
inline IniLines SplitFileLines(const std::string& text)
{
    IniLines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        lines.PushBack(String(text.substr(start, end - start).c_str()) + "\n");
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// A read-only file served from memory with the disk's line rule. A claimed size, when set, is what
// GetSize reports instead of the text's size.
class MemorySyncFile : public SyncFile {
public:
    MemorySyncFile(std::string text, String name, std::uint64_t claimedSize)
        : m_text(std::move(text))
        , m_lines(SplitFileLines(m_text))
        , m_name(std::move(name))
        , m_claimedSize(claimedSize)
    {
    }

    std::uint32_t ReadRawData(void* destination, std::uint32_t count) override
    {
        const std::size_t available = m_text.size() - m_position;
        const std::size_t taken = count < available ? count : available;
        std::memcpy(destination, m_text.data() + m_position, taken);
        m_position += taken;
        return static_cast<std::uint32_t>(taken);
    }
    bool ReadLine(String& line) override
    {
        if (m_nextLine >= m_lines.GetSize())
            return false;
        line = m_lines[m_nextLine++];
        return true;
    }
    std::uint32_t WriteRawData(const void*, std::uint32_t) override { return 0; }
    String GetAbsoluteFilename() const override { return m_name; }
    bool IsOpen() const override { return true; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return false; }
    void Flush() override {}
    std::uint64_t GetSize() const override { return m_claimedSize ? m_claimedSize : m_text.size(); }
    bool CanSeek() const override { return true; }
    bool IsAtEnd() const override { return m_position >= m_text.size(); }
    bool Seek(std::int64_t offset, SeekMode mode) override
    {
        if (mode != SeekMode::SeekFromStart || offset < 0 || std::uint64_t(offset) > m_text.size())
            return false;
        m_position = static_cast<std::size_t>(offset);
        return true;
    }
    void VPrintf(const char*, va_list) override {}

private:
    std::string m_text;
    IniLines m_lines;
    std::uint32_t m_nextLine = 0;
    std::size_t m_position = 0;
    String m_name;
    std::uint64_t m_claimedSize;
};

// Files by FilePath, held in memory; counts how often each is opened.
class MemoryFileSystem : public IFileSystem {
public:
    void AddFile(FilePath path, const std::string& text, std::uint64_t claimedSize = 0)
    {
        m_files[Key(path)] = File{text, claimedSize};
    }
    void RemoveFile(FilePath path) { m_files.erase(Key(path)); }
    int GetOpenCount(FilePath path) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_opens.find(Key(path));
        return found == m_opens.end() ? 0 : found->second;
    }
    int GetTotalOpenCount() const { return m_totalOpens.load(); }

    bool GetFileSize(const String&, std::uint64_t&) override { return false; }
    bool GetFileSize(FilePath path, std::uint64_t& size) override
    {
        const auto found = m_files.find(Key(path));
        if (found == m_files.end())
            return false;
        size = found->second.text.size();
        return true;
    }
    bool GetModifiedTime(const String&, std::uint64_t&) override { return false; }
    bool GetModifiedTime(FilePath, std::uint64_t&) override { return false; }
    bool Exists(const String&) override { return false; }
    bool Exists(FilePath path) override { return m_files.count(Key(path)) != 0; }
    bool Open(const String&, OpenMode, ScopedPtr<SyncFile>&) override { return false; }
    bool Open(FilePath path, OpenMode mode, ScopedPtr<SyncFile>& file) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_files.find(Key(path));
        if (mode != OpenMode::Read || found == m_files.end())
            return false;
        ++m_opens[Key(path)];
        ++m_totalOpens;
        file.Reset(new MemorySyncFile(found->second.text, path.GetAbsoluteFilename(), found->second.claimedSize));
        return true;
    }
    bool GetDirectoryListing(const String&, DirectoryListing&, bool, bool, const String&) override { return false; }

private:
    struct File {
        std::string text;
        std::uint64_t claimedSize = 0;
    };

    static std::string Key(FilePath path)
    {
        return std::to_string(path.GetGameDirectory()) + ":" + std::to_string(path.GetFileType()) + ":" +
               path.GetPathCStr();
    }

    std::map<std::string, File> m_files;
    std::map<std::string, int> m_opens;
    std::atomic<int> m_totalOpens{0};
    mutable std::mutex m_mutex;
};

// A file manager over one memory file system, and the settings file cache when asked for; both are
// process-wide and removed again at the end of the test. Without game paths, a FilePath's full path is
// its relative path with its extension.
class MemoryFilesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(FileManager::GetInstance(), nullptr);
        ASSERT_TRUE(FileManager::Create([](FileManager&) {}));
        m_files = new MemoryFileSystem();
        FileManager::GetInstance()->Mount(m_files);
    }

    void TearDown() override
    {
        SettingsFileCache::Destroy();
        FileManager::Destroy();
    }

    static void CreateCache() { ASSERT_TRUE(SettingsFileCache::Create()); }

    static FilePath Config(const char* path) { return FilePath::CreateConfigFilePath(path); }

    // Owned by the file manager.
    MemoryFileSystem* m_files = nullptr;
};

} // namespace Kestrum::SettingsTest
