/*
 * Holds the nut tuning in one process-wide record and splits reward amounts into counts of nuts.
 * Loading fills a separate record and swaps it in at the end, so the old values stay in force
 * while rows are read. Player counts and combo levels are one-based, denominations zero-based. The
 * splits go by index, not by points, so their "largest" and "smallest" hold only while the points
 * rise with the index.
 */
#include "game/progress/NutTable.h"

#include "core/settings/CSVTable.h"
#include "game/settings/LevelSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Kestrum {

namespace {

struct NutTableData {
    float playerCountMultipliers[NutTable::PlayerCountEntries];
    float comboMultipliers[NutTable::ComboEntries];
    std::int32_t minCorpseNuts = 0;
    std::int32_t points[NutTable::DenominationCount];
    NutTable::NameList names[NutTable::DenominationCount];

    // The arrays of numbers have no initialisers, so these fills give them their defined values.
    // The names are set here and not read by Load, so each Load or Reset also brings back the
    // single default name and drops lists given to SetNutObjectNames.
    NutTableData()
    {
        std::fill(std::begin(playerCountMultipliers), std::end(playerCountMultipliers), 1.0f);
        std::fill(std::begin(comboMultipliers), std::end(comboMultipliers), 1.0f);
        std::fill(std::begin(points), std::end(points), 0);
        for (std::uint32_t index = 0; index < NutTable::DenominationCount; ++index) {
            char name[16];
            std::snprintf(name, sizeof(name), "Nut%u", index);
            names[index].PushBack(HString(name));
        }
    }
};

// A local static is built on the first call, so the record is ready even when another static
// object's constructor asks for it.
NutTableData& NutData()
{
    static NutTableData data;
    return data;
}

String NutRowName(const char* const prefix, const std::uint32_t number)
{
    char row[32];
    std::snprintf(row, sizeof(row), "%s%d", prefix, static_cast<int>(number));
    return String(row);
}

// A cell as an integer: truncated toward zero, or rounded half up; out-of-range cells read as 0.
std::int32_t NutCellToInt(const float value, const bool round)
{
    // Rounding takes 2.5 to 3 and -2.5 to -2; truncation takes 2.9 to 2 and -2.9 to -2. The work
    // is in double because float cannot hold 2147483647 exactly, which would blur the range test
    // below.
    const double whole = round ? std::floor(static_cast<double>(value) + 0.5) : std::trunc(static_cast<double>(value));
    // Converting a value outside the integer's range is undefined, so this must come before the
    // cast. NaN needs the finite test, as it passes both comparisons.
    if (!std::isfinite(whole) || whole > std::numeric_limits<std::int32_t>::max() ||
        whole < std::numeric_limits<std::int32_t>::min())
        return 0;
    return static_cast<std::int32_t>(whole);
}

// Every denomination has an entry from the start, so the splits can index the result without
// growing it.
NutTable::Counts EmptyCounts()
{
    NutTable::Counts counts;
    counts.Resize(NutTable::DenominationCount, 0u);
    return counts;
}

} // namespace

void NutTable::Reset()
{
    NutData() = NutTableData();
}

void NutTable::Load(const RowReader& read)
{
    NutTableData loaded;
    float value = 0.0f;
    for (std::uint32_t count = 1; count <= PlayerCountEntries; ++count) {
        // The variable is shared by all rows and may still hold an earlier cell, so it counts only
        // when the reader reports success.
        if (read(NutRowName("NumPlayers_", count), value) && std::isfinite(value))
            loaded.playerCountMultipliers[count - 1] = value;
    }
    for (std::uint32_t level = 1; level <= ComboEntries; ++level) {
        if (read(NutRowName("Combo_", level), value) && std::isfinite(value))
            loaded.comboMultipliers[level - 1] = value;
    }
    if (read(String("MinCorpseNuts"), value))
        loaded.minCorpseNuts = NutCellToInt(value, true);
    for (std::uint32_t index = 0; index < DenominationCount; ++index) {
        const String row = NutRowName("NutPoints_", index);
        const bool present = read(row, value);
        // Points are truncated while the corpse minimum is rounded: a cell of 0.9 gives 0 points
        // and is refused, but a minimum of 0.5 becomes 1.
        loaded.points[index] = present ? NutCellToInt(value, false) : 0;
        if (loaded.points[index] <= 0)
            std::fprintf(stderr, "Loot: nut denomination \"%s\" is %s; no nuts of it are made\n", row.CStr(),
                         present ? "not above 0" : "missing");
    }
    NutData() = loaded;
}

void NutTable::Load(const LevelSettings& settings)
{
    // Capturing by reference is enough, since the reader is used only until this call returns.
    Load([&settings](const String& row, float& value) {
        CSVTableKey key;
        key.Add(row);
        key.Add(String("Value"));
        return settings.GetNutParameterValue(value, key);
    });
}

