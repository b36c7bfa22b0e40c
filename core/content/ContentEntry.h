#pragma once

#include "core/text/HString.h"
#include "core/content/ContentId.h"

#include <cstdint>

namespace Kestrum {

// Where a piece of content stands. The load manager writes only Queued; the other states are
// whatever the content type's callbacks report, and may in principle be any value.
enum class ContentState : std::int32_t {
    Unknown = 0, // no entry
    Queued = 1,
    Loading = 2,
    Loaded = 3,
    Failed = 4,
};

// Loaded and Failed are final: nothing changes them but a forced reload or an unload.
inline bool IsFinalContentState(const ContentState state)
{
    return state == ContentState::Loaded || state == ContentState::Failed;
}

// A request waiting for its loader, or the request a loader in flight serves.
struct PendingContentLoad {
    ContentId id;
    HString contentType;
};

// The load manager's record of one piece of content.
struct ContentEntry {
    ContentState state = ContentState::Unknown;
    // Bit mask of the content groups the content was requested with.
    std::uint32_t groups = 0;
    HString contentType;
};

} // namespace Kestrum
