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
    return m_application.AddLocalPlayer(device, true);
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
