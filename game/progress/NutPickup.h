#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

// A dropped nut: worth its value to the player who collects it once its activation delay has run out.
class NutPickup : public GameComponent {
public:
    // Denomination values ascending, each with its pickup templates; the reward multipliers by combo level - 1
    // and by number of players - 1 (the last entry holds past the end).
    struct Tables {
        Vector<std::uint32_t, MemoryBudgets::Game> values;
        Vector<Vector<HString, MemoryBudgets::Game>, MemoryBudgets::Game> templates;
        Vector<float, MemoryBudgets::Game> comboMultipliers;
        Vector<float, MemoryBudgets::Game> playerCountMultipliers;
    };

    HString GetTypeName() const override;

    void SetActivationDelay(float seconds) { m_fActivationDelay = seconds; }
    float GetActivationDelay() const { return m_fActivationDelay; }
    void SetValue(std::uint32_t value) { m_uValue = value; }
    std::uint32_t GetValue() const { return m_uValue; }

    // The process's tables; the defaults until the game's data replaces them.
    static Tables& GetTables();
    static void ResetTables();
    // The count of each denomination, ascending, that makes up amount from the largest down; a remainder
    // below the smallest value makes no nut.
    static void SplitAmount(std::uint32_t amount, Vector<std::uint32_t, MemoryBudgets::Game>& counts);
    static float GetComboMultiplier(std::uint32_t comboLevel);
    static float GetPlayerCountMultiplier(std::uint32_t players);

private:
    float m_fActivationDelay = 0.0f;
    std::uint32_t m_uValue = 0;
};

} // namespace Kestrum
