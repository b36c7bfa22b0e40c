#pragma once

#include "fx/engine/FxScreenShakeManager.h"

namespace Kestrum {

// The game's screen-shake manager. Its AddShake is where the game decides whether a shake an effect starts
// may move the camera; until the game has players to measure against, every shake is accepted.
class CorvaneFxScreenShakeManager : public FxScreenShakeManager {
public:
    void AddShake(FxScreenShake* shake) override;
};

} // namespace Kestrum
