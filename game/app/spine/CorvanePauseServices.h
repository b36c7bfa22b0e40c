#pragma once

#include "game/services/PauseService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the pause service.
class CorvanePauseServices final : public PauseService {
public:
    explicit CorvanePauseServices(CorvaneGameApp& application)
        : m_application(application)
    {
    }

private:
    [[maybe_unused]] CorvaneGameApp& m_application;
};

} // namespace Kestrum
