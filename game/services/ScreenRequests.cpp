#include "game/services/ScreenRequests.h"

#include "core/text/String.h"
#include "engine/gui/GUIManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

bool OpenScreen(const char* const name, const PlatformUserId& user)
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui || !gui->PushScreen(String(name))) {
        std::fprintf(stderr, "Corvane: no \"%s\" screen to open for user %llu\n", name,
                     static_cast<unsigned long long>(user.value));
        return false;
    }
    std::fprintf(stderr, "Corvane: \"%s\" screen opened for user %llu\n", name,
                 static_cast<unsigned long long>(user.value));
    return true;
}

} // namespace

bool OpenLevelSelectScreen(const PlatformUserId& user)
{
    return OpenScreen("LevelSelect", user);
}

bool OpenMetaMapScreen(const PlatformUserId& user)
{
    return OpenScreen("MetaMap", user);
}

bool OpenInventoryScreen(const PlatformUserId& user)
{
    return OpenScreen("Inventory", user);
}

} // namespace Kestrum
