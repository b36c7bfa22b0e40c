/*
 * Forwards the application's holding-screen calls to the blocking load animation; shutdown resets
 * that animation and stops the end-game music as well.
 */
#include "game/app/spine/CorvaneGameApp.h"
#include "game/ui/GUIHoldingScreens.h"

namespace Kestrum {

void CorvaneGameApp::ShowBlockingLoadAnimation()
{
    // The flag is true when the game is not playing.
    PushBlockingLoadAnimation(!IsPlaying());
}

void CorvaneGameApp::HideBlockingLoadAnimation()
{
    PopBlockingLoadAnimation();
}

void CorvaneGameApp::UpdateHoldingScreens()
{
    UpdateBlockingLoadAnimation();
}

void CorvaneGameApp::ShutDownHoldingScreens()
{
    GetBlockingLoadAnimation().Reset();
    StopEndGameMusic();
}

} // namespace Kestrum
