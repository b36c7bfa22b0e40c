/*
 * Fills a HordeRobotSettings from an ini section through a table that pairs the text of each key
 * with the member it is stored in; a further setting needs a member and a row in that table.
 */
#include "game/settings/HordeRobotSettings.h"

#include "game/settings/SettingsKeyTable.h"

namespace Kestrum {

namespace {

using H = HordeRobotSettings;

const SettingsKey<H> HordeKeys[] = {
    Direct("HordeSpawnSizeVariationMax", &H::spawnSizeVariationMax),
    Direct("HordeSpawnSizeVariationMin", &H::spawnSizeVariationMin),
    Direct("HordeJumpChance", &H::jumpChance),
    Direct("HordeJumpHeightMax", &H::jumpHeightMax),
    Direct("HordeJumpHeightMin", &H::jumpHeightMin),
    Direct("HordeJumpTimerMax", &H::jumpTimerMax),
    Direct("HordeJumpTimerMin", &H::jumpTimerMin),
};

} // namespace

void HordeRobotSettings::Load(const IniSection& section)
{
    ReadSettingsKeys<H>(*this, section, HordeKeys);
}

} // namespace Kestrum
