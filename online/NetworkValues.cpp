/*
 * Turns replicated values into bits and back, and decides when a value has moved far enough from
 * its last sent state to be sent again. Overloads pick the encoding by C++ type, and no type code
 * is written here, so reader and writer must agree on type and order beforehand. Most types go
 * straight to the stream, while vectors and rotations pass through WriteNetworkVector and
 * WriteNetworkRotation, which trade precision for size. The delta form of a vector also depends on
 * shared state: the receiver's variable must still hold the values that the sender left out.
 */
#include "online/NetworkValues.h"

#include "core/math/MathFunctions.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace Kestrum {

namespace {

constexpr float FloatTolerance = 0.1f;
constexpr float VectorTolerance = 0.1f;
// Writer and reader must test against the same value, because it decides whether three components
// follow the magnitude. A vector at or below it arrives as exactly zero.
constexpr float MinimumMagnitude = 0.00001f;

// value in [0, 1] scaled to 16 bits, truncated; out-of-range and NaN values are held inside.
std::uint16_t ToUInt16(float scaled)
{
    // Written as a negation so that not-a-number, for which each comparison is false, also ends up
    // here. Converting it or an out-of-range float to an integer would be undefined.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 65535.0f)
        return 65535;
    return static_cast<std::uint16_t>(scaled);
}

// The last condition catches an axis coming to rest: going from 0.05 to 0 is within the tolerance,
// yet counts as changed, so the receiver does not keep a small leftover.
bool AxisChanged(bool force, float current, float lastSent)
{
    return force || !Equals(current, lastSent, VectorTolerance) || (current == 0.0f && lastSent != 0.0f);
}

} // namespace

void WriteNetworkVector(Net::BitStream& stream, const Vector3D& value)
{
    const float magnitude = value.Length();
    stream.Write(magnitude);
    if (!(magnitude > MinimumMagnitude))
        return;
    // Rounding in the division can push a ratio slightly past 1, hence the clamp before scaling.
    for (const float component : {value.x, value.y, value.z})
        stream.Write(ToUInt16((Clamp(component / magnitude, -1.0f, 1.0f) + 1.0f) * 32767.5f));
}

bool ReadNetworkVector(Net::BitStream& stream, Vector3D& value)
{
    const std::uint32_t start = stream.GetReadOffset();
    float magnitude = 0.0f;
    if (!stream.Read(magnitude))
        return false;
    if (!(magnitude > MinimumMagnitude)) {
        // A not-a-number magnitude was written without components.
        if (std::isnan(magnitude))
            return false;
        value = Vector3D(0.0f, 0.0f, 0.0f);
        return true;
    }
    std::uint16_t components[3] = {};
    for (std::uint16_t& component : components) {
        // A cut in the middle of the components also gives back the magnitude, so the whole vector
        // can be read again from its start.
        if (!stream.Read(component)) {
            stream.SetReadOffset(start);
            return false;
        }
    }
    // An infinite magnitude passes the minimum test and is followed by components. They are
    // consumed before the refusal, which keeps the next value in step.
    if (!std::isfinite(magnitude))
        return false;
    value = Vector3D((components[0] / 32767.5f - 1.0f) * magnitude, (components[1] / 32767.5f - 1.0f) * magnitude,
                     (components[2] / 32767.5f - 1.0f) * magnitude);
    return true;
}

// Relies on a unit quaternion: of w only the sign is sent, since its size follows from the other
// three. An x of -0.6 is sent as a set sign bit and 39321. The signs go first, in the order w, x,
// y, z, which the reader's indices depend on.
void WriteNetworkRotation(Net::BitStream& stream, const Quaternion& value)
{
    stream.Write(value.w < 0.0f);
    stream.Write(value.x < 0.0f);
    stream.Write(value.y < 0.0f);
    stream.Write(value.z < 0.0f);
    stream.Write(ToUInt16(Abs(value.x) * 65535.0f));
    stream.Write(ToUInt16(Abs(value.y) * 65535.0f));
    stream.Write(ToUInt16(Abs(value.z) * 65535.0f));
}

