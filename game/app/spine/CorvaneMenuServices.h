#pragma once

#include "game/services/MenuService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the menu service: each call goes to the application.
class CorvaneMenuServices final : public MenuService {
public:
    explicit CorvaneMenuServices(CorvaneGameApp& application) : m_application(application) {}

private:
    [[maybe_unused]] CorvaneGameApp& m_application;
};

} // namespace Kestrum
