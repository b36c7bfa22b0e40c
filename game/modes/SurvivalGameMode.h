#pragma once

#include "game/modes/GameMode.h"

namespace Kestrum {

// Levels held against numbered robot waves, counted by the level's killbox.
class SurvivalGameMode : public TraversalGameMode {
public:
    SurvivalGameMode() : TraversalGameMode(Kind::Survival) {}
    const String& GetName() const override;
    bool LimitsLiveRobotsWhenCongested() const override { return true; }
};

} // namespace Kestrum
