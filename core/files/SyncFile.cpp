/*
 * Holds the parts of a file that do not depend on where its bytes lie. Printf and ReadAll are
 * built on the virtual calls, so a derived class supplies only the primitive reads, seeks and
 * formatted writes.
 */
#include "core/files/SyncFile.h"

#include "core/memory/MemoryManager.h"

#include <algorithm>

namespace Kestrum {

const char* GetOpenModeText(OpenMode mode)
{
    switch (mode) {
    case OpenMode::Read:
        return "rb";
    case OpenMode::WriteTruncate:
        return "wb";
    case OpenMode::WriteAppend:
        return "ab";
    case OpenMode::ReadWriteTruncate:
        return "w+b";
    case OpenMode::ReadWriteAppend:
        return "a+b";
    }
    // Reached only by a value cast from outside the enum.
    return "";
}

bool IsReadableMode(OpenMode mode)
{
    return mode == OpenMode::Read || mode == OpenMode::ReadWriteTruncate || mode == OpenMode::ReadWriteAppend;
}

bool IsWritableMode(OpenMode mode)
{
    return mode == OpenMode::WriteTruncate || mode == OpenMode::WriteAppend || mode == OpenMode::ReadWriteTruncate ||
           mode == OpenMode::ReadWriteAppend;
}

void SyncFile::Printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    VPrintf(format, arguments);
    va_end(arguments);
}

bool SyncFile::ReadAll(void*& buffer, std::uint32_t& size, std::size_t alignment, MemoryBudgets::Type budget,
                       std::uint32_t maximumSize)
{
    if (!CanRead() || !CanSeek() || !Seek(0, SeekMode::SeekFromStart))
        return false;
    const std::uint64_t fileSize = GetSize();
    // This keeps a size that does not fit 32 bits away from the cast below, which would cut it.
    if (fileSize > 0xFFFFFFFFull || fileSize > maximumSize)
        return false;
    const std::uint32_t byteCount = static_cast<std::uint32_t>(fileSize);
    // An empty file still gets a block, so that success always hands over one.
    void* const block = MemoryManager::AllocateAligned(std::max<std::uint32_t>(byteCount, 1u), budget, alignment);
    if (!block)
        return false;
    // For an empty file this asks for 0 bytes and gets 0, which counts as success. The out values
    // are set only after this check, so a caller never receives the freed block.
    if (ReadRawData(block, byteCount) != byteCount) {
        MemoryManager::Deallocate(block);
        return false;
    }
    buffer = block;
    size = byteCount;
    return true;
}

} // namespace Kestrum
