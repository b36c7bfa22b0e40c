#pragma once

#include <atomic>
#include <cstdint>

namespace Kestrum {

// A 32-bit integer changed only by atomic operations, each a full barrier.
class Atomic32 {
public:
    constexpr Atomic32(std::int32_t value = 0) : m_value(value) {}
    Atomic32(const Atomic32&) = delete;
    Atomic32& operator=(const Atomic32&) = delete;

    // These return the new value; sums wrap around like the processor's.
    std::int32_t Increment() { return Wrap(m_value.fetch_add(1), 1u); }
    std::int32_t Decrement() { return Wrap(m_value.fetch_sub(1), ~0u); }
    std::int32_t operator+=(std::int32_t amount) { return Wrap(m_value.fetch_add(amount), Bits(amount)); }
    std::int32_t operator-=(std::int32_t amount) { return Wrap(m_value.fetch_sub(amount), 0u - Bits(amount)); }
    std::int32_t operator|=(std::int32_t mask) { return m_value.fetch_or(mask) | mask; }

    // These return the previous value.
    std::int32_t Set(std::int32_t value) { return m_value.exchange(value); }
    std::int32_t And(std::int32_t mask) { return m_value.fetch_and(mask); }

    std::int32_t Get() const { return m_value.load(); }

private:
    static constexpr std::uint32_t Bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }
    static constexpr std::int32_t Wrap(std::int32_t value, std::uint32_t addend)
    {
        return static_cast<std::int32_t>(Bits(value) + addend);
    }

    std::atomic<std::int32_t> m_value;
};

} // namespace Kestrum
