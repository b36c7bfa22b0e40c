#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace Kestrum::Test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* purpose)
    {
        static std::atomic<unsigned> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("kestrum-" + std::string(purpose) + "-" + std::to_string(::getpid()) + "-" +
                  std::to_string(counter.fetch_add(1)));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& GetPath() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void WriteTextFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// The whole text of a file; empty when it cannot be read.
inline std::string ReadTextFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Sets an environment variable for its lifetime and puts the old value back.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::string& value)
        : m_name(name)
    {
        const char* const old = std::getenv(name);
        m_hadValue = old != nullptr;
        if (old)
            m_oldValue = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironmentVariable()
    {
        if (m_hadValue)
            ::setenv(m_name.c_str(), m_oldValue.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string m_name;
    std::string m_oldValue;
    bool m_hadValue = false;
};

// A base folder for engine start-up: "Data/Config" with the given application settings (none when
// empty) and a per-user data folder of its own, so nothing is written outside the fixture.
class EngineContentFolder {
public:
    explicit EngineContentFolder(const std::string& applicationSettings = std::string())
        : m_folder("engine-content")
        , m_userData("XDG_DATA_HOME", (m_folder.GetPath() / "user-data").string())
    {
        std::filesystem::create_directories(m_folder.GetPath() / "Data" / "Config");
        if (!applicationSettings.empty())
            WriteTextFile(m_folder.GetPath() / "Data" / "Config" / "application.ini", applicationSettings);
    }

    // With a trailing separator, as a base folder text.
    std::string GetBaseFolder() const { return m_folder.GetPath().string() + "/"; }
    const std::filesystem::path& GetPath() const { return m_folder.GetPath(); }

private:
    TemporaryFolder m_folder;
    ScopedEnvironmentVariable m_userData;
};

} // namespace Kestrum::Test
