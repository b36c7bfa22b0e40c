#pragma once

#include "game/services/OptionsService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the options service.
class CorvaneOptionsServices final : public OptionsService {
public:
    explicit CorvaneOptionsServices(CorvaneGameApp& application) : m_application(application) {}

private:
    [[maybe_unused]] CorvaneGameApp& m_application;
};

} // namespace Kestrum
