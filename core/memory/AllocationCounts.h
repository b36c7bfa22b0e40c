#pragma once

#include "core/memory/MemoryBudgets.h"

#include <cstdint>

namespace Kestrum::MemoryManager {

// How many allocations and reallocations of the budget the calling thread has made through the memory
// manager; a budget outside the table counts as one shared unknown budget.
std::uint64_t GetThreadAllocationCount(MemoryBudgets::Type budget);

} // namespace Kestrum::MemoryManager
