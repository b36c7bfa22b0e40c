/*
 * Turns CSV rows into weighted drop tables and draws from them. Both lists follow the same path:
 * GetCandidates gathers the names to look up, Load keeps the rows with usable weights and scales
 * them to shares, and a roll adds up the shares until the sum reaches a draw. Entry order
 * therefore decides which name a given draw yields. RPG rolls step the list's own seeded
 * generator, while pickup rolls without a given draw take one from the global generator.
 */
#include "game/settings/DropLists.h"

#include "core/math/GlobalRandom.h"
#include "core/settings/CSVTable.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGItemManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Kestrum {

namespace {

// Weights and nut values at or below this count as nothing.
constexpr float DropListEpsilon = 1.1920929e-7f;

// The key is the row name, then the column name. Infinity and NaN count as a failed read, since
// either would spoil the sums the shares are divided by.
bool ReadDropCell(const CSVTable& table, const HString row, const char* const column, float& value)
{
    CSVTableKey key;
    key.Add(String(row.CStr()));
    key.Add(String(column));
    return table.GetFloat(key, value) && std::isfinite(value);
}

// The first mention of a name keeps its place. A repeated name would load its row twice and double
// its weight, so it is dropped.
void AddCandidate(DropCandidateList& candidates, const HString name)
{
    if (!name.IsEmpty() && std::find(candidates.begin(), candidates.end(), name) == candidates.end())
        candidates.PushBack(name);
}

// Halves round up: 2.5 gives 3, and 0.4 gives 0. The limit is tested before the cast because
// casting a double beyond the integer range is undefined; the lower end needs no test, as Load
// passes positive values only.
std::int32_t RoundNutValue(const float value)
{
    const double rounded = std::floor(static_cast<double>(value) + 0.5);
    return rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(rounded);
}

} // namespace

HString GetNutCacheName()
{
    static const HString name("nutcache");
    return name;
}

HString GetNoRPGDropName()
{
    static const HString name("No Drop");
    return name;
}

HString GetNoPickupDropName()
{
    static const HString name("no drop");
    return name;
}

bool IsNutCache(const HString name) { return name == GetNutCacheName(); }
bool IsRPGDrop(const HString name) { return !(name == GetNoRPGDropName()); }
bool IsPickupDrop(const HString name) { return !(name == GetNoPickupDropName()); }

void RPGDropList::GetCandidates(const LevelSettings& settings, DropCandidateList& candidates)
{
    candidates.Clear();
    const RPGItemManager& items = RPGItemManager::Get();
    for (std::uint32_t index = 0; index < items.GetItemCount(); ++index)
        AddCandidate(candidates, items.GetItemAt(index).GetName());
    // The weapon table is a hash table: its order would change the rolls, so the player weapons go by name.
    Vector<HString, MemoryBudgets::Game> weapons;
    for (const auto& node : settings.GetRPGItemTable()) {
        if (node.value && node.value->playerWeapon)
            weapons.PushBack(node.key);
    }
    std::sort(weapons.begin(), weapons.end(),
              [](const HString a, const HString b) { return std::strcmp(a.CStr(), b.CStr()) < 0; });
    // A weapon that shares its name with an item adds no second entry and keeps the item's earlier
    // place.
    for (const HString weapon : weapons)
        AddCandidate(candidates, weapon);
    AddCandidate(candidates, GetNutCacheName());
}

void RPGDropList::Load(const CSVTable& table, const LevelSettings& settings)
{
    DropCandidateList candidates;
    GetCandidates(settings, candidates);
    Load(table, candidates);
}

void RPGDropList::Load(const CSVTable& table, const DropCandidateList& candidates)
{
    m_entries.Clear();
    double sum = 0.0;
    for (const HString candidate : candidates) {
        float nutValue = 0.0f;
        float probability = 0.0f;
        if (!ReadDropCell(table, candidate, "NutValue", nutValue) || !(nutValue > DropListEpsilon))
            continue;
        if (!ReadDropCell(table, candidate, "DropProbability", probability) || !(probability > DropListEpsilon))
            continue;
        RPGDropEntry entry;
        entry.name = candidate;
        entry.probability = probability;
        entry.nutValue = RoundNutValue(nutValue);
        m_entries.PushBack(entry);
        sum += static_cast<double>(probability);
    }
    // Weights 1 and 3 become shares 0.25 and 0.75. An empty list has sum 0 and skips the division.
    if (sum > static_cast<double>(DropListEpsilon)) {
        for (RPGDropEntry& entry : m_entries)
            entry.probability = static_cast<float>(static_cast<double>(entry.probability) / sum);
    }
}

