#pragma once

#include "fx/engine/FxUserData.h"

#include <cstdint>

namespace Kestrum {

// The user data the general spawn paths hand to the effects runtime, which passes its address on to the
// factories of the new instance's components.
struct FxSpawnData : public IFxUserData {
    static constexpr std::uint32_t NoPlayer = 4;

    // The object on whose behalf the effect plays (a particle component, a campfire moment), or null.
    IFxUserData* userData = nullptr;
    std::uint32_t player = NoPlayer;
};

} // namespace Kestrum
