/*
 * Lets one package entry be read like a file of its own. A read clamps its request to the bytes
 * left in the entry, asks the package for them at the data offset plus the position, and advances
 * by what came back. The position lives in each object, so entries open at the same time do not
 * disturb one another.
 */
#include "core/files/PackageSyncFile.h"

#include "core/files/PackageFileSystem.h"

#include <algorithm>

namespace Kestrum {

namespace {

// base moved by offset, forward (or back when backward is set); saturates at the top. False when the
// result would lie before 0.
bool MovePosition(std::uint64_t base, std::int64_t offset, bool backward, std::uint64_t& target)
{
    // Negating as unsigned keeps the lowest std::int64_t, which has no positive counterpart, well
    // defined.
    const std::uint64_t magnitude =
        offset >= 0 ? static_cast<std::uint64_t>(offset) : std::uint64_t(0) - static_cast<std::uint64_t>(offset);
    // From the end the direction flips: in an entry of 100 bytes, offset 10 lands on 90 and offset
    // -10 on 110.
    const bool forward = (offset >= 0) != backward;
    if (forward) {
        target = magnitude > UINT64_MAX - base ? UINT64_MAX : base + magnitude;
        return true;
    }
    if (magnitude > base)
        return false;
    target = base - magnitude;
    return true;
}

} // namespace

PackageSyncFile::PackageSyncFile(PackageFileSystem& package, FilePath filePath, const PackageEntry& entry)
    : m_package(&package)
    , m_filePath(filePath)
    , m_dataOffset(entry.dataOffset)
    , m_dataSize(entry.dataSize)
{
}

std::uint32_t PackageSyncFile::ReadRawData(void* destination, std::uint32_t count)
{
    // Seek can leave the position past the end, where the subtraction below would wrap.
    if (m_position >= m_dataSize)
        return 0;
    const std::uint64_t remaining = m_dataSize - m_position;
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, remaining));
    const std::uint32_t got = m_package->ReadAt(m_dataOffset + m_position, destination, wanted);
    m_position += got;
    return got;
}

bool PackageSyncFile::ReadLine(String& line)
{
    if (m_position >= m_dataSize)
        return false;
    const std::uint64_t remaining = m_dataSize - m_position;
    // The package takes a 32-bit limit, so a longer rest is capped before the cast.
    const auto limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(UINT32_MAX, remaining));
    const std::uint32_t consumed = m_package->ReadLineAt(m_dataOffset + m_position, limit, line);
    m_position += consumed;
    return consumed > 0;
}

bool PackageSyncFile::IsOpen() const
{
    return m_package->IsPackageFileOpen();
}

bool PackageSyncFile::CanRead() const
{
    return m_package->IsReadable();
}

bool PackageSyncFile::Seek(std::int64_t offset, SeekMode mode)
{
    std::uint64_t target = 0;
    bool isAfterStart = false;
    switch (mode) {
    case SeekMode::SeekFromStart:
        isAfterStart = MovePosition(0, offset, false, target);
        break;
    case SeekMode::SeekFromCurrent:
        isAfterStart = MovePosition(m_position, offset, false, target);
        break;
    case SeekMode::SeekFromEnd:
        isAfterStart = MovePosition(m_dataSize, offset, true, target);
        break;
    default:
        return false;
    }
    if (!isAfterStart)
        return false;
    m_position = target;
    return m_position <= m_dataSize;
}

} // namespace Kestrum
