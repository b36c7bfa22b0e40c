#pragma once

#include "online/CareerStats.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"
#include "engine/SessionPlayer.h"
#include "engine/input/InputDevice.h"
#include "platform/net/BitStream.h"
#include "platform/net/NetTypes.h"

#include <cstdint>
#include <type_traits>

namespace Kestrum {

// A player's statistics of one level, sent whole as their 68 bytes.
struct LevelStats {
    std::uint8_t bytes[68] = {};
};

// One movement update of a player as its owning machine records it; the client sends it to the host.
struct PlayerMove {
    // Movement-state indices run from 0 to 15.
    static constexpr std::uint8_t MovementStateCount = 16;

    // One more before each send; wraps at 65535.
    std::uint16_t sequence = 0;
    // The one-shot actions taken during the update.
    std::uint16_t actionFlags = 0;
    // The movement state after the update.
    std::uint8_t movementState = 0;
    float moveX = 0.0f;
    float moveY = 0.0f;
    float aimX = 0.0f;
    float aimY = 0.0f;
    float dt = 0.0f;
    // (x, z) of the position after the update.
    Vector2D position;
    // (x, z) of the velocity before the update.
    Vector2D previousVelocity;
    // The velocity after the update: held locally, never sent.
    Vector3D velocity;
};

// Each axis value times 127, truncated toward zero and held in [-128, 127], one signed byte each; the low
// byte holds the first. Not-a-number packs as 0.
std::uint16_t PackAxisPair(float first, float second);
void UnpackAxisPair(std::uint16_t packed, float& first, float& second);
// The 29 bytes of a move: sequence, action flags, state byte, the packed move and aim axes, dt, position and
// previous velocity. A reader refuses the whole record, leaving move as it was, when it is cut short, holds a
// non-finite number or a state outside 0 to 15.
void WritePlayerMove(Net::BitStream& stream, const PlayerMove& move);
bool ReadPlayerMove(Net::BitStream& stream, PlayerMove& move);

// A received text argument: at most MaxBytes characters, terminated; or null.
struct RPCText {
    static constexpr std::uint32_t MaxBytes = 1024;
    char text[MaxBytes + 1] = {};
    bool isNull = true;

    const char* Get() const { return isNull ? nullptr : text; }
};

// The encodings of remote-call arguments. Every reader returns false when the stream ends before the value
// does, and refuses values no sender of ours writes: non-finite numbers, vectors and texts or strings longer
// than RPCText::MaxBytes. Writers cut texts and strings at that length.
void WriteRPCArgument(Net::BitStream& stream, bool value);
void WriteRPCArgument(Net::BitStream& stream, std::int8_t value);
void WriteRPCArgument(Net::BitStream& stream, std::uint16_t value);
void WriteRPCArgument(Net::BitStream& stream, std::uint32_t value);
void WriteRPCArgument(Net::BitStream& stream, std::int32_t value);
void WriteRPCArgument(Net::BitStream& stream, float value);
void WriteRPCArgument(Net::BitStream& stream, ButtonEventType value);
void WriteRPCArgument(Net::BitStream& stream, std::uint64_t value);
void WriteRPCArgument(Net::BitStream& stream, PlatformUserId value);
void WriteRPCArgument(Net::BitStream& stream, const Vector2D& value);
void WriteRPCArgument(Net::BitStream& stream, Net::NetworkGuid value);
void WriteRPCArgument(Net::BitStream& stream, const Vector3D& value);
void WriteRPCArgument(Net::BitStream& stream, const Quaternion& value);
void WriteRPCArgument(Net::BitStream& stream, const char* value);
void WriteRPCArgument(Net::BitStream& stream, const String& value);
void WriteRPCArgument(Net::BitStream& stream, const Net::BitStream& value);
void WriteRPCArgument(Net::BitStream& stream, const PlatformDependentSessionInfo& value);
void WriteRPCArgument(Net::BitStream& stream, const CareerStats& value);
void WriteRPCArgument(Net::BitStream& stream, const LevelStats& value);
void WriteRPCArgument(Net::BitStream& stream, const GlobalUserData& value);
void WriteRPCArgument(Net::BitStream& stream, const PlayerMove& value);

bool ReadRPCArgument(Net::BitStream& stream, bool& value);
bool ReadRPCArgument(Net::BitStream& stream, std::int8_t& value);
bool ReadRPCArgument(Net::BitStream& stream, std::uint16_t& value);
bool ReadRPCArgument(Net::BitStream& stream, std::uint32_t& value);
bool ReadRPCArgument(Net::BitStream& stream, std::int32_t& value);
bool ReadRPCArgument(Net::BitStream& stream, float& value);
bool ReadRPCArgument(Net::BitStream& stream, ButtonEventType& value);
bool ReadRPCArgument(Net::BitStream& stream, std::uint64_t& value);
bool ReadRPCArgument(Net::BitStream& stream, PlatformUserId& value);
bool ReadRPCArgument(Net::BitStream& stream, Vector2D& value);
bool ReadRPCArgument(Net::BitStream& stream, Net::NetworkGuid& value);
bool ReadRPCArgument(Net::BitStream& stream, Vector3D& value);
bool ReadRPCArgument(Net::BitStream& stream, Quaternion& value);
bool ReadRPCArgument(Net::BitStream& stream, RPCText& value);
bool ReadRPCArgument(Net::BitStream& stream, String& value);
bool ReadRPCArgument(Net::BitStream& stream, Net::BitStream& value);
bool ReadRPCArgument(Net::BitStream& stream, PlatformDependentSessionInfo& value);
bool ReadRPCArgument(Net::BitStream& stream, CareerStats& value);
bool ReadRPCArgument(Net::BitStream& stream, LevelStats& value);
// A record not in use arrives reset.
bool ReadRPCArgument(Net::BitStream& stream, GlobalUserData& value);
bool ReadRPCArgument(Net::BitStream& stream, PlayerMove& value);

// What a handler parameter is read into, and how it is handed on.
template <typename Parameter>
struct RPCArgumentStorage {
    using Type = std::remove_cvref_t<Parameter>;
    static Type& Pass(Type& value) { return value; }
};

template <>
struct RPCArgumentStorage<const char*> {
    using Type = RPCText;
    static const char* Pass(const RPCText& value) { return value.Get(); }
};

} // namespace Kestrum
