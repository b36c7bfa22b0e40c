/*
 * Keeps, for each difficulty, a list of robot kinds sorted by weight and answers draws from it.
 * Load does the checking, sorting and scaling once; the draw methods are const and rely on that
 * order and on the smallest cost it recorded. One kind of draw walks a running sum of weights from
 * the light end, the other walks from the heavy end until a cost fits a budget. Before Load the
 * lists are empty, so every draw returns false.
 */
#include "game/settings/SpawnList.h"

#include "core/math/GlobalRandom.h"
#include "core/settings/CSVTable.h"
#include "game/settings/GameSettings.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

// A weight sum at or below this is treated as zero: Load then leaves the weights as read instead
// of dividing by almost nothing.
constexpr float SpawnListWeightEpsilon = 1.1920929e-7f;

// Indexed by difficulty, so the order must stay normal, hard, insane here and in the cost columns.
const char* const SpawnListWeightColumns[SpawnList::DifficultyCount] = {
    "weight_normaldifficulty", "weight_harddifficulty", "weight_insanedifficulty"};
const char* const SpawnListCostColumns[SpawnList::DifficultyCount] = {
    "cost_normaldifficulty", "cost_harddifficulty", "cost_insanedifficulty"};

bool ReadSpawnListCell(const CSVTable& table, const String& row, const char* column, float& value)
{
    CSVTableKey key;
    key.Add(row);
    key.Add(String(column));
    return table.GetFloat(key, value);
}

// Keeps the index inside m_entries: -1 becomes 0 and 7 becomes 2.
std::uint32_t HoldSpawnListDifficulty(const std::int32_t difficulty)
{
    return static_cast<std::uint32_t>(std::clamp(difficulty, 0, static_cast<std::int32_t>(SpawnList::DifficultyCount) - 1));
}

} // namespace

void SpawnList::Load(const String& name, const CSVTable& table, const NameList& robotNames)
{
    m_name = name;
    m_minimumCost = NoCost;
    for (EntryList& entries : m_entries)
        entries.Clear();
    for (std::uint32_t d = 0; d < DifficultyCount; ++d) {
        for (const String& robot : robotNames) {
            float weight = 0.0f;
            float cost = 0.0f;
            if (!ReadSpawnListCell(table, robot, SpawnListWeightColumns[d], weight) ||
                !ReadSpawnListCell(table, robot, SpawnListCostColumns[d], cost))
                continue;
            // NaN fails both tests.
            if (!(weight >= 0.0f && weight <= MaxWeight) || !(cost >= 1.0f && cost <= static_cast<float>(MaxCost)))
                continue;
            // The fraction is dropped, so 2.9 costs 2; the range test above guarantees a result of
            // at least 1.
            const auto wholeCost = static_cast<std::uint32_t>(cost);
            m_entries[d].PushBack({robot, weight, wholeCost});
            m_minimumCost = std::min(m_minimumCost, wholeCost);
        }
    }
    // Runs upwards so that a copy can be copied again: with only normal filled, hard takes
    // normal's entries and insane takes them from hard. An empty normal list stays empty.
    for (std::uint32_t d = 1; d < DifficultyCount; ++d) {
        if (m_entries[d].IsEmpty())
            m_entries[d] = m_entries[d - 1];
    }
    for (EntryList& entries : m_entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const SpawnListEntry& a, const SpawnListEntry& b) { return a.weight < b.weight; });
        // Summed in double because eleven weights of MaxWeight would already exceed the largest
        // float.
        double sum = 0.0;
        for (const SpawnListEntry& entry : entries)
            sum += entry.weight;
        // Weights 1 and 3 become 0.25 and 0.75, the shares DrawWithRandom compares its random
        // number with.
        if (sum > SpawnListWeightEpsilon) {
            for (SpawnListEntry& entry : entries)
                entry.weight = static_cast<float>(entry.weight / sum);
        }
    }
}

const SpawnList::EntryList& SpawnList::GetEntries(const std::int32_t difficulty) const
{
    return m_entries[HoldSpawnListDifficulty(difficulty)];
}

const SpawnList::EntryList& SpawnList::GetEntriesForCurrentDifficulty() const
{
    return GetEntries(GameSettings::GetCurrentDifficulty());
}

bool SpawnList::DrawRandom(String& robotName, std::uint32_t& cost) const
{
    return DrawWithRandom(GlobalRandom::UniformRandomFloat32(), GameSettings::GetCurrentDifficulty(), robotName, cost);
}

// With shares 0.25 and 0.75, a random 0.1 picks the first and 0.25 the second, as the sum must
// exceed the number. Zero weights sort first and leave the sum at 0, so they are never picked. On
// false the outputs stay untouched.
bool SpawnList::DrawWithRandom(const float random, const std::int32_t difficulty, String& robotName,
                               std::uint32_t& cost) const
{
    float sum = 0.0f;
    for (const SpawnListEntry& entry : GetEntries(difficulty)) {
        sum += entry.weight;
        if (sum > random) {
            robotName = entry.robotName;
            cost = entry.cost;
            return true;
        }
    }
    return false;
}

bool SpawnList::DrawAffordable(const std::uint32_t budget, String& robotName, std::uint32_t& cost) const
{
    return DrawAffordableAt(GameSettings::GetCurrentDifficulty(), budget, robotName, cost);
}

bool SpawnList::DrawAffordableAt(const std::int32_t difficulty, const std::uint32_t budget, String& robotName,
                                 std::uint32_t& cost) const
{
    const EntryList& entries = GetEntries(difficulty);
    // The minimum spans all difficulties, so passing this test does not yet mean that an entry
    // here fits.
    if (budget < m_minimumCost || entries.IsEmpty())
        return false;
    // Goes from the heaviest entry down; among equal weights the later kind wins. With costs 5 and
    // 20 in ascending weight and a budget of 10, the 20 is skipped and the 5 taken.
    for (std::uint32_t i = entries.GetSize(); i-- > 0;) {
        if (entries[i].cost <= budget) {
            robotName = entries[i].robotName;
            cost = entries[i].cost;
            return true;
        }
    }
    return false;
}

bool SpawnList::CanDrawWithin(const std::int32_t difficulty, const std::uint32_t budget) const
{
    if (budget < m_minimumCost)
        return false;
    // The two conditions may be met by different entries: a weighted kind at cost 50 and a
    // zero-weight kind at cost 5 pass with a budget of 10, and DrawAffordableAt, which ignores
    // weights, returns the second.
    bool weighted = false;
    bool affordable = false;
    for (const SpawnListEntry& entry : GetEntries(difficulty)) {
        weighted = weighted || entry.weight > 0.0f;
        affordable = affordable || entry.cost <= budget;
    }
    return weighted && affordable;
}

} // namespace Kestrum
