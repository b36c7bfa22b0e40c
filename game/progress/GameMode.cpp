/*
 * Turns a mode name into a kind and a kind into a newly allocated mode object that nothing here
 * keeps, so disposing of it is up to the caller.
 */
#include "game/progress/GameMode.h"

#include "core/memory/MemoryManager.h"

namespace Kestrum {

GameMode::Kind GameMode::KindFromName(const String& name)
{
    if (name.CompareASCIICaseInsensitive("Objective") == 0)
        return Kind::Objective;
    if (name.CompareASCIICaseInsensitive("Survival") == 0)
        return Kind::Survival;
    if (name.CompareASCIICaseInsensitive("Caravan") == 0)
        return Kind::Caravan;
    return Kind::Traversal;
}

GameMode* GameMode::Create(const Kind kind)
{
    switch (kind) {
    case Kind::Objective:
        return new (MemoryBudgets::Game) ObjectiveGameMode();
    case Kind::Survival:
        return new (MemoryBudgets::Game) SurvivalGameMode();
    case Kind::Caravan:
        return new (MemoryBudgets::Game) CaravanGameMode();
    case Kind::Traversal:
        break;
    }
    // Kept outside the switch so that a value outside the enumeration gets a mode as well.
    return new (MemoryBudgets::Game) TraversalGameMode();
}

void GameMode::LoadTables(const IniSection*) {}

} // namespace Kestrum
