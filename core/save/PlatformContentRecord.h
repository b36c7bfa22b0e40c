#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// What a save game hands the engine to make its platform-content object.
struct PlatformContentRecord {
    static constexpr std::uint32_t NoUser = 4;
    static constexpr std::int32_t NoMinimumSize = -1;

    // The local user (0 to 3) whose data this is; NoUser for none.
    std::uint32_t user = NoUser;
    // The save file's name inside the user's folder.
    String fileName;
    String description;
    // The blob is padded with zero bytes up to this size when it is 0 or more.
    std::int32_t minimumSaveSize = NoMinimumSize;
};

} // namespace Kestrum
