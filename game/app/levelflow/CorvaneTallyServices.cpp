/*
 * Answers the end-of-mission tally's questions about the running game and passes its requests on
 * to the application. No state is kept here: a query reads the game mode, session, title manager
 * or network manager afresh, and several give a neutral answer such as 0 or an empty headline when
 * that object is missing. Requests go to CorvaneGameApp, which owns both this object and the
 * tally.
 */
#include "game/app/levelflow/CorvaneTallyServices.h"

#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "game/hud/TallyScreen.h"
#include "game/modes/GameMode.h"
#include "game/player/Player.h"
#include "online/NetworkManager.h"

#include <algorithm>

namespace Kestrum {

void CorvaneTallyServices::GetRankedPlayers(PlayerList& out)
{
    CollectTallyPlayers(
        m_application.GetGameMode(),
        [](const Player& player) { return player.GetSessionPlayerHandle().GetName(); }, out);
}

std::int32_t CorvaneTallyServices::GetTeamTotal()
{
    const GameMode* const mode = m_application.GetGameMode();
    return mode ? mode->GetTeamTotal() : 0;
}

HString CorvaneTallyServices::GetTallyHeadline()
{
    const GameMode* const mode = m_application.GetGameMode();
    return mode ? mode->GetTallyHeadline() : HString();
}

std::uint32_t CorvaneTallyServices::GetStarPlayerCount()
{
    // The clamp works on the signed count before the cast, so 0 or -1 gives 1 and not a huge
    // unsigned number.
    return static_cast<std::uint32_t>(std::max(1, m_application.GetPlayerCountForScoring()));
}

std::int32_t CorvaneTallyServices::GetLeaderboardIdForCurrentGame()
{
    std::int32_t id = TallyScreen::NoLeaderboard;
    CorvaneTitleManager* const titles = CorvanePC::GetCorvaneTitleManager();
    // On failure the constant is returned, so whatever the lookup may have left in id does not get
    // out.
    if (!titles || !titles->GetLeaderboardIdForCurrentGame(id))
        return TallyScreen::NoLeaderboard;
    return id;
}

std::uint32_t CorvaneTallyServices::GetLocalSessionPlayer()
{
    return m_application.GetFirstLocalUserInSession();
}

std::uint64_t CorvaneTallyServices::GetPlatformUserId(const std::uint32_t user)
{
    // NoUser and anything above it is stopped before the cast to a signed index.
    const SessionInterface* const session = m_application.GetEngine().GetSession();
    return session && user < NoUser ? session->GetPlatformUserIdOrZero(static_cast<std::int32_t>(user)) : 0;
}

bool CorvaneTallyServices::IsInVan()
{
    return m_application.IsInVan();
}

bool CorvaneTallyServices::IsPlayingLevel()
{
    return m_application.IsPlaying();
}

std::int32_t CorvaneTallyServices::GetNetworkMode()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    // 0 means offline or no network manager, 1 the host, 2 a client.
    if (!network || network->GetNetworkMode() == NetworkMode::Offline)
        return 0;
    return network->IsServer() ? 1 : 2;
}

void CorvaneTallyServices::PauseWithoutMenu()
{
    m_application.PauseWithoutMenu();
}

void CorvaneTallyServices::StartTallyMusic()
{
    m_application.StartTallyMusic();
}

void CorvaneTallyServices::StopTallyMusic()
{
    m_application.StopTallyMusic();
}

void CorvaneTallyServices::SetPlayerJoinState(const std::uint32_t state)
{
    m_application.SetPlayerJoinState(static_cast<std::int32_t>(state));
}

void CorvaneTallyServices::SetEndGameRequest(const std::int32_t flag, const std::int32_t value)
{
    m_application.SetEndGameRequest(flag, value);
}

void CorvaneTallyServices::FinishTally()
{
    // The application calls Finish on the tally but leaves its deletion to UpdateTally, so a tally
    // that calls this still exists on return.
    m_application.FinishTally();
}

// The teaser waits for the van, where the application shows it for the request.
void CorvaneTallyServices::ShowMoreToCome(const std::uint32_t difficulty)
{
    // UpdateTally reads the value back as the difficulty and resets the request to 0, 0 after
    // showing the teaser.
    m_application.SetEndGameRequest(1, static_cast<std::int32_t>(difficulty));
}

void CorvaneTallyServices::SendServerLeaderboardFlushComplete()
{
    m_application.SendServerLeaderboardFlushComplete();
}

void CorvaneTallyServices::CheckLeaderboardFlushes()
{
    m_application.CheckLeaderboardFlushes();
}

} // namespace Kestrum
