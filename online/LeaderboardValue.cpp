/*
 * Reads a stored number or text back according to its type word, giving 0 or empty text when the
 * type does not fit.
 */
#include "online/LeaderboardValue.h"

#include <cinttypes>

namespace Kestrum {

std::int32_t LeaderboardValue::GetInt32() const
{
    // Drops the payload's high half before the sign is read, so 0x00000000FFFFFFFF gives -1.
    return HoldsInt32() ? static_cast<std::int32_t>(static_cast<std::uint32_t>(m_payload)) : 0;
}

std::int64_t LeaderboardValue::GetInt64() const
{
    if (HoldsInt32())
        return GetInt32();
    return HoldsInt64() ? static_cast<std::int64_t>(m_payload) : 0;
}

std::uint64_t LeaderboardValue::GetUInt64() const
{
    return m_type == 2 ? m_payload : 0;
}

String LeaderboardValue::ToString() const
{
    String text;
    if (HoldsInt32())
        text.Printf("%d", GetInt32());
    else if (HoldsInt64())
        text.Printf("%" PRId64, GetInt64());
    else if (m_type == 2)
        text.Printf("%" PRIu64, m_payload);
    else if (m_type == TextType)
        text = m_text;
    return text;
}

} // namespace Kestrum
