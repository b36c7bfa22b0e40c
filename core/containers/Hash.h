#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace Kestrum {

// Folds one more value into a running hash that starts from 0.
inline void IncrementalHash(std::uint32_t& seed, std::uint32_t value)
{
    seed ^= value + 0x9E3779B9u + (seed << 6) + (seed >> 2);
}

// Robert Jenkins' 32-bit integer hash; its right shifts propagate the sign of the 32-bit value.
inline std::uint32_t GetHash(std::uint32_t key)
{
    const auto shiftRightSigned = [](std::uint32_t value, int bits) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> bits);
    };
    std::uint32_t a = key;
    a = a + 0x7ED55D16u + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ shiftRightSigned(a, 19);
    a = a + 0x165667B1u + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = a + 0xFD7046C5u + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ shiftRightSigned(a, 16);
    return a;
}

// The hash of a hash-table key:
// - integers and enumerations up to 32 bits: GetHash(UInt32) of the value's 32 bits;
// - 64-bit integers and pointers: the same of the two halves XORed together;
// - any other type: GetHash(key) found next to the key's type (String, HString, FilePath ...),
//   else the key's own GetHash().
template <typename Key>
std::uint32_t HashKey(const Key& key)
{
    if constexpr (std::is_enum_v<Key>) {
        return HashKey(static_cast<std::underlying_type_t<Key>>(key));
    } else if constexpr (std::is_integral_v<Key>) {
        if constexpr (sizeof(Key) > sizeof(std::uint32_t)) {
            const auto bits = static_cast<std::uint64_t>(key);
            return GetHash(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
        } else {
            return GetHash(static_cast<std::uint32_t>(key));
        }
    } else if constexpr (std::is_pointer_v<Key>) {
        return HashKey(reinterpret_cast<std::uintptr_t>(key));
    } else if constexpr (requires {
                             { GetHash(key) } -> std::convertible_to<std::uint32_t>;
                         }) {
        return GetHash(key);
    } else {
        return key.GetHash();
    }
}

} // namespace Kestrum
