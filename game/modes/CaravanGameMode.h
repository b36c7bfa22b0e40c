#pragma once

#include "game/modes/GameMode.h"
#include "game/services/GameServices.h"

namespace Kestrum {

// Levels won by escorting the level's caravan to the end of its path within the time limit.
class CaravanGameMode : public TraversalGameMode, public CaravanTracker {
public:
    CaravanGameMode() : TraversalGameMode(Kind::Caravan) {}
    const String& GetName() const override;

    void SetCaravan(Object* caravan) override;
    void SetTimeLimit(float seconds) override;
    void SetProgress(float progress) override;
};

} // namespace Kestrum
