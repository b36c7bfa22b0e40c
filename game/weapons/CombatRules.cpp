#include "game/weapons/CombatRules.h"

#include "game/app/CorvaneGameApp.h"

namespace Kestrum::CombatRules {

namespace {

CombatState s_fallback;

} // namespace

CombatState Get()
{
    const CorvaneGameApp* const app = CorvaneGameApp::GetInstance();
    if (!app)
        return s_fallback;
    CombatState state;
    state.inHub = app->IsInVan();
    state.levelActive = app->IsLevelActive();
    state.combatPaused = app->IsCombatPaused();
    state.tutorial = app->GetCurrentMissionKey().GetName() == HString("Tutorial");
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