bool ReadNetworkRotation(Net::BitStream& stream, Quaternion& value)
{
    const std::uint32_t start = stream.GetReadOffset();
    bool negative[4] = {};
    std::uint16_t components[3] = {};
    bool complete = true;
    // Once one read fails, the short circuit skips the remaining ones, and the position is put
    // back to the start below.
    for (bool& sign : negative)
        complete = complete && stream.Read(sign);
    for (std::uint16_t& component : components)
        complete = complete && stream.Read(component);
    if (!complete) {
        stream.SetReadOffset(start);
        return false;
    }
    float xyz[3];
    // Index 0 of the signs belongs to w, so the axes are shifted by one.
    for (int i = 0; i < 3; ++i)
        xyz[i] = negative[i + 1] ? -(components[i] / 65535.0f) : components[i] / 65535.0f;
    // With x = 0.6 and y = z = 0 this leaves 0.64, so w is 0.8. Components that are too long
    // together, such as three of 1, give -2; holding that at 0 keeps the square root from yielding
    // not-a-number.
    float d = 1.0f - xyz[0] * xyz[0] - xyz[1] * xyz[1] - xyz[2] * xyz[2];
    if (d < 0.0f)
        d = 0.0f;
    const float w = Sqrt(d);
    value = Quaternion(negative[0] ? -w : w, xyz[0], xyz[1], xyz[2]);
    return true;
}

bool ReadNetworkValue(Net::BitStream& stream, bool& value)
{
    return stream.Read(value);
}

bool ReadNetworkValue(Net::BitStream& stream, float& value)
{
    // Read into a local first, so a refused number never reaches the caller's variable.
    float received = 0.0f;
    if (!stream.Read(received) || !std::isfinite(received))
        return false;
    value = received;
    return true;
}

bool ReadNetworkValue(Net::BitStream& stream, std::uint64_t& value)
{
    return stream.Read(value);
}

bool ReadNetworkValue(Net::BitStream& stream, std::int32_t& value)
{
    return stream.Read(value);
}

bool ReadNetworkValue(Net::BitStream& stream, std::uint32_t& value)
{
    return stream.Read(value);
}

bool ReadNetworkValue(Net::BitStream& stream, Quaternion& value)
{
    return ReadNetworkRotation(stream, value);
}

bool ReadNetworkValue(Net::BitStream& stream, Vector3D& value)
{
    const std::uint32_t start = stream.GetReadOffset();
    bool deltaMode = false;
    if (!stream.Read(deltaMode))
        return false;
    if (!deltaMode) {
        // ReadNetworkVector returns false both for a cut body and for a refused one. Comparing the
        // position with this mark tells them apart: if it has not moved, the mode bit is given
        // back as well.
        const std::uint32_t body = stream.GetReadOffset();
        if (ReadNetworkVector(stream, value))
            return true;
        // Cut short: nothing is taken. A refused body stays read past.
        if (stream.GetReadOffset() == body)
            stream.SetReadOffset(start);
        return false;
    }
    bool changed[3] = {};
    // Starts from the receiver's present values, so an axis whose bit is clear keeps what it had.
    float components[3] = {value.x, value.y, value.z};
    bool complete = stream.Read(changed[0]) && stream.Read(changed[1]) && stream.Read(changed[2]);
    for (int axis = 0; axis < 3 && complete; ++axis) {
        if (changed[axis])
            complete = stream.Read(components[axis]);
    }
    if (!complete) {
        stream.SetReadOffset(start);
        return false;
    }
    // Checked after the whole value has been consumed, so a refusal leaves the position at the
    // next value. Kept axes are checked too.
    for (const float component : components) {
        if (!std::isfinite(component))
            return false;
    }
    value = Vector3D(components[0], components[1], components[2]);
    return true;
}

bool ReadNetworkValue(Net::BitStream& stream, String& value)
{
    std::string text;
    if (!stream.ReadString(text, MaxNetworkTextBytes))
        return false;
    value = String(text.data(), static_cast<std::uint32_t>(text.size()));
    return true;
}

