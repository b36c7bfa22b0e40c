/*
 * Turns integers, floats, vectors, matrices and length-prefixed blocks into little-endian bytes
 * and back through a SyncFile. Integer reads assemble their value byte by byte from NextBytes,
 * while runs of floats are copied whole by ReadFloats and swapped on a big-endian host; scalar
 * writes go out one at a time through WriteLittleEndian. Composite types stop at their first
 * failing field, and nothing here rewinds the file afterwards. The bytes carry no tags, so the
 * reader and writer of a type must keep the same field order.
 */
#include "core/files/BinaryIO.h"

#include "core/memory/MemoryManager.h"
#include "core/math/AABB.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Matrix4D.h"
#include "core/math/Sphere.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"

#include <bit>
#include <cstring>

namespace Kestrum {

namespace {

// The next count bytes of the file: in its memory when it holds them there, else read into copy.
const std::uint8_t* NextBytes(SyncFile& file, std::uint8_t* const copy, const std::uint32_t count)
{
    if (const std::uint8_t* const bytes = file.TakeBytes(count))
        return bytes;
    // A short read gives null. The pointer returned may be copy itself, so it is good only as long
    // as the caller's array lives.
    return file.ReadRawData(copy, count) == count ? copy : nullptr;
}

// Builds the value by shifting, so the host's byte order plays no part: the bytes 34 12 give 0x34
// | 0x12 << 8 = 0x1234. The destination is assigned only after all bytes have arrived.
template <typename Unsigned>
bool ReadLittleEndian(SyncFile& file, Unsigned& value)
{
    std::uint8_t copy[sizeof(Unsigned)];
    const std::uint8_t* const bytes = NextBytes(file, copy, sizeof(Unsigned));
    if (!bytes)
        return false;
    Unsigned result = 0;
    // The inner cast comes before the shift because a plain byte would be promoted to int, too
    // narrow for the shifts of up to 56 bits that a 64-bit value needs.
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        result |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[i]) << (8 * i));
    value = result;
    return true;
}

// The mirror of ReadLittleEndian: the lowest byte goes first, so 0x1234 is written as 34 12.
// Signed callers cast to the unsigned type of the same width beforehand.
template <typename Unsigned>
bool WriteLittleEndian(SyncFile& file, Unsigned value)
{
    std::uint8_t bytes[sizeof(Unsigned)];
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return file.WriteRawData(bytes, sizeof(bytes)) == sizeof(bytes);
}

// Reads the bit pattern as unsigned and converts it at the same width, which restores negative
// values: 0xFFFE read as 16 bits becomes -2. Callers name both types, since Unsigned cannot be
// deduced from the arguments.
template <typename Signed, typename Unsigned>
bool ReadSigned(SyncFile& file, Signed& value)
{
    Unsigned bits = 0;
    if (!ReadLittleEndian(file, bits))
        return false;
    value = static_cast<Signed>(bits);
    return true;
}

// Stops at the first float that fails; those before it are already in the file.
bool WriteFloats(SyncFile& file, const float* values, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!WriteFloat(file, values[i]))
            return false;
    }
    return true;
}

} // namespace

bool ReadBool(SyncFile& file, bool& value)
{
    std::uint8_t byte = 0;
    if (!ReadUInt8(file, byte))
        return false;
    value = byte != 0;
    return true;
}

bool ReadUInt8(SyncFile& file, std::uint8_t& value) { return ReadLittleEndian(file, value); }
bool ReadInt8(SyncFile& file, std::int8_t& value) { return ReadSigned<std::int8_t, std::uint8_t>(file, value); }
bool ReadUInt16(SyncFile& file, std::uint16_t& value) { return ReadLittleEndian(file, value); }
bool ReadInt16(SyncFile& file, std::int16_t& value) { return ReadSigned<std::int16_t, std::uint16_t>(file, value); }
bool ReadUInt32(SyncFile& file, std::uint32_t& value) { return ReadLittleEndian(file, value); }
bool ReadInt32(SyncFile& file, std::int32_t& value) { return ReadSigned<std::int32_t, std::uint32_t>(file, value); }
bool ReadUInt64(SyncFile& file, std::uint64_t& value) { return ReadLittleEndian(file, value); }
bool ReadInt64(SyncFile& file, std::int64_t& value) { return ReadSigned<std::int64_t, std::uint64_t>(file, value); }

