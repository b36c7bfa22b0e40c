#pragma once

namespace Kestrum {

// The open "Lobby3" screen's quick-match countdown. Get answers only while the lobby counts down as host (the seconds
// left); Restart puts a client's lobby into its quick-match wait and moves its countdown end. Both are false without an
// open lobby.
bool GetLobbyCountdown(float& seconds);
bool RestartLobbyCountdown(float seconds);

// The longest countdown the open lobby allows: the larger of its "QuickmatchDelayNotFull" and
// "QuickmatchDelayWhenFull"; 5 seconds, their default, without an open lobby.
float GetLobbyCountdownLimit();

// A countdown another machine sent, made safe to use: false for a value that is not a finite number; otherwise the
// value clamped to [0, limit].
bool ClampReceivedCountdown(float seconds, float limit, float& clamped);

} // namespace Kestrum
