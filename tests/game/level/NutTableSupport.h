/*
 * Resets the shared nut table and fills in every denomination in rising order, so a test gets the
 * same values whatever an earlier one left there.
 */
#pragma once

#include "game/progress/NutTable.h"

#include <cstdint>

namespace Kestrum::Test {

// The sample content's denominations, multipliers 1.
inline void UseSampleNutTable()
{
    NutTable::Reset();
    const std::int32_t points[NutTable::DenominationCount] = {1,    2,    5,    10,   20,    50,   100,
                                                              200,  500,  1000, 2000, 5000, 10000, 20000};
    for (std::uint32_t index = 0; index < NutTable::DenominationCount; ++index)
        NutTable::SetNutPoints(index, points[index]);
}

} // namespace Kestrum::Test
