/*
 * Load reads a bank in one piece into a block charged to the Fx budget, and sets the pointer and
 * size members only after a full read, so each failure return leaves the object without bytes. The
 * path is stored before the file is opened and therefore stays known after a failure.
 */
#include "fx/engine/FxBankData.h"

#include "core/containers/ScopedPtr.h"
#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"

#include <cinttypes>
#include <cstdio>

namespace Kestrum {

FxBankData::~FxBankData()
{
    Free();
}

void FxBankData::Free()
{
    MemoryManager::Deallocate(m_bytes);
    // Cleared because Free runs again at the next Load or in the destructor, which must not
    // release the same block twice.
    m_bytes = nullptr;
    m_size = 0;
}

bool FxBankData::Load(const FilePath& path)
{
    Free();
    m_path = path;
    const FileManager* const files = FileManager::GetInstance();
    ScopedPtr<SyncFile> file;
    if (!files || !files->Open(path, OpenMode::Read, file)) {
        std::fprintf(stderr, "Kestrum: the effect bank %s could not be opened\n", path.GetPathCStr());
        return false;
    }
    const std::uint64_t size = file->GetSize();
    // Checked in 64 bits before the size is narrowed below: 33554432 bytes pass, 33554433 are
    // refused.
    if (size == 0 || size > MaxSize) {
        std::fprintf(stderr, "Kestrum: the effect bank %s has %" PRIu64 " bytes (1 to %u taken)\n", path.GetPathCStr(),
                     size, MaxSize);
        return false;
    }
    auto* const bytes = static_cast<std::uint8_t*>(
        MemoryManager::AllocateAligned(static_cast<std::size_t>(size), MemoryBudgets::Fx, MemoryManager::DefaultAlignment));
    if (!bytes) {
        std::fprintf(stderr, "Kestrum: no memory for the %" PRIu64 " bytes of the effect bank %s\n", size,
                     path.GetPathCStr());
        return false;
    }
    const std::uint32_t read = file->ReadRawData(bytes, static_cast<std::uint32_t>(size));
    if (read != size) {
        std::fprintf(stderr, "Kestrum: the effect bank %s gave %u of its %" PRIu64 " bytes\n", path.GetPathCStr(), read,
                     size);
        // The block is still held only by the local pointer, so Free would not release it.
        MemoryManager::Deallocate(bytes);
        return false;
    }
    m_bytes = bytes;
    m_size = static_cast<std::uint32_t>(size);
    return true;
}

} // namespace Kestrum
