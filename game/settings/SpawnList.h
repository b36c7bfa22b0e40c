#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class CSVTable;

// One robot kind a spawn list may hand out at one difficulty: its lower-case name, its share of the
// difficulty's total weight, and the points a spawner pays for it.
struct SpawnListEntry {
    String robotName;
    float weight = 0.0f;
    std::uint32_t cost = 0;
};

// The robot kinds a "SpawnList" spawner or a "SpawnWaves" wave draws from, by difficulty (0 normal, 1 hard,
// 2 insane): one CSV table per list, a row per robot kind ("Weight_NormalDifficulty", "Cost_NormalDifficulty",
// and the same for "Hard" and "Insane"). Read once at start-up, then only drawn from.
class SpawnList {
public:
    static constexpr std::uint32_t DifficultyCount = 3;
    static constexpr std::uint32_t MaxCost = 1u << 30;
    static constexpr std::uint32_t NoCost = 0xFFFFFFFFu;
    static constexpr float MaxWeight = 3.4028234e37f;
    using EntryList = Vector<SpawnListEntry, MemoryBudgets::Game>;
    using NameList = Vector<String, MemoryBudgets::Game>;

    // Fills the list from the table's rows of the given robot kinds (looked up as given, so lower-case names
    // meet a table read in lower case), in their order. A row counts at a difficulty when both its weight
    // (0 to MaxWeight) and its cost (1 to MaxCost) are there; a negative weight or an out-of-range cost leaves
    // the kind out there. A difficulty without any kind takes the entries of the one before it. Each
    // difficulty's entries are ordered by ascending weight (ties keep the kinds' order) and their weights
    // divided by their sum when the sum is above 0.
    void Load(const String& name, const CSVTable& table, const NameList& robotNames);

    const String& GetName() const { return m_name; }
    // The entries of a difficulty held to 0 ... 2.
    const EntryList& GetEntries(std::int32_t difficulty) const;
    // The entries of the game's current difficulty.
    const EntryList& GetEntriesForCurrentDifficulty() const;
    // The smallest cost of any entry of any difficulty; NoCost for an empty list.
    std::uint32_t GetMinimumCost() const { return m_minimumCost; }

    // A kind drawn by weight with the global random generator at the current difficulty; false when nothing
    // qualifies (no entries, or every weight 0).
    bool DrawRandom(String& robotName, std::uint32_t& cost) const;
    // The same with the random number in [0, 1) and the difficulty given.
    bool DrawWithRandom(float random, std::int32_t difficulty, String& robotName, std::uint32_t& cost) const;
    // The most likely kind whose cost the budget covers, at the current difficulty; false when the budget is
    // below the cheapest cost of any difficulty or no entry fits.
    bool DrawAffordable(std::uint32_t budget, String& robotName, std::uint32_t& cost) const;
    bool DrawAffordableAt(std::int32_t difficulty, std::uint32_t budget, String& robotName, std::uint32_t& cost) const;
    // A spawner with that budget can still get a robot at the difficulty: some weight is above 0 and some cost
    // fits the budget.
    bool CanDrawWithin(std::int32_t difficulty, std::uint32_t budget) const;

private:
    String m_name;
    EntryList m_entries[DifficultyCount];
    std::uint32_t m_minimumCost = NoCost;
};

} // namespace Kestrum
