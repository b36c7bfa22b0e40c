#pragma once

#include "game/settings/SettingsBase.h"

namespace Kestrum {

// Size variation of spawned robots and the jumps of robots that come in hordes.
class HordeRobotSettings : public SettingsBase {
public:
    float spawnSizeVariationMax = 1.15f;
    float spawnSizeVariationMin = 0.85f;
    float jumpChance = 0.4f;
    float jumpHeightMax = 1500.0f;
    float jumpHeightMin = 1100.0f;
    float jumpTimerMax = -1.0f;
    float jumpTimerMin = -1.0f;

    void Load(const IniSection& section);
    // The factor a spawned robot's scale is multiplied by, for a draw t from 0 to 1.
    float GetSpawnSizeFactor(const float t) const { return (1.0f - t) * spawnSizeVariationMin + t * spawnSizeVariationMax; }
};

} // namespace Kestrum
