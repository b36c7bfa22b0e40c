#pragma once

#include "engine/SessionPlayer.h"

namespace Kestrum {

// Open a menu screen for a platform user: the GUI manager pushes the named screen ("LevelSelect", "MetaMap",
// "Inventory"), which joins the screens at its next advance. False, with a message, when there is no GUI or
// no screen of that name.
bool OpenLevelSelectScreen(const PlatformUserId& user);
bool OpenMetaMapScreen(const PlatformUserId& user);
bool OpenInventoryScreen(const PlatformUserId& user);

} // namespace Kestrum
