/*
 * Writes a whole file under a process-specific temporary name, then makes it visible with a single
 * rename.
 */
#include "tools/common/AtomicFile.h"

#include <cstdio>
#include <unistd.h>

namespace Kestrum::Tools {

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    const std::string temporary = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
    std::FILE* const file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr;
    if (written) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose stands first so the file is closed even after a short write. Its result counts
        // because buffered bytes may fail to reach the disk only here.
        written = std::fclose(file) == 0 && written;
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

} // namespace Kestrum::Tools
