#pragma once

#include "engine/SessionPlayer.h"

#include <cstdint>

namespace Kestrum {

// The menus register how they open a screen for a local user (0 to 3); without an opener the GUI manager pushes
// the screen of that name. True when the screen was opened.
using LocalUserScreenOpener = bool (*)(std::int32_t localUser);
// Null forgets the opener of that name.
void SetScreenOpener(const char* screenName, LocalUserScreenOpener opener);

// Open a menu screen: the GUI manager pushes the named screen ("LevelSelect", "MetaMap", "Inventory"), which
// joins the screens at its next advance. False, with a message, when there is no GUI or no screen of that name.
bool OpenLevelSelectScreen(std::int32_t localUser);
bool OpenMetaMapScreen(std::int32_t localUser);
// The inventory by the local user (0 to 3) of its player, through its opener.
bool OpenInventoryScreen(std::int32_t localUser);
// By platform user: the GUI manager pushes the screen without a user.
bool OpenInventoryScreen(const PlatformUserId& user);

} // namespace Kestrum
