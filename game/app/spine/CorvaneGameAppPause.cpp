// The pause: the pause menu, the co-op join panel's place in the frame and the screens kept when a game is left.
#include "game/app/spine/CorvaneGameApp.h"

#include "engine/Engine.h"
#include "engine/gui/GUIManager.h"
#include "engine/sound/SoundManager.h"

namespace Kestrum {

void CorvaneGameApp::Pause()
{
    OpenPauseScreen(true);
}

// Nothing while the pause screen is up; the world's sounds pause, and the game too unless others play.
void CorvaneGameApp::OpenPauseScreen(bool)
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (gui && gui->FindScreen(String("Pause")))
        return;
    if (SoundManager* const sound = GetEngine().GetSoundManager())
        sound->SetCategoryPaused(HString("sound"), true);
    if (GetConnectionCount() == 0)
        SetPaused();
}

void CorvaneGameApp::Unpause()
{
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String("Pause"));
    ClearPaused();
    if (SoundManager* const sound = GetEngine().GetSoundManager())
        sound->SetCategoryPaused(HString("sound"), false);
}

void CorvaneGameApp::RequestTutorialCoOpPlayerJoin() {}

} // namespace Kestrum
