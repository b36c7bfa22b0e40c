/*
 * Opens the level-select, meta-map and inventory screens by one of two routes. A request for a
 * local user looks the screen name up in a small process-wide table and calls the opener
 * registered there, or has the GUI manager push the screen when there is none. A request for a
 * platform user goes straight to the GUI manager. Both routes log the outcome to stderr and return
 * it.
 */
#include "game/services/ScreenRequests.h"

#include "core/text/String.h"
#include "engine/gui/GUIManager.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

struct ScreenOpener {
    const char* name;
    LocalUserScreenOpener opener;
};

// The names are fixed here and matched with exact letter case. Registering an opener for a name
// without a row does nothing.
ScreenOpener s_openers[] = {{"LevelSelect", nullptr}, {"MetaMap", nullptr}, {"Inventory", nullptr}};

ScreenOpener* FindOpener(const char* const name)
{
    for (ScreenOpener& entry : s_openers) {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

bool OpenScreen(const char* const name, const unsigned long long user, const char* const userKind)
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui || !gui->PushScreen(String(name))) {
        std::fprintf(stderr, "Corvane: no \"%s\" screen to open for %s %llu\n", name, userKind, user);
        return false;
    }
    std::fprintf(stderr, "Corvane: \"%s\" screen opened for %s %llu\n", name, userKind, user);
    return true;
}

bool OpenLocalUserScreen(const char* const name, const std::int32_t localUser)
{
    const ScreenOpener* const entry = FindOpener(name);
    if (!entry || !entry->opener)
        return OpenScreen(name, static_cast<unsigned long long>(localUser), "local user");
    // An opener that returns false ends the request; the GUI manager is not tried after it.
    if (!entry->opener(localUser)) {
        std::fprintf(stderr, "Corvane: the \"%s\" screen did not open for local user %d\n", name, localUser);
        return false;
    }
    std::fprintf(stderr, "Corvane: \"%s\" screen opened for local user %d\n", name, localUser);
    return true;
}

} // namespace

void SetScreenOpener(const char* const screenName, const LocalUserScreenOpener opener)
{
    if (ScreenOpener* const entry = FindOpener(screenName))
        entry->opener = opener;
}

bool OpenLevelSelectScreen(const std::int32_t localUser)
{
    return OpenLocalUserScreen("LevelSelect", localUser);
}

bool OpenMetaMapScreen(const std::int32_t localUser)
{
    return OpenLocalUserScreen("MetaMap", localUser);
}

bool OpenInventoryScreen(const std::int32_t localUser)
{
    return OpenLocalUserScreen("Inventory", localUser);
}

bool OpenInventoryScreen(const PlatformUserId& user)
{
    return OpenScreen("Inventory", static_cast<unsigned long long>(user.value), "user");
}

} // namespace Kestrum
