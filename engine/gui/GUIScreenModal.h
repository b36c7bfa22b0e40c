#pragma once

#include "engine/gui/GUIScreen.h"
#include "engine/input/InputManager.h"

namespace Kestrum {

// A menu or dialog: while it has the focus only the "UI." input bindings answer.
class GUIScreenModal : public GUIScreen {
public:
    static constexpr const char* ModalBindingPrefix = "UI.";

    void OnLoseFocus() override
    {
        if (InputManager* const input = InputManager::GetInstance())
            input->ClearActiveBindingPrefix();
        GUIScreen::OnLoseFocus();
    }
    void OnGainFocus() override
    {
        GUIScreen::OnGainFocus();
        if (InputManager* const input = InputManager::GetInstance())
            input->SetActiveBindingPrefix(String(ModalBindingPrefix));
    }
};

} // namespace Kestrum
