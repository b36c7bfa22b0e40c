/*
 * Serves the animation code's memory from one of two sources, the hook table of an initialised
 * library or the C heap, and passes warnings to a handler or stderr. Each memory function asks
 * Library::GetMemoryHooks anew at every call, so a block has to be freed while the table that
 * supplied it is still in force. FastHeapAllocator takes nothing from either source and only
 * advances an offset inside its caller's block.
 */
#include "platform/anim/AnimMemory.h"

#include "platform/anim/Library.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Kestrum::Anim {

namespace {

std::atomic<MessageHandler> g_messageHandler{nullptr};

std::size_t RoundUp(const std::size_t size, const std::size_t alignment)
{
    // Works for alignments that are not powers of two as well: size 20 at alignment 16 gives 35 /
    // 16 * 16 = 32.
    return (size + alignment - 1) / alignment * alignment;
}

} // namespace

namespace Memory {

void* Allocate(const std::size_t size, const std::size_t alignment)
{
    const MemoryHooks* const hooks = Library::GetMemoryHooks();
    if (hooks) {
        if (alignment <= 16)
            return hooks->allocate(size);
        return hooks->allocateAligned(size, alignment);
    }
    const std::size_t blockAlignment = alignment < 16 ? 16 : alignment;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding. A
    // request for 0 bytes becomes 1 and then 16, so it still yields a block of its own.
    return std::aligned_alloc(blockAlignment, RoundUp(size == 0 ? 1 : size, blockAlignment));
}

void* AllocateZeroed(const std::size_t size)
{
    const MemoryHooks* const hooks = Library::GetMemoryHooks();
    if (hooks)
        return hooks->callocate(size);
    void* const block = Allocate(size, 16);
    if (block)
        std::memset(block, 0, size);
    return block;
}

void* AllocateOrDie(const std::size_t size, const std::size_t alignment)
{
    void* const block = Allocate(size, alignment);
    if (!block) {
        std::fprintf(stderr, "Kestrum: animation: out of memory: %zu bytes\n", size);
        std::abort();
    }
    return block;
}

void Free(void* const block)
{
    if (!block)
        return;
    const MemoryHooks* const hooks = Library::GetMemoryHooks();
    if (hooks)
        hooks->free(block);
    else
        std::free(block);
}

void Copy(void* const to, const void* const from, const std::size_t size)
{
    const MemoryHooks* const hooks = Library::GetMemoryHooks();
    if (hooks)
        hooks->memcpy(to, from, size);
    else
        std::memcpy(to, from, size);
}

} // namespace Memory

void SetMessageHandler(const MessageHandler handler)
{
    g_messageHandler.store(handler);
}

void ReportWarning(const char* const format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // Loaded once, so the handler that is tested is the one called even if another thread replaces
    // it.
    const MessageHandler handler = g_messageHandler.load();
    if (handler)
        handler(text);
    else
        std::fprintf(stderr, "Kestrum: animation: warning: %s\n", text);
}

void* FastHeapAllocator::Allocate(const std::size_t size, const std::size_t alignment)
{
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(m_heap);
    // The address is aligned, not the offset, because the heap may start anywhere: base 8 with 10
    // bytes used at alignment 16 rounds 18 up to 32, so the block starts at offset 24.
    const std::size_t start = RoundUp(base + m_used, alignment < 1 ? 1 : alignment) - base;
    // Testing start first keeps the subtraction from wrapping below zero.
    if (start > m_size || size > m_size - start)
        return nullptr;
    m_used = start + size;
    if (m_used > m_peak)
        m_peak = m_used;
    return m_heap + start;
}

} // namespace Kestrum::Anim
