/*
 * Answers combat questions from the running game's services. Each call to Get reads them afresh,
 * so a change of level or pause shows at once.
 */
#include "game/weapons/CombatRules.h"

#include "game/progress/MissionKey.h"
#include "game/services/GameServices.h"

namespace Kestrum::CombatRules {

namespace {

CombatState s_fallback;

} // namespace

CombatState Get()
{
    const GameStateService* const app = GameServices::State();
    const LevelService* const level = GameServices::Level();
    // Both services are needed; with one missing, the whole fallback is used rather than a mix.
    if (!app || !level)
        return s_fallback;
    CombatState state;
    state.inHub = app->IsHubLevel();
    state.levelActive = app->IsLevelActive();
    state.combatPaused = app->IsCombatPaused();
    state.tutorial = IsTutorialMissionKey(level->GetCurrentMissionKey());
    return state;
}

bool IsInHub()
{
    return Get().inHub;
}

bool PlayerRoundsHitPlayers()
{
    return IsInHub();
}

void SetFallback(const CombatState& state)
{
    s_fallback = state;
}

} // namespace Kestrum::CombatRules
