#pragma once

#include "core/events/GameEventManager.h"
#include "core/text/String.h"
#include "engine/SessionInterface.h"

#include <cstdint>

namespace Kestrum {

// One game found by a search on the local network: the answering system's address, its name and the values
// of its reply (occupied player slots, 13, difficulty).
struct NetworkSearchResult {
    String host;
    std::uint16_t port = 0;
    String name;
    std::uint32_t values[3] = {};

    // Host names compare ignoring ASCII case.
    bool HasSameAddress(const NetworkSearchResult& other) const
    {
        return port == other.port && host.CompareASCIICaseInsensitive(other.host) == 0;
    }
    // "host|port", the form the network manager's connect splits.
    String ToConnectText() const
    {
        String text;
        text.Printf("%s|%u", host.CStr(), static_cast<unsigned>(port));
        return text;
    }
};

// What the PC session needs of the network manager, which lives in a layer above the engine and
// implements this for it: hosting, connecting to a found game and searching the local network. Search
// answers arrive through the named event it names, one NetworkSearchResult per trigger.
class PCSessionNetwork : public SessionNetwork {
public:
    static constexpr const char* GameSearchResultEventName = "GameSearchResult";

    ~PCSessionNetwork() override = default;

    // Switches to hosting; false when it cannot listen.
    virtual bool StartServer() = 0;
    // Connects to "host|port".
    virtual void Connect(const String& address) = 0;
    virtual void SearchForGames() = 0;
    // The id of the "GameSearchResult" event; -1 while it is not registered.
    virtual std::int32_t GetGameSearchResultEvent() const = 0;
};

} // namespace Kestrum

KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::NetworkSearchResult, 99);
