/*
 * Turns the answers of a network game search into rows of a list shown by a movie. The constructor
 * subscribes to the result event, so answers can come before Initialize has made the data store,
 * and those are dropped. Later answers become lobby records, and each row the store accepts is
 * followed by a reset call to the movie. The destructor undoes both registrations.
 */
#include "game/ui/GUIScreen_Matchmaking.h"

#include "core/events/GameEventManager.h"
#include "engine/gui/FxDelegate.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/MatchmakingDataStore.h"
#include "online/NetworkManager.h"
#include "platform/BuildVersion.h"

#include <algorithm>

namespace Kestrum {

namespace {

constexpr std::uint32_t MatchmakingPlayerPlaces = 4;

} // namespace

GUIScreen_Matchmaking::GUIScreen_Matchmaking()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    const NetworkManager* const network = NetworkManager::GetInstance();
    m_searchResultEvent = network ? network->GetGameSearchResultEvent()
                                  : events->FindEvent(String(PCSessionNetwork::GameSearchResultEventName));
    // The id returns to -1 when the callback could not be added, so a non-negative id means there
    // is a callback for the destructor to remove.
    if (m_searchResultEvent < 0 ||
        !events->AddCallback(m_searchResultEvent, this, &GUIScreen_Matchmaking::OnGameSearchResult))
        m_searchResultEvent = -1;
}

GUIScreen_Matchmaking::~GUIScreen_Matchmaking()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && m_searchResultEvent >= 0)
        events->RemoveCallback(m_searchResultEvent, this, &GUIScreen_Matchmaking::OnGameSearchResult);
    // Both pointers are null if Initialize never ran.
    if (m_delegate && m_dataStore)
        m_delegate->UnregisterHandler(m_dataStore);
    m_dataStore.reset();
}

void GUIScreen_Matchmaking::Initialize()
{
    m_delegate = std::make_shared<FxDelegate>();
    SetExternalInterfaceHandler(m_delegate);
    m_dataStore = std::make_shared<MatchmakingDataStore>();
    m_delegate->RegisterHandler(m_dataStore);
    GUIScreenModal::Initialize();
}

void GUIScreen_Matchmaking::OnGameSearchResult(const NetworkSearchResult result)
{
    // Most answers repeat a listed game: the address alone turns them away.
    if (!m_dataStore || !m_dataStore->CanAddLobbyRow(result.ToConnectText()) ||
        !m_dataStore->AddLobbyRow(MakeLobbyRecord(result)))
        return;
    // Without a movie the row is still stored; only the reset is skipped.
    if (Movie::MovieView* const movie = GetMovie())
        movie->Invoke(ListResetFunction, nullptr, nullptr, 0);
}

LobbyRecord GUIScreen_Matchmaking::MakeLobbyRecord(const NetworkSearchResult& result)
{
    LobbyRecord record;
    record.address = result.ToConnectText();
    record.hostName = result.name;
    // The count comes from the answering game, so it is capped: a reported 6 is stored as 4.
    record.playerCount = std::min(result.values[0], MatchmakingPlayerPlaces);
    record.level = result.values[1];
    record.versionMajor = BuildMajorVersion;
    record.versionMinor = BuildMinorVersion;
    record.versionBuild = BuildNumber;
    return record;
}

GUIScreen_Matchmaking* FindMatchmakingScreen(GUIManager& gui)
{
    return dynamic_cast<GUIScreen_Matchmaking*>(gui.FindScreen(String(GUIScreen_Matchmaking::ScreenName)));
}

} // namespace Kestrum
