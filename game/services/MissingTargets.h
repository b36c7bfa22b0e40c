#pragma once

#include <cstdint>

namespace Kestrum {

// Online: the ids of objects a client heard end before it heard them start, kept by the level's spawn manager.
class MissingTargets {
public:
    virtual ~MissingTargets() = default;
    // An object announced after such a word is not made: true, and the id forgotten, when the id was remembered.
    virtual bool ConsumeMissingTarget(std::uint64_t networkId) = 0;
};

} // namespace Kestrum
