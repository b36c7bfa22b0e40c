#pragma once

#include "fx/engine/FxUserData.h"

namespace Kestrum {

class FxEffectListener;

// What plays effects for an object and keeps one listener per running effect (the particle component).
// The effects manager hands it the listener of each effect it spawns for it; the listener hands itself back
// when the runtime ends the effect.
class IFxEffectHost : public IFxUserData {
public:
    // Takes ownership of the listener.
    virtual void AddEffectListener(FxEffectListener* listener) = 0;
    // Takes the listener out of the host's list and deletes it; false when it was not listed.
    virtual bool RemoveEffectListener(FxEffectListener* listener) = 0;
};

} // namespace Kestrum
