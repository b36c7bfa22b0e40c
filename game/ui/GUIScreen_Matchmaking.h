#pragma once

#include "engine/PCSessionNetwork.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/gui/LobbyRecord.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class FxDelegate;
class GUIManager;
class MatchmakingDataStore;

// The list of games found on the network ("Matchmaking"): every "GameSearchResult" the network manager raises
// while the screen lives becomes a row of its data store, which the movie's list "games.list" reads through the
// ExternalInterface calls "Matchmaking.requestLength" and "Matchmaking.requestItemRange"; each new row resets the
// list's data provider so it asks again. A game answering again from the same address keeps its one row, and the
// list holds at most MatchmakingDataStore::MaxLobbyRows games.
class GUIScreen_Matchmaking : public GUIScreenModal {
public:
    static constexpr const char* ScreenName = "Matchmaking";
    static constexpr const char* ListResetFunction = "games.list.dataProvider.reset";

    GUIScreen_Matchmaking();
    ~GUIScreen_Matchmaking() override;

    // Makes the delegate and the data store and installs them on the movie before the base loads it.
    void Initialize() override;

    // A game found by a search: its row is added (unless the store refuses it) and the list asked to read again.
    void OnGameSearchResult(NetworkSearchResult result);

    // Null before Initialize.
    MatchmakingDataStore* GetDataStore() const { return m_dataStore.get(); }
    FxDelegate* GetDelegate() const { return m_delegate.get(); }

    // The row of a search answer: its address as "host|port", its name as host name, its first value (the players
    // in the game, at most 4) as player count, its second as level; the version is this build's, the only one
    // whose answers the network manager passes on.
    static LobbyRecord MakeLobbyRecord(const NetworkSearchResult& result);

private:
    std::int32_t m_searchResultEvent = -1;
    std::shared_ptr<FxDelegate> m_delegate;
    std::shared_ptr<MatchmakingDataStore> m_dataStore;
};

// The open matchmaking screen; null when there is none.
GUIScreen_Matchmaking* FindMatchmakingScreen(GUIManager& gui);

} // namespace Kestrum
