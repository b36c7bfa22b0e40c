/*
 * Connects the quick-match countdown to whichever lobby screen is open, looking the screen up
 * afresh on each call so that no pointer outlives it.
 */
#include "game/app/online/LobbyCountdown.h"

#include "game/ui/GUIScreen_Lobby.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

constexpr float DefaultQuickmatchDelay = 5.0f;

} // namespace

// On false, seconds is left untouched.
bool GetLobbyCountdown(float& seconds)
{
    const GUIScreen_Lobby* const lobby = FindOpenLobbyScreen();
    if (!lobby || !lobby->IsHostCountingDown())
        return false;
    seconds = lobby->GetCountdownRemaining();
    return true;
}

bool RestartLobbyCountdown(const float seconds)
{
    GUIScreen_Lobby* const lobby = FindOpenLobbyScreen();
    if (!lobby)
        return false;
    lobby->EnterClientQuickmatch();
    lobby->SetCountdownRemaining(seconds);
    return true;
}

float GetLobbyCountdownLimit()
{
    const GUIScreen_Lobby* const lobby = FindOpenLobbyScreen();
    if (!lobby)
        return DefaultQuickmatchDelay;
    return std::max(lobby->GetDelayNotFull(), lobby->GetDelayWhenFull());
}

bool ClampReceivedCountdown(const float seconds, const float limit, float& clamped)
{
    if (!std::isfinite(seconds))
        return false;
    // A limit that is not finite or not above 0 allows no countdown at all. With a limit of 5, 7
    // becomes 5 and -1 becomes 0.
    const float upper = std::isfinite(limit) && limit > 0.0f ? limit : 0.0f;
    clamped = seconds < 0.0f ? 0.0f : (seconds > upper ? upper : seconds);
    return true;
}

} // namespace Kestrum