float NutTable::GetPlayerCountMultiplier(const std::uint32_t playerCount)
{
    return playerCount >= 1 && playerCount <= PlayerCountEntries ? NutData().playerCountMultipliers[playerCount - 1]
                                                                  : 1.0f;
}

float NutTable::GetComboMultiplier(const std::uint32_t comboLevel)
{
    return comboLevel >= 1 && comboLevel <= ComboEntries ? NutData().comboMultipliers[comboLevel - 1] : 1.0f;
}

std::int32_t NutTable::GetMinCorpseNuts()
{
    return NutData().minCorpseNuts;
}

std::int32_t NutTable::GetNutPoints(const std::uint32_t denomination)
{
    // SetNutPoints stores negative points unchanged; they are raised to 0 here, so readers see one
    // form of refusal.
    return denomination < DenominationCount ? std::max(NutData().points[denomination], 0) : 0;
}

std::uint32_t NutTable::GetNutObjectIndex(const std::uint32_t denomination, const float fraction)
{
    const std::uint32_t size = GetNutObjectNames(denomination).GetSize();
    // Written as a negation so that NaN also selects the first name.
    if (size == 0 || !(fraction > 0.0f))
        return 0;
    // With three names, 0.5 gives index 1; 1.0 would give 3, which the minimum brings back to 2.
    return std::min(static_cast<std::uint32_t>(static_cast<float>(size) * fraction), size - 1);
}

HString NutTable::GetNutObjectName(const std::uint32_t denomination, const std::uint32_t index)
{
    const NameList& names = GetNutObjectNames(denomination);
    return index < names.GetSize() ? names[index] : HString();
}

const NutTable::NameList& NutTable::GetNutObjectNames(const std::uint32_t denomination)
{
    // Gives an index past the table something lasting to refer to. Otherwise the reference points
    // into the live record, so its contents change with the next Load, Reset or SetNutObjectNames.
    static const NameList none;
    return denomination < DenominationCount ? NutData().names[denomination] : none;
}

void NutTable::SetNutPoints(const std::uint32_t denomination, const std::int32_t points)
{
    if (denomination < DenominationCount)
        NutData().points[denomination] = points;
}

void NutTable::SetPlayerCountMultiplier(const std::uint32_t playerCount, const float multiplier)
{
    if (playerCount >= 1 && playerCount <= PlayerCountEntries)
        NutData().playerCountMultipliers[playerCount - 1] = multiplier;
}

void NutTable::SetComboMultiplier(const std::uint32_t comboLevel, const float multiplier)
{
    if (comboLevel >= 1 && comboLevel <= ComboEntries)
        NutData().comboMultipliers[comboLevel - 1] = multiplier;
}

void NutTable::SetNutObjectNames(const std::uint32_t denomination, const NameList& names)
{
    if (denomination < DenominationCount && !names.IsEmpty())
        NutData().names[denomination] = names;
}

// With points 1, 5 and 25 in the first three entries and the others refused, 68 gives two 25s,
// three 5s and three 1s.
NutTable::Counts NutTable::SplitNuts(std::uint32_t amount)
{
    Counts counts = EmptyCounts();
    for (std::uint32_t index = DenominationCount; index-- > 0;) {
        const std::int32_t points = GetNutPoints(index);
        if (points <= 0)
            continue;
        counts[index] = amount / static_cast<std::uint32_t>(points);
        amount -= counts[index] * static_cast<std::uint32_t>(points);
    }
    return counts;
}

// The first usable entry takes all it can and the remainder is dropped: if it is worth 5, an
// amount of 7 gives one nut.
NutTable::Counts NutTable::SplitNutsSmallest(const std::uint32_t amount)
{
    Counts counts = EmptyCounts();
    for (std::uint32_t index = 0; index < DenominationCount; ++index) {
        const std::int32_t points = GetNutPoints(index);
        if (points > 0) {
            counts[index] = amount / static_cast<std::uint32_t>(points);
            break;
        }
    }
    return counts;
}

// The cap binds only the first pass, so a final count can exceed it. With points 1, 5 and 25 and a
// cap of 3, 168 first gives three of each, leaving 75; the greedy split adds three more 25s, for
// 3, 3 and 6. A cap of 0 gives the same result as SplitNuts.
NutTable::Counts NutTable::SplitNutsCapped(std::uint32_t amount, const std::uint32_t cap)
{
    Counts counts = EmptyCounts();
    for (std::uint32_t index = 0; index < DenominationCount; ++index) {
        const std::int32_t points = GetNutPoints(index);
        if (points <= 0)
            continue;
        counts[index] = std::min(cap, amount / static_cast<std::uint32_t>(points));
        amount -= counts[index] * static_cast<std::uint32_t>(points);
    }
    const Counts rest = SplitNuts(amount);
    for (std::uint32_t index = 0; index < DenominationCount; ++index)
        counts[index] += rest[index];
    return counts;
}

} // namespace Kestrum
