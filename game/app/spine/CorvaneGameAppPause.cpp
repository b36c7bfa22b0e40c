// The pause: the pause menu, the co-op join panel's place in the frame and the screens kept when a game is left.
#include "game/app/spine/CorvaneGameApp.h"

#include "engine/Engine.h"
#include "engine/console/Console.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/input/InputDevice.h"
#include "engine/input/InputManager.h"
#include "engine/sound/SoundManager.h"
#include "game/ui/GUIPauseMenu.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_TutorialCoOpPlayerJoin.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr const char* AppPauseScreenName = "Pause";
constexpr const char* AppPauseAction = "UI.Pause";
// The player's own pause key, which the controls screen rebinds.
constexpr const char* AppPlayerPauseAction = "Player.Start";
constexpr std::uint32_t AppPauseAnyDevice = 4;

} // namespace

void CorvaneGameApp::Pause()
{
    OpenPauseScreen(AppPauseAnyDevice, true);
}

void CorvaneGameApp::OpenPauseScreen(const bool showMenu)
{
    OpenPauseScreen(AppPauseAnyDevice, showMenu);
}

// Nothing while the pause screen is up; the world's sounds pause, and the game too unless others play.
void CorvaneGameApp::OpenPauseScreen(const std::uint32_t device, const bool showMenu)
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (gui && gui->FindScreen(String(AppPauseScreenName)))
        return;
    m_pauseRequested = false;
    if (SoundManager* const sound = GetEngine().GetSoundManager())
        sound->SetCategoryPaused(HString("sound"), true);
    const bool alone = GetConnectionCount() == 0;
    if (alone)
        SetPaused();
    if (showMenu)
        ShowPauseMenu(static_cast<std::int32_t>(device < AppPauseAnyDevice ? device : AppPauseAnyDevice));
    std::fprintf(stderr, "Corvane: paused for device %u%s\n", device,
                 alone ? "" : "; the online game goes on");
}

void CorvaneGameApp::Unpause()
{
    m_pauseRequested = false;
    if (GUIManager* const gui = GUIManager::GetInstance()) {
        if (gui->FindScreen(String(AppPauseScreenName)))
            gui->QueueScreenRequestByName(String(AppPauseScreenName));
    }
    ClearPaused();
    if (SoundManager* const sound = GetEngine().GetSoundManager())
        sound->SetCategoryPaused(HString("sound"), false);
}

bool CorvaneGameApp::IsKeptScreen(const String& screenName) const
{
    return IsLoadingScreenName(screenName);
}

void CorvaneGameApp::UpdatePauseAndCoOpJoin()
{
    CheckPauseBinding();
    KeepTutorialCoOpPlayerJoinOnTop();
}

// "UI.Pause" or the player's pause key released during play opens the pause menu for the device that released it.
void CorvaneGameApp::CheckPauseBinding()
{
    const InputManager* const input = InputManager::GetInstance();
    GUIManager* const gui = GUIManager::GetInstance();
    InputDevice* device = nullptr;
    if (!input || !gui ||
        (!input->WasBindingReleased(String(AppPauseAction), AnyDeviceId, &device) &&
         !input->WasBindingReleased(String(AppPlayerPauseAction), AnyDeviceId, &device)) ||
        !device)
        return;
    // The console takes P as a letter of its line.
    if (!IsPlaying() || IsPauseInputBlocked() || gui->FindScreen(String(AppPauseScreenName)) ||
        gui->FindScreen(String(Console::ScreenName)) || m_coOpJoinRequested || GetSplashScreen())
        return;
    // A menu or dialog on top keeps its own keys.
    if (dynamic_cast<GUIScreenModal*>(gui->GetTopScreen()))
        return;
    const std::uint32_t deviceId = device->GetDeviceId();
    OpenPauseScreen(deviceId < AppPauseAnyDevice ? deviceId : AppPauseAnyDevice, true);
}

// The front end sends a first-time player to the tutorial: the panel opens now, over the loading screen.
void CorvaneGameApp::RequestTutorialCoOpPlayerJoin()
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui || m_coOpJoinRequested)
        return;
    if (!FindTutorialCoOpPlayerJoinScreen(*gui) && !PushTutorialCoOpPlayerJoinScreen(*gui)) {
        std::fprintf(stderr, "Corvane: the co-op join panel cannot be shown; the tutorial begins without it\n");
        return;
    }
    m_coOpJoinRequested = true;
}

bool CorvaneGameApp::IsTutorialWaitingForCoOpPlayerJoin() const
{
    return m_coOpJoinRequested && (IsTutorialMission() || IsTutorialPending());
}

// While the panel is open it stays the top screen (the loading screens come and go under it); once it has closed
// the tutorial level may begin.
void CorvaneGameApp::KeepTutorialCoOpPlayerJoinOnTop()
{
    if (!m_coOpJoinRequested)
        return;
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen_TutorialCoOpPlayerJoin* const panel = gui ? FindTutorialCoOpPlayerJoinScreen(*gui) : nullptr;
    if (!panel) {
        m_coOpJoinRequested = false;
        return;
    }
    if (gui->GetTopScreen() != panel && gui->GetScreenCount() > 0) {
        for (GUIScreenBase* const screen : gui->GetScreenStack()) {
            if (screen == panel) {
                gui->MoveScreenToTop(panel);
                break;
            }
        }
    }
}

} // namespace Kestrum
