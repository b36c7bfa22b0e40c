/*
 * Passes the lobby's requests on to the application, its quick match and the engine's session,
 * holding nothing but a reference to the application.
 */
#pragma once

#include "game/services/LobbyService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the lobby service.
class CorvaneLobbyServices final : public LobbyService {
public:
    explicit CorvaneLobbyServices(CorvaneGameApp& application)
        : m_application(application)
    {
    }

    bool AddLocalPlayer(std::uint32_t device) override;
    void ResetQuickMatch(bool quickmatch) override;
    void SendQuickmatchCountdown() override;
    void SendLocalUserSessionData(std::uint32_t device) override;

private:
    // Not owned; the application must outlive this object.
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