bool ReadFloat(SyncFile& file, float& value)
{
    std::uint32_t bits = 0;
    if (!ReadUInt32(file, bits))
        return false;
    // Copies the bit pattern instead of converting the number, so NaN payloads and negative zero
    // survive; a cast would turn the integer into a float of that numeric value.
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool ReadFloats(SyncFile& file, float* const values, const std::uint32_t count)
{
    // Keeps count * 4 within 32 bits. The largest count let through, 0x3FFFFFFF, needs 0xFFFFFFFC
    // bytes; one more would wrap the product to 0 and the read would seem to succeed with nothing
    // read.
    if (count > 0xFFFFFFFFu / 4)
        return false;
    // Copied with memcpy because bytes inside the file's memory need not be aligned for float.
    if (const std::uint8_t* const bytes = file.TakeBytes(count * 4))
        std::memcpy(values, bytes, count * 4);
    else if (file.ReadRawData(values, count * 4) != count * 4)
        return false;
    // The floats now hold the file's bytes as they came, which is already right on a little-endian
    // host. On a big-endian one each is reversed: 1.0f is stored as 00 00 80 3F, loads as
    // 0x0000803F and becomes 0x3F800000.
    if constexpr (std::endian::native == std::endian::big) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &values[i], sizeof(bits));
            bits = (bits >> 24) | ((bits >> 8) & 0xFF00u) | ((bits << 8) & 0xFF0000u) | (bits << 24);
            std::memcpy(&values[i], &bits, sizeof(bits));
        }
    }
    return true;
}

bool ReadVector2D(SyncFile& file, Vector2D& value)
{
    // Read into a local array first, so a failed read leaves the caller's vector as it was; the 3D
    // and 4D readers do the same.
    float v[2];
    if (!ReadFloats(file, v, 2))
        return false;
    value = Vector2D(v[0], v[1]);
    return true;
}

bool ReadVector3D(SyncFile& file, Vector3D& value)
{
    float v[3];
    if (!ReadFloats(file, v, 3))
        return false;
    value = Vector3D(v[0], v[1], v[2]);
    return true;
}

bool ReadVector4D(SyncFile& file, Vector4D& value)
{
    float v[4];
    if (!ReadFloats(file, v, 4))
        return false;
    value = Vector4D(v[0], v[1], v[2], v[3]);
    return true;
}

// Reads straight into the matrix, so unlike the vector readers a failure can leave it partly
// overwritten.
bool ReadMatrix3x4(SyncFile& file, Matrix3x4& value) { return ReadFloats(file, value.m, 12); }

bool ReadMatrix4D(SyncFile& file, Matrix4D& value)
{
    float elements[16];
    if (!ReadFloats(file, elements, 16))
        return false;
    // Goes through SetElement so that the file's row-by-row order does not depend on how the
    // matrix is laid out in memory: element (1, 2) comes from elements[1 * 4 + 2], the seventh
    // float. WriteMatrix4D must walk in the same order.
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column)
            value.SetElement(row, column, elements[row * 4 + column]);
    }
    return true;
}

// The && fixes the order of the two reads. If max fails, min already holds its new value.
bool ReadAABB(SyncFile& file, AABB& value) { return ReadVector3D(file, value.min) && ReadVector3D(file, value.max); }

bool ReadSphere(SyncFile& file, Sphere& value)
{
    return ReadVector3D(file, value.center) && ReadFloat(file, value.radius);
}

bool WriteBool(SyncFile& file, bool value) { return WriteUInt8(file, value ? 1 : 0); }
bool WriteUInt8(SyncFile& file, std::uint8_t value) { return WriteLittleEndian(file, value); }
bool WriteInt8(SyncFile& file, std::int8_t value) { return WriteLittleEndian(file, static_cast<std::uint8_t>(value)); }
bool WriteUInt16(SyncFile& file, std::uint16_t value) { return WriteLittleEndian(file, value); }
bool WriteInt16(SyncFile& file, std::int16_t value)
{
    return WriteLittleEndian(file, static_cast<std::uint16_t>(value));
}
bool WriteUInt32(SyncFile& file, std::uint32_t value) { return WriteLittleEndian(file, value); }
bool WriteInt32(SyncFile& file, std::int32_t value)
{
    return WriteLittleEndian(file, static_cast<std::uint32_t>(value));
}
bool WriteUInt64(SyncFile& file, std::uint64_t value) { return WriteLittleEndian(file, value); }
bool WriteInt64(SyncFile& file, std::int64_t value)
{
    return WriteLittleEndian(file, static_cast<std::uint64_t>(value));
}

bool WriteFloat(SyncFile& file, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return WriteUInt32(file, bits);
}

bool WriteVector2D(SyncFile& file, const Vector2D& value)
{
    return WriteFloat(file, value.x) && WriteFloat(file, value.y);
}

bool WriteVector3D(SyncFile& file, const Vector3D& value)
{
    return WriteFloat(file, value.x) && WriteFloat(file, value.y) && WriteFloat(file, value.z);
}

bool WriteVector4D(SyncFile& file, const Vector4D& value)
{
    return WriteFloat(file, value.x) && WriteFloat(file, value.y) && WriteFloat(file, value.z) &&
           WriteFloat(file, value.w);
}

bool WriteMatrix3x4(SyncFile& file, const Matrix3x4& value) { return WriteFloats(file, value.m, 12); }

// Writes the columns of row 0, then row 1 and so on, the order ReadMatrix4D expects. A failure
// part way leaves the earlier elements in the file.
bool WriteMatrix4D(SyncFile& file, const Matrix4D& value)
{
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column) {
            if (!WriteFloat(file, value.GetElement(row, column)))
                return false;
        }
    }
    return true;
}

