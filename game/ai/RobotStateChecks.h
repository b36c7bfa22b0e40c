#pragma once

#include "core/text/String.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Kestrum {

class Robot;

// What the behaviours share when they name their states and when a client checks what the host replicated.
namespace RobotStateChecks {

// A field of a state word: mask wide, shift bits up.
constexpr std::int32_t FieldOf(const std::int32_t word, const std::int32_t shift, const std::int32_t mask)
{
    return (word >> shift) & mask;
}

// The word with that field replaced by state (masked).
constexpr std::int32_t WithField(const std::int32_t word, const std::int32_t shift, const std::int32_t mask,
                                 const std::int32_t state)
{
    return (word & ~(mask << shift)) | ((state & mask) << shift);
}

// The state's name from its table; unknown for a state outside it.
template <std::size_t Count>
const char* NameOf(const char* const (&names)[Count], const std::int32_t state, const char* const unknown)
{
    return state >= 0 && static_cast<std::size_t>(state) < Count ? names[state] : unknown;
}

// A client's check of one replicated value: a good value becomes the last good one; a bad one is replaced by the
// last good one and counted as refused.
template <typename Value>
void KeepLastGood(Value& value, Value& lastGood, const bool good, std::uint32_t& refused)
{
    if (good) {
        lastGood = value;
    } else {
        value = lastGood;
        ++refused;
    }
}

// Finite and no further than limit from 0.
inline bool IsWithin(const float value, const float limit)
{
    return std::isfinite(value) && std::fabs(value) <= limit;
}

// In [0, 1] (a NaN is not).
inline bool IsFraction(const float value)
{
    return value >= 0.0f && value <= 1.0f;
}

// A client's check of a replicated state word: the sanitized word replaces it, counted as refused when it differs.
inline void KeepSanitizedWord(std::int32_t& word, const std::int32_t sanitized, std::uint32_t& refused)
{
    if (sanitized != word) {
        word = sanitized;
        ++refused;
    }
}

// The robots with movement, attack, melee and spawn machines (the six-pack, the blimp): the debug text of a word's
// four state names, and the log line of a change, e.g.
// Robots: "<name>" blimp movement "Turret" attack "Long Range" melee "None" spawn "None"
// (" follows the host:" after the kind on a client).
// The name of the robot's object, "" without one.
const char* RobotObjectName(const Robot& robot);

String DescribeFourMachines(const char* movement, const char* attack, const char* melee, const char* spawn);
void LogFourMachines(const Robot& robot, const char* kind, bool host, const char* movement, const char* attack,
                     const char* melee, const char* spawn);

} // namespace RobotStateChecks
} // namespace Kestrum
