// The front end: the title screen and the main menu over the van, the local users they join and the sessions
// behind Play.
#include "game/app/spine/CorvaneGameApp.h"

#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "game/app/spine/InputScript.h"
#include "game/progress/AdventureList.h"
#include "game/services/CorvaneMatchmaker.h"
#include "game/ui/GUIFrontEnd.h"
#include "game/ui/GUIScreen_Lobby.h"

#include <cstdio>

namespace Kestrum {

namespace {

// AddLocalPlayer refuses a new local user once this many are marked in the session, so with one
// marked a second may enter and a third may not.
constexpr std::uint32_t MaxLocalPlayers = 2;

// Without a GUI manager every screen counts as closed, so callers need no null check of their own.
bool IsScreenOpen(const char* const name)
{
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui && gui->FindScreen(String(name));
}

} // namespace

// The game starts at the title screen unless the command line or a script asks for a game at once: "-van" (the van
// with the primary user's player), "-Host", "-Join=", "-Mission=", "-lobby" or a script's "mission" line.
bool CorvaneGameApp::DecideFrontEndStart()
{
    const Engine& engine = GetEngine();
    const InputScript* const script = InputScript::GetActive();
    // One failed condition is enough to skip the title screen. A running script blocks it only
    // when its mission adventure is not empty, and a machine without authority gets false whatever
    // its command line says.
    m_startsAtFrontEnd = IsAuthority() && !engine.HasCommandLineArgument(String("van")) &&
                         !engine.HasCommandLineArgument(String("Host")) &&
                         !engine.HasCommandLineArgument(String("Join")) &&
                         !engine.HasCommandLineArgument(String("Mission")) &&
                         !engine.HasCommandLineArgument(String("lobby")) &&
                         !(script && !script->GetMissionAdventure().IsEmpty());
    m_frontEndHolding = m_startsAtFrontEnd;
    if (m_startsAtFrontEnd)
        std::fprintf(stderr, "Corvane: the game starts at the title screen; the van waits behind it\n");
    return m_startsAtFrontEnd;
}

bool CorvaneGameApp::IsFrontEndHoldingPlayers() const
{
    // Authority is asked again on each call, so a machine without it reports no hold even while
    // the flag is still set.
    return m_frontEndHolding && IsAuthority();
}

// The lobby takes the van's players over once it opens; the menus' music stops once no menu is left.
void CorvaneGameApp::UpdateFrontEndHold()
{
    UpdatePlaySessionRequest();
    const bool lobby = FindOpenLobbyScreen() != nullptr;
    if (m_frontEndHolding && lobby)
        m_frontEndHolding = false;
    // An open lobby keeps the music playing although the hold has just ended above. The music
    // stops only when the lobby, the hold and both menu screens are gone, and clearing the flag
    // makes the stop happen once per StartFrontEndMusic.
    if (m_frontEndMusic && !lobby && !m_frontEndHolding && !IsScreenOpen("TitleScreen") &&
        !IsScreenOpen("MainMenu")) {
        m_frontEndMusic = false;
        StopMenuMusic();
    }
}

void CorvaneGameApp::LeaveFrontEndForJoin()
{
    const bool inMenus = IsScreenOpen("TitleScreen") || IsScreenOpen("MainMenu");
    // Away from the menus and with no hold, the call changes nothing, so a pending play request
    // and the local players stay as they are.
    if (!inMenus && !m_frontEndHolding)
        return;
    CancelPlaySessionRequest();
    if (GUIManager* const gui = GUIManager::GetInstance()) {
        for (const char* const screen : {"TitleScreen", "MainMenu"}) {
            if (gui->FindScreen(String(screen)))
                gui->QueueScreenRequestByName(String(screen));
        }
    }
    m_frontEndHolding = false;
    const SessionInterface* const session = GetEngine().GetSession();
    const std::uint32_t user = GetFirstSignedInUser();
    // A local user is added only when the session has none yet, as when the title screen is left
    // before anyone joined. An index of NoUser or above means there is no signed-in user to add.
    if (session && session->CountLocalPlayerUsers() == 0 && user < NoUser)
        AddLocalPlayer(user, true);
    std::fprintf(stderr, "Corvane: the menus close for the invitation's game\n");
}

// Marks a signed-in local user as a player and, with joinGame, also makes that user join the
// running game. Returns true when the user is already marked, false when refused.
bool CorvaneGameApp::AddLocalPlayer(const std::uint32_t device, const bool joinGame)
{
    SessionInterface* const session = GetEngine().GetSession();
    if (!session || device >= SessionInterface::LocalUserCount)
        return false;
    if (session->IsLocalPlayerUser(device)) {
        // A user marked earlier without joinGame gets the missing join here; one who already has a
        // player is left alone. Returning before the checks below means that a full session or a
        // running search cannot refuse a user who is already in.
        if (joinGame && !session->HasPlayerForLocalUser(static_cast<std::int32_t>(device)))
            session->JoinGame(static_cast<std::int32_t>(device));
        return true;
    }
    const CorvaneMatchmaker* const matchmaker = CorvaneMatchmaker::GetInstance();
    if (!SessionInterface::IsSignedIn(session->GetUserSignInState(device)) ||
        session->CountOccupiedPlayerSlots() >= SessionInterface::PlayerSlotCount ||
        session->CountLocalPlayerUsers() >= MaxLocalPlayers || (matchmaker && matchmaker->IsSearchingOrHosting())) {
        std::fprintf(stderr, "Corvane: local user %u may not join now\n", device);
        return false;
    }
    // The mark comes before JoinGame; ForgetLocalPlayer undoes the two in the opposite order.
    session->SetLocalPlayerUser(device, true);
    if (joinGame)
        session->JoinGame(static_cast<std::int32_t>(device));
    std::fprintf(stderr, "Corvane: local user %u joins the game\n", device);
    return true;
}

void CorvaneGameApp::ForgetLocalPlayer(const std::uint32_t device)
{
    SessionInterface* const session = GetEngine().GetSession();
    if (!session || device >= SessionInterface::LocalUserCount || !session->IsLocalPlayerUser(device))
        return;
    if (session->HasPlayerForLocalUser(static_cast<std::int32_t>(device)))
        session->LeaveGame(static_cast<std::int32_t>(device));
    session->SetLocalPlayerUser(device, false);
}

void CorvaneGameApp::SetPlayerJoinState(const std::int32_t state)
{
    // Stored before the switch, so a state that has no case is kept too and only adds a log line.
    m_playerJoinState = state;
    switch (state) {
    case 2:
    case 3:
        // Over the van the menus only hold its players; after a level the van loads behind them.
        m_frontEndHolding = true;
        if (!m_inVan)
            SetFlowBits(FlowReturnToTitle);
        break;
    case 9:
        // The hold ends before the tutorial's co-op join is requested, so IsFrontEndHoldingPlayers
        // already answers false by then.
        m_frontEndHolding = false;
        SetFlowBits(FlowStartTutorial);
        RequestTutorialCoOpPlayerJoin();
        break;
    default:
        std::fprintf(stderr, "Corvane: join state %d means nothing here\n", state);
        break;
    }
}

void CorvaneGameApp::SetLocalPlayerSignedIn(const std::uint32_t device, const bool signedIn)
{
    if (device >= NoUser)
        return;
    // Only signing out acts here. Signing in adds nobody, since joining goes through
    // AddLocalPlayer.
    if (!signedIn)
        ForgetLocalPlayer(device);
}

void CorvaneGameApp::StartFrontEndMusic()
{
    // UpdateFrontEndHold stops the menu music only while this flag is set.
    m_frontEndMusic = true;
    StartMenuMusic();
}

} // namespace Kestrum
