/*
 * Gives the pause menu its actions and its view of the game. The application answers for the
 * mission, the screens and the connections, while the network manager and the engine's session
 * answer on hosting and sign-in.
 */
#include "game/app/spine/CorvanePauseServices.h"

#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "game/app/online/QuickMatch.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "online/NetworkManager.h"

namespace Kestrum {

void CorvanePauseServices::Unpause()
{
    m_application.Unpause();
}

void CorvanePauseServices::ExitToLobby()
{
    m_application.ExitToLobby();
}

// The van is a mission with its own key, so going there takes the StartMission path.
void CorvanePauseServices::StartVanMission()
{
    m_application.StartMission(GetVanMissionKey());
}

bool CorvanePauseServices::IsInVan() const
{
    return m_application.IsInVan();
}

bool CorvanePauseServices::IsInTutorial() const
{
    return m_application.IsInTutorial();
}

GameMode* CorvanePauseServices::GetGameMode() const
{
    return m_application.GetGameMode();
}

bool CorvanePauseServices::IsServer() const
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    // A game without a network manager counts as its own server.
    return !network || network->IsServer();
}

std::uint32_t CorvanePauseServices::GetConnectionCount() const
{
    return CorvaneGameApp::GetConnectionCount();
}

bool CorvanePauseServices::IsQuickMatchGame() const
{
    const QuickMatch* const quickMatch = m_application.GetQuickMatch();
    // The object may exist while the game isn't a quick match, so both tests are needed.
    return quickMatch && quickMatch->IsQuickmatch();
}

bool CorvanePauseServices::IsSignedInOnline(const std::uint32_t device) const
{
    const SessionInterface* const session = m_application.GetEngine().GetSession();
    // Compares with one exact state; any other sign-in state counts as not online.
    return session && session->GetUserSignInState(device) == SessionInterface::SignedInOnline;
}

bool CorvanePauseServices::IsKeptScreen(const String& screenName) const
{
    return m_application.IsKeptScreen(screenName);
}

void CorvanePauseServices::ClearMovieKeepFlag()
{
    m_application.ClearMovieKeepFlag();
}

GUIScreen* CorvanePauseServices::GetSplashScreen() const
{
    return m_application.GetSplashScreen();
}

} // namespace Kestrum
