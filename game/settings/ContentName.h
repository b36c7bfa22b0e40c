#pragma once

#include "core/text/String.h"

namespace Kestrum {

// A content path that stays inside the content folder: not rooted, no drive, no ".." segment.
bool IsLocalContentName(const String& name);

} // namespace Kestrum
