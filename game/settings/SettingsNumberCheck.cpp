/*
 * Screens numbers of the settings data against a range before they are used. The range of a key or
 * column follows from its name alone, and AcceptSettingsNumber prints one line to stderr for a
 * number outside it. CopyInRangeRobotKeys puts these together for a whole section: it scans the
 * numbers at the start of each value and copies the key only when none of them is refused.
 */
#include "game/settings/SettingsNumberCheck.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace Kestrum {

namespace {

bool EndsWith(const std::string_view text, const std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool Contains(const std::string_view text, const std::string_view part) { return text.find(part) != std::string_view::npos; }

// Keys whose negative value means "not set", and times their record clamps to zero and up itself.
constexpr const char* NegativeTakenKeys[] = {
    "MinSpeed", "MinAggroSpeed", "OutsideKillboxSuicideSeconds", "HordeJumpTimerMin", "HordeJumpTimerMax",
    "BitLifetime", "BitFadeDuration", "CorpseLifetime", "CorpseFadeDuration",
};

constexpr const char* CountKeys[] = {"NumBurstFireShots", "RoundsPerBurst", "NumAttackZones"};
constexpr const char* CountSuffixes[] = {"NumAttacks", "Count", "RoundsOfFiringPerEmergence"};
constexpr const char* TimeParts[] = {"Time", "Seconds"};
// Matched at the end of the name only, unlike TimeParts, which match anywhere: "AttackSpeed" may
// not be negative, while "AttackSpeedScale" may.
constexpr const char* TimeSuffixes[] = {"Duration", "Delay", "Cooldown", "Lifetime", "Interval", "Speed"};

bool IsSeparator(const char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == ','; }

// The number at cursor, as "%g" reads it (an optional sign, decimal digits or "inf" or "nan"); false when there
// is none. Moves the cursor past it.
bool ReadNumber(const char*& cursor, const char* const end, double& value)
{
    const char* start = cursor;
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over by hand.
    if (start < end && *start == '+')
        ++start;
    const std::from_chars_result result = std::from_chars(start, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return false;
    // from_chars leaves value unchanged here. Infinity makes the finite check refuse a number such
    // as 1e999, instead of the caller testing a stale value.
    if (result.ec == std::errc::result_out_of_range)
        value = std::numeric_limits<double>::infinity();
    cursor = result.ptr;
    return true;
}

} // namespace

const char* FindSettingsNumberFault(const double value, const SettingsNumberRange range)
{
    // The second test catches numbers that only a double can hold, such as 1e39, since the fields
    // are floats at most.
    if (!std::isfinite(value) || !std::isfinite(static_cast<float>(value)))
        return "is no finite number";
    if (!range.negativeAllowed && value < 0.0)
        return "is below zero";
    // The cap itself is accepted. The text is chosen between two known caps, so a range with a
    // third maximum needs its own message here.
    if (range.maximum > 0.0 && value > range.maximum)
        return range.maximum == MaxSettingsCount ? "is above the count's cap of 1000" : "is above the count's cap of 1000000";
    return nullptr;
}

bool AcceptSettingsNumber(const String& place, const char* const valueText, const double value, const SettingsNumberRange range)
{
    const char* const fault = FindSettingsNumberFault(value, range);
    if (!fault)
        return true;
    std::fprintf(stderr, "Settings: %s: \"%s\" %s; the inherited or default value is kept\n", place.CStr(), valueText, fault);
    return false;
}

bool AcceptSettingsNumber(const String& place, const double value, const SettingsNumberRange range)
{
    char text[64];
    // "%g" keeps six significant digits, so the message can show a rounded number: 1234567 is
    // printed as 1.23457e+06.
    std::snprintf(text, sizeof(text), "%g", value);
    return AcceptSettingsNumber(place, text, value, range);
}

SettingsNumberRange GetRobotKeyRange(const char* const key)
{
    const std::string_view name(key);
    // The exact names have to be tried first: "MinSpeed" ends with "Speed" and "HordeJumpTimerMin"
    // contains "Time", so the later rules would refuse their negative values. Counts come before
    // times, so a name that fits both gets the cap. All comparisons are case-sensitive.
    for (const char* const taken : NegativeTakenKeys)
        if (name == taken)
            return AnyFiniteNumber;
    for (const char* const count : CountKeys)
        if (name == count)
            return SettingsCount;
    for (const char* const suffix : CountSuffixes)
        if (EndsWith(name, suffix))
            return SettingsCount;
    for (const char* const part : TimeParts)
        if (Contains(name, part))
            return NonNegativeNumber;
    for (const char* const suffix : TimeSuffixes)
        if (EndsWith(name, suffix))
            return NonNegativeNumber;
    return AnyFiniteNumber;
}

SettingsNumberRange GetRobotTableColumnRange(const char* const column)
{
    const std::string_view name(column);
    if (name == "Level")
        return SettingsCount;
    if (name == "Combo_Points" || name.starts_with("Experience_"))
        return SettingsRewardCount;
    // Below -0.5 the damage record's threshold serves.
    if (name.starts_with("DeathBlowGibbThresh_"))
        return AnyFiniteNumber;
    // A column without a rule may not be negative, whereas a key without a rule in
    // GetRobotKeyRange may.
    return NonNegativeNumber;
}

void CopyInRangeRobotKeys(const IniSection& section, const String& fileName, IniSection& kept)
{
    for (IniSection::KeyTable::ConstIterator entry = section.GetKeys().Begin(); entry != section.GetKeys().End(); ++entry) {
        const String& key = entry.GetKey();
        const String& value = entry.GetValue();
        const SettingsNumberRange range = GetRobotKeyRange(key.CStr());
        const char* cursor = value.CStr();
        const char* const end = cursor + value.GetSize();
        bool accepted = true;
        // One refused number drops the whole key: for a time key holding "1, -2, 3", 1 passes, -2
        // ends the loop and 3 is not looked at. Reaching the end or a text that is no number
        // breaks out with accepted still true, so empty and plain text values are copied.
        while (accepted) {
            while (cursor < end && IsSeparator(*cursor))
                ++cursor;
            double number = 0.0;
            // A text that merely starts like a number ("Infantry", "12ab") is no number here.
            if (cursor == end || !ReadNumber(cursor, end, number) || (cursor < end && !IsSeparator(*cursor)))
                break;
            String place;
            place.Printf("\"%s\" section [%s] key \"%s\"", fileName.CStr(), section.GetName().CStr(), key.CStr());
            accepted = AcceptSettingsNumber(place, value.CStr(), number, range);
        }
        // kept is not emptied here and a refused key is not written, so a value that kept already
        // holds under that key stays.
        if (accepted)
            kept.SetValue(key, value);
    }
}

} // namespace Kestrum
