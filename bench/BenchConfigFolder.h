#pragma once

#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/text/String.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace Kestrum::Bench {

// A configuration folder under <temporary>/game/Data/Config: a copy of the sample folder when one is given, then
// what the filler writes; game paths and the disk over it while it lives, and removed after.
class ConfigFolder {
public:
    using Filler = std::function<void(const std::filesystem::path& config)>;

    ConfigFolder(const std::string& name, const char* sampleFolder, const Filler& fill)
    {
        m_root = std::filesystem::temp_directory_path() / ("kestrum_bench_" + name + "_" + std::to_string(::getpid()));
        const std::filesystem::path config = m_root / "game" / "Data" / "Config";
        std::filesystem::create_directories(config);
        if (sampleFolder)
            std::filesystem::copy(sampleFolder, config, std::filesystem::copy_options::recursive);
        if (fill)
            fill(config);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(config)) {
            if (entry.is_regular_file())
                m_files.push_back(entry.path().string());
        }
        std::sort(m_files.begin(), m_files.end());
        FileManager::Create(nullptr);
        GamePaths::CreateWithBaseDir(String((m_root / "game").c_str()) + "/");
    }
    ~ConfigFolder()
    {
        GamePaths::Destroy();
        FileManager::Destroy();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    // Every file of the folder, sorted.
    const std::vector<std::string>& GetFiles() const { return m_files; }

    static void Write(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    std::filesystem::path m_root;
    std::vector<std::string> m_files;
};

} // namespace Kestrum::Bench