void WriteNetworkValue(Net::BitStream& stream, bool, bool, const bool current, bool)
{
    stream.Write(current);
}

void WriteNetworkValue(Net::BitStream& stream, bool, bool, const float current, float)
{
    stream.Write(current);
}

void WriteNetworkValue(Net::BitStream& stream, bool, bool, const std::int32_t current, std::int32_t)
{
    stream.Write(current);
}

void WriteNetworkValue(Net::BitStream& stream, bool, bool, const std::uint32_t current, std::uint32_t)
{
    stream.Write(current);
}

void WriteNetworkValue(Net::BitStream& stream, bool, bool, const std::uint64_t current, std::uint64_t)
{
    stream.Write(current);
}

void WriteNetworkValue(Net::BitStream& stream, bool, bool, const Quaternion& current, const Quaternion&)
{
    WriteNetworkRotation(stream, current);
}

// With delta, force marks all three axes and sends them as exact floats. Without force, three
// changed axes fall back to the compressed body, which takes 81 bits with the mode bit against 100
// for three floats; two axes take 68. Going from (1, 0.05, 2) to (1.5, 0, 2) writes mode 1, the
// bits 1, 1, 0 and then the floats 1.5 and 0.
void WriteNetworkValue(Net::BitStream& stream, const bool delta, const bool force, const Vector3D& current,
                       const Vector3D& lastSent)
{
    bool changed[3] = {true, true, true};
    bool deltaMode = false;
    if (delta) {
        changed[0] = AxisChanged(force, current.x, lastSent.x);
        changed[1] = AxisChanged(force, current.y, lastSent.y);
        changed[2] = AxisChanged(force, current.z, lastSent.z);
        deltaMode = force || !(changed[0] && changed[1] && changed[2]);
    }
    stream.Write(deltaMode);
    if (!deltaMode) {
        WriteNetworkVector(stream, current);
        return;
    }
    const float components[3] = {current.x, current.y, current.z};
    for (const bool axis : changed)
        stream.Write(axis);
    for (int axis = 0; axis < 3; ++axis) {
        if (changed[axis])
            stream.Write(components[axis]);
    }
}

// The full size is passed on without a cut, while the matching reader takes at most
// MaxNetworkTextBytes.
void WriteNetworkValue(Net::BitStream& stream, bool, bool, const String& current, const String&)
{
    stream.WriteString(current.CStr(), current.GetSize());
}

bool HasNetworkValueChanged(const bool current, const bool lastSent)
{
    return current != lastSent;
}

bool HasNetworkValueChanged(const float current, const float lastSent)
{
    // Measured against the last sent value, so slow drift adds up: after sending 1.0, a value of
    // 1.05 is held back and 1.2 is sent.
    return Abs(current - lastSent) > FloatTolerance;
}

bool HasNetworkValueChanged(const std::int32_t current, const std::int32_t lastSent)
{
    return current != lastSent;
}

bool HasNetworkValueChanged(const std::uint32_t current, const std::uint32_t lastSent)
{
    return current != lastSent;
}

bool HasNetworkValueChanged(const std::uint64_t current, const std::uint64_t lastSent)
{
    return current != lastSent;
}

bool HasNetworkValueChanged(const Quaternion& current, const Quaternion& lastSent)
{
    // This tolerance is much finer than the 1/65535 step of the encoding, so a change can be
    // reported that produces the same bits as before.
    return !current.Equals(lastSent, FLT_EPSILON);
}

bool HasNetworkValueChanged(const Vector3D& current, const Vector3D& lastSent)
{
    // The return-to-zero rule of AxisChanged does not apply here: a move from 0.05 to 0 alone
    // reports no change.
    return !current.Equals(lastSent, VectorTolerance);
}

bool HasNetworkValueChanged(const String& current, const String& lastSent)
{
    return std::strcmp(current.CStr(), lastSent.CStr()) != 0;
}

} // namespace Kestrum
