/*
 * Each block comes from an aligned memory manager allocation and goes back through its
 * deallocation; the initializer list saves the previous allocator before SetAllocator replaces it.
 */
#include "fx/engine/FxAllocator.h"

#include "core/memory/MemoryManager.h"

namespace Kestrum {

FxAllocator::FxAllocator() : m_previous(Lumora::GetAllocator())
{
    Lumora::SetAllocator(this);
}

FxAllocator::~FxAllocator()
{
    Lumora::SetAllocator(m_previous);
}

void* FxAllocator::Allocate(const std::uint32_t size, std::int32_t)
{
    return MemoryManager::AllocateAligned(size, MemoryBudgets::Fx, MemoryManager::DefaultAlignment);
}

void FxAllocator::Free(void* const block, std::int32_t)
{
    MemoryManager::Deallocate(block);
}

} // namespace Kestrum
