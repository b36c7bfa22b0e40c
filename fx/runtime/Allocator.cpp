/*
 * Sends the runtime's allocations through one replaceable allocator, which is the C heap until
 * SetAllocator is called. The current allocator is a plain global without a lock.
 */
#include "fx/runtime/Allocator.h"

#include <cstdlib>

namespace Lumora {

namespace {

DefaultAllocator g_defaultAllocator;
Allocator* g_allocator = &g_defaultAllocator;

} // namespace

void* DefaultAllocator::Allocate(std::uint32_t size, std::int32_t)
{
    // malloc(0) may return null, which would look like a failed allocation, so an empty request
    // takes one byte.
    return std::malloc(size == 0 ? 1 : size);
}

void DefaultAllocator::Free(void* block, std::int32_t)
{
    if (block != nullptr)
        std::free(block);
}

void SetAllocator(Allocator* allocator)
{
    g_allocator = allocator;
}

Allocator* GetAllocator()
{
    return g_allocator;
}

void* AllocateMemory(std::uint32_t size, std::int32_t tag)
{
    return AllocateMemory(*g_allocator, size, tag);
}

void FreeMemory(void* block, std::int32_t tag)
{
    FreeMemory(*g_allocator, block, tag);
}

void* AllocateMemory(Allocator& allocator, std::uint32_t size, std::int32_t tag)
{
    return allocator.Allocate(size, tag);
}

void FreeMemory(Allocator& allocator, void* block, std::int32_t tag)
{
    if (block != nullptr)
        allocator.Free(block, tag);
}

float FixedToFloat(std::uint32_t high, std::uint32_t low)
{
    // For example, high 1 and low 0x8000 give 1 + 32768 / 65536 = 1.5.
    return static_cast<float>(high & 0xFFFFu) + static_cast<float>(low & 0xFFFFu) / 65536.0f;
}

} // namespace Lumora
