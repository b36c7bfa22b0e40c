/*
 * Declares the adapter through which the options menu saves settings and asks for a restart.
 */
#pragma once

#include "game/services/OptionsService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the options service.
class CorvaneOptionsServices final : public OptionsService {
public:
    explicit CorvaneOptionsServices(CorvaneGameApp& application)
        : m_application(application)
    {
    }

    bool CanSaveSettings(std::uint32_t device) const override;
    // False means the application's save was not started.
    bool SaveSettings(std::uint32_t device) override;
    void RequestRestart() override;

private:
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
