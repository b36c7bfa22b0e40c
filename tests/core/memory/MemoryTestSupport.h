/*
 * Tests whether an address is a multiple of an alignment; 0 and 1 always pass.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrum::TestSupport {

inline bool IsAligned(const void* pointer, std::size_t alignment)
{
    return alignment <= 1 || reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

} // namespace Kestrum::TestSupport
