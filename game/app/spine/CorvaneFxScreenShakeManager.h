#pragma once

#include "fx/engine/FxScreenShakeManager.h"

namespace Kestrum {

class LevelSettings;

// The game's screen-shake manager. A shake an effect starts on an object moves the camera only when some
// local player stands closer to that object than the level settings' screen-shake distance; a shake on no
// object always does.
class CorvaneFxScreenShakeManager : public FxScreenShakeManager {
public:
    explicit CorvaneFxScreenShakeManager(const LevelSettings* settings = nullptr) : m_settings(settings) {}

    void AddShake(FxScreenShake* shake) override;

private:
    const LevelSettings* m_settings;
};

} // namespace Kestrum
