#pragma once

#include "game/services/SavePromptService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the save-prompt service: each call goes to the application.
class CorvaneSavePromptServices final : public SavePromptService {
public:
    explicit CorvaneSavePromptServices(CorvaneGameApp& application) : m_application(application) {}

private:
    [[maybe_unused]] CorvaneGameApp& m_application;
};

} // namespace Kestrum
