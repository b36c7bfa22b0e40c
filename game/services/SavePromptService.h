#pragma once

namespace Kestrum {

// What the dialogs and save prompts ask of the application: pausing, saving a user's profile or settings and
// whether a user's saves are on.
class SavePromptService {
public:
    virtual ~SavePromptService() = default;
};

} // namespace Kestrum
