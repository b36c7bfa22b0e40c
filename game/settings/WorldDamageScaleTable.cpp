/*
 * Builds a lookup from mission rating to damage factor out of a sparse CSV table, then answers
 * queries from memory. Load has to run before the queries return anything but 1.0.
 */
#include "game/settings/WorldDamageScaleTable.h"

#include "core/settings/CSVTable.h"
#include "core/text/String.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

void WorldDamageScaleTable::Load(const CSVTable& table)
{
    m_scales.Clear();
    // Carried from one rating to the next: with cells only for 10 (1.5) and 20 (2.0), ratings 0 to
    // 9 get 1.0, 10 to 19 get 1.5 and 20 to 100 get 2.0.
    float scale = 1.0f;
    for (std::int32_t rating = 0; rating <= HighestRating; ++rating) {
        char ratingText[12];
        std::snprintf(ratingText, sizeof(ratingText), "%d", rating);
        CSVTableKey key;
        key.Add(String(ratingText));
        key.Add(String("DamageScale"));
        // A cell that is absent (or text) keeps the running value.
        table.GetFloat(key, scale);
        m_scales.PushBack(scale);
    }
}

float WorldDamageScaleTable::GetScale(const std::int32_t rating) const
{
    if (m_scales.IsEmpty())
        return 1.0f;
    const std::int32_t last = static_cast<std::int32_t>(m_scales.GetSize()) - 1;
    return m_scales[static_cast<std::uint32_t>(std::clamp(rating, 0, last))];
}

float WorldDamageScaleTable::GetScaleForRating(const std::uint32_t rating) const
{
    // Capped before the cast, since 0xFFFFFFFF would otherwise become -1 and be clamped to the
    // first entry instead of the last.
    return GetScale(static_cast<std::int32_t>(std::min<std::uint32_t>(rating, 0x7FFFFFFFu)));
}

} // namespace Kestrum
