#pragma once

#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

// An explosion or slam, written as one inline table; every key is read directly and a key the text leaves
// out keeps its field.
class AreaOfEffectDamageSettings : public SettingsBase {
public:
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    float forceMax = 0.0f;
    float forceMin = 0.0f;
    float damageMax = 0.0f;
    float damageMin = 0.0f;
    float damageMultiplierRobots = 0.0f;
    float damageMultiplierPlayers = 0.0f;
    float knockbackMultiplierRobots = 0.0f;
    float knockbackMultiplierPlayers = 0.0f;
    float knockBackAddedZDirection = 0.0f;
    bool applyStun = false;
    // Not read from text; carried for the code that fires weapons and applies area damage.
    bool ignoreOwner = false;
    std::uint32_t playerStunAnimationNumber = 0;
    float playerStunDurationOverride = -1.0f;
    // Not read from text: a robot dealing the damage puts its own area-damage range in place of the record's.
    // A caller that has filled the range itself clears it.
    bool robotSetsDamageRange = true;

    // A text that is not an inline table changes nothing.
    void Load(const String& text);
};

} // namespace Kestrum
