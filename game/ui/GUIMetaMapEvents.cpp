// The world map's GUI events: each finds the open map and hands it the event; the movie's names and numbers are
// checked on the way, and device events count only from the driver's device.
#include "engine/input/InputDevice.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIScreen_MetaMap.h"

namespace Kestrum {

namespace {

// Longer names are no clip of the map (and are not interned).
constexpr std::uint32_t MaxMovieNameLength = 32;

GUIScreen_MetaMap* FindOpenMap()
{
    GUIScreen_MetaMap* const map = FindMetaMapScreen();
    return map && !map->IsClosing() ? map : nullptr;
}

GUIScreen_MetaMap* FindMapForDevice(const InputDevice* const device)
{
    GUIScreen_MetaMap* const map = FindOpenMap();
    return map && map->IsDriverDevice(device) ? map : nullptr;
}

// The member "name" of the event's first argument: the clip the pointer is over or clicked.
bool ReadEventName(const std::uint32_t count, const FlashValue* const args, HString& name)
{
    FlashValue event;
    FlashValue member;
    String text;
    if (!ReadFlashArgument(count, args, 0, event) || !ReadFlashMember(event, "name", member) ||
        !ReadFlashString(member, text) || text.IsEmpty() || text.GetSize() > MaxMovieNameLength)
        return false;
    name = HString(text.CStr());
    return true;
}

} // namespace

void OnMetaMapMouseBack(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_MetaMap* const map = FindOpenMap())
        map->Back();
}

void OnMetaMapMouseViewLeaderboard(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_MetaMap* const map = FindOpenMap())
        map->ViewLeaderboard();
}

void OnMetaMapChangeDifficultyNormal(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_MetaMap* const map = FindOpenMap())
        map->ChangeDifficulty(0);
}

void OnMetaMapChangeDifficultyHard(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_MetaMap* const map = FindOpenMap())
        map->ChangeDifficulty(1);
}

void OnMetaMapChangeDifficultyInsane(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_MetaMap* const map = FindOpenMap())
        map->ChangeDifficulty(2);
}

void OnMetaMapMouseOver(const std::uint32_t count, const FlashValue* const args)
{
    GUIScreen_MetaMap* const map = FindOpenMap();
    HString name;
    if (map && ReadEventName(count, args, name))
        map->OnMouseOver(name);
}

void OnMetaMapMouseSelect(const std::uint32_t count, const FlashValue* const args)
{
    // Without a name the click is on nothing of the map: it never confirms the selection.
    GUIScreen_MetaMap* const map = FindOpenMap();
    HString name;
    if (map && ReadEventName(count, args, name))
        map->Select(name);
}

void OnMetaMapAnalogStickNavigation(const std::uint32_t count, const FlashValue* const args)
{
    GUIScreen_MetaMap* const map = FindOpenMap();
    FlashValue value;
    if (map && ReadFlashArgument(count, args, 0, value))
        map->OnAnalogStickNavigation(value);
}

void OnMetaMapPathNavigationComplete(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_MetaMap* const map = FindMetaMapScreen())
        map->OnPathNavigationComplete();
}

void OnMetaMapBack(InputDevice* const device)
{
    if (GUIScreen_MetaMap* const map = FindMapForDevice(device))
        map->Back();
}

void OnMetaMapChangeDifficulty(InputDevice* const device)
{
    if (GUIScreen_MetaMap* const map = FindMapForDevice(device))
        map->ChangeDifficulty(GUIScreen_MetaMap::NextDifficulty);
}

void OnMetaMapViewLeaderboard(InputDevice* const device)
{
    if (GUIScreen_MetaMap* const map = FindMapForDevice(device))
        map->ViewLeaderboard();
}

void OnMetaMapSelect(InputDevice* const device)
{
    if (GUIScreen_MetaMap* const map = FindMapForDevice(device))
        map->Select(HString());
}

} // namespace Kestrum
