#pragma once

#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

class CSVTable;

// The factor the level's own damage (world damage components, world weapons) grows by with the difficulty
// rating of the mission: one entry per rating 0 to 100, read from "worlddamagescale.csv" (key column the
// rating, column "DamageScale"). The file need only list the ratings where the factor changes: a missing row
// repeats the factor of the row before it, 1.0 before the first row present.
class WorldDamageScaleTable {
public:
    static constexpr const char* FileName = "worlddamagescale.csv";
    static constexpr std::int32_t HighestRating = 100;

    // Fills the 101 entries from the parsed table (one key column).
    void Load(const CSVTable& table);
    // Back to no entries: every rating scales by 1.0.
    void Clear() { m_scales.Clear(); }

    // 1.0 while the table is empty; otherwise the entry of the rating held to the table's entries.
    float GetScale(std::int32_t rating) const;
    // The same for an unsigned rating as the level reports it.
    float GetScaleForRating(std::uint32_t rating) const;
    std::uint32_t GetEntryCount() const { return m_scales.GetSize(); }
    bool IsEmpty() const { return m_scales.IsEmpty(); }

private:
    SettingsNumberList m_scales;
};

} // namespace Kestrum
