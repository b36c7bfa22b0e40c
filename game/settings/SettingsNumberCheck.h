#pragma once

#include "core/settings/IniSection.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// What a number of the settings data may hold. Every number must be finite (and fit a float); a time,
// speed, distance or amount may not be negative; a count may not be negative nor above its cap.
struct SettingsNumberRange {
    bool negativeAllowed = true;
    double maximum = 0.0; // 0: no cap beyond what a float holds
};

// Attacks, shots, rounds and phases of the robots' ini files: the largest sample value is 20.
constexpr double MaxSettingsCount = 1000.0;
// The reward counts of "robots.csv" (combo points, experience): the largest sample value is 1968.75.
constexpr double MaxSettingsRewardCount = 1000000.0;

constexpr SettingsNumberRange AnyFiniteNumber{true, 0.0};
constexpr SettingsNumberRange NonNegativeNumber{false, 0.0};
constexpr SettingsNumberRange SettingsCount{false, MaxSettingsCount};
constexpr SettingsNumberRange SettingsRewardCount{false, MaxSettingsRewardCount};

// Why the value is refused ("is no finite number", "is below zero", "is above the cap of 1000"); null when
// it is within the range.
const char* FindSettingsNumberFault(double value, SettingsNumberRange range);

// True when the value is within the range; otherwise one line naming the place (the file and the key or
// cell) and the value, and false: the caller keeps the field's inherited or default value.
bool AcceptSettingsNumber(const String& place, const char* valueText, double value, SettingsNumberRange range);
bool AcceptSettingsNumber(const String& place, double value, SettingsNumberRange range);

// The range of a key of a robot's section, from its name: counts ("...NumAttacks", "...Count",
// "NumBurstFireShots", "RoundsPerBurst", "NumAttackZones", "...RoundsOfFiringPerEmergence"), times
// ("...Time...", "...Duration", "...Seconds...", "...Delay", "...Cooldown", "...Lifetime", "...Interval")
// and speeds ("...Speed"); any finite number for the rest, for the keys whose negative value means "not set"
// ("MinSpeed", "MinAggroSpeed", "OutsideKillboxSuicideSeconds", "HordeJumpTimerMin", "HordeJumpTimerMax") and
// for the damage record's bit and corpse times, which it clamps to zero and up.
SettingsNumberRange GetRobotKeyRange(const char* key);
// The range of a column of "robots.csv" or "robotnuts.csv".
SettingsNumberRange GetRobotTableColumnRange(const char* column);

// Copies the keys of a robot's section into kept, except those holding a number out of its key's range,
// each of them named in one line with the file. A value's numbers are read as the settings conversions read
// them: numbers separated by white space or commas from the start of the value, up to the first text that is
// no number (so an inline table's numbers are not looked at).
void CopyInRangeRobotKeys(const IniSection& section, const String& fileName, IniSection& kept);

} // namespace Kestrum
