#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace Kestrum::Test {

// A fresh folder under the system's temporary folder, named from the prefix, removed with everything in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* const prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        if (!m_path.empty())
            std::filesystem::remove_all(m_path);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace Kestrum::Test
