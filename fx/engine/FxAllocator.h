#pragma once

#include "fx/runtime/Allocator.h"

namespace Kestrum {

// Routes the effects runtime's memory to the memory manager under the budget "Fx". Installs itself as the
// runtime's allocator while it lives and puts the previous one back when destroyed, so adapters nest when
// destroyed in the reverse order of creation.
class FxAllocator : public Lumora::Allocator {
public:
    FxAllocator();
    ~FxAllocator() override;
    FxAllocator(const FxAllocator&) = delete;
    FxAllocator& operator=(const FxAllocator&) = delete;

    // The runtime's allocation tag is not used.
    void* Allocate(std::uint32_t size, std::int32_t tag) override;
    void Free(void* block, std::int32_t tag) override;

private:
    Lumora::Allocator* m_previous;
};

} // namespace Kestrum
