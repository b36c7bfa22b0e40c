// The menus' calls into the application, the developer's named screen flows ("show", "-show=") and the console's
// screen report.
#include "game/app/spine/CorvaneGameApp.h"

#include "core/content/ContentLoadManager.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/console/Console.h"
#include "engine/gui/GUIManager.h"
#include "game/hud/HUD.h"
#include "game/hud/TallyScreen.h"
#include "game/ui/GUIFrontEnd.h"
#include "game/ui/ShowFlows.h"

#include <cstdio>

namespace Kestrum {

// The tally that is up counts no phases, holds no leaderboard and has no sounds yet: its calls change nothing.
// A user without a session player stands for the first local user that has one.
void CorvaneGameApp::ShowTallyLeaderboard(std::uint32_t user)
{
    if (!IsLocalUserInSession(user))
        user = GetFirstLocalUserInSession();
    const TallyScreen* const tally = m_tally.get();
    if (user >= NoUser || !tally || !tally->IsInitialized() || tally->IsDone() ||
        tally->GetLeaderboardId() == TallyScreen::NoLeaderboard)
        return;
    ShowLeaderboardsForDevice(static_cast<std::int32_t>(user), tally->GetLeaderboardId(), 0);
}

void CorvaneGameApp::PlayTallyItemUnlockSound()
{
    TallyScreen::PlayItemUnlockSound();
}

bool CorvaneGameApp::IsLocalUserInSession(const std::uint32_t user) const
{
    const SessionInterface* const session = GetEngine().GetSession();
    return session && user < SessionInterface::LocalUserCount && session->IsLocalPlayerUser(user);
}

std::uint32_t CorvaneGameApp::GetFirstLocalUserInSession() const
{
    for (std::uint32_t user = 0; user < NoUser; ++user) {
        if (IsLocalUserInSession(user))
            return user;
    }
    return NoUser;
}

void CorvaneGameApp::SetTutorialPopupReadyForInput()
{
    if (HUD* const hud = GetGameHUD())
        hud->SetTutorialPopupReadyForInput();
}

void CorvaneGameApp::OnSplashScreenEvent()
{
    if (!m_splashDone)
        OnSplashScreenDone();
}

// The front end is up once the splash has ended and the content it waited for has loaded.
void CorvaneGameApp::RunPendingShowFlow()
{
    if (m_pendingShowFlow.IsEmpty() || !m_initialized || !m_splashDone)
        return;
    const ContentLoadManager* const content = GetEngine().GetContentLoadManager();
    if (content && !content->IsIdle())
        return;
    const String flow = m_pendingShowFlow;
    m_pendingShowFlow.Clear();
    RunShowFlow(flow);
}

void CorvaneGameApp::OnShowCommand(const Vector<String>& arguments)
{
    Console* const console = GetEngine().GetConsole();
    if (arguments.IsEmpty() || !RunShowFlow(arguments[0])) {
        String known("Flows: ");
        known.Append(ListShowFlows());
        if (console)
            console->Print(known);
    }
}

void CorvaneGameApp::OnPrintUIStateCommand()
{
    const GUIManager* const gui = GUIManager::GetInstance();
    if (!gui)
        return;
    String state = gui->PrintScreenState();
    if (state.EndsWith(String("\n")))
        state = state.Substring(0, state.GetSize() - 1);
    if (Console* const console = GetEngine().GetConsole())
        console->Print(state);
    else
        std::fprintf(stderr, "%s\n", state.CStr());
}

} // namespace Kestrum
