#include "game/app/online/CorvaneLobbyServices.h"

#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "game/app/online/QuickMatch.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/services/CorvaneMatchmaker.h"

#include <cstdio>

namespace Kestrum {

// The user joins as the primary user does at start-up: marked a local player, and asking the session for a place.
bool CorvaneLobbyServices::AddLocalPlayer(const std::uint32_t device)
{
    SessionInterface* const session = m_application.GetEngine().GetSession();
    if (!session || device >= SessionInterface::LocalUserCount)
        return false;
    if (session->IsLocalPlayerUser(device))
        return true;
    const CorvaneMatchmaker* const matchmaker = CorvaneMatchmaker::GetInstance();
    if (!SessionInterface::IsSignedIn(session->GetUserSignInState(device)) ||
        session->CountOccupiedPlayerSlots() >= SessionInterface::PlayerSlotCount ||
        (matchmaker && matchmaker->IsSearchingOrHosting())) {
        std::fprintf(stderr, "Corvane: local user %u may not join now\n", device);
        return false;
    }
    session->SetLocalPlayerUser(device, true);
    session->JoinGame(static_cast<std::int32_t>(device));
    std::fprintf(stderr, "Corvane: local user %u joins the lobby\n", device);
    return true;
}

void CorvaneLobbyServices::ResetQuickMatch(const bool quickmatch)
{
    if (QuickMatch* const quickMatch = m_application.GetQuickMatch())
        quickMatch->Reset(quickmatch);
}

void CorvaneLobbyServices::SendQuickmatchCountdown()
{
    m_application.SendQuickmatchCountdown();
}

void CorvaneLobbyServices::SendLocalUserSessionData(const std::uint32_t device)
{
    if (SessionInterface* const session = m_application.GetEngine().GetSession())
        session->AddLocalUser(static_cast<std::int32_t>(device));
}

} // namespace Kestrum
