#pragma once

#include "core/objects/HandleTable.h"

#include <cstdint>

namespace Kestrum {

// A non-owning reference to a handleable T through the global handle table: it answers null once the
// object is destroyed, however many copies were kept. The default handle is invalid.
template <typename T>
class THandle {
public:
    constexpr THandle() = default;
    constexpr explicit THandle(std::uint32_t value) : m_value(value) {}

    constexpr std::uint32_t GetValue() const { return m_value; }

    // The object still lives (asks the global table; false without one).
    bool IsValid() const
    {
        const HandleTable* const table = HandleTable::GetInstance();
        return table && table->IsValid(m_value);
    }
    // The object, or null for a stale or invalid handle.
    T* GetPtr() const { return IsValid() ? static_cast<T*>(HandleTable::GetInstance()->GetPointer(m_value)) : nullptr; }

    constexpr bool operator==(const THandle& other) const = default;

private:
    std::uint32_t m_value = HandleTable::InvalidHandle;
};

} // namespace Kestrum
