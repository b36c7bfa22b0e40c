#pragma once

#include "game/services/LobbyService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the lobby service.
class CorvaneLobbyServices final : public LobbyService {
public:
    explicit CorvaneLobbyServices(CorvaneGameApp& application) : m_application(application) {}

private:
    [[maybe_unused]] CorvaneGameApp& m_application;
};

} // namespace Kestrum
