#pragma once

#include "engine/GameApp.h"

namespace Kestrum::Test {

// An application that does nothing of its own: no frames drawn, no dialogs or load animations shown, input
// always allowed. Tests derive from it to record the few calls they look at.
class IdleGameApp : public GameApp {
public:
    using GameApp::GameApp;

    void OnLostConnectionToHost() override {}
    void Initialize() override {}
    void Update(float) override {}
    void Render(float) override {}
    void ShowDialogBox(const DialogRequest&) override {}
    void ShowBlockingLoadAnimation() override {}
    void HideBlockingLoadAnimation() override {}
    bool IsInputAllowed() override { return true; }
};

} // namespace Kestrum::Test
