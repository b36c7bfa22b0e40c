#pragma once

#include "engine/PCPlatformContent.h"

namespace Kestrum {

// A save file of one user on the PC with the platform client: the user's folder is named after the platform
// user's id (through the profiles), else after the local slot; saving and loading are the PC's.
class SteamPlatformContent : public PCPlatformContent {
public:
    using PCPlatformContent::PCPlatformContent;
};

} // namespace Kestrum
