#pragma once

namespace Kestrum {

// The "Lobby3" screen's count-down; until the lobby screens exist there is none to read or restart.
bool GetLobbyCountdown(float& seconds);
bool RestartLobbyCountdown(float seconds);

} // namespace Kestrum