// Each roll moves the generator on, even with an empty list, so the number of rolls made is part
// of the repeatable sequence.
RPGDropList::Drop RPGDropList::RollDrop() { return ChooseDrop(m_random.UniformRandomFloat32()); }

// With shares 0.25 and 0.75, r = 0.25 picks the first entry and r = 0.3 the second. Rounded shares
// can add up to slightly less than 1, in which case a draw close to 1 passes the last entry and
// keeps the "No Drop" set at the start.
RPGDropList::Drop RPGDropList::ChooseDrop(const float r) const
{
    Drop drop;
    drop.name = GetNoRPGDropName();
    float running = 0.0f;
    for (const RPGDropEntry& entry : m_entries) {
        running += entry.probability;
        if (running >= r) {
            drop.name = entry.name;
            drop.nutValue = entry.nutValue;
            break;
        }
    }
    return drop;
}

void RPGDropList::Reseed()
{
    // The seed has to be stored first, because ResetRandom restarts the generator from m_seed.
    m_seed = static_cast<std::uint32_t>(GlobalRandom::Rand());
    ResetRandom();
}

void PickupDropList::GetCandidates(const LevelSettings& settings, DropCandidateList& candidates)
{
    candidates.Clear();
    for (const HString name : settings.GetPickupTypeNames())
        AddCandidate(candidates, name);
    // "no drop" is a candidate like the others, so the table can give it a row with weights of its
    // own.
    AddCandidate(candidates, GetNoPickupDropName());
}

void PickupDropList::Load(const CSVTable& table, const LevelSettings& settings)
{
    DropCandidateList candidates;
    GetCandidates(settings, candidates);
    Load(table, candidates);
}

void PickupDropList::Load(const CSVTable& table, const DropCandidateList& candidates)
{
    m_entries.Clear();
    double sums[PickupDropEntry::ComboLevels] = {};
    for (const HString candidate : candidates) {
        PickupDropEntry entry;
        entry.name = candidate;
        bool complete = true;
        double total = 0.0;
        for (std::uint32_t level = 0; complete && level < PickupDropEntry::ComboLevels; ++level) {
            char column[48];
            // Levels count from 0 but columns from 1, so level 0 reads
            // "DropProbability_ComboLevel1".
            std::snprintf(column, sizeof(column), "%s%u", "DropProbability_ComboLevel", level + 1);
            float value = 0.0f;
            complete = ReadDropCell(table, candidate, column, value);
            entry.probabilities[level] = std::max(value, 0.0f);
            total += static_cast<double>(entry.probabilities[level]);
        }
        // The row is judged whole before it reaches the column sums, so a rejected row leaves no
        // trace in the shares of the others.
        if (!complete || !(total > static_cast<double>(DropListEpsilon)))
            continue;
        for (std::uint32_t level = 0; level < PickupDropEntry::ComboLevels; ++level)
            sums[level] += static_cast<double>(entry.probabilities[level]);
        m_entries.PushBack(entry);
    }
    // A column that sums to nothing stays at zero, and RollPickup then answers "no drop" for that
    // level.
    for (std::uint32_t level = 0; level < PickupDropEntry::ComboLevels; ++level) {
        if (!(sums[level] > static_cast<double>(DropListEpsilon)))
            continue;
        for (PickupDropEntry& entry : m_entries)
            entry.probabilities[level] = static_cast<float>(static_cast<double>(entry.probabilities[level]) / sums[level]);
    }
}

HString PickupDropList::RollPickup(const std::uint32_t comboLevel) const
{
    return RollPickup(comboLevel, GlobalRandom::UniformRandomFloat32());
}

HString PickupDropList::RollPickup(const std::uint32_t comboLevel, const float r) const
{
    // Levels 0 and 1 both use column 0; level 5 and above use column 4.
    const std::uint32_t column = std::clamp(comboLevel, 1u, PickupDropEntry::ComboLevels) - 1;
    float running = 0.0f;
    for (const PickupDropEntry& entry : m_entries) {
        const float weight = entry.probabilities[column];
        running += weight;
        // The weight test matters for r = 0: with weights 0 and 1 the first entry already meets
        // running >= r, yet it must not be picked at this level, so the second one is.
        if (running >= r && weight > DropListEpsilon)
            return entry.name;
    }
    return GetNoPickupDropName();
}

} // namespace Kestrum
