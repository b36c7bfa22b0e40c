/*
 * Encodes and decodes the arguments of remote calls, with one writer and one reader overload per
 * argument type. Nothing in the stream names the type, so both ends must handle the same types in
 * the same order, and each composite reader must list its fields exactly as its writer does.
 * Simple values go straight to the stream, vectors and rotations reuse the forms of NetworkValues,
 * and larger records are built from these pieces. Several composite readers fill a local copy and
 * assign it at the end, so that a failure leaves the caller's value alone. A failed read does not
 * generally restore the stream position here.
 */
#include "online/RPCArguments.h"

#include "online/NetworkValues.h"

#include <cmath>
#include <cstring>

namespace Kestrum {

namespace {

// Scales by 127, so 0.5 becomes 63.5 and is cut to 63, and -1 becomes -127. The value -128 is
// reached only by inputs at or below about -1.008.
std::int8_t PackAxis(const float value)
{
    const float scaled = value * 127.0f;
    // This test has to stand apart: not-a-number fails both range checks below and would reach the
    // cast, which is undefined for it.
    if (std::isnan(scaled))
        return 0;
    if (scaled <= -128.0f)
        return -128;
    if (scaled >= 127.0f)
        return 127;
    return static_cast<std::int8_t>(scaled);
}

// The 16-bit character count, the move to the next byte boundary and the characters, cut at the cap.
void WriteCappedString(Net::BitStream& stream, const char* const text, const std::size_t size)
{
    // The cap equals the limit the readers pass to ReadString, so a cut text is still accepted:
    // 1500 bytes are sent as the first 1024.
    stream.WriteString(text, size < RPCText::MaxBytes ? size : RPCText::MaxBytes);
}

// The size comes from sizeof, so bytes must be a true array member; with a pointer, only the
// pointer's size would be counted. The bytes are sent as they lie in memory, without conversion.
template <typename Block>
void WriteBlock(Net::BitStream& stream, const Block& block)
{
    stream.WriteBytes(block.bytes, sizeof(block.bytes));
}

template <typename Block>
bool ReadBlock(Net::BitStream& stream, Block& block)
{
    return stream.ReadBytes(block.bytes, sizeof(block.bytes));
}

} // namespace

std::uint16_t PackAxisPair(const float first, const float second)
{
    // The step through an unsigned byte stops sign extension, which would otherwise let a negative
    // first axis fill the high byte with ones. For -1 and 0.5 the bytes are 0x81 and 0x3F, giving
    // 0x3F81.
    const auto low = static_cast<std::uint8_t>(PackAxis(first));
    const auto high = static_cast<std::uint8_t>(PackAxis(second));
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Casting each byte back to signed restores the sign: 0x3F81 gives -1 and 63/127, about 0.496. A
// byte of -128 gives about -1.008, so results can lie slightly outside [-1, 1].
void UnpackAxisPair(const std::uint16_t packed, float& first, float& second)
{
    first = static_cast<float>(static_cast<std::int8_t>(packed & 0xFF)) / 127.0f;
    second = static_cast<float>(static_cast<std::int8_t>(packed >> 8)) / 127.0f;
}

// The order and widths are the wire format: 2 + 2 + 1 + 2 + 2 bytes, then five floats, 29 bytes in
// total. A change here needs the same change in ReadPlayerMove.
void WritePlayerMove(Net::BitStream& stream, const PlayerMove& move)
{
    stream.Write(move.sequence);
    stream.Write(move.actionFlags);
    stream.Write(move.movementState);
    stream.Write(PackAxisPair(move.moveX, move.moveY));
    stream.Write(PackAxisPair(move.aimX, move.aimY));
    stream.Write(move.dt);
    stream.Write(move.position.x);
    stream.Write(move.position.y);
    stream.Write(move.previousVelocity.x);
    stream.Write(move.previousVelocity.y);
}

bool ReadPlayerMove(Net::BitStream& stream, PlayerMove& move)
{
    PlayerMove read;
    std::uint16_t movePair = 0;
    std::uint16_t aimPair = 0;
    if (!stream.Read(read.sequence) || !stream.Read(read.actionFlags) || !stream.Read(read.movementState) ||
        !stream.Read(movePair) || !stream.Read(aimPair))
        return false;
    // Refused before the floats are read, so the rest of the record stays in the stream and what
    // follows cannot be read in step.
    if (read.movementState >= PlayerMove::MovementStateCount)
        return false;
    // Listed in the order in which WritePlayerMove sends them; the loop gives each the same check
    // for cut and non-finite input.
    float* const values[] = {&read.dt, &read.position.x, &read.position.y, &read.previousVelocity.x,
                             &read.previousVelocity.y};
    for (float* const value : values) {
        if (!stream.Read(*value) || !std::isfinite(*value))
            return false;
    }
    UnpackAxisPair(movePair, read.moveX, read.moveY);
    UnpackAxisPair(aimPair, read.aimX, read.aimY);
    // This replaces the whole record, including velocity, which is not on the wire and takes the
    // default of a new PlayerMove.
    move = read;
    return true;
}

void WriteRPCArgument(Net::BitStream& stream, const bool value) { stream.Write(value); }
void WriteRPCArgument(Net::BitStream& stream, const std::int8_t value) { stream.Write(value); }
void WriteRPCArgument(Net::BitStream& stream, const std::uint16_t value) { stream.Write(value); }
void WriteRPCArgument(Net::BitStream& stream, const std::uint32_t value) { stream.Write(value); }
void WriteRPCArgument(Net::BitStream& stream, const std::int32_t value) { stream.Write(value); }
void WriteRPCArgument(Net::BitStream& stream, const float value) { stream.Write(value); }
void WriteRPCArgument(Net::BitStream& stream, const ButtonEventType value)
{
    // Sent as a full 32-bit integer whatever the enum's own size; the reader expects the same
    // width.
    stream.Write(static_cast<std::int32_t>(value));
}
void WriteRPCArgument(Net::BitStream& stream, const std::uint64_t value) { stream.Write(value); }
void WriteRPCArgument(Net::BitStream& stream, const PlatformUserId value) { stream.Write(value.value); }
void WriteRPCArgument(Net::BitStream& stream, const Vector2D& value)
{
    stream.Write(value.x);
    stream.Write(value.y);
}
void WriteRPCArgument(Net::BitStream& stream, const Net::NetworkGuid value) { stream.Write(value.g); }
void WriteRPCArgument(Net::BitStream& stream, const Vector3D& value) { WriteNetworkVector(stream, value); }
void WriteRPCArgument(Net::BitStream& stream, const Quaternion& value) { WriteNetworkRotation(stream, value); }

// Puts a null flag and an array flag ahead of the text, so null and an empty string stay distinct.
// The String overload writes neither flag, so text sent from here must be read as RPCText, not as
// String.
void WriteRPCArgument(Net::BitStream& stream, const char* const value)
{
    stream.Write(value == nullptr);
    if (value == nullptr)
        return;
    // Not sent as an array of separately written characters.
    stream.Write(false);
    WriteCappedString(stream, value, std::strlen(value));
}

void WriteRPCArgument(Net::BitStream& stream, const String& value)
{
    WriteCappedString(stream, value.CStr(), value.GetSize());
}

// The bit count goes first because the nested stream need not end on a byte boundary and has no
// end mark of its own.
void WriteRPCArgument(Net::BitStream& stream, const Net::BitStream& value)
{
    stream.WriteCompressed(value.GetNumberOfBitsUsed());
    stream.WriteBits(value.GetData(), value.GetNumberOfBitsUsed(), false);
}

void WriteRPCArgument(Net::BitStream& stream, const PlatformDependentSessionInfo& value)
{
    stream.WriteBytes(value.hostAddress, sizeof(value.hostAddress));
    stream.Write(value.hostAddressValid);
}

void WriteRPCArgument(Net::BitStream& stream, const CareerStats& value)
{
    // Sent as separate 32-bit words rather than as a block of memory, so the wire form depends on
    // ToWireWords and not on the layout of the struct.
    std::uint32_t words[CareerStats::WireWordCount];
    value.ToWireWords(words);
    for (const std::uint32_t word : words)
        stream.Write(word);
}
void WriteRPCArgument(Net::BitStream& stream, const LevelStats& value) { WriteBlock(stream, value); }

// A record not in use costs just its flag. Otherwise the names go out as whole fixed-size arrays,
// whatever their length, so the reader needs no size for them.
void WriteRPCArgument(Net::BitStream& stream, const GlobalUserData& value)
{
    stream.Write(value.IsInUse());
    if (!value.IsInUse())
        return;
    stream.Write(value.playerSlot);
    stream.WriteBytes(value.localName, sizeof(value.localName));
    stream.WriteBytes(value.onlineName, sizeof(value.onlineName));
    stream.Write(value.localUser);
    stream.Write(value.machineGuid.g);
    stream.Write(value.flags);
    WriteRPCArgument(stream, value.sessionInfo);
    stream.Write(value.platformUserId.value);
    stream.Write(value.level);
}

void WriteRPCArgument(Net::BitStream& stream, const PlayerMove& value) { WritePlayerMove(stream, value); }

bool ReadRPCArgument(Net::BitStream& stream, bool& value) { return stream.Read(value); }
bool ReadRPCArgument(Net::BitStream& stream, std::int8_t& value) { return stream.Read(value); }
bool ReadRPCArgument(Net::BitStream& stream, std::uint16_t& value) { return stream.Read(value); }
bool ReadRPCArgument(Net::BitStream& stream, std::uint32_t& value) { return stream.Read(value); }
bool ReadRPCArgument(Net::BitStream& stream, std::int32_t& value) { return stream.Read(value); }
// Goes through ReadNetworkValue for its finite check; a plain stream read would let not-a-number
// and infinity through.
bool ReadRPCArgument(Net::BitStream& stream, float& value) { return ReadNetworkValue(stream, value); }

bool ReadRPCArgument(Net::BitStream& stream, ButtonEventType& value)
{
    std::int32_t code = 0;
    // The range is checked on the integer, before the cast. An enumerator added outside
    // ButtonPressed to ButtonRepeat would be refused here.
    if (!stream.Read(code) || code < ButtonPressed || code > ButtonRepeat)
        return false;
    value = static_cast<ButtonEventType>(code);
    return true;
}

bool ReadRPCArgument(Net::BitStream& stream, std::uint64_t& value) { return stream.Read(value); }
bool ReadRPCArgument(Net::BitStream& stream, PlatformUserId& value) { return stream.Read(value.value); }

bool ReadRPCArgument(Net::BitStream& stream, Vector2D& value)
{
    // Without the local copy, a good x followed by a bad y would leave the caller with a
    // half-updated vector.
    Vector2D read;
    if (!ReadNetworkValue(stream, read.x) || !ReadNetworkValue(stream, read.y))
        return false;
    value = read;
    return true;
}

bool ReadRPCArgument(Net::BitStream& stream, Net::NetworkGuid& value) { return stream.Read(value.g); }
bool ReadRPCArgument(Net::BitStream& stream, Vector3D& value) { return ReadNetworkVector(stream, value); }
bool ReadRPCArgument(Net::BitStream& stream, Quaternion& value) { return ReadNetworkRotation(stream, value); }

bool ReadRPCArgument(Net::BitStream& stream, RPCText& value)
{
    bool isNull = false;
    if (!stream.Read(isNull))
        return false;
    if (isNull) {
        value.isNull = true;
        // The text is emptied too, so nothing from an earlier read stays behind the null flag.
        value.text[0] = '\0';
        return true;
    }
    bool asArray = false;
    std::uint32_t size = 0;
    // A text marked as an array of single characters is refused, since only the whole-string form
    // is decoded here. The buffer has one byte more than MaxBytes, for the terminator.
    if (!stream.Read(asArray) || asArray || !stream.ReadString(value.text, RPCText::MaxBytes, size))
        return false;
    value.isNull = false;
    return true;
}

bool ReadRPCArgument(Net::BitStream& stream, String& value)
{
    char text[RPCText::MaxBytes + 1];
    std::uint32_t size = 0;
    if (!stream.ReadString(text, RPCText::MaxBytes, size))
        return false;
    // Built from the received size, not by searching for a terminator.
    value = String(text, size);
    return true;
}

bool ReadRPCArgument(Net::BitStream& stream, Net::BitStream& value)
{
    std::uint32_t bits = 0;
    // Checking the count against what is left, before value is reset, refuses an impossible length
    // at once and keeps the earlier contents in that case.
    if (!stream.ReadCompressed(bits) || bits > stream.GetNumberOfUnreadBits())
        return false;
    value.Reset();
    std::uint8_t chunk[64];
    // Copies through a small fixed buffer, so the nested length does not set the stack use. Each
    // pass takes up to 512 bits: 1000 bits go as 512 and then 488. A count of 0 skips the loop and
    // leaves value empty.
    while (bits > 0) {
        const std::uint32_t take = bits < sizeof(chunk) * 8 ? bits : static_cast<std::uint32_t>(sizeof(chunk) * 8);
        if (!stream.ReadBits(chunk, take, false))
            return false;
        value.WriteBits(chunk, take, false);
        bits -= take;
    }
    return true;
}

bool ReadRPCArgument(Net::BitStream& stream, PlatformDependentSessionInfo& value)
{
    PlatformDependentSessionInfo read;
    if (!stream.ReadBytes(read.hostAddress, sizeof(read.hostAddress)) || !stream.Read(read.hostAddressValid))
        return false;
    value = read;
    return true;
}

bool ReadRPCArgument(Net::BitStream& stream, CareerStats& value)
{
    std::uint32_t words[CareerStats::WireWordCount];
    for (std::uint32_t& word : words) {
        if (!stream.Read(word))
            return false;
    }
    // Converted only when all the words have arrived, so a cut stream leaves value as it was.
    value = CareerStats::FromWireWords(words);
    return true;
}
bool ReadRPCArgument(Net::BitStream& stream, LevelStats& value) { return ReadBlock(stream, value); }

bool ReadRPCArgument(Net::BitStream& stream, GlobalUserData& value)
{
    bool inUse = false;
    if (!stream.Read(inUse))
        return false;
    // Starts as a new record, which is what value receives when the flag is clear.
    GlobalUserData read;
    if (inUse) {
        if (!stream.Read(read.playerSlot) || !stream.ReadBytes(read.localName, sizeof(read.localName)) ||
            !stream.ReadBytes(read.onlineName, sizeof(read.onlineName)) || !stream.Read(read.localUser) ||
            !stream.Read(read.machineGuid.g) || !stream.Read(read.flags) ||
            !ReadRPCArgument(stream, read.sessionInfo) || !stream.Read(read.platformUserId.value) ||
            !stream.Read(read.level))
            return false;
        // The names arrive as raw bytes that may have no terminator. Forcing the last byte to zero
        // keeps later string reads inside the arrays, at the cost of a character if a name fills
        // its array.
        read.localName[GlobalUserData::NameBytes - 1] = '\0';
        read.onlineName[GlobalUserData::NameBytes - 1] = '\0';
    }
    value = read;
    return true;
}

bool ReadRPCArgument(Net::BitStream& stream, PlayerMove& value) { return ReadPlayerMove(stream, value); }

} // namespace Kestrum
