#pragma once

#include "fx/engine/FxUserData.h"

#include <cstdint>

namespace Kestrum {

// The user data the general spawn paths hand to the effects runtime: on whose behalf the effect plays and
// for which player.
struct FxSpawnData {
    // Player numbers run from 0 to 3.
    static constexpr std::uint32_t NoPlayer = 4;

    IFxUserData* userData = nullptr;
    std::uint32_t player = NoPlayer;
};

} // namespace Kestrum
