/*
 * Turns the text of one firing pattern into its flags and a list of points, each point read from a
 * small table of its own inside the "Pattern" value.
 */
#include "game/settings/RobotFiringSettings.h"

namespace Kestrum {

bool RobotFiringSettings::Load(const String& text)
{
    IniSection table(String("FiringPattern"));
    if (!table.ParseInlineTable(text))
        return false;
    table.GetValue(String("AimAtPlayer"), aimAtPlayer);
    table.GetValue(String("FixedWeaponRotation"), fixedWeaponRotation);
    table.GetValue(String("ContinuousFire"), continuousFire);
    String pattern;
    // A table with flags alone counts as loaded and adds no points.
    if (!table.GetValue(String("Pattern"), pattern))
        return true;
    pattern = TrimWhiteSpace(pattern);
    const char* begin = pattern.CStr();
    const char* end = begin + pattern.GetSize();
    if (begin < end && *begin == '(')
        ++begin;
    // Testing begin < end again matters for a lone "(", which the step above has already used up.
    if (begin < end && end[-1] == ')')
        --end;
    SettingsTextList items;
    if (!SplitString(String(begin, static_cast<std::uint32_t>(end - begin)), items))
        return true;
    for (const String& item : items) {
        IniSection pointTable(String("FiringPoint"));
        if (!pointTable.ParseInlineTable(item))
            continue;
        Point point;
        pointTable.GetValue(String("Angle"), point.angle);
        point.angle = DegreesToRadians(point.angle);
        pointTable.GetValue(String("Time"), point.time);
        // Missing, zero and negative times all become 0.01 here.
        if (point.time <= NegligibleTime)
            point.time = MinimumTime;
        points.PushBack(point);
    }
    return true;
}

} // namespace Kestrum