bool WriteAABB(SyncFile& file, const AABB& value)
{
    return WriteVector3D(file, value.min) && WriteVector3D(file, value.max);
}

bool WriteSphere(SyncFile& file, const Sphere& value)
{
    return WriteVector3D(file, value.center) && WriteFloat(file, value.radius);
}

namespace {

// True only for a count of 1..maximum. The flag separates the one failure where a count was read
// but refused from an empty block or a short read, because ReadBuffer keeps its vector in the
// first case and clears it in the others. It is reset first, so callers can rely on it after any
// result.
bool ReadBlockCount(SyncFile& file, std::uint32_t& count, std::uint32_t maximum, bool& countTooLarge)
{
    countTooLarge = false;
    if (!ReadUInt32(file, count))
        return false;
    if (count > maximum) {
        countTooLarge = true;
        return false;
    }
    return count != 0;
}

} // namespace

namespace BinaryIODetail {

// The count is checked against maximum before anything is allocated, so a damaged length cannot
// ask for more memory than the caller allows. bytes and count are set only on success; from then
// on the caller owns the block and hands it to FreeBlock.
bool ReadBlock(SyncFile& file, std::uint8_t*& bytes, std::uint32_t& count, std::uint32_t maximum, bool& countTooLarge)
{
    std::uint32_t blockSize = 0;
    if (!ReadBlockCount(file, blockSize, maximum, countTooLarge))
        return false;
    auto* const block = static_cast<std::uint8_t*>(MemoryManager::Allocate(blockSize, MemoryBudgets::Io));
    if (!block)
        return false;
    if (file.ReadRawData(block, blockSize) != blockSize) {
        MemoryManager::Deallocate(block);
        return false;
    }
    bytes = block;
    count = blockSize;
    return true;
}

bool WriteBlock(SyncFile& file, const void* bytes, std::uint32_t count)
{
    // A count of 0 is still written before the call returns false, so the file has grown by four
    // bytes even though the result is a failure.
    if (!WriteUInt32(file, count) || count == 0)
        return false;
    return file.WriteRawData(bytes, count) == count;
}

void FreeBlock(std::uint8_t* bytes)
{
    if (bytes)
        MemoryManager::Deallocate(bytes);
}

} // namespace BinaryIODetail

namespace {

// A string block's text: its bytes up to the first zero, never beyond the block. Taken from the file's memory
// when it holds them; otherwise short texts, nearly all of them, pass through a buffer on the stack.
bool ReadTextBlock(SyncFile& file, String& text, std::uint32_t maximum)
{
    // The limit is inclusive and counts the zero byte: a block of 256 bytes uses the stack buffer,
    // one of 257 is allocated.
    constexpr std::uint32_t ShortText = 256;
    std::uint32_t count = 0;
    bool countTooLarge = false;
    if (!ReadBlockCount(file, count, maximum, countTooLarge))
        return false;
    // Assigned in place, so a text read again and again keeps its buffer.
    if (const std::uint8_t* const held = file.TakeBytes(count))
        return text.Assign(reinterpret_cast<const char*>(held), count);
    std::uint8_t shortBytes[ShortText];
    std::uint8_t* const bytes = count <= ShortText
                                    ? shortBytes
                                    : static_cast<std::uint8_t*>(MemoryManager::Allocate(count, MemoryBudgets::Io));
    if (!bytes)
        return false;
    const bool read = file.ReadRawData(bytes, count) == count;
    // text is replaced only after a full read, so a short one leaves it unchanged. The String must
    // be made before the buffer is released below.
    if (read)
        text = String(reinterpret_cast<const char*>(bytes), count);
    // Only an allocated buffer may be released; the stack one goes away by itself.
    if (bytes != shortBytes)
        MemoryManager::Deallocate(bytes);
    return read;
}

} // namespace

// The + 1 takes in the closing zero byte, so "abc" is written as the count 4 and then 61 62 63 00.
// It also keeps the count of an empty text at 1, clear of the 0 that WriteBlock reports as
// failure.
bool WriteString(SyncFile& file, const String& text)
{
    return BinaryIODetail::WriteBlock(file, text.CStr(), text.GetSize() + 1);
}

bool WriteHString(SyncFile& file, const HString& name)
{
    return BinaryIODetail::WriteBlock(file, name.CStr(), name.GetSizeInBytes() + 1);
}

bool ReadString(SyncFile& file, String& text, std::uint32_t maximum) { return ReadTextBlock(file, text, maximum); }

bool ReadHString(SyncFile& file, HString& name, std::uint32_t maximum)
{
    // The name is built from a temporary text, and so is replaced only once the whole block has
    // been read.
    String text;
    if (!ReadTextBlock(file, text, maximum))
        return false;
    name = HString(text);
    return true;
}

} // namespace Kestrum
