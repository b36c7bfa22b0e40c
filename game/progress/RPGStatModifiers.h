#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// The stats an item can change, 0 to 35; 36 is the invalid modifier.
constexpr std::int32_t RPGStatModifierCount = 36;
constexpr std::int32_t InvalidRPGStatModifier = 36;

// The stats a player's code reads by index.
enum RPGStatModifier : std::int32_t {
    StatMaxHealth = 0,
    StatHealthPackCapacity = 3,
    StatSpeed = 7,
    StatJumpHeight = 8,
    StatBulletPenetrationDepth = 24,
    StatHangTimeExtendedMaxCount = 31,
    StatGravity = 33,
};

// "MaxHealth" ... "RobotSlowdownDuration"; "InvalidModifier" for any other index.
const char* GetRPGStatModifierName(std::int32_t index);
// The index whose name equals the text in any letter case; InvalidRPGStatModifier for any other text.
std::int32_t GetRPGStatModifierFromName(const String& name);
// The value of the stat before any item adds to it: 0 for the two counts and the penetration depth, 1 for the
// multipliers; 0 for an index outside the table.
float GetRPGStatModifierBaseValue(std::int32_t index);

} // namespace Kestrum
