#pragma once

#include "online/CareerStats.h"

#include <cstdint>

namespace Kestrum {

class HString;

// The statistic names that standard achievements may name, lower case: the career list (the profile's
// counters and "_complete" flags) and the level list (a player's statistics of the current level).
bool IsCareerStatisticName(const char* name);
bool IsCareerStatisticName(HString name);
bool IsLevelStatisticName(const char* name);
bool IsLevelStatisticName(HString name);

// The career names in their fixed order: ten counters, then the eight achievement flags.
constexpr std::uint32_t CareerStatisticCount = CareerStats::StatisticCount;
constexpr std::uint32_t CareerCounterCount = CareerStats::CounterCount;
// The name's place in that order; -1 for a name of no career statistic.
std::int32_t FindCareerStatistic(const char* name);
const char* GetCareerStatisticName(std::uint32_t index);

} // namespace Kestrum
