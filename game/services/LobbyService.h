#pragma once

#include <cstdint>

namespace Kestrum {

// What the online lobby asks of the application. Device ids are local user slots 0 to 3.
class LobbyService {
public:
    virtual ~LobbyService() = default;

    // Joins the device's signed-in user to the game as the primary user joins; false when refused (no such user, the
    // four places taken, or a matchmaker searching or hosting).
    virtual bool AddLocalPlayer(std::uint32_t device) = 0;
    // The quick match's mode: on builds the mission lists and restarts its countdown, off forgets them.
    virtual void ResetQuickMatch(bool quickmatch) = 0;
    // On the host, while the lobby counts a quick match down: the time left to every client.
    virtual void SendQuickmatchCountdown() = 0;
    // Sends the device's session-player record to the other machines again.
    virtual void SendLocalUserSessionData(std::uint32_t device) = 0;
};

} // namespace Kestrum
