#pragma once

#include <cstdint>

namespace Kestrum {

// Online: the network ids of objects a client heard end before it heard them start, kept by the level's spawn
// manager for a while.
class MissingTargets {
public:
    virtual ~MissingTargets() = default;
    // An object announced after such a word is not made: true, and the id forgotten, when the id is remembered.
    virtual bool IsEarlyDestroyedNetworkId(std::uint64_t networkId) = 0;
};

} // namespace Kestrum
