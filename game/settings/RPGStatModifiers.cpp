/*
 * Turns stat indices into names and base values, and names back into indices. The three lookups
 * read one constant table whose row number is the stat index, so they cannot disagree about a
 * stat.
 */
#include "game/settings/RPGStatModifiers.h"

namespace Kestrum {

namespace {

struct StatEntry {
    const char* name;
    float base;
};

// Rows must stay in the order of the RPGStatModifier enum: row 24, "BulletPenetrationDepth", is
// StatBulletPenetrationDepth. Too few rows would still compile and leave null names at the end.
constexpr StatEntry Stats[RPGStatModifierCount] = {
    {"MaxHealth", 1.0f},
    {"HealthRegenRate", 1.0f},
    {"HealthRegenDelay", 1.0f},
    {"HealthPackCapacity", 0.0f},
    {"HealthPackRegenRatio", 1.0f},
    {"ReviveHealthRecovery", 1.0f},
    {"AmmoCapacity", 1.0f},
    {"Speed", 1.0f},
    {"JumpHeight", 1.0f},
    {"ExplosiveDamage", 1.0f},
    {"ProjectileDamage", 1.0f},
    {"DeflectedProjectileDamage", 1.0f},
    {"MeleeDamage", 1.0f},
    {"MeleeKnockback", 1.0f},
    {"MeleeSpeed", 1.0f},
    {"BodySlamDamage", 1.0f},
    {"BodySlamKnockback", 1.0f},
    {"FireResistance", 1.0f},
    {"StunDuration", 1.0f},
    {"SlideDuration", 1.0f},
    {"SlideSpeed", 1.0f},
    {"SlideDamage", 1.0f},
    {"SlideCooldownDuration", 1.0f},
    {"HangTimeDuration", 1.0f},
    {"BulletPenetrationDepth", 0.0f},
    {"BulletPenetrationDmgFalloff", 1.0f},
    {"BulletPenetrationMinDmg", 1.0f},
    {"CritChance", 1.0f},
    {"CritDamageMult", 1.0f},
    {"WeaponSpread", 1.0f},
    {"HangTimeMaxSpeed", 1.0f},
    {"HangTimeExtendedMaxCount", 0.0f},
    {"NutSuckRadius", 1.0f},
    {"Gravity", 1.0f},
    {"RobotSlowdownSpeedModifier", 1.0f},
    {"RobotSlowdownDuration", 1.0f},
};

// The index is signed, so both ends are tested. InvalidRPGStatModifier, 36, fails here, which lets
// callers pass a failed name lookup straight on.
bool InRange(const std::int32_t index) { return index >= 0 && index < RPGStatModifierCount; }

} // namespace

const char* GetRPGStatModifierName(const std::int32_t index)
{
    return InRange(index) ? Stats[index].name : "InvalidModifier";
}

std::int32_t GetRPGStatModifierFromName(const String& name)
{
    // Walks the rows in order, so "maxhealth" gives 0 at the first row.
    for (std::int32_t index = 0; index < RPGStatModifierCount; ++index) {
        if (name.CompareASCIICaseInsensitive(Stats[index].name) == 0)
            return index;
    }
    return InvalidRPGStatModifier;
}

float GetRPGStatModifierBaseValue(const std::int32_t index)
{
    return InRange(index) ? Stats[index].base : 0.0f;
}

} // namespace Kestrum
