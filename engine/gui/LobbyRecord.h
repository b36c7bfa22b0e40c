#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// The matchmaker's description of one lobby, as far as the engine reads it.
struct LobbyRecord {
    // Where the lobby answered from ("host|port"); rows of the same address (letter case aside) are one lobby.
    String address;
    String hostName;
    std::uint32_t playerCount = 0;
    std::uint32_t level = 0;
    std::uint32_t versionMajor = 0;
    std::uint32_t versionMinor = 0;
    std::uint32_t versionBuild = 0;
};

} // namespace Kestrum
