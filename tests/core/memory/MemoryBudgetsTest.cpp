/*
 * Checks the display names of the memory budgets and the fallback name for values that are not in
 * the table.
 */
#include "core/memory/MemoryManager.h"

#include <gtest/gtest.h>

namespace Kestrum {

TEST(MemoryBudgets, NamesOutsideTheTableReadUnknown)
{
    EXPECT_STREQ(MemoryBudgets::ToString(MemoryBudgets::Animation), "Animation");
    EXPECT_STREQ(MemoryBudgets::ToString(MemoryBudgets::OperatorNewArray), "Operator New Array");
    EXPECT_STREQ(MemoryBudgets::ToString(MemoryBudgets::UI), "UI");
    // Both directions are tried: 26 lies past the table and -1 before it.
    EXPECT_STREQ(MemoryBudgets::ToString(static_cast<MemoryBudgets::Type>(26)), "Unknown");
    EXPECT_STREQ(MemoryBudgets::ToString(static_cast<MemoryBudgets::Type>(-1)), "Unknown");
}

} // namespace Kestrum
