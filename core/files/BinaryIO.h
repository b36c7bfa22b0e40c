#pragma once

#include "core/text/HString.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/files/SyncFile.h"

#include <cstdint>

namespace Kestrum {

class AABB;
class Matrix3x4;
class Matrix4D;
class Sphere;
class Vector2D;
class Vector3D;
class Vector4D;

// Typed values of the engine's binary formats, read and written through a SyncFile field by field,
// little-endian whatever the host. Each returns true only when all of the value's bytes moved; a reader
// that fails may leave its destination partly written.

// The same little-endian layout in memory: a value loaded from, or stored to, the bytes at the pointer.
inline std::uint32_t LoadUInt32LE(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

inline std::uint64_t LoadUInt64LE(const std::uint8_t* bytes)
{
    return std::uint64_t(LoadUInt32LE(bytes)) | std::uint64_t(LoadUInt32LE(bytes + 4)) << 32;
}

inline void StoreUInt32LE(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void StoreUInt64LE(std::uint8_t* bytes, std::uint64_t value)
{
    StoreUInt32LE(bytes, static_cast<std::uint32_t>(value));
    StoreUInt32LE(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}

bool ReadBool(SyncFile& file, bool& value); // any non-zero byte is true
bool ReadUInt8(SyncFile& file, std::uint8_t& value);
bool ReadInt8(SyncFile& file, std::int8_t& value);
bool ReadUInt16(SyncFile& file, std::uint16_t& value);
bool ReadInt16(SyncFile& file, std::int16_t& value);
bool ReadUInt32(SyncFile& file, std::uint32_t& value);
bool ReadInt32(SyncFile& file, std::int32_t& value);
bool ReadUInt64(SyncFile& file, std::uint64_t& value);
bool ReadInt64(SyncFile& file, std::int64_t& value);
bool ReadFloat(SyncFile& file, float& value);
// count floats in a row, read in one go; on a short read the values are left partly written.
bool ReadFloats(SyncFile& file, float* values, std::uint32_t count);
bool ReadVector2D(SyncFile& file, Vector2D& value);
bool ReadVector3D(SyncFile& file, Vector3D& value);
bool ReadVector4D(SyncFile& file, Vector4D& value);
// The 12 floats in memory order.
bool ReadMatrix3x4(SyncFile& file, Matrix3x4& value);
// The 16 floats row by row (the transpose of the matrix's column-by-column memory order).
bool ReadMatrix4D(SyncFile& file, Matrix4D& value);
// Min then max.
bool ReadAABB(SyncFile& file, AABB& value);
// Centre then radius.
bool ReadSphere(SyncFile& file, Sphere& value);

bool WriteBool(SyncFile& file, bool value); // 1 or 0
bool WriteUInt8(SyncFile& file, std::uint8_t value);
bool WriteInt8(SyncFile& file, std::int8_t value);
bool WriteUInt16(SyncFile& file, std::uint16_t value);
bool WriteInt16(SyncFile& file, std::int16_t value);
bool WriteUInt32(SyncFile& file, std::uint32_t value);
bool WriteInt32(SyncFile& file, std::int32_t value);
bool WriteUInt64(SyncFile& file, std::uint64_t value);
bool WriteInt64(SyncFile& file, std::int64_t value);
bool WriteFloat(SyncFile& file, float value);
bool WriteVector2D(SyncFile& file, const Vector2D& value);
bool WriteVector3D(SyncFile& file, const Vector3D& value);
bool WriteVector4D(SyncFile& file, const Vector4D& value);
bool WriteMatrix3x4(SyncFile& file, const Matrix3x4& value);
bool WriteMatrix4D(SyncFile& file, const Matrix4D& value);
bool WriteAABB(SyncFile& file, const AABB& value);
bool WriteSphere(SyncFile& file, const Sphere& value);

// Length-prefixed blocks: a UInt32 count n, then n bytes.
namespace BinaryIODetail {
// Reads the count and, when it is 1..maximum, the bytes into a new block of the Io budget (freed by the
// caller). False (nothing allocated) for a count of 0, above maximum, or a short read.
bool ReadBlock(SyncFile& file, std::uint8_t*& bytes, std::uint32_t& count, std::uint32_t maximum, bool& countTooLarge);
bool WriteBlock(SyncFile& file, const void* bytes, std::uint32_t count);
void FreeBlock(std::uint8_t* bytes);
} // namespace BinaryIODetail

// False when the count could not be written, when the block is empty (the count 0 is then already
// written) or when the bytes are short.
template <MemoryBudgets::Type Budget>
bool WriteBuffer(SyncFile& file, const Vector<std::uint8_t, Budget>& bytes)
{
    return BinaryIODetail::WriteBlock(file, bytes.GetData(), bytes.GetSize());
}

// A count above maximum fails and leaves the vector untouched; a count of 0 or a short read clears the
// vector and fails; otherwise the vector holds the n bytes.
template <MemoryBudgets::Type Budget>
bool ReadBuffer(SyncFile& file, Vector<std::uint8_t, Budget>& bytes, std::uint32_t maximum)
{
    std::uint8_t* block = nullptr;
    std::uint32_t count = 0;
    bool countTooLarge = false;
    if (!BinaryIODetail::ReadBlock(file, block, count, maximum, countTooLarge)) {
        if (!countTooLarge)
            bytes.Clear();
        return false;
    }
    bytes.Clear();
    bytes.Reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        bytes.PushBack(block[i]);
    BinaryIODetail::FreeBlock(block);
    return true;
}

// Texts are blocks of their UTF-8 bytes and one zero byte, which the count includes (the empty text
// has the count 1). Reading takes the text up to the first zero byte of the block and fails exactly when
// ReadBuffer would; the out value is then unchanged.
bool WriteString(SyncFile& file, const String& text);
bool WriteHString(SyncFile& file, const HString& name);
bool ReadString(SyncFile& file, String& text, std::uint32_t maximum);
bool ReadHString(SyncFile& file, HString& name, std::uint32_t maximum);

} // namespace Kestrum
