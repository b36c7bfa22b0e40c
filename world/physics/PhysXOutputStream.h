#pragma once

#include "platform/physics/PhysicsTypes.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace Kestrum {

// Where the physics SDK's memory comes from: the engine's allocator, budget "PhysicsInternal".
class PhysXUserAllocator : public Physics::Allocator {
public:
    void* Allocate(std::size_t size, std::size_t alignment) override;
    void Free(void* memory) override;
};

// Where the physics SDK's messages go: each distinct message is written to the error output once (the step
// may repeat one every frame). Any thread.
class PhysXOutputStream : public Physics::OutputStream {
public:
    void ReportError(Physics::ErrorCode code, const char* message, const char* file, int line) override;

    // Every report, repeated or not.
    std::uint32_t GetReportCount() const;
    std::uint32_t GetDistinctMessageCount() const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_written;
    std::uint32_t m_reportCount = 0;
};

} // namespace Kestrum
