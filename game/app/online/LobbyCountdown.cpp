#include "game/app/online/LobbyCountdown.h"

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
