#pragma once

#include "core/containers/Vector.h"
#include "core/math/StaticRandom.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

class CSVTable;
class LevelSettings;

using DropCandidateList = Vector<HString, MemoryBudgets::Game>;

// "nutcache": a cache of nuts, neither item nor weapon.
HString GetNutCacheName();
// "No Drop": an RPG drop roll that chose nothing.
HString GetNoRPGDropName();
// "no drop": a pickup drop roll that chose nothing (a different name from the RPG one: names compare exactly).
HString GetNoPickupDropName();
bool IsNutCache(HString name);
bool IsRPGDrop(HString name);
bool IsPickupDrop(HString name);

// One loot choice: an item, a player weapon or the nut cache, its share of the list and its nut value.
struct RPGDropEntry {
    HString name;
    float probability = 0.0f;
    std::int32_t nutValue = 0;
};

// A mission's loot table. Its rolls walk a StaticRandom from a stored seed, so the loot handed out after a
// checkpoint repeats when the level restarts there.
class RPGDropList {
public:
    using Entries = Vector<RPGDropEntry, MemoryBudgets::Game>;

    struct Drop {
        HString name;
        std::int32_t nutValue = 0;
    };

    virtual ~RPGDropList() = default;

    // The names a list's rows may give, in entry order: the item database's items in its sorted order, the
    // settings' player weapons by name, then "nutcache".
    static void GetCandidates(const LevelSettings& settings, DropCandidateList& candidates);

    // Rows "DropProbability" and "NutValue" per candidate name; both must be numbers above 2^-23. Shares are
    // normalised to sum 1 (a list whose probabilities sum to nothing keeps them as read). Replaces the entries.
    void Load(const CSVTable& table, const DropCandidateList& candidates);
    void Load(const CSVTable& table, const LevelSettings& settings);

    // Steps the generator and picks the entry its value falls in; "No Drop" with 0 nuts when none does.
    Drop RollDrop();
    // The entry a draw r in [0, 1) picks.
    Drop ChooseDrop(float r) const;

    // The generator resumes from the seed.
    void ResetRandom() { m_random.Seed(m_seed); }
    // The seed becomes the generator's position, so a later ResetRandom repeats the rolls from here.
    void SaveRandomPosition() { m_seed = m_random.GetIndex(); }
    // A fresh seed from the game's 15-bit generator, then ResetRandom.
    void Reseed();
    void SetSeed(std::uint32_t seed) { m_seed = seed; }
    std::uint32_t GetSeed() const { return m_seed; }
    std::uint32_t GetRandomIndex() const { return m_random.GetIndex(); }

    const Entries& GetEntries() const { return m_entries; }

private:
    Entries m_entries;
    StaticRandom m_random;
    std::uint32_t m_seed = 0;
};

// One pickup choice with its weight at each of the five combo levels.
struct PickupDropEntry {
    static constexpr std::uint32_t ComboLevels = 5;
    HString name;
    float probabilities[ComboLevels] = {};
};

// A robot kind's pickup table: a column of weights per combo level.
class PickupDropList {
public:
    using Entries = Vector<PickupDropEntry, MemoryBudgets::Game>;

    virtual ~PickupDropList() = default;

    // The settings' pickup type names in listing order, then "no drop".
    static void GetCandidates(const LevelSettings& settings, DropCandidateList& candidates);

    // Columns "DropProbability_ComboLevel1" to "..5" per candidate name; a row missing a cell or holding text
    // in one is left out, negative weights count 0, a row weighing nothing is left out, and each column is
    // normalised on its own. Replaces the entries.
    void Load(const CSVTable& table, const DropCandidateList& candidates);
    void Load(const CSVTable& table, const LevelSettings& settings);

    // A pickup type name or "no drop" for the combo level (held to 1..5), drawn from the game's generator.
    HString RollPickup(std::uint32_t comboLevel) const;
    // The same for a draw r in [0, 1).
    HString RollPickup(std::uint32_t comboLevel, float r) const;

    const Entries& GetEntries() const { return m_entries; }

private:
    Entries m_entries;
};

} // namespace Kestrum
