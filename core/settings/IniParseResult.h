#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// How a parse of ini lines ended. On failure, the message says why and line is the 1-based number of
// the line at which the parse stopped.
struct IniParseResult {
    bool failed = false;
    String message;
    std::int32_t line = -1;
};

} // namespace Kestrum
