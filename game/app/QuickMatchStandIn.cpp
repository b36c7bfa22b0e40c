/*
 * Answers that there is no quick match and no lobby count-down, so callers must expect null.
 */
#include "game/app/QuickMatchStandIn.h"

namespace Kestrum {

QuickMatch* GetApplicationQuickMatch()
{
    return nullptr;
}

bool GetLobbyCountdown(float&)
{
    return false;
}

bool RestartLobbyCountdown(float)
{
    return false;
}

} // namespace Kestrum
