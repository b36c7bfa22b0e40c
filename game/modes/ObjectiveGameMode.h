#pragma once

#include "game/modes/GameMode.h"

namespace Kestrum {

// Levels won by meeting every objective of the level's list.
class ObjectiveGameMode : public TraversalGameMode {
public:
    ObjectiveGameMode() : TraversalGameMode(Kind::Objective) {}
    const String& GetName() const override;
};

} // namespace Kestrum
