/*
 * Answers whether a name belongs to the career or the level statistics; CareerStats holds the
 * career list. The HString versions hand their text to the plain ones, so both follow the same
 * rule.
 */
#include "game/progress/StatisticNames.h"

#include "core/text/HString.h"

#include <cstring>

namespace Kestrum {

namespace {

// The level's own names; the eight achievement flags of the career list are level statistics too.
const char* const LevelStatisticNames[] = {
    "experience",
    "levelnumnutscollected",
    "numrobotskilled",
    "levelnumdeaths",
    "numrevives",
    "leveldamagetaken",
    "leveldamagedealt",
    "levellargestsingledamagedealt",
    "numdeflectedbullets",
};

} // namespace

std::int32_t FindCareerStatistic(const char* const name)
{
    return CareerStats::FindStatistic(name);
}

const char* GetCareerStatisticName(const std::uint32_t index)
{
    return CareerStats::GetStatisticName(index);
}

bool IsCareerStatisticName(const char* const name)
{
    return FindCareerStatistic(name) >= 0;
}

bool IsCareerStatisticName(const HString name)
{
    return IsCareerStatisticName(name.CStr());
}

bool IsLevelStatisticName(const char* const name)
{
    if (!name)
        return false;
    // The comparison is exact, so a name must arrive in lower case to match.
    for (const char* const known : LevelStatisticNames) {
        if (std::strcmp(known, name) == 0)
            return true;
    }
    // Places below CareerCounterCount are counters: with ten of them, place 9 fails and place 10
    // passes. The cast keeps the comparison signed, since -1 for an unknown name would pass as
    // unsigned.
    return FindCareerStatistic(name) >= static_cast<std::int32_t>(CareerCounterCount);
}

bool IsLevelStatisticName(const HString name)
{
    return IsLevelStatisticName(name.CStr());
}

} // namespace Kestrum
