/*
 * Routes the SDK's memory requests to the engine's allocator and its errors to stderr, with one
 * mutex guarding the report count and the set of messages seen.
 */
#include "world/physics/PhysXOutputStream.h"

#include "core/memory/MemoryManager.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

void* PhysXUserAllocator::Allocate(const std::size_t size, const std::size_t alignment)
{
    // An alignment smaller than the engine's default is raised to it.
    return MemoryManager::AllocateAligned(size, MemoryBudgets::PhysicsInternal,
                                          std::max<std::size_t>(alignment, MemoryManager::DefaultAlignment));
}

void PhysXUserAllocator::Free(void* memory) { MemoryManager::Deallocate(memory); }

void PhysXOutputStream::ReportError(const Physics::ErrorCode code, const char* message, const char*, int)
{
    std::lock_guard lock(m_mutex);
    // Counted before the duplicate check: three reports of one message give a count of 3, but one
    // distinct message and one written line.
    ++m_reportCount;
    if (!m_written.insert(message).second)
        return;
    std::fprintf(stderr, "Kestrum: physics error %u: %s\n", static_cast<unsigned>(code), message);
}

std::uint32_t PhysXOutputStream::GetReportCount() const
{
    std::lock_guard lock(m_mutex);
    return m_reportCount;
}

std::uint32_t PhysXOutputStream::GetDistinctMessageCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::uint32_t>(m_written.size());
}

} // namespace Kestrum
