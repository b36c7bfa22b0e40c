#pragma once

namespace Kestrum {

// What damage and rounds ask of the running game: the hub (the game mode's answer), whether the level is active,
// combat paused, the tutorial mission. Read from the game application while it exists; otherwise from the values
// a test or tool sets here (by default an active level outside the hub).
struct CombatState {
    bool inHub = false;
    bool levelActive = true;
    bool combatPaused = false;
    bool tutorial = false;
};

namespace CombatRules {

CombatState Get();
bool IsInHub();
// Players' rounds count players as targets: only in the hub.
bool PlayerRoundsHitPlayers();
// Used without a game application.
void SetFallback(const CombatState& state);

} // namespace CombatRules
} // namespace Kestrum
