/*
 * Reports no lobby count-down and leaves the caller's seconds untouched.
 */
#include "game/app/LobbyCountdown.h"

namespace Kestrum {

bool GetLobbyCountdown(float&)
{
    return false;
}

bool RestartLobbyCountdown(float)
{
    return false;
}

} // namespace Kestrum
