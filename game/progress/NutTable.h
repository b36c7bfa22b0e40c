#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>
#include <functional>

namespace Kestrum {

class LevelSettings;

// The nut tuning of "nutparameters.csv", process-wide: the reward multipliers by player count and combo level,
// the smallest corpse reward and the fourteen nut denominations with their pickup names ("Nut0" to "Nut13").
// A denomination that is missing or not above 0 is refused: the splits make no nut of it.
class NutTable {
public:
    static constexpr std::uint32_t DenominationCount = 14;
    static constexpr std::uint32_t PlayerCountEntries = 4;
    static constexpr std::uint32_t ComboEntries = 5;

    using Counts = Vector<std::uint32_t, MemoryBudgets::Game>;
    using NameList = Vector<HString, MemoryBudgets::Game>;
    // The "Value" cell of a row; false when the row or the cell is missing.
    using RowReader = std::function<bool(const String& row, float& value)>;

    // Back to the defaults: multipliers 1, no corpse minimum, every denomination 0 (refused).
    static void Reset();
    // Reads every row once; a missing row keeps its default. Refused denominations are logged.
    static void Load(const RowReader& read);
    static void Load(const LevelSettings& settings);

    static float GetPlayerCountMultiplier(std::uint32_t playerCount);
    static float GetComboMultiplier(std::uint32_t comboLevel);
    static std::int32_t GetMinCorpseNuts();
    static std::uint32_t GetDenominationCount() { return DenominationCount; }
    // The points of the denomination; 0 for a refused one or an index past the table.
    static std::int32_t GetNutPoints(std::uint32_t denomination);
    static bool IsDenominationUsable(std::uint32_t denomination) { return GetNutPoints(denomination) > 0; }
    static std::uint32_t GetNutObjectIndex(std::uint32_t denomination, float fraction);
    static HString GetNutObjectName(std::uint32_t denomination, std::uint32_t index);
    static const NameList& GetNutObjectNames(std::uint32_t denomination);

    // For tests and tools: one denomination's points as they stand (a value not above 0 refuses it) and the
    // multipliers.
    static void SetNutPoints(std::uint32_t denomination, std::int32_t points);
    static void SetPlayerCountMultiplier(std::uint32_t playerCount, float multiplier);
    static void SetComboMultiplier(std::uint32_t comboLevel, float multiplier);
    // One denomination's pickup templates, of which a drop picks each nut's by a random fraction (the loaded table
    // has one, "Nut" and the index); an empty list changes nothing.
    static void SetNutObjectNames(std::uint32_t denomination, const NameList& names);

    // Fourteen counts, entry i for denomination i, greedily from the largest; what no usable denomination
    // takes is dropped.
    static Counts SplitNuts(std::uint32_t amount);
    // Everything in the smallest denomination.
    static Counts SplitNutsSmallest(std::uint32_t amount);
    // At most cap of each denomination from the smallest up, the rest split greedily.
    static Counts SplitNutsCapped(std::uint32_t amount, std::uint32_t cap);
};

} // namespace Kestrum
