#pragma once

#include "game/services/FrontEndService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the frontEnd service.
class CorvaneFrontEndServices final : public FrontEndService {
public:
    explicit CorvaneFrontEndServices(CorvaneGameApp& application)
        : m_application(application)
    {
    }

private:
    [[maybe_unused]] CorvaneGameApp& m_application;
};

} // namespace Kestrum
