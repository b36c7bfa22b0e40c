#pragma once

#include "game/progress/AdventureList.h"
#include "game/ui/GUIMetaMapWorld.h"
#include "game/ui/GUIScreen_MetaMap.h"

#include <cstdint>

namespace Kestrum {

// What the display reads of the map's state, set directly: the navigation that sets it is tested on its own.
class MetaMapDisplayTestAccess {
public:
    static void SetDifficulty(GUIScreen_MetaMap& map, std::int32_t difficulty)
    {
        map.m_difficulty = difficulty;
        map.m_adventures.Clear();
        if (const AdventureList* const list = map.GetWorld().GetAdventureList())
            list->CollectAdventures(static_cast<std::uint32_t>(difficulty), map.m_adventures);
    }
    static void SetView(GUIScreen_MetaMap& map, std::int32_t view) { map.m_view = view; }
    static void SetSelectedNode(GUIScreen_MetaMap& map, std::int32_t node) { map.m_selectedMissionNode = node; }
};

} // namespace Kestrum
