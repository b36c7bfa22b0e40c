#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// One value of a leaderboard row: a type word and its payload. Types 0 and 3 hold a 32-bit signed number
// (the payload's low 32 bits), 1 and 4 a 64-bit signed number, 2 a 64-bit unsigned number, 5 a text.
class LeaderboardValue {
public:
    static constexpr std::int32_t TextType = 5;

    LeaderboardValue() = default;
    // The payload's bits are kept as given; the getters read them as the type says.
    LeaderboardValue(std::int32_t type, std::uint64_t payload) : m_type(type), m_payload(payload) {}
    explicit LeaderboardValue(const String& text) : m_type(TextType), m_text(text) {}

    std::int32_t GetType() const { return m_type; }
    // The 32-bit number for types 0 and 3, else 0.
    std::int32_t GetInt32() const;
    // The 32-bit number sign-extended for types 0 and 3, the 64-bit number for types 1 and 4, else 0.
    std::int64_t GetInt64() const;
    // The 64-bit number for type 2, else 0.
    std::uint64_t GetUInt64() const;
    // The number in decimal, the text for type 5, "" for other types.
    String ToString() const;

private:
    bool HoldsInt32() const { return m_type == 0 || m_type == 3; }
    bool HoldsInt64() const { return m_type == 1 || m_type == 4; }

    std::int32_t m_type = 0;
    std::uint64_t m_payload = 0;
    String m_text;
};

} // namespace Kestrum
