#pragma once

#include "core/text/String.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "core/files/SyncFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace Kestrum {

// Lets failed expectations show texts as texts.
inline void PrintTo(const String& text, std::ostream* stream) { *stream << '"' << text.CStr() << '"'; }

} // namespace Kestrum

namespace Kestrum::FileTestSupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        static std::atomic<int> counter{0};
        const std::string name =
            "kestrum_files_" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
        m_path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& GetPath() const { return m_path; }
    std::filesystem::path operator/(const std::string& relative) const { return m_path / relative; }

    // The folder as an engine path ("\\" separators), ending in "\\".
    String GetEnginePath() const { return ToEnginePath(m_path) + "\\"; }
    String GetEnginePath(const std::string& relative) const { return ToEnginePath(m_path / relative); }

    static String ToEnginePath(const std::filesystem::path& path) { return Path::Normalize(String(path.c_str())); }

    // Writes the bytes, creating the folders on the way.
    void WriteFile(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string ReadFile(const std::string& relative) const
    {
        std::ifstream stream(m_path / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(m_path / relative); }

private:
    std::filesystem::path m_path;
};

// Up to count bytes read from the file, as text.
inline std::string ReadText(SyncFile& file, std::uint32_t count = 64)
{
    std::string bytes(count, '\0');
    bytes.resize(file.ReadRawData(bytes.data(), count));
    return bytes;
}

// The lines ReadLine gives until it fails (at most 100, so a reader that never stops still ends).
inline std::vector<std::string> ReadLines(SyncFile& file)
{
    std::vector<std::string> lines;
    String line;
    while (file.ReadLine(line) && lines.size() < 100)
        lines.emplace_back(line.CStr());
    return lines;
}

// Sets (or, with no value, removes) an environment variable for the object's life.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value)
        : m_name(name)
    {
        if (const char* const previous = std::getenv(name))
            m_previous = previous;
        Apply(value);
    }
    ~ScopedEnvironment() { Apply(m_previous); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Apply(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_previous;
};

// Game paths whose base is <folder>/game/ and whose user data folder is <folder>/userdata/, for the
// fixture's life.
class ScopedGamePaths {
public:
    explicit ScopedGamePaths(const TemporaryFolder& folder)
        : m_dataHome("XDG_DATA_HOME", (folder / "userdata").string())
    {
        folder.MakeFolder("game");
        m_created = GamePaths::Create(folder.GetEnginePath("game") + "\\game");
        EXPECT_TRUE(m_created);
    }
    ~ScopedGamePaths()
    {
        if (m_created)
            GamePaths::Destroy();
    }
    ScopedGamePaths(const ScopedGamePaths&) = delete;
    ScopedGamePaths& operator=(const ScopedGamePaths&) = delete;

    GamePaths& Get() const { return *GamePaths::GetInstance(); }

private:
    ScopedEnvironment m_dataHome;
    bool m_created = false;
};

// A file in memory: reads from the bytes it holds, writes append to them. A failure point makes reads stop
// short of the end, as a read error does, to test readers that must notice.
class MemorySyncFile : public SyncFile {
public:
    MemorySyncFile() = default;
    explicit MemorySyncFile(std::vector<std::uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }

    const std::vector<std::uint8_t>& GetBytes() const { return m_bytes; }
    void SetWritable(bool writable) { m_writable = writable; }
    void SetSeekable(bool seekable) { m_seekable = seekable; }
    // Reports this size instead of the bytes' count.
    void SetReportedSize(std::uint64_t size) { m_reportedSize = size; }
    std::uint32_t GetPosition() const { return m_position; }
    // Reads deliver nothing past this position.
    void SetFailurePoint(std::uint32_t position) { m_failurePoint = position; }

    std::uint32_t ReadRawData(void* destination, std::uint32_t count) override
    {
        const std::uint32_t readable = std::min<std::uint32_t>(static_cast<std::uint32_t>(m_bytes.size()), m_failurePoint);
        const std::uint32_t available = m_position < readable ? readable - m_position : 0;
        const std::uint32_t copied = count < available ? count : available;
        if (copied > 0)
            std::memcpy(destination, m_bytes.data() + m_position, copied);
        m_position += copied;
        return copied;
    }
    bool ReadLine(String&) override { return false; }
    std::uint32_t WriteRawData(const void* source, std::uint32_t count) override
    {
        if (!m_writable)
            return 0;
        const auto* const bytes = static_cast<const std::uint8_t*>(source);
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
        return count;
    }
    String GetAbsoluteFilename() const override { return "memory"; }
    bool IsOpen() const override { return true; }
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return m_writable; }
    void Flush() override {}
    std::uint64_t GetSize() const override { return m_reportedSize ? *m_reportedSize : m_bytes.size(); }
    void VPrintf(const char*, va_list) override {}
    bool CanSeek() const override { return m_seekable; }
    bool IsAtEnd() const override { return m_position >= m_bytes.size(); }
    bool Seek(std::int64_t offset, SeekMode mode) override
    {
        if (!m_seekable || mode != SeekMode::SeekFromStart || offset < 0 ||
            static_cast<std::uint64_t>(offset) > m_bytes.size())
            return false;
        m_position = static_cast<std::uint32_t>(offset);
        return true;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_position = 0;
    bool m_writable = true;
    bool m_seekable = true;
    std::uint32_t m_failurePoint = 0xFFFFFFFFu;
    std::optional<std::uint64_t> m_reportedSize;
};

} // namespace Kestrum::FileTestSupport
