// Every allocation of the process goes through the memory manager.
#include "core/memory/MemoryManager.h"

#include <cstdio>
#include <cstdlib>

namespace {

using Kestrum::MemoryBudgets::Type;

// Ends the process instead of throwing std::bad_alloc or calling an installed new handler, so code
// after a throwing new never has a failure to handle.
[[noreturn]] void ReportOutOfMemory(std::size_t size, Type budget)
{
    // The message is built on the stack because the heap has just refused a request. snprintf cuts
    // longer text to 191 characters plus the terminator.
    char text[192];
    std::snprintf(text, sizeof(text), "out of memory: %zu bytes for budget \"%s\"\n", size,
                  Kestrum::MemoryBudgets::ToString(budget));
    std::fputs(text, stderr);
    std::abort();
}

// The null file and zero line only fill parameters that AllocateInternal ignores.
void* Allocate(std::size_t size, std::size_t alignment, Type budget) noexcept
{
    return Kestrum::MemoryManager::AllocateInternal(size, alignment, budget, nullptr, 0);
}

// For the forms that may not answer null.
void* AllocateOrAbort(std::size_t size, std::size_t alignment, Type budget)
{
    void* const block = Allocate(size, alignment, budget);
    if (!block)
        ReportOutOfMemory(size, budget);
    return block;
}

constexpr std::size_t DefaultAlignment = Kestrum::MemoryManager::DefaultAlignment;

// The compiler picks the align_val_t forms for types aligned beyond its default for new: a type
// declared alignas(64) arrives here as 64, while the plain forms pass DefaultAlignment, 16.
std::size_t ToSize(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

// The pointer is enough, since the usable size and the distance back to the runtime's block stand
// in the header before it. The delete forms below can therefore ignore their other arguments.
void Release(void* pointer) noexcept { Kestrum::MemoryManager::Deallocate(pointer); }

} // namespace

void* operator new(std::size_t size) { return AllocateOrAbort(size, DefaultAlignment, Type::OperatorNew); }

void* operator new[](std::size_t size) { return AllocateOrAbort(size, DefaultAlignment, Type::OperatorNewArray); }

// Goes round AllocateOrAbort, so exhaustion reaches the caller as null; a new expression then runs
// no constructor.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, DefaultAlignment, Type::OperatorNew);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, DefaultAlignment, Type::OperatorNewArray);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrAbort(size, ToSize(alignment), Type::OperatorNew);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrAbort(size, ToSize(alignment), Type::OperatorNewArray);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, ToSize(alignment), Type::OperatorNew);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, ToSize(alignment), Type::OperatorNewArray);
}

// Chosen by new (budget) T. The block is aligned to DefaultAlignment; AllocateAligned takes both a
// budget and a larger alignment.
void* operator new(std::size_t size, Type budget) { return AllocateOrAbort(size, DefaultAlignment, budget); }

void* operator new[](std::size_t size, Type budget) { return AllocateOrAbort(size, DefaultAlignment, budget); }

void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
// The aligned forms must be replaced together with the aligned new, because the library's own
// would hand the block to a different heap.
void operator delete(void* pointer, std::align_val_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { Release(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { Release(pointer); }
// The compiler calls this form when a constructor throws inside new (budget) T; without it the
// block would leak. An ordinary delete of the object uses the forms above.
void operator delete(void* pointer, Type) noexcept { Release(pointer); }
void operator delete[](void* pointer, Type) noexcept { Release(pointer); }
