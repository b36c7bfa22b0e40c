#pragma once

#include <cstdint>

namespace Kestrum {

// What the online lobby asks of the application. Device ids are local user slots 0 to 3.
class LobbyService {
public:
    virtual ~LobbyService() = default;
};

} // namespace Kestrum
