// Temporary system-heap front end; replaced by the per-thread cache pool.
#include "core/MemoryManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace Kestrum {

// Serves the engine's allocation calls from the C heap. The Allocate variants end in
// AllocateInternal and the Reallocate variants in ReallocateInternal, which gets new blocks from
// AllocateInternal. Budgets, file names and line numbers are passed along but not recorded. The
// budget-tagged operators at the end sit on top and abort when memory runs out, while the
// functions below them return null.
const char* MemoryBudgets::ToString(Type budget)
{
    // Indexed by the budget's value, so the order must follow the enumeration, with UI last.
    static const char* const names[] = {"Animation", "Audio", "Content", "Curves", "Debug", "Fx", "Game",
                                        "HString", "Ini", "Input", "Io", "MotionInput", "Network", "None",
                                        "Operator New", "Operator New Array", "Particles", "Physics",
                                        "PhysicsInternal", "Reflection", "Rendering", "SpatialSorting",
                                        "Strings", "TBD", "TBDContainer", "UI"};
    if (budget < 0 || budget > UI)
        return "Unknown";
    return names[budget];
}

namespace MemoryManager {

void* AllocateInternal(std::size_t size, std::size_t alignment, MemoryBudgets::Type, const char*, int)
{
    // posix_memalign rejects alignments below the size of a pointer, so a request for 4 becomes 8
    // on a 64-bit build. It also needs a power of two, which the caller must supply.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* block = nullptr;
    // A size of zero asks for one byte, so that null can only mean failure.
    if (posix_memalign(&block, alignment, size ? size : 1) != 0)
        return nullptr;
    return block;
}

void* ReallocateInternal(void* pointer, std::size_t size, std::size_t alignment, MemoryBudgets::Type budget,
                         const char* file, int line)
{
    if (!pointer)
        return AllocateInternal(size, alignment, budget, file, line);
    const std::size_t usable = malloc_usable_size(pointer);
    // Shrinking, or growing within the slack of the block, keeps the pointer: with 104 usable
    // bytes, a request for 100 stays in place.
    if (usable >= size && reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0)
        return pointer;
    void* moved = AllocateInternal(size, alignment, budget, file, line);
    // The old block is untouched and still belongs to the caller.
    if (!moved)
        return nullptr;
    // Copies the smaller of the two sizes, since a move made only for alignment may also shrink.
    // Bytes are copied without running constructors.
    std::memcpy(moved, pointer, usable < size ? usable : size);
    std::free(pointer);
    return moved;
}

void DeallocateInternal(void* pointer) { std::free(pointer); }

void* Allocate(std::size_t size, MemoryBudgets::Type budget)
{
    return AllocateInternal(size, DefaultAlignment, budget, nullptr, 0);
}

void* AllocateAligned(std::size_t size, MemoryBudgets::Type budget, std::size_t alignment)
{
    return AllocateInternal(size, alignment, budget, nullptr, 0);
}

void* AllocateWithSource(std::size_t size, MemoryBudgets::Type budget, const char*, int)
{
    return AllocateInternal(size, DefaultAlignment, budget, nullptr, 0);
}

void* Reallocate(void* pointer, std::size_t size, MemoryBudgets::Type budget)
{
    return ReallocateInternal(pointer, size, DefaultAlignment, budget, nullptr, 0);
}

void* ReallocateAligned(void* pointer, std::size_t size, std::size_t alignment, MemoryBudgets::Type budget)
{
    return ReallocateInternal(pointer, size, alignment, budget, nullptr, 0);
}

void Deallocate(void* pointer) { DeallocateInternal(pointer); }

void SetLeakReportPath(const String&) {}

} // namespace MemoryManager
} // namespace Kestrum

void* operator new(std::size_t size, Kestrum::MemoryBudgets::Type budget)
{
    void* block = Kestrum::MemoryManager::Allocate(size, budget);
    // Code using these operators does not test for null, so failure must stop here.
    if (!block)
        std::abort();
    return block;
}

void* operator new[](std::size_t size, Kestrum::MemoryBudgets::Type budget)
{
    void* block = Kestrum::MemoryManager::Allocate(size, budget);
    if (!block)
        std::abort();
    return block;
}

// Runs when a constructor throws inside a budget-tagged new, or when called directly, as HashTable
// does for its nodes.
void operator delete(void* pointer, Kestrum::MemoryBudgets::Type) noexcept { Kestrum::MemoryManager::Deallocate(pointer); }

void operator delete[](void* pointer, Kestrum::MemoryBudgets::Type) noexcept { Kestrum::MemoryManager::Deallocate(pointer); }
