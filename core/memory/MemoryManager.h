#pragma once

#include "core/memory/MemoryBudgets.h"

#include <cstddef>
#include <new>

namespace Kestrum {

class String;
class HeapPool;

namespace MemoryManager {

constexpr std::size_t DefaultAlignment = 16;

// Every result is null on failure; nothing throws.
void* Allocate(std::size_t size, MemoryBudgets::Type budget);
void* AllocateAligned(std::size_t size, MemoryBudgets::Type budget, std::size_t alignment);
void* AllocateWithSource(std::size_t size, MemoryBudgets::Type budget, const char* file, int line);
void* Reallocate(void* pointer, std::size_t size, MemoryBudgets::Type budget);
void* ReallocateAligned(void* pointer, std::size_t size, std::size_t alignment, MemoryBudgets::Type budget);
void Deallocate(void* pointer);

void* AllocateInternal(std::size_t size, std::size_t alignment, MemoryBudgets::Type budget, const char* file, int line);
void* ReallocateInternal(void* pointer, std::size_t size, std::size_t alignment, MemoryBudgets::Type budget,
                         const char* file, int line);
void DeallocateInternal(void* pointer);

HeapPool& GetHeapPool();

// Called by core start-up with the leak report's path; keeps nothing and writes no file.
void SetLeakReportPath(const String& path);

} // namespace MemoryManager
} // namespace Kestrum

// Budgeted global allocation. The throwing forms never return null: on exhaustion they report and abort.
void* operator new(std::size_t size, Kestrum::MemoryBudgets::Type budget);
void* operator new[](std::size_t size, Kestrum::MemoryBudgets::Type budget);
void operator delete(void* pointer, Kestrum::MemoryBudgets::Type budget) noexcept;
void operator delete[](void* pointer, Kestrum::MemoryBudgets::Type budget) noexcept;
