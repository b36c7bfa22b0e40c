/*
 * Keeps one process-wide table of nut values, pickup names and reward multipliers, and answers
 * from it how an amount breaks into nuts and which multiplier applies. The table is built on first
 * use and handed out by reference, so changes made through it affect later calls until the
 * defaults are put back. Whoever replaces the values must keep them ascending, because the split
 * walks them from the end.
 */
#include "game/progress/NutPickup.h"

namespace Kestrum {

namespace {

NutPickup::Tables MakeDefaultTables()
{
    NutPickup::Tables tables;
    const struct {
        std::uint32_t value;
        const char* name;
    } denominations[] = {{1, "Nut1"}, {5, "Nut5"}, {25, "Nut25"}, {100, "Nut100"}};
    for (const auto& denomination : denominations) {
        tables.values.PushBack(denomination.value);
        Vector<HString, MemoryBudgets::Game> names;
        names.PushBack(HString(denomination.name));
        tables.templates.PushBack(names);
    }
    for (const float multiplier : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f})
        tables.comboMultipliers.PushBack(multiplier);
    for (const float multiplier : {1.0f, 1.25f, 1.5f, 1.75f})
        tables.playerCountMultipliers.PushBack(multiplier);
    return tables;
}

float PickMultiplier(const Vector<float, MemoryBudgets::Game>& multipliers, const std::uint32_t oneBased)
{
    if (multipliers.IsEmpty())
        return 1.0f;
    // Subtracting 1 from an unsigned 0 would wrap round and select the last entry, so 0 is treated
    // like 1.
    const std::uint32_t index = oneBased == 0 ? 0 : oneBased - 1;
    return multipliers[index < multipliers.GetSize() ? index : multipliers.GetSize() - 1];
}

} // namespace

HString NutPickup::GetTypeName() const
{
    static const HString name("NutPickup");
    return name;
}

NutPickup::Tables& NutPickup::GetTables()
{
    static Tables tables = MakeDefaultTables();
    return tables;
}

void NutPickup::ResetTables()
{
    GetTables() = MakeDefaultTables();
}

void NutPickup::SplitAmount(std::uint32_t amount, Vector<std::uint32_t, MemoryBudgets::Game>& counts)
{
    const Tables& tables = GetTables();
    counts.Clear();
    counts.Resize(tables.values.GetSize(), 0u);
    // With the default values, 137 becomes one 100, one 25, two 5s and two 1s, stored as 2, 2, 1,
    // 1.
    for (std::uint32_t index = tables.values.GetSize(); index-- > 0;) {
        const std::uint32_t value = tables.values[index];
        // A zero value would divide by zero; its count stays 0.
        if (value == 0)
            continue;
        counts[index] = amount / value;
        amount -= counts[index] * value;
    }
}

float NutPickup::GetComboMultiplier(const std::uint32_t comboLevel)
{
    return PickMultiplier(GetTables().comboMultipliers, comboLevel);
}

float NutPickup::GetPlayerCountMultiplier(const std::uint32_t players)
{
    return PickMultiplier(GetTables().playerCountMultipliers, players);
}

} // namespace Kestrum
