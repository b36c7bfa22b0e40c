#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// The stats an item can change, 0 to 35; 36 is the invalid modifier.
constexpr std::int32_t RPGStatModifierCount = 36;
constexpr std::int32_t InvalidRPGStatModifier = 36;

// The stats by index, in the order of their names.
enum RPGStatModifier : std::int32_t {
    StatMaxHealth = 0,
    StatHealthRegenRate = 1,
    StatHealthRegenDelay = 2,
    StatHealthPackCapacity = 3,
    StatHealthPackRegenRatio = 4,
    StatReviveHealthRecovery = 5,
    StatAmmoCapacity = 6,
    StatSpeed = 7,
    StatJumpHeight = 8,
    StatExplosiveDamage = 9,
    StatProjectileDamage = 10,
    StatDeflectedProjectileDamage = 11,
    StatMeleeDamage = 12,
    StatMeleeKnockback = 13,
    StatMeleeSpeed = 14,
    StatBodySlamDamage = 15,
    StatBodySlamKnockback = 16,
    StatFireResistance = 17,
    StatStunDuration = 18,
    StatSlideDuration = 19,
    StatSlideSpeed = 20,
    StatSlideDamage = 21,
    StatSlideCooldownDuration = 22,
    StatHangTimeDuration = 23,
    StatBulletPenetrationDepth = 24,
    StatBulletPenetrationDmgFalloff = 25,
    StatBulletPenetrationMinDmg = 26,
    StatCritChance = 27,
    StatCritDamageMult = 28,
    StatWeaponSpread = 29,
    StatHangTimeMaxSpeed = 30,
    StatHangTimeExtendedMaxCount = 31,
    StatNutSuckRadius = 32,
    StatGravity = 33,
    StatRobotSlowdownSpeedModifier = 34,
    StatRobotSlowdownDuration = 35,
};

// "MaxHealth" ... "RobotSlowdownDuration"; "InvalidModifier" for any other index.
const char* GetRPGStatModifierName(std::int32_t index);
// The index whose name equals the text in any letter case; InvalidRPGStatModifier for any other text.
std::int32_t GetRPGStatModifierFromName(const String& name);
// The value of the stat before any item adds to it: 0 for the two counts and the penetration depth, 1 for the
// multipliers; 0 for an index outside the table.
float GetRPGStatModifierBaseValue(std::int32_t index);

} // namespace Kestrum
