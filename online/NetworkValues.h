#pragma once

#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"
#include "platform/net/BitStream.h"

#include <cstdint>

namespace Kestrum {

// The kinds of replicated values, by their code on the wire.
enum class NetworkValueKind : std::uint8_t {
    Boolean = 0,
    Float = 1,
    Word = 2,
    UInt64 = 3,
    Int32 = 4,
    Rotation = 5,
    Vector = 6,
    Integer = 7,
    Text = 8,
};

// The longest text a reader accepts, in bytes.
constexpr std::uint32_t MaxNetworkTextBytes = 1024;

// Each reader returns false, leaving the variable unchanged, when the stream ends before the value does (the
// read position then stays too) or when the value is refused: a non-finite number or vector is read past,
// a text longer than MaxNetworkTextBytes is not (nothing after it can be read).
bool ReadNetworkValue(Net::BitStream& stream, bool& value);
bool ReadNetworkValue(Net::BitStream& stream, float& value);
bool ReadNetworkValue(Net::BitStream& stream, std::uint64_t& value);
bool ReadNetworkValue(Net::BitStream& stream, std::int32_t& value);
bool ReadNetworkValue(Net::BitStream& stream, std::uint32_t& value);
bool ReadNetworkValue(Net::BitStream& stream, Quaternion& value);
// The mode bit, then the compressed body (mode 0) or the changed axes as exact floats (mode 1; the others keep
// their values).
bool ReadNetworkValue(Net::BitStream& stream, Vector3D& value);
bool ReadNetworkValue(Net::BitStream& stream, String& value);

// Only the vector writer looks at the delta and force flags and the last sent value.
void WriteNetworkValue(Net::BitStream& stream, bool delta, bool force, bool current, bool lastSent);
void WriteNetworkValue(Net::BitStream& stream, bool delta, bool force, float current, float lastSent);
void WriteNetworkValue(Net::BitStream& stream, bool delta, bool force, std::int32_t current, std::int32_t lastSent);
void WriteNetworkValue(Net::BitStream& stream, bool delta, bool force, std::uint32_t current, std::uint32_t lastSent);
void WriteNetworkValue(Net::BitStream& stream, bool delta, bool force, std::uint64_t current, std::uint64_t lastSent);
void WriteNetworkValue(Net::BitStream& stream, bool delta, bool force, const Quaternion& current,
                       const Quaternion& lastSent);
// Mode 0 (the compressed body) unless delta is set and one or two axes changed or force is set: then mode 1,
// three changed bits and those axes as floats. With delta, an axis that returns to exactly 0 counts as changed.
void WriteNetworkValue(Net::BitStream& stream, bool delta, bool force, const Vector3D& current,
                       const Vector3D& lastSent);
void WriteNetworkValue(Net::BitStream& stream, bool delta, bool force, const String& current, const String& lastSent);

// Whether a variable changed enough since it was last sent to be sent again.
bool HasNetworkValueChanged(bool current, bool lastSent);
// More than 0.1 apart.
bool HasNetworkValueChanged(float current, float lastSent);
bool HasNetworkValueChanged(std::int32_t current, std::int32_t lastSent);
bool HasNetworkValueChanged(std::uint32_t current, std::uint32_t lastSent);
bool HasNetworkValueChanged(std::uint64_t current, std::uint64_t lastSent);
// A component more than 2^-23 apart.
bool HasNetworkValueChanged(const Quaternion& current, const Quaternion& lastSent);
// A component more than 0.1 apart.
bool HasNetworkValueChanged(const Vector3D& current, const Vector3D& lastSent);
bool HasNetworkValueChanged(const String& current, const String& lastSent);

// A 32-bit magnitude, then, when it is above 0.00001, each direction component as 16 bits. Also the form of a
// vector argument of a remote call.
void WriteNetworkVector(Net::BitStream& stream, const Vector3D& value);
bool ReadNetworkVector(Net::BitStream& stream, Vector3D& value);
// Four sign bits (w, x, y, z) and |x|, |y|, |z| as 16 bits each; w is rebuilt from the others.
void WriteNetworkRotation(Net::BitStream& stream, const Quaternion& value);
bool ReadNetworkRotation(Net::BitStream& stream, Quaternion& value);

} // namespace Kestrum
