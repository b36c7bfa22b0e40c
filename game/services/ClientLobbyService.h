#pragma once

namespace Kestrum {

// What the lobby's per-frame hold of a connected client asks of the application; the application sets it for its
// lifetime. Get is null outside that lifetime.
class ClientLobbyService {
public:
    virtual ~ClientLobbyService() = default;

    // The current mission is the van.
    virtual bool IsInVan() const = 0;
    // The splash screen is still up.
    virtual bool IsSplashScreenOpen() const = 0;
    // A mission waits to be started.
    virtual bool HasPendingMission() const = 0;

    static ClientLobbyService* Get();
    static void Set(ClientLobbyService* service);
};

} // namespace Kestrum
