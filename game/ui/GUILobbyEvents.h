#pragma once

namespace Kestrum {

// What the client's lobby hold looks at each frame.
struct ClientLobbyFacts {
    bool lobbyOpen = false;
    bool inVan = false;
    bool host = false;
    bool playersExist = false;
    bool tallyOpen = false;
    bool titleOpen = false;
    bool connected = false;
    bool splashOpen = false;
    bool missionPending = false;
};

enum class ClientLobbyStep { None, Show, Close, Refresh };

// A connected client in the van without players yet is held in the lobby (shown once the splash, the title and the
// tally are gone and no mission is pending); once the players of the next level exist the lobby closes; an open lobby
// is refreshed otherwise.
ClientLobbyStep DecideClientLobbyStep(const ClientLobbyFacts& facts);

// Once a frame from the application's update: gathers the facts and takes the step.
void UpdateClientLobby();

} // namespace Kestrum
