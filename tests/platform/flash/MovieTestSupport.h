/*
 * Serves named byte vectors to the movie code through its own file interfaces, so that a test can
 * supply movies without files on disk. A test registers contents by name; the opener then turns
 * each path asked for into a read-only file with its own read position and notes the path in a
 * list the test can inspect. The one thing read from disk is a system font.
 */
#pragma once

#include "platform/flash/MovieInterfaces.h"
#include "platform/flash/MovieLoader.h"
#include "platform/flash/MovieView.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Movie::Test {

// A file held in memory.
class MemoryFile final : public MovieFile {
public:
    MemoryFile(std::string name, std::vector<std::uint8_t> bytes, bool valid)
        : m_name(std::move(name)), m_bytes(std::move(bytes)), m_valid(valid)
    {
    }
    const char* GetFilePath() override { return m_name.c_str(); }
    bool IsValid() override { return m_valid; }
    bool IsWritable() override { return false; }
    std::int32_t Tell() override { return static_cast<std::int32_t>(m_position); }
    std::int64_t LTell() override { return m_position; }
    std::int32_t GetLength() override { return static_cast<std::int32_t>(m_bytes.size()); }
    std::int64_t LGetLength() override { return m_valid ? static_cast<std::int64_t>(m_bytes.size()) : 0; }
    std::int32_t GetErrorCode() override { return 0; }
    std::int32_t Write(const void*, std::int32_t) override { return -1; }
    // Copies at most what is left after the position and moves on by that much: with 10 bytes and
    // the position at 8, a request for 4 returns 2 and the next returns 0.
    std::int32_t Read(void* buffer, std::int32_t count) override
    {
        if (!m_valid) {
            return -1;
        }
        const auto n = std::min<std::int64_t>(count, static_cast<std::int64_t>(m_bytes.size()) - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, static_cast<std::size_t>(n));
        m_position += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t SkipBytes(std::int32_t count) override { return static_cast<std::int32_t>(LSeek(count, 1)); }
    std::int32_t BytesAvailable() override { return static_cast<std::int32_t>(m_bytes.size() - m_position); }
    bool Flush() override { return false; }
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override
    {
        return static_cast<std::int32_t>(LSeek(offset, origin));
    }
    // Origin 0 counts from the start, 1 from the current position and any other value from the
    // end: LSeek(-4, 2) in 10 bytes gives 6. Nothing is clamped, and Read relies on a position
    // between 0 and the length.
    std::int64_t LSeek(std::int64_t offset, std::int32_t origin) override
    {
        m_position = origin == 0 ? offset : origin == 1 ? m_position + offset : static_cast<std::int64_t>(m_bytes.size()) + offset;
        return m_position;
    }
    bool ChangeSize(std::int32_t) override { return false; }
    std::int32_t CopyFromStream(MovieFile*, std::int32_t) override { return -1; }
    bool Close() override { return true; }

private:
    std::string m_name;
    std::vector<std::uint8_t> m_bytes;
    bool m_valid;
    std::int64_t m_position = 0;
};

class MemoryOpener final : public FileOpener {
public:
    void Add(const std::string& name, const std::string& text) { m_files[name].assign(text.begin(), text.end()); }
    void Add(const std::string& name, std::vector<std::uint8_t> bytes) { m_files[name] = std::move(bytes); }
    // A path that was not added gives an invalid file, not a null pointer, and is noted in opened
    // all the same. Each file gets its own copy of the bytes, so a later Add changes only files
    // opened after it.
    std::unique_ptr<MovieFile> OpenFile(const char* path, std::int32_t, std::int32_t) override
    {
        opened.push_back(path);
        const auto found = m_files.find(path);
        if (found == m_files.end()) {
            return std::make_unique<MemoryFile>(path, std::vector<std::uint8_t>(), false);
        }
        return std::make_unique<MemoryFile>(path, found->second, true);
    }
    std::int64_t GetFileModifyTime(const char*) override { return 0; }

    std::vector<std::string> opened;

private:
    std::map<std::string, std::vector<std::uint8_t>> m_files;
};

// Without the font the stream does not open and the result is an empty vector, with no exception.
inline std::vector<std::uint8_t> ReadSystemFont()
{
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace Kestrum::Movie::Test
