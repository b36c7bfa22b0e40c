#pragma once

#include <cstdint>

namespace Lumora {

// The second argument of every allocation: what the block is for.
namespace AllocationTag {
enum Code : std::int32_t {
    Manager = 0,
    Preview = 1,
    Bank = 2,
    Instance = 3,
    ComponentSlots = 4,
    InputSlots = 5,
    InputValues = 6,
};
} // namespace AllocationTag

// Where the runtime takes all the memory it owns. Blocks must be aligned for pointers and doubles.
class Allocator {
public:
    virtual ~Allocator() = default;
    // Null when the memory cannot be had.
    virtual void* Allocate(std::uint32_t size, std::int32_t tag) = 0;
    virtual void Free(void* block, std::int32_t tag) = 0;
};

// The C heap; ignores the tags.
class DefaultAllocator : public Allocator {
public:
    void* Allocate(std::uint32_t size, std::int32_t tag) override;
    void Free(void* block, std::int32_t tag) override;
};

// No reference counting, no check for null: the host keeps its allocator current until every block it gave
// out is freed.
void SetAllocator(Allocator* allocator);
Allocator* GetAllocator();

// Through the current allocator, fetched at the moment of the call.
void* AllocateMemory(std::uint32_t size, std::int32_t tag);
// Does nothing for null.
void FreeMemory(void* block, std::int32_t tag);
void* AllocateMemory(Allocator& allocator, std::uint32_t size, std::int32_t tag);
void FreeMemory(Allocator& allocator, void* block, std::int32_t tag);

// (high & 0xFFFF) + (low & 0xFFFF) / 65536: a 16.16 fixed-point value given as two words.
float FixedToFloat(std::uint32_t high, std::uint32_t low);

} // namespace Lumora
